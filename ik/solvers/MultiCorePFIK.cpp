#include "ik/solvers/MultiCorePFIK.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"

#include <set>
#include <tuple>

namespace TAVO::IKSolver {

namespace {

// Creates table[frame] when missing (on the calling thread only).
template <class Table>
void EnsureFrame(Table* table, double frame)
{
    if (table)
        (*table)[frame];
}

// Creates table[frame][joint] with fallback when missing; table[frame] exists. Tasks may enter
// joints at the same time only into different frames.
template <class Table, class Value>
void EnsureEntry(Table* table, double frame, const JointPtr& joint, const Value& fallback)
{
    if (table)
        table->find(frame)->second.try_emplace(joint, fallback);
}

// The existing entry table[frame][joint]: found, never inserted, so tasks may write
// entries of their own at the same time.
template <class Table>
auto* ExistingEntry(Table* table, double frame, const JointPtr& joint)
{
    using Value = typename Table::mapped_type::mapped_type;
    if (!table)
        return static_cast<Value*>(nullptr);
    const auto atFrame = table->find(frame);
    if (atFrame == table->end())
        return static_cast<Value*>(nullptr);
    const auto entry = atFrame->second.find(joint);
    return entry == atFrame->second.end() ? static_cast<Value*>(nullptr) : &entry->second;
}

} // namespace

MultiCorePFIK::MultiCorePFIK(Tasks::TaskPool& pool_) : MultiCoreSearch(pool_) {}

MultiCorePFIK::~MultiCorePFIK() = default;

void MultiCorePFIK::SetSearchSampleCounts(int dampingSteps_, int refGainSteps_, int stepScaleSteps_)
{
    dampingSteps = dampingSteps_;
    refGainSteps = refGainSteps_;
    stepScaleSteps = stepScaleSteps_;
}

void MultiCorePFIK::SetSearchRanges(double dampingMin_, double dampingMax_, double refGainMin_, double refGainMax_,
                                    double stepScaleMin_, double stepScaleMax_)
{
    dampingMin = dampingMin_;
    dampingMax = dampingMax_;
    refGainMin = refGainMin_;
    refGainMax = refGainMax_;
    stepScaleMin = stepScaleMin_;
    stepScaleMax = stepScaleMax_;
}

void MultiCorePFIK::SolveFrames()
{
    if (!Init()) {
        lastIterations = 0;
        return;
    }
    Reset();
    int i = 0;
    while (i < maxIterations) {
        ComputeFrameStep();
        ApplyFrameStep();
        CommitSteps();
        ++i;
        if (FramesConverged(i))
            break;
    }
    lastIterations = static_cast<unsigned>(i);
}

int MultiCorePFIK::ConcurrentLayers() const
{
    return LargestCandidateCount() < kMinCandidatesPerTask ? GetThreadCount() : LayersAtOnce();
}

bool MultiCorePFIK::Init()
{
    entriesEnsured = false;
    PrepareLayers(true);
    return ErrorsChangedSinceLastSolve(savedOrientationErrors, savedPositionErrors, [this] { ApplyFrameStep(); });
}

void MultiCorePFIK::Reset()
{
    entriesEnsured = false;
    ForgetStepState();
    ResetLayerBookkeeping();
    PrepareLayers(false);
}

void MultiCorePFIK::ComputeFrameStep()
{
    ComputeAllSteps(true);
}

void MultiCorePFIK::ApplyFrameStep()
{
    MeasureSteppedErrors();
}

void MultiCorePFIK::CommitSteps()
{
    ForgetStepState();
    PrepareLayers(false);
    if (!entriesEnsured)
        EnsureEntries();
    entriesEnsured = true;
    ForEachLayerTask([this](size_t i) {
        SolutionLayer& layer = *Layer(i);
        RefreshLayer(i);
        LayerWork& w = work[i];
        w.trial.Assign(w.base);
        if (layer.GetDelta().rows == w.trial.rows && layer.GetDelta().cols == w.trial.cols)
            w.trial.AddInPlace(layer.GetDelta());
        w.model.Worlds(w.trial, w.worlds);
        const double frame = layer.GetFrame();
        const auto& joints = w.model.Joints();
        for (size_t slot = 0; slot < joints.size(); ++slot) {
            Math::Quaternion rotation;
            Math::Vec3 scale, translation;
            // Row decomposition: the inverse of the ComposeSRT the tables are read with.
            w.model.Local(slot, w.trial).DecomposeRows(rotation, scale, translation);
            if (auto* r = ExistingEntry(layer.GetFrameRotations(), frame, joints[slot]))
                *r = rotation;
            if (auto* t = ExistingEntry(layer.GetFrameTranslations(), frame, joints[slot]))
                *t = translation;
            if (auto* s = ExistingEntry(layer.GetFrameScales(), frame, joints[slot]))
                *s = scale;
            if (auto* world = ExistingEntry(layer.GetFrameWorldTransforms(), frame, joints[slot]))
                *world = w.worlds[slot];
        }
    });
}

void MultiCorePFIK::EnsureEntries()
{
    // The frames are entered here; then each layer enters its joints into its own frame's maps
    // as a task, unless two layers share a frame (and so maps): then all is done here.
    std::set<std::tuple<const void*, double>> frames;
    bool shared = false;
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        const double frame = layer.GetFrame();
        for (const void* table : {static_cast<const void*>(layer.GetFrameRotations()), static_cast<const void*>(layer.GetFrameTranslations()),
                                  static_cast<const void*>(layer.GetFrameScales()), static_cast<const void*>(layer.GetFrameWorldTransforms())})
            shared = shared || (table && !frames.emplace(table, frame).second);
        EnsureFrame(layer.GetFrameRotations(), frame);
        EnsureFrame(layer.GetFrameTranslations(), frame);
        EnsureFrame(layer.GetFrameScales(), frame);
        EnsureFrame(layer.GetFrameWorldTransforms(), frame);
    }
    const auto enterJoints = [this](size_t i) {
        SolutionLayer& layer = *Layer(i);
        const double frame = layer.GetFrame();
        for (const JointPtr& joint : work[i].model.Joints()) {
            EnsureEntry(layer.GetFrameRotations(), frame, joint, Math::Quaternion());
            EnsureEntry(layer.GetFrameTranslations(), frame, joint, Math::Vec3());
            EnsureEntry(layer.GetFrameScales(), frame, joint, Math::Vec3(1.0, 1.0, 1.0));
            EnsureEntry(layer.GetFrameWorldTransforms(), frame, joint, Math::Mat4x4());
        }
    };
    if (shared) {
        for (size_t i = 0; i < LayerCount(); ++i)
            enterJoints(i);
    } else {
        ForEachLayerTask(enterJoints);
    }
}

bool MultiCorePFIK::FramesConverged(int) const
{
    return ConvergedByTolerance(0.1);
}

void MultiCorePFIK::RefreshLayer(size_t i)
{
    const SolutionLayer& layer = *Layer(i);
    work[i].model.RefreshFromTables(layer);
    work[i].base = FramePosture(layer);
}

Math::MatMxN MultiCorePFIK::FramePosture(const SolutionLayer& layer)
{
    const auto& jointMap = layer.GetJointMap();
    const int n = Skeleton::Skel::GetDOFCountForJointMap(jointMap);
    Math::MatMxN values(static_cast<uint32_t>(n), 1);
    const double frame = layer.GetFrame();
    for (const auto& joint : jointMap) {
        const auto constraint = joint->GetAnatomicalJoint();
        const int c = joint->GetChainDOFIndex();
        if (!constraint || c < 0 || c + constraint->GetDOFCount() > n)
            continue;
        const Math::Mat3x3 axesT = constraint->GetLocalAxisOfRotation().Transpose();
        const Math::Quaternion q = LookupAtFrame(layer.GetFrameRotations(), frame, joint, Math::Quaternion());
        Math::Quaternion p = constraint->GetOrientMatrix().Transpose().Multiply(q.ToMat4x4()).ToQuaternion().TransformAxis(axesT);
        if (p.w < 0.0)
            p.Negate();
        const Math::Vec3 v = p.ToRotationVector();
        for (int k = 0; k < 3; ++k)
            values.Row(c + k)[0] = static_cast<float>(v.At(k));
        if (constraint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF)) {
            const Math::Vec3 t = LookupAtFrame(layer.GetFrameTranslations(), frame, joint, Math::Vec3()).MultiplyMat3x3(axesT);
            for (int k = 0; k < 3; ++k)
                values.Row(c + 3 + k)[0] = static_cast<float>(t.At(k));
        }
    }
    return values;
}

void MultiCorePFIK::FrameLocalTransforms(JointMatrixMap& out, const Math::MatMxN& posture, const SolutionLayer& layer)
{
    LayerPostureModel model;
    model.Build(layer, false);
    model.RefreshFromTables(layer);
    for (size_t slot = 0; slot < model.JointCount(); ++slot)
        out[model.Joints()[slot]] = model.Local(slot, posture);
}

} // namespace TAVO::IKSolver
