// Colours of the renderables by kind, effector shading by priority, the joints' IK-chain and pin
// marks, and the selection colour. Render thread inside the frame, scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/LightRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Accepts null, so callers can hand over what GetRenderObject or CurveOf returned without testing
// it first.
void Paint(BaseRenderObject* object, const Color& c)
{
    if (object)
        object->SetColor(c.r, c.g, c.b, c.a);
}

// A trajectory's curve line (its render object is the position marker).
PolyLine* CurveOf(BaseRenderable* r)
{
    // A renderable of another class gives null, which Paint skips, so the selection pass can ask
    // this of whatever is selected.
    auto* trajectory = dynamic_cast<TrajectoryRenderable*>(r);
    return trajectory ? trajectory->GetLine() : nullptr;
}

bool SameColour(const ColourRecord& a, const Color& b)
{
    // Compared exactly: the slightest difference in one channel counts as a change and has the
    // light's colour written again.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

double TAVORenderer::EffectorPriorityFactor(int priority)
{
    // Priority 3 reads factors[2] = 0.6 and priority 5 reads 0.2. Above 5 the factor is 0, which
    // turns the effector black but leaves its alpha alone. The range tests let just 2 to 5 reach
    // the table, so the index stays within 1 to 4.
    static constexpr double factors[] = {1.0, 0.8, 0.6, 0.4, 0.2};
    // New and temporary effectors start at priority 0: drawn as priority 1.
    if (priority <= 1)
        return factors[0];
    if (priority > 5)
        return 0.0;
    return factors[priority - 1];
}

void TAVORenderer::UpdateRenderableStates()
{
    // Colours and marks are rebuilt together or not at all: a change of selection, priority or
    // chain shows once this flag is up.
    if (!_EffectorsChanged)
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    RefreshAnimatedNodes();
    // First of three passes: base colours are painted and the joints' marks cleared. It has to
    // finish before the marking starts, because a chain can reach joints anywhere in the list, and
    // a joint reset later would lose its mark.
    for (BaseRenderable* r : _Renderables) {
        BaseRenderObject* object = r->GetRenderObject();
        switch (static_cast<NodeType>(r->GetObjectTypeId())) {
        case NodeType::Transform:
            Paint(object, _TransformColor);
            break;
        case NodeType::Joint:
            if (auto* joint = dynamic_cast<HollowRenderable*>(r)) {
                joint->SetMarkA(false);
                joint->SetMarkB(false);
            }
            Paint(object, _JointColor);
            break;
        case NodeType::IKEffector: {
            SGBaseNode* node = r->Node();
            if (!node)
                break;
            if (!node->ValueOf<bool>("Enabled")) {
                Paint(object, _DisabledEffectorColor);
                break;
            }
            Color c = node->ValueOf<bool>("NonSticky") ? _NonStickyEffectorColor : _EffectorColor;
            const double factor = EffectorPriorityFactor(node->ValueOf<int>("Priority"));
            // The factor darkens the colour and leaves the alpha: a red of 0.5 at priority 2
            // becomes 0.4.
            c.r = static_cast<float>(c.r * factor);
            c.g = static_cast<float>(c.g * factor);
            c.b = static_cast<float>(c.b * factor);
            Paint(object, c);
            break;
        }
        case NodeType::Light: {
            SGBaseNode* node = r->Node();
            auto light = node ? std::dynamic_pointer_cast<SceneObj::Light>(node->GetObject()) : nullptr;
            auto* shown = dynamic_cast<LightRenderable*>(r);
            if (!light || !object || !shown)
                break;
            // Only a changed colour is written to the GPU objects.
            const Color c = light->GetLightColor();
            if (!SameColour(object->GetColor(), c))
                shown->SetLightColor(c.r, c.g, c.b, c.a);
            break;
        }
        case NodeType::SketchSpline:
            Paint(object, _SplineColor);
            break;
        case NodeType::Bone:
            Paint(object, _BoneColor);
            break;
        case NodeType::ImageOverlay:
            Paint(object, _ImageOverlayColor);
            break;
        case NodeType::CP:
            Paint(object, _ControlPointColor);
            break;
        case NodeType::Trajectory:
            Paint(object, _TrajectoryColor);
            Paint(CurveOf(r), _TrajectoryPointColor);
            break;
        case NodeType::RetargetLine:
            Paint(object, _RetargetLineColor);
            break;
        case NodeType::RetargetLineStart:
            Paint(object, _RetargetLineStartColor);
            break;
        case NodeType::RetargetLineEnd:
            Paint(object, _RetargetLineEndColor);
            break;
        case NodeType::Mirroring:
            Paint(object, _MirroringColor);
            break;
        default:
            break;
        }
    }
    // Second pass: a joint starts a chain when it is selected, effectors and trajectories do so
    // whether selected or not. An effector names its joint under "Joint", a trajectory under
    // "Parent".
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        if (kind == Kind::Joint && r->IsSelected()) {
            MarkJointChains(r->GetNodeID());
        } else if (kind == ToInt(NodeType::IKEffector) || kind == ToInt(NodeType::Trajectory)) {
            if (SGBaseNode* node = graph->GetSGNode(r->GetNodeID()))
                MarkJointChains(node->ValueOf<std::string>(kind == ToInt(NodeType::Trajectory) ? "Parent" : "Joint"));
        }
    }
    // The selection colour goes on last, over the colours by kind. Pins are passed over, and a
    // selected trajectory gets it on both its marker and its curve.
    for (BaseRenderable* r : _Renderables) {
        if (r->GetObjectTypeId() == ToInt(NodeType::Pin) || !r->IsSelected())
            continue;
        Paint(r->GetRenderObject(), _SelectColor);
        Paint(CurveOf(r), _SelectColor);
    }
    _EffectorsChanged = false;
}

void TAVORenderer::MarkJointChains(const std::string& jointId)
{
    // Sets marks without clearing others, so chains of several joints add up until the next reset.
    // Mark A goes to the joint and its recruited ancestors, mark B to the pin targets and the
    // joints on the way up from them.
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* joint = graph->GetSGNode(jointId);
    if (!joint || joint->GetType() != Kind::Joint)
        return;
    auto mark = [this](const std::string& id, bool chain) {
        // A node without an entry here, or one not drawn as a hollow joint, stays unmarked, but
        // the walk continues past it.
        const auto found = _JointRenderables.find(id);
        if (found == _JointRenderables.end())
            return;
        if (auto* hollow = dynamic_cast<HollowRenderable*>(found->second))
            chain ? hollow->SetMarkA(true) : hollow->SetMarkB(true);
    };
    mark(jointId, true);
    auto object = std::dynamic_pointer_cast<Skeleton::Joint>(joint->GetObject());
    // Level 0 marks the joint alone; level 2 adds its parent and grandparent. The walk ends early
    // where a parent is missing.
    const int level = object ? object->GetRecruitmentLevel() : 0;
    SGBaseNode* current = joint;
    for (int step = 0; step < level; ++step) {
        SGBaseNode* parent = graph->GetSGNode(current->ValueOf<std::string>("Parent"));
        if (!parent)
            break;
        mark(parent->GetUUID(), true);
        current = parent;
    }

    const int pinLevel = static_cast<int>(joint->ValueOf<unsigned>("PinningRecruitmentLevel"));
    std::map<std::string, int> targets;
    CollectPinTargets(jointId, 0, pinLevel, targets);
    for (const auto& [target, depth] : targets) {
        mark(target, false);
        // With level 0 the target itself keeps its mark, but nothing above it is walked.
        if (pinLevel == 0)
            continue;
        current = graph->GetSGNode(target);
        for (int step = 0; current && step < pinLevel; ++step) {
            SGBaseNode* parent = graph->GetSGNode(current->ValueOf<std::string>("Parent"));
            if (!parent)
                break;
            mark(parent->GetUUID(), false);
            // The walk up from a target ends once it has marked the joint it started for, even
            // with steps left over.
            if (parent->GetUUID() == jointId)
                break;
            current = parent;
        }
    }
}

} // namespace TAVO::Renderer
