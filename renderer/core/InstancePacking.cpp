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
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOpenGLContext>

#include <spdlog/spdlog.h>

#include <algorithm>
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

// 2 hidden (whatever the hover), 1 hovered, else 0.
double HoverState(SGBaseNode* node, BaseRenderable& r)
{
    if (node && !node->ValueOf<bool>("Visible", true))
        return 2.0;
    return r.IsHovered() ? 1.0 : 0.0;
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
    _AnimatedNodes.clear();
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        if (kind != Kind::Joint && kind != Kind::Transform)
            continue;
        const std::string id = r->GetNodeID();
        if (graph->HasAnimationCurves(id))
            _AnimatedNodes.insert(id);
        // The transform-joint set lists the joints a transform hangs from.
        if (SGBaseNode* node = graph->GetSGNode(id)) {
            const std::string parent = node->ValueOf<std::string>("Parent");
            if (kind == Kind::Transform && graph->HasAnimationCurves(parent))
                _AnimatedNodes.insert(parent);
        }
    }
}

// ---- Joints and bones ----

std::vector<float> TAVORenderer::JointMatrixRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto joints = HollowOfKind(_Renderables, Kind::Joint);
    const int wanted = static_cast<int>(joints.size()) + (_CreateJoints ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "joints");
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count) * MatrixFloats);
    for (int i = 0; i < count && i < static_cast<int>(joints.size()); ++i) {
        Mat4x4 world = joints[static_cast<std::size_t>(i)]->GetWorldTransform();
        if (_UsePhysicsMats)
            if (SGBaseNode* node = graph->GetSGNode(joints[static_cast<std::size_t>(i)]->GetNodeID()))
                world = node->ValueOf<Mat4x4>("WorldPhysicsTransform", world);
        AppendMatrix(values, world);
    }
    // The joint being placed, under the mouse on the view plane through its parent, when it still fits.
    if (_CreateJoints && wanted <= JointCapacity)
        AppendMatrix(values, GetClickPointOnViewPlane(_JointCreationID));
    return values;
}

std::vector<float> TAVORenderer::JointStateRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto joints = HollowOfKind(_Renderables, Kind::Joint);
    const int wanted = static_cast<int>(joints.size()) + (_CreateJoints ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "joints");
    const double scale = RenderableDisplayScale;
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count) * StateFloats);
    for (int i = 0; i < count && i < static_cast<int>(joints.size()); ++i) {
        HollowRenderable& joint = *joints[static_cast<std::size_t>(i)];
        const std::string id = joint.GetNodeID();
        SGBaseNode* node = graph->GetSGNode(id);
        const bool sixDof =
            node && node->ValueOf<Skeleton::AnatomicalType>("AnatomicalType") == Skeleton::AnatomicalType::SixDOF;
        double size = 1.0;
        if (SGBaseNode* parent = node ? graph->GetSGNode(node->ValueOf<std::string>("Parent")) : nullptr) {
            size = parent->GetType() == Kind::Joint ? 1.0 : 1.5;
            if (joint.GetRenderObject()->GetScaleWithRenderables())
                size *= scale;
        }
        AppendState(values, {HoverState(node, joint), joint.IsSelected() ? 1.0 : 0.0, joint.GetMarkA() ? 1.0 : 0.0,
                             joint.GetMarkB() ? 1.0 : 0.0, joint.GetCPScalar(), sixDof ? 1.0 : 0.0, size,
                             IsAnimated(id) ? 1.0 : 0.0});
    }
    if (_CreateJoints && wanted <= JointCapacity)
        AppendState(values, {1, 1, 0, 0, 0, _JointCreationID.empty() ? 1.0 : 0.0, 2.0 * scale, 0});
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

TAVORenderer::TransformInstances TAVORenderer::GatherTransformInstances()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    TransformInstances instances;
    std::set<std::string> joints;
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        if (kind != Kind::Transform && kind != Kind::Joint)
            continue;
        SGBaseNode* node = graph->GetSGNode(r->GetNodeID());
        if (!node || !node->GetAttribute("Parent"))
            continue;
        SGBaseNode* parent = graph->GetSGNode(node->ValueOf<std::string>("Parent"));
        if (kind == Kind::Transform) {
            if (auto* hollow = dynamic_cast<HollowRenderable*>(r))
                instances.transforms.push_back(hollow);
            if (parent && parent->GetType() == Kind::Joint)
                joints.insert(parent->GetUUID());
        } else if (parent && parent->GetType() == Kind::Transform) {
            joints.insert(node->GetUUID());
        }
    }
    instances.joints.assign(joints.begin(), joints.end());
    return instances;
}

std::vector<float> TAVORenderer::TransformMatrixRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const TransformInstances instances = GatherTransformInstances();
    const int wanted =
        static_cast<int>(instances.transforms.size() + instances.joints.size()) + (_CreateTrans ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "transforms");
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count) * MatrixFloats);
    for (HollowRenderable* transform : instances.transforms)
        AppendMatrix(values, transform->GetWorldTransform());
    for (const std::string& id : instances.joints) {
        SGBaseNode* node = graph->GetSGNode(id);
        AppendMatrix(values, node ? node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()) : Mat4x4());
    }
    if (_CreateTrans)
        AppendMatrix(values, GetClickPointOnViewPlane(_TransformCreationID));
    values.resize(static_cast<std::size_t>(count) * MatrixFloats);
    return values;
}

std::vector<float> TAVORenderer::TransformStateRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const TransformInstances instances = GatherTransformInstances();
    const int wanted =
        static_cast<int>(instances.transforms.size() + instances.joints.size()) + (_CreateTrans ? 1 : 0);
    const int count = ClampInstances(wanted, JointCapacity, "transforms");
    const double scale = RenderableDisplayScale;
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(wanted) * StateFloats);
    for (HollowRenderable* transform : instances.transforms) {
        const std::string id = transform->GetNodeID();
        AppendState(values, {HoverState(graph->GetSGNode(id), *transform), transform->IsSelected() ? 1.0 : 0.0, 0, 0,
                             transform->GetCPScalar(), 0, scale, IsAnimated(id) ? 1.0 : 0.0});
    }
    for (const std::string& id : instances.joints)
        AppendState(values, {0, 0, 0, 0, 0, 0, 0, IsAnimated(id) ? 1.0 : 0.0});
    if (_CreateTrans)
        AppendState(values, {1, 1, 0, 0, 0, 0, 2.0 * scale, 0});
    values.resize(static_cast<std::size_t>(count) * StateFloats);
    return values;
}

std::vector<float> TAVORenderer::TransformLinePairRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const TransformInstances instances = GatherTransformInstances();
    const int wanted =
        static_cast<int>(instances.transforms.size() + instances.joints.size()) + (_CreateTrans ? 1 : 0);
    const int kept = std::min(wanted, JointCapacity);
    std::map<std::string, int> index;
    int next = 0;
    for (HollowRenderable* transform : instances.transforms)
        index.emplace(transform->GetNodeID(), next++);
    for (const std::string& id : instances.joints)
        index.emplace(id, next++);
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

void TAVORenderer::PackJointTransforms()
{
    const std::vector<float> values = JointMatrixRecords();
    UploadRecords(JointWT, values);
    _JointCount = static_cast<int>(values.size()) / MatrixFloats;
}

void TAVORenderer::PackJointData()
{
    const std::vector<float> values = JointStateRecords();
    UploadRecords(JointData, values);
    _JointCount = static_cast<int>(values.size()) / StateFloats;
    if (_JointCount != 0)
        HandJointOrderToMeshes();
}

void TAVORenderer::PackBonePairs()
{
    const std::vector<float> values = BonePairRecords();
    UploadRecords(BoneLine, values);
    _BoneCount = static_cast<int>(values.size()) / PairFloats;
}

void TAVORenderer::PackTransformTransforms()
{
    const std::vector<float> values = TransformMatrixRecords();
    UploadRecords(TransformWT, values);
    _TransformCount = static_cast<int>(values.size()) / MatrixFloats;
}

void TAVORenderer::PackTransformData()
{
    const std::vector<float> values = TransformStateRecords();
    UploadRecords(TransformData, values);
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
