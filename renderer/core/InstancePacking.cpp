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
#include "core/curves/InterpBezierAC.h"
#include "core/math/Quaternion.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/StateEpoch.h"
#include "renderer/renderables/HeldValue.h"
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/WiringLog.h"

#include <QOpenGLContext>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

constexpr int MatrixFloats = 16, StateFloats = 8, PairFloats = 4;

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

void TAVORenderer::RefreshAnimatedNodesAfterWiring(const std::vector<SG::SGBaseAttribute*>& reconnected)
{
    // A joint with a renderable is in the set exactly when its own curves are (as a transform's
    // parent too); anything else reconnected (a transform, a rotation converter, a curve's own
    // input) can change the answer of nodes other than its owner.
    std::vector<SGBaseNode*> joints;
    for (SG::SGBaseAttribute* input : reconnected) {
        SGBaseNode* node = input->GetOwnerNode();
        if (!node || node->GetType() != Kind::Joint || !_JointRenderables.count(node->GetUUIDText())) {
            RefreshAnimatedNodes();
            return;
        }
        joints.push_back(node);
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    bool changed = false;
    for (SGBaseNode* joint : joints) {
        const std::string& id = joint->GetUUIDText();
        const bool animated = graph->HasAnimationCurves(id);
        if (animated == IsAnimated(id))
            continue;
        if (animated)
            _AnimatedNodes.insert(id);
        else
            _AnimatedNodes.erase(id);
        changed = true;
    }
    if (changed)
        ++_AnimatedStamp;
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
        SGBaseNode* parentNode = nullptr; // the node parent names, found with parentKind
        std::uint64_t writtenVersion = NotWritten; // the value version of the matrix record written
        bool writtenPhysics = false;
        bool animated = false;
        // The renderable's own flags, read again only when RenderableStateEpoch moved.
        bool hovered = false, markA = false, markB = false, scaled = true;
        float depthFactor = 0.0f;
        void ReadFlags()
        {
            hovered = renderable->IsHovered();
            markA = renderable->GetMarkA();
            markB = renderable->GetMarkB();
            scaled = renderable->GetRenderObject()->GetScaleWithRenderables();
            depthFactor = renderable->GetCPScalar();
        }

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
        // The node the "Parent" value names and its kind, looked up again only when the value moved.
        void ResolveParent()
        {
            parent.Refresh();
            if (parentKindFor == parent.Stamp())
                return;
            const std::string& id = parent.Get();
            parentNode = id.empty() ? nullptr : SceneGraph::GetInstance()->GetSGNode(id);
            parentKind = parentNode ? parentNode->GetType() : -1;
            parentKindFor = parent.Stamp();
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

    // What the lists were built for, and the renderable flags the joints hold.
    std::uint64_t renderables = 0, registry = 0, connections = 0, animated = 0, jointFlags = 0;
    std::vector<Joint> joints;
    // The first joint of each node in ascending node UUID (the bone pairs' order), and the index of
    // each node's first joint.
    std::vector<std::uint32_t> jointsByNodeId;
    std::unordered_map<const SGBaseNode*, int> jointOfNode;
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
    // Connections alone made or cut leave every held attribute in place: what follows from the
    // wiring (parents, curves) is read again by value versions and the animation stamp.
    std::vector<SG::SGBaseAttribute*> reconnected;
    if (held.renderables == _RenderablesVersion && held.registry == registry && held.connections != connections &&
        SG::WiringChangesSince(held.connections, connections, reconnected))
        held.connections = connections;
    if (held.renderables != _RenderablesVersion || held.registry != registry || held.connections != connections) {
        held.renderables = _RenderablesVersion;
        held.registry = registry;
        held.connections = connections;
        held.animated = 0;
        held.jointFlags = 0;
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
        held.jointsByNodeId.clear();
        held.jointOfNode.clear();
        std::map<std::string, std::uint32_t> byId;
        for (std::size_t i = 0; i < held.joints.size(); ++i) {
            const HeldInstances::Joint& joint = held.joints[i];
            if (byId.emplace(joint.renderable->GetNodeID(), static_cast<std::uint32_t>(i)).second && joint.node)
                held.jointOfNode.emplace(joint.node, static_cast<int>(i));
        }
        for (const auto& [id, i] : byId)
            held.jointsByNodeId.push_back(i);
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
    // The joint being placed, under the mouse on the view plane through its parent, when it still fits.
    if (_CreateJoints && wanted <= JointCapacity)
        changed =
            WriteMatrix(values, static_cast<std::size_t>(wanted - 1), GetClickPointOnViewPlane(_JointCreationID)) || changed;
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
    if (const std::uint64_t epoch = RenderableStateEpoch.load(std::memory_order_relaxed); epoch != held.jointFlags) {
        for (auto& joint : held.joints)
            joint.ReadFlags();
        held.jointFlags = epoch;
    }
    for (int i = 0; i < kept; ++i) {
        HeldInstances::Joint& joint = held.joints[static_cast<std::size_t>(i)];
        SGBaseNode* node = joint.node;
        joint.visible.Refresh();
        joint.selected.Refresh();
        joint.anatomical.Refresh();
        joint.ResolveParent();
        const bool sixDof = node && joint.anatomical.Get() == Skeleton::AnatomicalType::SixDOF;
        double size = 1.0;
        if (node && joint.parentKind >= 0) {
            size = joint.parentKind == Kind::Joint ? 1.0 : 1.5;
            if (joint.scaled)
                size *= scale;
        }
        // 2 hidden (whatever the hover), 1 hovered, else 0.
        const double hover = node && !joint.visible.Get() ? 2.0 : joint.hovered ? 1.0 : 0.0;
        changed = WriteState(values, static_cast<std::size_t>(i),
                             {hover, joint.selected.Get() ? 1.0 : 0.0, joint.markA ? 1.0 : 0.0, joint.markB ? 1.0 : 0.0,
                              joint.depthFactor, sixDof ? 1.0 : 0.0, size, joint.animated ? 1.0 : 0.0}) ||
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
    HeldInstances& held = Held();
    const int wanted = static_cast<int>(held.joints.size()) + (_CreateJoints ? 1 : 0);
    const int kept = std::min(wanted, JointCapacity);
    std::vector<std::pair<int, int>> pairs;
    auto addPair = [&](int child, int parent) {
        if (child < kept && parent < kept)
            pairs.emplace_back(child, parent);
    };
    // A joint whose "Parent" names a joint with a renderable, children in ascending node UUID.
    for (std::uint32_t i : held.jointsByNodeId) {
        HeldInstances::Joint& joint = held.joints[i];
        if (!joint.node)
            continue;
        joint.ResolveParent();
        if (joint.parentKind == Kind::Joint)
            if (auto found = held.jointOfNode.find(joint.parentNode); found != held.jointOfNode.end())
                addPair(static_cast<int>(i), found->second);
    }
    if (_CreateJoints && !_JointCreationID.empty())
        if (SGBaseNode* parent = SceneGraph::GetInstance()->GetSGNode(_JointCreationID);
            parent && parent->GetType() == Kind::Joint)
            if (auto found = held.jointOfNode.find(parent); found != held.jointOfNode.end())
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
        changed = WriteMatrix(values, i, GetClickPointOnViewPlane(_TransformCreationID)) || changed;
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

// What the control-point packers keep of one curve family between calls: its key and handle
// renderables in list order with their curves and instance places, and the records last written.
// The matrices follow the curves' key and rotation versions; the states follow those, the curves'
// effector types, the display scale and the renderables' own flags (RenderableStateEpoch). Rebuilt
// when the renderable list, the registry or the wiring changed.
struct TAVORenderer::HeldCurves {
    static constexpr std::uint64_t NotSeen = std::numeric_limits<std::uint64_t>::max();
    struct Curve {
        SGBaseNode* node = nullptr;
        HeldVersion keys{"ControlPoints"}, rotation{"RotControlPoints"}, effectorType{"TrajEffType"};
        // The versions the records hold (0: none yet; a present attribute's is at least 1).
        std::uint64_t matricesFor = 0, rotationFor = NotSeen, statesFor = 0, typeFor = NotSeen;
        bool matricesStale = true, statesStale = true;
        // The keys the records were last made from (snapshots are immutable): after an edit only the
        // keys that differ from them are made again.
        std::shared_ptr<const Math::CPs<Math::Vec3>> matricesKeys, statesKeys;
        // Per key of the current keys, whether its matrices (or its states) must be made again.
        std::vector<char> keyMatricesStale, keyStatesStale;
        bool allMatricesStale = true, allStatesStale = true;
    };
    // What a record reads of its renderable, kept so that a change of the keys alone does not visit
    // every renderable: fixed at construction, or refreshed when RenderableStateEpoch moved.
    struct Shown {
        int index = -1; // the key's place in its curve's keys
        bool tangentIn = false, tangentOut = false;
        bool hovered = false, visible = true, scaled = true;
        void Read(HollowRenderable& r)
        {
            hovered = r.IsHovered();
            visible = r.GetRenderObject()->IsVisible();
            scaled = r.GetRenderObject()->GetScaleWithRenderables();
        }
    };
    struct Key {
        HollowRenderable* renderable = nullptr;
        std::uint32_t curve = 0;
        Shown shown;
    };
    struct Handle {
        HollowRenderable* renderable = nullptr;
        std::uint32_t curve = 0;
        bool first = false; // a first-handle slot, else a second-handle one
        int slot = 0;       // its instance in the handle buffers of its kind
        int owner = -1;     // its key's instance, -1 when that key is not drawn
        Shown shown;
    };

    std::uint64_t renderables = 0, registry = 0, connections = 0;
    std::vector<Curve> curves;
    std::vector<Key> keys;       // the drawn ones (clamped)
    std::vector<Handle> handles; // the drawn ones (slot below the handle count)
    CurveRecords records;
    std::uint64_t statesEpoch = 0, flagsEpoch = 0;
    double statesScale = -1.0;
    bool statesWritten = false;
    // Grow with every change of the matrices or of the states and pairs.
    std::uint64_t matricesVersion = 1, statesVersion = 1;
};

void TAVORenderer::HeldCurvesDeleter::operator()(HeldCurves* held) const
{
    delete held;
}

TAVORenderer::HeldCurves& TAVORenderer::HeldCurvesOf(bool trajectories)
{
    auto& slot = _HeldCurves[trajectories ? 0 : 1];
    if (!slot)
        slot.reset(new HeldCurves);
    HeldCurves& held = *slot;
    const std::uint64_t registry = SG::NodeRegistry::Generation();
    const std::uint64_t connections = SceneGraph::GetInstance()->GetConnectionGeneration();
    if (held.renderables == _RenderablesVersion && held.registry == registry && held.connections == connections)
        return held;
    held.renderables = _RenderablesVersion;
    held.registry = registry;
    held.connections = connections;
    const int family = trajectories ? Kind::Trajectory : Kind::Spline;
    const int capacity = trajectories ? TrajectoryCapacity : SplineCapacity;
    const char* what = trajectories ? "trajectory control points" : "spline control points";
    held.curves.clear();
    held.keys.clear();
    held.handles.clear();
    std::unordered_map<SGBaseNode*, std::uint32_t> curveOf;
    auto curveIndex = [&](SGBaseNode* node) {
        const auto [found, added] = curveOf.emplace(node, static_cast<std::uint32_t>(held.curves.size()));
        if (added)
            held.curves.emplace_back().node = node;
        return found->second;
    };
    std::vector<HeldCurves::Key> keys;
    std::vector<HeldCurves::Handle> handles;
    for (HollowRenderable* r : HollowOfKind(_Renderables, Kind::CP))
        if (SGBaseNode* node = r->Node(); node && node->GetType() == family)
            keys.push_back({r, curveIndex(node)});
    for (HollowRenderable* r : HollowOfKind(_Renderables, Kind::Tangent))
        if (SGBaseNode* node = r->Node(); node && node->GetType() == family)
            handles.push_back({r, curveIndex(node)});
    keys.resize(static_cast<std::size_t>(ClampInstances(static_cast<int>(keys.size()), capacity, what)));
    std::unordered_map<HollowRenderable*, int> keyInstance;
    for (std::size_t i = 0; i < keys.size(); ++i)
        keyInstance.emplace(keys[i].renderable, static_cast<int>(i));
    // Both handle kinds share the first-handle count; a surplus of second handles is not written.
    int firsts = 0;
    for (const auto& h : handles)
        firsts += h.renderable->HasFirstHandle() ? 1 : 0;
    const int handleCount = ClampInstances(firsts, capacity, what);
    int first = 0, second = 0;
    for (const auto& h : handles) {
        const auto owner = keyInstance.find(h.renderable->GetOwnerControlPoint());
        const int ownerIndex = owner == keyInstance.end() ? -1 : owner->second;
        auto place = [&](int& counter, bool isFirst) {
            if (counter < handleCount)
                held.handles.push_back({h.renderable, h.curve, isFirst, counter, ownerIndex});
            ++counter;
        };
        if (h.renderable->HasFirstHandle())
            place(first, true);
        if (h.renderable->HasSecondHandle())
            place(second, false);
    }
    held.keys = std::move(keys);
    auto fixed = [](HollowRenderable& r, HeldCurves::Shown& shown) {
        shown.index = r.GetControlPointIndex();
        shown.tangentIn = r.HasFirstHandle();
        shown.tangentOut = r.HasSecondHandle();
    };
    for (auto& key : held.keys)
        fixed(*key.renderable, key.shown);
    for (auto& handle : held.handles)
        fixed(*handle.renderable, handle.shown);
    held.flagsEpoch = 0;
    const std::size_t seconds = static_cast<std::size_t>(std::min(second, handleCount));
    const std::size_t firstSlots = static_cast<std::size_t>(std::min(first, handleCount));
    CurveRecords& records = held.records;
    records.cpMatrices.assign(held.keys.size() * MatrixFloats, 0.0f);
    records.cpStates.assign(held.keys.size() * StateFloats, 0.0f);
    records.firstMatrices.assign(firstSlots * MatrixFloats, 0.0f);
    records.secondMatrices.assign(seconds * MatrixFloats, 0.0f);
    records.firstStates.assign(firstSlots * StateFloats, 0.0f);
    records.secondStates.assign(seconds * StateFloats, 0.0f);
    records.firstPairs.clear();
    records.secondPairs.clear();
    held.statesWritten = false;
    ++held.matricesVersion;
    ++held.statesVersion;
    return held;
}

namespace {

// Marks, per key of now, whether it differs from the key at its place in before (every key when the
// count changed or nothing came before); answers whether every key is marked.
template <class Differs>
bool MarkChangedKeys(const Math::CPs<Math::Vec3>* before, const Math::CPs<Math::Vec3>* now, std::vector<char>& marks,
                     Differs&& differs)
{
    const std::size_t count = now ? now->cps.size() : 0;
    if (!before || !now || before->cps.size() != count) {
        marks.assign(count, 1);
        return true;
    }
    marks.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        marks[i] = differs(before->cps[i], now->cps[i]) ? 1 : 0;
    return false;
}

// What a key's matrices are made of: its time (the rotation is read there), value and handles.
bool PlaceDiffers(const Math::ControlPoint<Math::Vec3>& a, const Math::ControlPoint<Math::Vec3>& b)
{
    return a.knot != b.knot || a.value.x != b.value.x || a.value.y != b.value.y || a.value.z != b.value.z ||
           a.tanIn.x != b.tanIn.x || a.tanIn.y != b.tanIn.y || a.tanIn.z != b.tanIn.z || a.tanOut.x != b.tanOut.x ||
           a.tanOut.y != b.tanOut.y || a.tanOut.z != b.tanOut.z;
}

// What a key's states are made of: its selection flags.
bool FlagsDiffer(const Math::ControlPoint<Math::Vec3>& a, const Math::ControlPoint<Math::Vec3>& b)
{
    return a.selected != b.selected || a.tanInSelected != b.tanInSelected || a.tanOutSelected != b.tanOutSelected;
}

bool KeyMarked(const std::vector<char>& marks, bool all, int index)
{
    return all || index < 0 || static_cast<std::size_t>(index) >= marks.size() || marks[static_cast<std::size_t>(index)];
}

} // namespace

void TAVORenderer::RefreshCurveMatrices(HeldCurves& held, bool trajectories)
{
    bool any = false;
    for (auto& curve : held.curves) {
        const std::uint64_t keys = curve.keys.Current(curve.node);
        const std::uint64_t rotation = trajectories ? curve.rotation.Current(curve.node) : 0;
        const bool rotationMoved = rotation != curve.rotationFor;
        curve.matricesStale = keys != curve.matricesFor || rotationMoved;
        curve.matricesFor = keys;
        curve.rotationFor = rotation;
        // A moved rotation curve turns every key.
        if (rotationMoved)
            curve.matricesKeys.reset();
        any = any || curve.matricesStale;
    }
    if (!any)
        return;
    // Per stale curve: its keys (without a copy) and, for a trajectory, its rotation curve, once and
    // only when a key is made again.
    struct Source {
        std::shared_ptr<const Math::CPs<Math::Vec3>> keys;
        std::unique_ptr<Animation::InterpBezierAC<Math::Quaternion>> rotation;
    };
    std::vector<Source> sources(held.curves.size());
    for (std::size_t c = 0; c < held.curves.size(); ++c) {
        HeldCurves::Curve& curve = held.curves[c];
        if (!curve.matricesStale)
            continue;
        SGBaseNode* node = curve.node;
        if (auto* keys = node->GetAttributeAs<Math::CPs<Math::Vec3>>("ControlPoints"))
            sources[c].keys = keys->GetSnapshot();
        curve.allMatricesStale =
            MarkChangedKeys(curve.matricesKeys.get(), sources[c].keys.get(), curve.keyMatricesStale, PlaceDiffers);
        curve.matricesKeys = sources[c].keys;
    }
    auto rotationOf = [&](std::uint32_t c) -> Animation::InterpBezierAC<Math::Quaternion>* {
        if (!trajectories)
            return nullptr;
        Source& source = sources[c];
        if (!source.rotation) {
            source.rotation = std::make_unique<Animation::InterpBezierAC<Math::Quaternion>>();
            if (auto* rotation = held.curves[c].node->GetAttributeAs<Math::CPs<Math::Quaternion>>("RotControlPoints"))
                source.rotation->SetCPs(*rotation->GetSnapshot());
        }
        return source.rotation.get();
    };
    auto worldOf = [&](const HeldCurves::Shown& shown, std::uint32_t curve, int kind) {
        const Source& source = sources[curve];
        const int index = shown.index;
        if (!source.keys || index < 0 || static_cast<std::size_t>(index) >= source.keys->cps.size())
            return Mat4x4();
        return HollowRenderable::KeyWorldTransform(kind, source.keys->cps[static_cast<std::size_t>(index)],
                                                   shown.tangentIn, shown.tangentOut,
                                                   kind == Kind::CP ? rotationOf(curve) : nullptr);
    };
    auto keyStale = [&](std::uint32_t c, int index) {
        const HeldCurves::Curve& curve = held.curves[c];
        return curve.matricesStale && KeyMarked(curve.keyMatricesStale, curve.allMatricesStale, index);
    };
    bool changed = false;
    CurveRecords& records = held.records;
    for (std::size_t i = 0; i < held.keys.size(); ++i)
        if (keyStale(held.keys[i].curve, held.keys[i].shown.index))
            changed = WriteMatrix(records.cpMatrices, i, worldOf(held.keys[i].shown, held.keys[i].curve, Kind::CP)) ||
                changed;
    for (const auto& h : held.handles)
        if (keyStale(h.curve, h.shown.index))
            changed = WriteMatrix(h.first ? records.firstMatrices : records.secondMatrices,
                                  static_cast<std::size_t>(h.slot), worldOf(h.shown, h.curve, Kind::Tangent)) ||
                changed;
    if (changed)
        ++held.matricesVersion;
}

void TAVORenderer::RefreshCurveStates(HeldCurves& held, bool trajectories)
{
    const double scale = RenderableDisplayScale;
    const std::uint64_t epoch = RenderableStateEpoch.load(std::memory_order_relaxed);
    // Hover, visibility, size or a new structure: every record is made again, pairs too.
    const bool everything = !held.statesWritten || epoch != held.statesEpoch || scale != held.statesScale;
    bool any = everything;
    for (auto& curve : held.curves) {
        const std::uint64_t keys = curve.keys.Current(curve.node);
        const std::uint64_t type = trajectories ? curve.effectorType.Current(curve.node) : 0;
        curve.statesStale = everything || keys != curve.statesFor || type != curve.typeFor;
        // The effector type changes every key's axis flag.
        if (everything || type != curve.typeFor)
            curve.statesKeys.reset();
        curve.statesFor = keys;
        curve.typeFor = type;
        any = any || curve.statesStale;
    }
    if (!any)
        return;
    held.statesWritten = true;
    held.statesEpoch = epoch;
    held.statesScale = scale;
    if (held.flagsEpoch != epoch) {
        for (auto& key : held.keys)
            key.shown.Read(*key.renderable);
        for (auto& handle : held.handles)
            handle.shown.Read(*handle.renderable);
        held.flagsEpoch = epoch;
    }
    // Per stale curve: its keys (without a copy), its axis flag, and which keys changed their flags
    // or count since the records were made.
    std::vector<std::shared_ptr<const Math::CPs<Math::Vec3>>> keysOf(held.curves.size());
    std::vector<double> axisOf(held.curves.size(), 1.0);
    for (std::size_t c = 0; c < held.curves.size(); ++c) {
        HeldCurves::Curve& curve = held.curves[c];
        if (!curve.statesStale)
            continue;
        SGBaseNode* node = curve.node;
        if (auto* keys = node->GetAttributeAs<Math::CPs<Math::Vec3>>("ControlPoints"))
            keysOf[c] = keys->GetSnapshot();
        if (trajectories)
            axisOf[c] = node->ValueOf<IKSolver::EffectorType>("TrajEffType") == IKSolver::EffectorType::Both ? 1.0 : 0.0;
        curve.allStatesStale = MarkChangedKeys(curve.statesKeys.get(), keysOf[c].get(), curve.keyStatesStale, FlagsDiffer);
        curve.statesKeys = keysOf[c];
    }
    auto keyStale = [&](std::uint32_t c, int index) {
        const HeldCurves::Curve& curve = held.curves[c];
        return curve.statesStale && KeyMarked(curve.keyStatesStale, curve.allStatesStale, index);
    };
    auto keyAt = [&](std::uint32_t curve, int index) -> const Math::ControlPoint<Math::Vec3>* {
        const auto& keys = keysOf[curve];
        if (!keys || index < 0 || static_cast<std::size_t>(index) >= keys->cps.size())
            return nullptr;
        return &keys->cps[static_cast<std::size_t>(index)];
    };
    auto sizeOf = [&](const HeldCurves::Shown& shown) {
        if (!trajectories)
            return 0.3;
        return shown.scaled ? scale : 1.0;
    };
    bool changed = false;
    CurveRecords& records = held.records;
    for (std::size_t i = 0; i < held.keys.size(); ++i) {
        const HeldCurves::Shown& key = held.keys[i].shown;
        const std::uint32_t curve = held.keys[i].curve;
        if (!keyStale(curve, key.index))
            continue;
        const Math::ControlPoint<Math::Vec3>* point = keyAt(curve, key.index);
        double index = 0, total = 0;
        if (trajectories) {
            index = key.index;
            total = keysOf[curve] ? static_cast<double>(keysOf[curve]->cps.size()) : 0.0;
        }
        changed = WriteState(records.cpStates, i,
                             {key.hovered ? 1.0 : 0.0, point && point->selected ? 1.0 : 0.0, index, total, 1.0, 0,
                              sizeOf(key), axisOf[curve]}) ||
            changed;
    }
    for (const auto& h : held.handles) {
        const HeldCurves::Shown& handle = h.shown;
        if (!keyStale(h.curve, handle.index))
            continue;
        const Math::ControlPoint<Math::Vec3>* point = keyAt(h.curve, handle.index);
        const bool selected =
            point && (handle.tangentOut ? point->tanOutSelected : (handle.tangentIn && point->tanInSelected));
        changed = WriteState(h.first ? records.firstStates : records.secondStates, static_cast<std::size_t>(h.slot),
                             {handle.hovered ? 1.0 : 0.0, selected ? 1.0 : 0.0, handle.visible ? 1.0 : 0.0, 0, 1.0, 0,
                              sizeOf(handle), 0}) ||
            changed;
    }
    // The pairs follow the handles' visibility alone, which only the epoch moves.
    if (everything) {
        std::vector<float> firstPairs, secondPairs;
        for (const auto& h : held.handles)
            if (h.shown.visible && h.owner >= 0)
                AppendPair(h.first ? firstPairs : secondPairs, h.owner, h.slot);
        changed = changed || firstPairs != records.firstPairs || secondPairs != records.secondPairs;
        records.firstPairs = std::move(firstPairs);
        records.secondPairs = std::move(secondPairs);
    }
    if (changed)
        ++held.statesVersion;
}

const TAVORenderer::CurveRecords& TAVORenderer::ControlPointRecords(bool trajectories)
{
    HeldCurves& held = HeldCurvesOf(trajectories);
    RefreshCurveMatrices(held, trajectories);
    RefreshCurveStates(held, trajectories);
    return held.records;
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
    HeldCurves& held = HeldCurvesOf(trajectories);
    RefreshCurveMatrices(held, trajectories);
    const CurveRecords& records = held.records;
    const int base = trajectories ? 0 : 4;
    UploadChangedRecords(trajectories ? TrajCPWT : SplineCPWT, records.cpMatrices, held.matricesVersion);
    UploadChangedRecords(trajectories ? TrajTan1WT : SplineTan1WT, records.firstMatrices, held.matricesVersion);
    UploadChangedRecords(trajectories ? TrajTan2WT : SplineTan2WT, records.secondMatrices, held.matricesVersion);
    _InstanceCounts[base] = static_cast<int>(records.cpMatrices.size()) / MatrixFloats;
    _InstanceCounts[base + 1] = static_cast<int>(records.firstMatrices.size()) / MatrixFloats;
}

void TAVORenderer::PackControlPointData(bool trajectories)
{
    HeldCurves& held = HeldCurvesOf(trajectories);
    RefreshCurveStates(held, trajectories);
    const CurveRecords& records = held.records;
    const int base = trajectories ? 0 : 4;
    UploadChangedRecords(trajectories ? TrajCPData : SplineCPData, records.cpStates, held.statesVersion);
    UploadChangedRecords(trajectories ? TrajTan1Data : SplineTan1Data, records.firstStates, held.statesVersion);
    UploadChangedRecords(trajectories ? TrajTan2Data : SplineTan2Data, records.secondStates, held.statesVersion);
    UploadChangedRecords(trajectories ? TrajTan1Line : SplineTan1Line, records.firstPairs, held.statesVersion);
    UploadChangedRecords(trajectories ? TrajTan2Line : SplineTan2Line, records.secondPairs, held.statesVersion);
    _InstanceCounts[base] = static_cast<int>(records.cpStates.size()) / StateFloats;
    _InstanceCounts[base + 1] = static_cast<int>(records.firstStates.size()) / StateFloats;
    _InstanceCounts[base + 2] = static_cast<int>(records.firstPairs.size()) / PairFloats;
    _InstanceCounts[base + 3] = static_cast<int>(records.secondPairs.size()) / PairFloats;
}

} // namespace TAVO::Renderer
