/*
 * Binds the listed meshes to their skeleton in three phases: gather the scene data under the scene
 * lock, solve the weights without it, then run BindMesh per mesh on the task pool. The tasks share
 * the solved weights, companions, positions and matcher read-only, all of which live in Compute
 * until the last batch has returned. Each task takes the lock itself for the part that touches the
 * scene. The input lists are emptied only when no mesh was left out and every task succeeded.
 */
#include "skinning/nodes/SGSkinning.h"

#include "skinning/nodes/PointMatcher.h"
#include "skinning/nodes/SkinningGather.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/SceneScaleFactor.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace TAVO::SG {

namespace {

const char* const Attached = "<br><span style='color:green'>Attached mesh to the skeleton</span>";
const char* const NotAttached = "<br><span style='color:orange'>Could not attach bones to the given mesh</span>";

// points[F] × M⁻¹ with the fourth component divided out.
void StoreLocalPosition(const Math::Vec3& world, const Math::Mat4x4& inverse, SceneObj::VertexRecord& vertex)
{
    const double p[4] = {world.x, world.y, world.z, 1.0};
    double out[4] = {};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k)
            out[c] += p[k] * inverse.m[k * 4 + c];
    }
    // A fourth component of 0 counts as 1, so the division cannot produce infinities.
    const double w = out[3] == 0.0 ? 1.0 : out[3];
    for (int c = 0; c < 3; ++c)
        vertex.position[c] = static_cast<float>(out[c] / w);
}

// An attribute the node lacks, or holds under another type, is skipped without a message. The
// reference is stripped from T because the lookup needs the plain value type.
template <class T>
void WriteAndMark(SGBaseNode& node, const char* name, T&& value)
{
    if (auto* attribute = node.GetAttributeAs<std::remove_cvref_t<T>>(name)) {
        attribute->SetValue(std::forward<T>(value));
        attribute->MarkDirty();
    }
}

} // namespace

SGSkinning::SGSkinning(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    AddStringVectorAttribute("Meshes", Input, NeverDirty, false, {});
    AddStringVectorAttribute("Joints", Input, NeverDirty, false, {});
    AddStringAttribute("Parent", Input, FromInputs, true, "");
}

int SGSkinning::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGSkinning::ReadInputs()
{
    (void)NodeInputs::Read<std::string>(*this, "Parent");
}

void SGSkinning::Compute()
{
    const auto meshes = ValueOf<std::vector<std::string>>("Meshes");
    const auto joints = ValueOf<std::vector<std::string>>("Joints");
    // Success empties both lists, so a later evaluation ends here until they are filled again.
    if (meshes.empty() || joints.empty())
        return;
    // The binding tasks lock this mutex on pool threads while this thread waits for them. If it
    // were held here, neither side could go on.
    if (GlobalSceneMutex.HeldHere()) {
        spdlog::warn("Skinning node evaluated under the scene lock: its meshes are bound only by the automatic-weights command");
        return;
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    std::optional<Skinning::GatheredProblem> gathered;
    {
        // The lock ends with this block, so the scene stays usable during the solve. The price is
        // that a mesh may change meanwhile, which BindMesh tests for.
        std::scoped_lock lock(GlobalSceneMutex);
        gathered = Skinning::GatherSkinningProblemLocked(joints, meshes);
    }
    std::vector<Skinning::JointWeightList> weights;
    std::vector<Skinning::JointWeightList> companions;
    std::vector<Math::Vec3> positions;
    // The order matters: gathered has to be tested before the later operands dereference it.
    if (!gathered || gathered->problem.meshes.empty()
        || Skinning::ComputeBoneHeatWeights(gathered->problem, 1.0, weights, companions, positions) != Skinning::BoneHeatOutcome::Weighted
        || weights.empty()) {
        LogToGUI(NotAttached, true);
        return;
    }

    const Skinning::PointMatcher matcher(positions);
    const std::vector<Skinning::SkinMeshInput>& inputs = gathered->problem.meshes;
    const int count = static_cast<int>(inputs.size());
    Tasks::TaskPool& pool = Pool ? *Pool : Tasks::TaskPool::Instance();
    emit graph->updateProcessingProgress(0.0);
    // A mesh left out while gathering already rules out success, though the remaining ones are
    // still bound below.
    bool allBound = gathered->leftOut == 0;
    // Meshes go out in groups so that progress can be reported between them: 10 meshes on 4
    // threads run as 4, 4 and 2. A mesh that fails does not stop the later groups.
    for (int first = 0; first < count; first += pool.ThreadCount()) {
        const int batch = std::min(pool.ThreadCount(), count - first);
        const std::vector<char> bound = pool.RunInBatches(batch, [&](int k) -> char {
            return BindMesh(inputs[static_cast<std::size_t>(first + k)], weights, companions, positions, matcher) ? 1 : 0;
        });
        for (int k = 0; k < batch; ++k) {
            allBound = allBound && bound[static_cast<std::size_t>(k)];
            emit graph->updateProcessingProgress(static_cast<double>(first + k) / count);
        }
    }
    if (!allBound) {
        LogToGUI(NotAttached, true);
        return;
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SetValueOf("Meshes", std::vector<std::string>{});
        SetValueOf("Joints", std::vector<std::string>{});
    }
    LogToGUI(Attached, true);
}

// Works in two parts: matching needs no lock, while everything from reading the mesh node to the
// last write happens under one. Each return of false comes before the first write, which is what
// leaves the mesh unchanged.
bool SGSkinning::BindMesh(const Skinning::SkinMeshInput& input, const std::vector<Skinning::JointWeightList>& weights,
                          const std::vector<Skinning::JointWeightList>& companions, const std::vector<Math::Vec3>& positions,
                          const Skinning::PointMatcher& matcher)
{
    spdlog::info("No Of Positions: {}", input.points.size());
    // Matching and the lists, without the lock: they read only the shared results.
    std::vector<const Skinning::JointWeightList*> listA;
    // Both lists hold pointers into weights and companions, one per point in point order, so those
    // vectors must not change while the tasks run.
    std::vector<const Skinning::JointWeightList*> listB;
    listA.reserve(input.points.size());
    listB.reserve(input.points.size());
    int nearestOnly = 0;
    for (const Math::Vec3& point : input.points) {
        bool nearest = false;
        const int j = matcher.Match(point, nearest);
        // Leaving early makes the list shorter than the points, and the size test after the loop
        // then refuses the whole mesh.
        if (j < 0 || static_cast<std::size_t>(j) >= weights.size() || static_cast<std::size_t>(j) >= companions.size())
            break;
        nearestOnly += nearest ? 1 : 0;
        listA.push_back(&weights[static_cast<std::size_t>(j)]);
        listB.push_back(&companions[static_cast<std::size_t>(j)]);
    }
    if (listA.empty() || listA.size() != input.points.size()) {
        spdlog::critical("No weights found, weights size is Zero!");
        return false;
    }
    if (nearestOnly > 0)
        spdlog::warn("Mesh {}: {} points not in the merged skinning mesh take the weights of its nearest vertex", input.name, nearestOnly);
    // Numbers the joints in the order they are first met: names A, B, A, C give 0, 1, 2. The map
    // itself iterates in name order, so the number and not the loop position has to pick the slot
    // in the bind matrices.
    std::map<std::string, int> jointIndex; // jntuuid2idmap
    for (const Skinning::JointWeightList* list : listA) {
        for (const Skinning::JointWeight& entry : *list) {
            if (!entry.joint.empty() && !jointIndex.count(entry.joint))
                jointIndex.emplace(entry.joint, static_cast<int>(jointIndex.size()));
        }
    }

    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* mesh = graph.GetSGNode(input.uuid);
    auto* vertexAttribute = mesh ? mesh->GetAttributeAs<SceneObj::VertexInfo>("VertexInfos") : nullptr;
    if (!vertexAttribute) {
        spdlog::critical("No weights found, weights size is Zero!");
        return false;
    }
    // Edits a copy, which goes back to the attribute only at the end.
    SceneObj::VertexInfo vertices = vertexAttribute->GetValue();
    if (vertices.size() != input.points.size()) {
        spdlog::warn("Mesh {} changed while its weights were computed; left as it was", input.name);
        return false;
    }
    const Math::Mat4x4& world = input.world;
    SceneObj::bindMatrices binding = mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices");
    SceneObj::bindMatrices interim = mesh->ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
    // One slot per joint number, filled or not. A joint that has gone leaves its slot at the
    // default, so the numbers stored in the weight records still point to the right entries.
    binding.entries.assign(jointIndex.size(), SceneObj::BindMatrixEntry{});
    interim.entries.clear();
    for (const auto& [uuid, index] : jointIndex) {
        SGBaseNode* joint = graph.GetSGNode(uuid);
        if (!joint)
            continue;
        if (joint->GetType() != ToInt(NodeType::Joint)) {
            spdlog::warn("Not a Joint in jntuuid2idmap");
            continue;
        }
        interim.entries.push_back({uuid, Math::Mat4x4()});
        const Math::Mat4x4 jointWorld = joint->ValueOf<Math::Mat4x4>("WorldTransform");
        // Mesh space to world, then world to joint space. Multiplied by the joint's world matrix
        // it gives the mesh's own world matrix back, so nothing moves at the moment of binding.
        // With the mesh at x = 3 and the joint at x = 5 the offset is -2; moving the joint to 6
        // carries the mesh to 4.
        binding.entries[static_cast<std::size_t>(index)] = {uuid, world.Multiply(jointWorld.Inverse())};
        Math::Mat4x4 bindPose = jointWorld;
        // A scale of 0 would make the translation non-finite: it is kept as it is then.
        const double scale = GetSceneScaleFactorOfNodeLocked(uuid);
        if (scale != 0.0 && std::isfinite(scale)) {
            // Elements 12 to 14 are the translation row; rotation and scale stay as they are. With
            // a scale of 0.01, a translation of 2 is stored as 200.
            for (int e = 12; e < 15; ++e)
                bindPose.m[e] /= scale;
        }
        joint->SetValueOf("BindPoseMat", bindPose);
    }

    SceneObj::WeightInfo weightRecords;
    SceneObj::WeightInfo extraRecords;
    weightRecords.reserve(4 * vertices.size());
    extraRecords.reserve(4 * vertices.size());
    const Math::Mat4x4 inverse = world.Inverse();
    for (std::size_t f = 0; f < vertices.size(); ++f) {
        SceneObj::VertexRecord& vertex = vertices[f];
        // The gathered world point becomes the new rest position. For a mesh that was already
        // skinned this bakes its current pose in, in line with the bind matrices made above.
        StoreLocalPosition(input.points[f], inverse, vertex);
        const Skinning::JointWeightList& a = *listA[f];
        const Skinning::JointWeightList& b = *listB[f];
        float sum = 0.0f;
        for (const Skinning::JointWeight& entry : a)
            sum += entry.weight;
        // Only a notice: the vertex is still written with the weights it has.
        if (sum < 0.5f)
            spdlog::warn("Vertex id: {0} has no weights: {1}", f, sum);
        // Writes exactly four records per vertex, since readers find them at 4 * f + g. Unused
        // places get index -1 and weight 0. The companion weight in place g is filed under the
        // joint of a[g], so both lists have to use the same joint order.
        for (std::size_t g = 0; g < 4; ++g) {
            const bool named = g < a.size() && !a[g].joint.empty();
            const int index = named ? jointIndex[a[g].joint] : -1;
            const float weight = g < a.size() ? a[g].weight : 0.0f;
            weightRecords.push_back({index, weight});
            extraRecords.push_back({index, g < b.size() ? b[g].weight : 0.0f});
            vertex.jointIndices[g] = static_cast<float>(index);
            vertex.jointWeights[g] = weight;
        }
    }

    // All writes happen under the lock taken above, so other holders of it see the mesh either
    // before or after binding. ForceUpdate is read last, for its effect and not its value, once
    // every attribute is in place.
    WriteAndMark(*mesh, "IsSkinableIn", true);
    WriteAndMark(*mesh, "InterimBindMatTrans", std::move(interim));
    WriteAndMark(*mesh, "BindMatrices", std::move(binding));
    WriteAndMark(*mesh, "WeightInfos", std::move(weightRecords));
    WriteAndMark(*mesh, "ExtraInfos", std::move(extraRecords));
    WriteAndMark(*mesh, "VertexInfos", std::move(vertices));
    (void)mesh->ValueOf<bool>("ForceUpdate");
    return true;
}

} // namespace TAVO::SG
