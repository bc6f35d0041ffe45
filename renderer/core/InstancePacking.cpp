// The instance records of joints, bones, transforms, transform lines, control points and tangent
// handles, and their upload into the texture buffers the instanced passes read. The records are
// built on the CPU (testable without a context) and uploaded in one mapping per buffer.
//
// The buffers are created once at fixed sizes: more instances than they hold are dropped from the
// end (one log line per new overflow), and a pair that names a dropped instance is dropped with it.
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HeldValue.h"
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOpenGLContext>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <map>
#include <set>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

constexpr int MatrixFloats = 16, StateFloats = 8, PairFloats = 4;

void AppendMatrix(std::vector<float>& out, const Mat4x4& m)
{
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<float>(m.m[i]));
}

void AppendState(std::vector<float>& out, std::initializer_list<double> values)
{
    for (double v : values)
        out.push_back(static_cast<float>(v));
}

void AppendPair(std::vector<float>& out, int first, int second)
{
    AppendState(out, {static_cast<double>(first), static_cast<double>(second), 0.0, 0.0});
}

std::vector<HollowRenderable*> HollowOfKind(const std::vector<BaseRenderable*>& renderables, int kind)
{
    std::vector<HollowRenderable*> found;
    for (BaseRenderable* r : renderables)
        if (r && r->GetObjectTypeId() == kind)
            if (auto* hollow = dynamic_cast<HollowRenderable*>(r))
                found.push_back(hollow);
    return found;
}

// Writes n floats at out[at] when they differ from what is there; true when something changed.
bool WriteRecord(std::vector<float>& out, std::size_t at, const float* values, std::size_t n)
{
    float* target = out.data() + at;
    if (std::memcmp(target, values, n * sizeof(float)) == 0)
        return false;
    std::memcpy(target, values, n * sizeof(float));
    return true;
}

bool WriteMatrix(std::vector<float>& out, std::size_t instance, const Mat4x4& m)
{
    float values[MatrixFloats];
    for (int i = 0; i < MatrixFloats; ++i)
        values[i] = static_cast<float>(m.m[i]);
    return WriteRecord(out, instance * MatrixFloats, values, MatrixFloats);
}

bool WriteState(std::vector<float>& out, std::size_t instance, std::initializer_list<double> state)
{
    float values[StateFloats];
    std::size_t i = 0;
    for (double v : state)
        values[i++] = static_cast<float>(v);
    return WriteRecord(out, instance * StateFloats, values, StateFloats);
}

// The node kind named by a "Parent" value, -1 when it names no node.
int KindOfNamed(const std::string& id)
{
    SGBaseNode* node = id.empty() ? nullptr : SceneGraph::GetInstance()->GetSGNode(id);
    return node ? node->GetType() : -1;
}

} // namespace

int TAVORenderer::ClampInstances(int count, int capacity, const char* what)
{
    if (count <= capacity) {
        _LoggedOverflow.erase(what);
        return count;
    }
    if (_LoggedOverflow[what] != count) {
        _LoggedOverflow[what] = count;
        spdlog::warn("Too many {0} to draw: {1}, drawing the first {2}", what, count, capacity);
    }
    return capacity;
}

void TAVORenderer::RefreshAnimatedNodes()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    ++_AnimatedStamp;
    _AnimatedNodes.clear();
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        if (kind != Kind::Joint && kind != Kind::Transform)
            continue;
        const std::string id = r->GetNodeID();
        if (graph->HasAnimationCurves(id))
            _AnimatedNodes.insert(id);
        // The transform-joint set lists the joints a transform hangs from.
        if (SGBaseNode* node = r->Node()) {
            const std::string parent = node->ValueOf<std::string>("Parent");
            if (kind == Kind::Transform && graph->HasAnimationCurves(parent))
                _AnimatedNodes.insert(parent);
        }
    }
}

// What the joint and transform packers keep between calls. Each held element keeps the attributes
// it reads every frame (HeldValue: read anew only when their value moved) and the stamp of the world
// matrix it last wrote, so an unchanged element costs a few version compares. The lists and record
// arrays are rebuilt, and every record written anew, when a renderable joined or left the list, the
// node registry changed or the wiring changed (a new parent, a curve connected).
struct TAVORenderer::HeldInstances {
    static constexpr std::uint64_t NotWritten = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t NoSource = NotWritten - 1;
    struct Joint {
        HollowRenderable* renderable = nullptr;
        SGBaseNode* node = nullptr;
        // The matrices go straight into the records: only the version of the one written is kept.
        SG::SGAttribute<Mat4x4>* world = nullptr;
        SG::SGAttribute<Mat4x4>* physics = nullptr;
        PulledValue<bool> visible{true}, selected;
        PulledValue<Skeleton::AnatomicalType> anatomical;
        PulledValue<std::string> parent;
        std::uint64_t parentKindFor = 0; // the parent stamp parentKind was found for
        int parentKind = -1;
        std::uint64_t writtenVersion = NotWritten; // the value version of the matrix record written
        bool writtenPhysics = false;
        bool animated = false;

        // The attributes the records read, found once per structure change: the lists are rebuilt
        // whenever the registry or the wiring changed, which every change of a node's attribute map
        // goes with.
        void Attach(HollowRenderable* shown)
        {
            renderable = shown;
            node = shown->Node();
            auto find = [this]<class T>(PulledValue<T>& value, const char* name, const T& fallback) {
                value.Attach(node ? node->GetAttributeAs<T>(name) : nullptr, fallback);
            };
            world = node ? node->GetAttributeAs<Mat4x4>("WorldTransform") : nullptr;
            physics = node ? node->GetAttributeAs<Mat4x4>("WorldPhysicsTransform") : nullptr;
            find(visible, "Visible", true);
            find(selected, "SelectedOut", false);
            find(anatomical, "AnatomicalType", Skeleton::AnatomicalType{});
            find(parent, "Parent", std::string());
        }
    };
    struct Transform {
        HollowRenderable* renderable = nullptr;
        HeldValue<bool> visible{"Visible", true};
        HeldValue<std::string> parent{"Parent"};
        std::uint64_t writtenWorld = 0;
        bool animated = false;
    };
    // A joint of the transform-joint set (ascending UUID).
    struct SetJoint {
        std::string id;
        SGBaseNode* node = nullptr;
        HeldValue<Mat4x4> world{"WorldTransform"};
        std::uint64_t writtenWorld = 0;
        bool animated = false;
    };

    // What the lists were built for.
    std::uint64_t renderables = 0, registry = 0, connections = 0, animated = 0;
    std::vector<Joint> joints;
    // Every transform renderable (membership needs a "Parent"), and those gathered as instances.
    std::vector<Transform> allTransforms;
    std::vector<Transform*> transforms;
    std::vector<SetJoint> setJoints;
    // The sum of the parent stamps the transform instances were gathered for (0: not gathered).
    std::uint64_t gatheredFor = 0;

    std::vector<float> jointMatrices, jointStates, transformMatrices, transformStates;
    // Grow with every change of their array.
    std::uint64_t jointMatricesVersion = 1, jointStatesVersion = 1, transformMatricesVersion = 1,
                  transformStatesVersion = 1;
};

void TAVORenderer::HeldInstancesDeleter::operator()(HeldInstances* held) const
{
    delete held;
}

TAVORenderer::HeldInstances& TAVORenderer::Held()
{
    if (!_HeldInstances)
        _HeldInstances.reset(new HeldInstances);
    HeldInstances& held = *_HeldInstances;
    const std::uint64_t registry = SG::NodeRegistry::Generation();
    const std::uint64_t connections = SceneGraph::GetInstance()->GetConnectionGeneration();
    if (held.renderables != _RenderablesVersion || held.registry != registry || held.connections != connections) {
        held.renderables = _RenderablesVersion;
        held.registry = registry;
        held.connections = connections;
        held.animated = 0;
        held.gatheredFor = 0;
        held.joints.clear();
        held.transforms.clear();
        held.allTransforms.clear();
        held.setJoints.clear();
        for (BaseRenderable* r : _Renderables) {
            const int kind = r ? r->GetObjectTypeId() : 0;
            if (kind != Kind::Joint && kind != Kind::Transform)
                continue;
            auto* hollow = dynamic_cast<HollowRenderable*>(r);
            if (!hollow)
                continue;
            if (kind == Kind::Joint)
                held.joints.emplace_back().Attach(hollow);
            else
                held.allTransforms.emplace_back().renderable = hollow;
        }
        // Every record is written anew.
        held.jointMatrices.clear();
        held.jointStates.clear();
        held.transformMatrices.clear();
        held.transformStates.clear();
    }
    if (held.animated != _AnimatedStamp) {
        held.animated = _AnimatedStamp;
        for (auto& joint : held.joints)
            joint.animated = IsAnimated(joint.renderable->GetNodeID());
        for (auto& transform : held.allTransforms)
            transform.animated = IsAnimated(transform.renderable->GetNodeID());
        for (auto& joint : held.setJoints)
            joint.animated = IsAnimated(joint.id);
    }
    return held;
}

// ---- Joints and bones ----

const std::vector<float>& TAVORenderer::JointMatrixRecords()
{
    HeldInstances& held = Held();
    const int wanted = static_cast<int>(held.joints.size()) + (_CreateJoints ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "joints");
    std::vector<float>& values = held.jointMatrices;
    if (values.size() != static_cast<std::size_t>(count) * MatrixFloats) {
        values.assign(static_cast<std::size_t>(count) * MatrixFloats, 0.0f);
        for (auto& joint : held.joints)
            joint.writtenVersion = HeldInstances::NotWritten;
        ++held.jointMatricesVersion;
    }
    const bool physics = _UsePhysicsMats;
    bool changed = false;
    const int kept = std::min(count, static_cast<int>(held.joints.size()));
    for (int i = 0; i < kept; ++i) {
        HeldInstances::Joint& joint = held.joints[static_cast<std::size_t>(i)];
        const bool fromPhysics = physics && joint.physics;
        SG::SGAttribute<Mat4x4>* source = fromPhysics ? joint.physics : joint.world;
        if (fromPhysics != joint.writtenPhysics)
            joint.writtenVersion = HeldInstances::NotWritten;
        if (!source) {
            // No node (or no matrix): the identity, written once.
            if (joint.writtenVersion != HeldInstances::NoSource)
                changed = WriteMatrix(values, static_cast<std::size_t>(i), Mat4x4()) || changed;
            joint.writtenVersion = HeldInstances::NoSource;
            joint.writtenPhysics = fromPhysics;
            continue;
        }
        if (!source->IsDirty() && source->GetValueVersion() == joint.writtenVersion)
            continue;
        Mat4x4 world;
        source->ReadInto(world);
        const std::uint64_t version = source->GetValueVersion();
        if (version != joint.writtenVersion)
            changed = WriteMatrix(values, static_cast<std::size_t>(i), world) || changed;
        joint.writtenVersion = version;
        joint.writtenPhysics = fromPhysics;
    }
    // The joint being placed (identity until creation by clicking places it), when it still fits.
    if (_CreateJoints && wanted <= JointCapacity)
        changed = WriteMatrix(values, static_cast<std::size_t>(wanted - 1), Mat4x4()) || changed;
    if (changed)
        ++held.jointMatricesVersion;
    return values;
}

const std::vector<float>& TAVORenderer::JointStateRecords()
{
    HeldInstances& held = Held();
    const int wanted = static_cast<int>(held.joints.size()) + (_CreateJoints ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "joints");
    std::vector<float>& values = held.jointStates;
    bool changed = false;
    if (values.size() != static_cast<std::size_t>(count) * StateFloats) {
        values.assign(static_cast<std::size_t>(count) * StateFloats, 0.0f);
        changed = true;
    }
    const double scale = RenderableDisplayScale;
    const int kept = std::min(count, static_cast<int>(held.joints.size()));
    for (int i = 0; i < kept; ++i) {
        HeldInstances::Joint& joint = held.joints[static_cast<std::size_t>(i)];
        HollowRenderable& r = *joint.renderable;
        SGBaseNode* node = joint.node;
        joint.visible.Refresh();
        joint.selected.Refresh();
        joint.anatomical.Refresh();
        joint.parent.Refresh();
        if (joint.parentKindFor != joint.parent.Stamp()) {
            joint.parentKind = KindOfNamed(joint.parent.Get());
            joint.parentKindFor = joint.parent.Stamp();
        }
        const bool sixDof = node && joint.anatomical.Get() == Skeleton::AnatomicalType::SixDOF;
        double size = 1.0;
        if (node && joint.parentKind >= 0) {
            size = joint.parentKind == Kind::Joint ? 1.0 : 1.5;
            if (r.GetRenderObject()->GetScaleWithRenderables())
                size *= scale;
        }
        // 2 hidden (whatever the hover), 1 hovered, else 0.
        const double hover = node && !joint.visible.Get() ? 2.0 : r.IsHovered() ? 1.0 : 0.0;
        changed = WriteState(values, static_cast<std::size_t>(i),
                             {hover, joint.selected.Get() ? 1.0 : 0.0, r.GetMarkA() ? 1.0 : 0.0, r.GetMarkB() ? 1.0 : 0.0,
                              r.GetCPScalar(), sixDof ? 1.0 : 0.0, size, joint.animated ? 1.0 : 0.0}) ||
            changed;
    }
    if (_CreateJoints && wanted <= JointCapacity)
        changed = WriteState(values, static_cast<std::size_t>(wanted - 1),
                             {1, 1, 0, 0, 0, _JointCreationID.empty() ? 1.0 : 0.0, 2.0 * scale, 0}) ||
            changed;
    if (changed)
        ++held.jointStatesVersion;
    return values;
}

std::vector<float> TAVORenderer::BonePairRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto joints = HollowOfKind(_Renderables, Kind::Joint);
    const int wanted = static_cast<int>(joints.size()) + (_CreateJoints ? 1 : 0);
    const int kept = std::min(wanted, JointCapacity);
    std::map<std::string, int> index;
    for (std::size_t i = 0; i < joints.size(); ++i)
        index.emplace(joints[i]->GetNodeID(), static_cast<int>(i));
    std::vector<std::pair<int, int>> pairs;
    auto addPair = [&](int child, int parent) {
        if (child < kept && parent < kept)
            pairs.emplace_back(child, parent);
    };
    for (const auto& [id, i] : index) {
        SGBaseNode* node = graph->GetSGNode(id);
        const std::string parentId = node ? node->ValueOf<std::string>("Parent") : std::string();
        SGBaseNode* parent = graph->GetSGNode(parentId);
        if (parent && parent->GetType() == Kind::Joint)
            if (auto found = index.find(parentId); found != index.end())
                addPair(i, found->second);
    }
    if (_CreateJoints && !_JointCreationID.empty())
        if (SGBaseNode* parent = graph->GetSGNode(_JointCreationID); parent && parent->GetType() == Kind::Joint)
            if (auto found = index.find(_JointCreationID); found != index.end())
                addPair(wanted - 1, found->second);
    const int count = ClampInstances(static_cast<int>(pairs.size()), PairCapacity, "bones");
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count) * PairFloats);
    for (int i = 0; i < count; ++i)
        AppendPair(values, pairs[static_cast<std::size_t>(i)].first, pairs[static_cast<std::size_t>(i)].second);
    return values;
}

// ---- Transforms and transform lines ----

void TAVORenderer::GatherTransformInstances()
{
    HeldInstances& held = Held();
    // The membership follows the "Parent" values of the transforms and joints: gathered again when
    // one of them moved.
    std::uint64_t parents = 1;
    for (auto& transform : held.allTransforms) {
        transform.parent.Refresh(transform.renderable->Node());
        parents += transform.parent.Stamp();
    }
    for (auto& joint : held.joints) {
        joint.parent.Refresh();
        parents += joint.parent.Stamp();
    }
    if (parents == held.gatheredFor)
        return;
    held.gatheredFor = parents;
    held.transforms.clear();
    std::set<std::string> joints;
    // Transforms in list order; the set is ordered by UUID, so the joints' order does not matter.
    for (auto& transform : held.allTransforms) {
        if (!transform.renderable->Node() || !transform.parent.Present())
            continue;
        held.transforms.push_back(&transform);
        if (KindOfNamed(transform.parent.Get()) == Kind::Joint)
            joints.insert(transform.parent.Get());
    }
    for (auto& joint : held.joints)
        if (joint.node && joint.parent.Attribute() && KindOfNamed(joint.parent.Get()) == Kind::Transform)
            joints.insert(joint.renderable->GetNodeID());
    held.setJoints.clear();
    held.setJoints.reserve(joints.size());
    for (const std::string& id : joints) {
        HeldInstances::SetJoint& joint = held.setJoints.emplace_back();
        joint.id = id;
        joint.node = SceneGraph::GetInstance()->GetSGNode(id);
        joint.animated = IsAnimated(id);
    }
    for (auto* transform : held.transforms)
        transform->writtenWorld = 0;
    held.transformMatrices.clear();
    held.transformStates.clear();
}

const std::vector<float>& TAVORenderer::TransformMatrixRecords()
{
    GatherTransformInstances();
    HeldInstances& held = Held();
    const int wanted =
        static_cast<int>(held.transforms.size() + held.setJoints.size()) + (_CreateTrans ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "transforms");
    std::vector<float>& values = held.transformMatrices;
    bool changed = false;
    if (values.size() != static_cast<std::size_t>(count) * MatrixFloats) {
        values.assign(static_cast<std::size_t>(count) * MatrixFloats, 0.0f);
        for (auto* transform : held.transforms)
            transform->writtenWorld = 0;
        for (auto& joint : held.setJoints)
            joint.writtenWorld = 0;
        changed = true;
    }
    std::size_t i = 0;
    auto write = [&](const Mat4x4& world, std::uint64_t stamp, std::uint64_t& written) {
        if (i < static_cast<std::size_t>(count) && stamp != written) {
            changed = WriteMatrix(values, i, world) || changed;
            written = stamp;
        }
        ++i;
    };
    for (auto* transform : held.transforms) {
        std::uint64_t stamp = 0;
        const Mat4x4& world = transform->renderable->HeldWorldTransform(&stamp);
        write(world, stamp, transform->writtenWorld);
    }
    for (auto& joint : held.setJoints) {
        joint.world.Refresh(joint.node);
        write(joint.world.Get(), joint.world.Stamp(), joint.writtenWorld);
    }
    if (_CreateTrans && i < static_cast<std::size_t>(count))
        changed = WriteMatrix(values, i, Mat4x4()) || changed;
    if (changed)
        ++held.transformMatricesVersion;
    return values;
}

const std::vector<float>& TAVORenderer::TransformStateRecords()
{
    GatherTransformInstances();
    HeldInstances& held = Held();
    const int wanted =
        static_cast<int>(held.transforms.size() + held.setJoints.size()) + (_CreateTrans ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "transforms");
    std::vector<float>& values = held.transformStates;
    bool changed = false;
    if (values.size() != static_cast<std::size_t>(count) * StateFloats) {
        values.assign(static_cast<std::size_t>(count) * StateFloats, 0.0f);
        changed = true;
    }
    const double scale = RenderableDisplayScale;
    std::size_t i = 0;
    auto write = [&](std::initializer_list<double> state) {
        if (i < static_cast<std::size_t>(count))
            changed = WriteState(values, i, state) || changed;
        ++i;
    };
    for (auto* transform : held.transforms) {
        HollowRenderable& r = *transform->renderable;
        SGBaseNode* node = r.Node();
        transform->visible.Refresh(node);
        const double hover = node && !transform->visible.Get() ? 2.0 : r.IsHovered() ? 1.0 : 0.0;
        write({hover, r.IsSelected() ? 1.0 : 0.0, 0, 0, r.GetCPScalar(), 0, scale, transform->animated ? 1.0 : 0.0});
    }
    for (auto& joint : held.setJoints)
        write({0, 0, 0, 0, 0, 0, 0, joint.animated ? 1.0 : 0.0});
    if (_CreateTrans)
        write({1, 1, 0, 0, 0, 0, 2.0 * scale, 0});
    if (changed)
        ++held.transformStatesVersion;
    return values;
}

std::vector<float> TAVORenderer::TransformLinePairRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    GatherTransformInstances();
    const HeldInstances& held = Held();
    const int wanted =
        static_cast<int>(held.transforms.size() + held.setJoints.size()) + (_CreateTrans ? 1 : 0);
    const int kept = std::min(wanted, JointCapacity);
    std::map<std::string, int> index;
    int next = 0;
    for (const auto* transform : held.transforms)
        index.emplace(transform->renderable->GetNodeID(), next++);
    for (const auto& joint : held.setJoints)
        index.emplace(joint.id, next++);
    std::vector<std::pair<int, int>> pairs;
    auto addPair = [&](int child, int parent) {
        if (child < kept && parent < kept)
            pairs.emplace_back(child, parent);
    };
    for (const auto& [id, i] : index) {
        SGBaseNode* node = graph->GetSGNode(id);
        const std::string parentId = node ? node->ValueOf<std::string>("Parent") : std::string();
        if (graph->GetSGNode(parentId))
            if (auto found = index.find(parentId); found != index.end())
                addPair(i, found->second);
    }
    if (_CreateTrans && !_TransformCreationID.empty())
        if (SGBaseNode* parent = graph->GetSGNode(_TransformCreationID); parent && parent->GetType() == Kind::Transform)
            if (auto found = index.find(_TransformCreationID); found != index.end())
                addPair(wanted - 1, found->second);
    const int count = ClampInstances(static_cast<int>(pairs.size()), PairCapacity, "transform lines");
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        AppendPair(values, pairs[static_cast<std::size_t>(i)].first, pairs[static_cast<std::size_t>(i)].second);
    return values;
}

// ---- Control points and tangent handles ----

TAVORenderer::CurveRecords TAVORenderer::ControlPointRecords(bool trajectories)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const int family = trajectories ? Kind::Trajectory : Kind::Spline;
    const int capacity = trajectories ? TrajectoryCapacity : SplineCapacity;
    const char* what = trajectories ? "trajectory control points" : "spline control points";
    auto inFamily = [&](HollowRenderable* r) {
        SGBaseNode* node = graph->GetSGNode(r->GetNodeID());
        return node && node->GetType() == family;
    };
    std::vector<HollowRenderable*> keys, handles;
    for (HollowRenderable* r : HollowOfKind(_Renderables, Kind::CP))
        if (inFamily(r))
            keys.push_back(r);
    for (HollowRenderable* r : HollowOfKind(_Renderables, Kind::Tangent))
        if (inFamily(r))
            handles.push_back(r);
    const double scale = RenderableDisplayScale;
    auto sizeOf = [&](HollowRenderable& r) {
        if (!trajectories)
            return 0.3;
        return r.GetRenderObject()->GetScaleWithRenderables() ? scale : 1.0;
    };

    CurveRecords records;
    const int keyCount = ClampInstances(static_cast<int>(keys.size()), capacity, what);
    keys.resize(static_cast<std::size_t>(keyCount));
    std::map<HollowRenderable*, int> keyIndex;
    for (HollowRenderable* key : keys) {
        const int i = static_cast<int>(keyIndex.size());
        keyIndex.emplace(key, i);
        AppendMatrix(records.cpMatrices, key->GetWorldTransform());
        double index = 0, total = 0, axis = 1;
        if (trajectories) {
            SGBaseNode* node = graph->GetSGNode(key->GetNodeID());
            auto* points = node->GetAttributeAs<Math::CPs<Math::Vec3>>("ControlPoints");
            const auto snapshot = points ? points->GetSnapshot() : nullptr;
            index = key->GetControlPointIndex();
            total = snapshot ? static_cast<double>(snapshot->cps.size()) : 0.0;
            axis = node->ValueOf<IKSolver::EffectorType>("TrajEffType") == IKSolver::EffectorType::Both ? 1.0 : 0.0;
        }
        AppendState(records.cpStates, {key->IsHovered() ? 1.0 : 0.0, key->IsSelected() ? 1.0 : 0.0, index, total, 1.0,
                                       0, sizeOf(*key), axis});
    }

    // Both handle kinds share the first-handle count; a surplus of second handles is not written.
    int firsts = 0;
    for (HollowRenderable* h : handles)
        firsts += h->HasFirstHandle() ? 1 : 0;
    const int handleCount = ClampInstances(firsts, capacity, what);
    int first = 0, second = 0;
    std::vector<std::pair<int, int>> firstPairs, secondPairs;
    for (HollowRenderable* h : handles) {
        const bool shown = h->GetRenderObject()->IsVisible();
        auto write = [&](int& counter, std::vector<float>& matrices, std::vector<float>& states,
                         std::vector<std::pair<int, int>>& pairs) {
            if (counter < handleCount) {
                AppendMatrix(matrices, h->GetWorldTransform());
                AppendState(states, {h->IsHovered() ? 1.0 : 0.0, h->IsSelected() ? 1.0 : 0.0, shown ? 1.0 : 0.0, 0,
                                     1.0, 0, sizeOf(*h), 0});
                if (auto owner = keyIndex.find(h->GetOwnerControlPoint()); shown && owner != keyIndex.end())
                    pairs.emplace_back(owner->second, counter);
            }
            ++counter;
        };
        if (h->HasFirstHandle())
            write(first, records.firstMatrices, records.firstStates, firstPairs);
        if (h->HasSecondHandle())
            write(second, records.secondMatrices, records.secondStates, secondPairs);
    }
    for (const auto& [k, h] : firstPairs)
        AppendPair(records.firstPairs, k, h);
    for (const auto& [k, h] : secondPairs)
        AppendPair(records.secondPairs, k, h);
    return records;
}

// ---- Upload ----

void TAVORenderer::UploadRecords(int buffer, const std::vector<float>& values)
{
    if (values.empty() || !QOpenGLContext::currentContext() || !_TextureBuffers[buffer].buffer)
        return;
    glBindBuffer(GL_TEXTURE_BUFFER, _TextureBuffers[buffer].buffer);
    void* target = glMapBufferRange(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(values.size() * sizeof(float)),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // Nothing is copied through a failed mapping.
    if (target) {
        std::memcpy(target, values.data(), values.size() * sizeof(float));
        glUnmapBuffer(GL_TEXTURE_BUFFER);
    }
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void TAVORenderer::UploadChangedRecords(int buffer, const std::vector<float>& values, std::uint64_t version)
{
    if (_UploadedRecords[static_cast<std::size_t>(buffer)] == version || !QOpenGLContext::currentContext())
        return;
    UploadRecords(buffer, values);
    _UploadedRecords[static_cast<std::size_t>(buffer)] = version;
}

void TAVORenderer::PackJointTransforms()
{
    const std::vector<float>& values = JointMatrixRecords();
    UploadChangedRecords(JointWT, values, Held().jointMatricesVersion);
    _JointCount = static_cast<int>(values.size()) / MatrixFloats;
}

void TAVORenderer::PackJointData()
{
    const std::vector<float>& values = JointStateRecords();
    UploadChangedRecords(JointData, values, Held().jointStatesVersion);
    _JointCount = static_cast<int>(values.size()) / StateFloats;
}

void TAVORenderer::PackBonePairs()
{
    const std::vector<float> values = BonePairRecords();
    UploadRecords(BoneLine, values);
    _BoneCount = static_cast<int>(values.size()) / PairFloats;
}

void TAVORenderer::PackTransformTransforms()
{
    const std::vector<float>& values = TransformMatrixRecords();
    UploadChangedRecords(TransformWT, values, Held().transformMatricesVersion);
    _TransformCount = static_cast<int>(values.size()) / MatrixFloats;
}

void TAVORenderer::PackTransformData()
{
    const std::vector<float>& values = TransformStateRecords();
    UploadChangedRecords(TransformData, values, Held().transformStatesVersion);
    _TransformCount = static_cast<int>(values.size()) / StateFloats;
}

void TAVORenderer::PackTransformLinePairs()
{
    const std::vector<float> values = TransformLinePairRecords();
    UploadRecords(TransLineData, values);
    _TransLineCount = static_cast<int>(values.size()) / PairFloats;
}

void TAVORenderer::PackControlPointTransforms(bool trajectories)
{
    const CurveRecords records = ControlPointRecords(trajectories);
    const int base = trajectories ? 0 : 4;
    UploadRecords(trajectories ? TrajCPWT : SplineCPWT, records.cpMatrices);
    UploadRecords(trajectories ? TrajTan1WT : SplineTan1WT, records.firstMatrices);
    UploadRecords(trajectories ? TrajTan2WT : SplineTan2WT, records.secondMatrices);
    _InstanceCounts[base] = static_cast<int>(records.cpMatrices.size()) / MatrixFloats;
    _InstanceCounts[base + 1] = static_cast<int>(records.firstMatrices.size()) / MatrixFloats;
}

void TAVORenderer::PackControlPointData(bool trajectories)
{
    const CurveRecords records = ControlPointRecords(trajectories);
    const int base = trajectories ? 0 : 4;
    UploadRecords(trajectories ? TrajCPData : SplineCPData, records.cpStates);
    UploadRecords(trajectories ? TrajTan1Data : SplineTan1Data, records.firstStates);
    UploadRecords(trajectories ? TrajTan2Data : SplineTan2Data, records.secondStates);
    UploadRecords(trajectories ? TrajTan1Line : SplineTan1Line, records.firstPairs);
    UploadRecords(trajectories ? TrajTan2Line : SplineTan2Line, records.secondPairs);
    _InstanceCounts[base] = static_cast<int>(records.cpStates.size()) / StateFloats;
    _InstanceCounts[base + 1] = static_cast<int>(records.firstStates.size()) / StateFloats;
    _InstanceCounts[base + 2] = static_cast<int>(records.firstPairs.size()) / PairFloats;
    _InstanceCounts[base + 3] = static_cast<int>(records.secondPairs.size()) / PairFloats;
}

} // namespace TAVO::Renderer
