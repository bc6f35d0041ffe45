// Showing and hiding nodes, selecting them from the tree and the viewport, the selection tools,
// framing, renaming, and the per-family visibility switches.
#include "app/central/CommandHooks.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>

namespace TAVO::Central {

namespace {

// The node and every descendant, whatever their kind, ordered by UUID.
void CollectSubtree(SG::SceneGraph& graph, const std::string& uuid, std::set<std::string>& nodes)
{
    // The set drops duplicates, but nothing stops the recursion at a node already seen, so
    // GetChildren must describe a hierarchy without cycles.
    nodes.insert(uuid);
    for (const std::string& child : graph.GetChildren(uuid)) {
        nodes.insert(child);
        CollectSubtree(graph, child, nodes);
    }
}

// val < 0 toggles the node's own state, 0 hides, > 0 shows. False when the node has no "Visible".
bool ApplyVisibility(SG::SGBaseNode& node, int val)
{
    SG::SGAttribute<bool>* visible = node.GetAttributeAs<bool>("Visible");
    if (!visible)
        return false;
    // With val -1 a shown node becomes hidden; with val 2 it is shown whatever it was before.
    visible->SetValue(val < 0 ? !visible->GetValue() : val > 0);
    return true;
}

// The kinds a direct request by UUID may act on. Descendants are not tested against it: there the
// presence of "Visible" decides.
bool HasVisibility(int type)
{
    return type == ToInt(TAVO::NodeType::Joint) || type == ToInt(TAVO::NodeType::Transform) ||
           type == ToInt(TAVO::NodeType::Mesh);
}

std::vector<std::string> JointsTransformsAndMeshes(SG::SceneGraph& graph)
{
    std::vector<std::string> nodes;
    for (TAVO::NodeType type : {TAVO::NodeType::Joint, TAVO::NodeType::Transform, TAVO::NodeType::Mesh}) {
        const std::vector<std::string> ofType = graph.GetUUIDsOfType(ToInt(type));
        nodes.insert(nodes.end(), ofType.begin(), ofType.end());
    }
    return nodes;
}

} // namespace

// With a UUID, changes that node's subtree. With an empty one, changes the selected nodes and
// their subtrees, and falls back to the whole scene only when that changed nothing and showHideAll
// is set.
void TAVOCentral::ToggleShowHide(QString uuid, int val, bool showHideAll)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        if (!uuid.isEmpty()) {
            SG::SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
            if (node && HasVisibility(node->GetType()) && node->HasAttribute("Visible")) {
                // The whole subtree follows the clicked node's state, not each its own.
                const bool shown = node->ValueOf<bool>("Visible");
                // For example, val -1 on a shown node gives 0, so a child that was already hidden
                // stays hidden and does not flip to shown. A val of 0 or more passes through
                // unchanged.
                const int state = val < 0 ? (shown ? 0 : 1) : val;
                std::set<std::string> subtree;
                CollectSubtree(graph, uuid.toStdString(), subtree);
                for (const std::string& member : subtree)
                    if (SG::SGBaseNode* other = graph.GetSGNode(member))
                        ApplyVisibility(*other, state);
                const auto object = node->GetObject();
                Show("gray", "Visibility changed for " + (object ? object->GetName() : std::string()) +
                                 " and its children ",
                     false);
            }
        } else {
            const std::vector<std::string> candidates = JointsTransformsAndMeshes(graph);
            // A set matters when toggling: a selected joint below another selected joint is
            // collected twice but must flip only once, or it would end where it started.
            std::set<std::string> selected;
            for (const std::string& candidate : candidates) {
                SG::SGBaseNode* node = graph.GetSGNode(candidate);
                if (node && node->ValueOf<bool>("SelectedOut"))
                    CollectSubtree(graph, candidate, selected);
            }
            int count = 0;
            // val is passed on raw, unlike in the branch above: with -1 a shown and a hidden node
            // swap states.
            for (const std::string& member : selected)
                if (SG::SGBaseNode* node = graph.GetSGNode(member); node && ApplyVisibility(*node, val))
                    ++count;
            if (count > 0) {
                // count is 0 when nothing is selected, and also when no selected node or
                // descendant has "Visible".
                Show("gray", "Visibility changed for selected and children", false);
            } else if (showHideAll) {
                for (const std::string& candidate : candidates)
                    if (SG::SGBaseNode* node = graph.GetSGNode(candidate))
                        ApplyVisibility(*node, val);
                Show("orange", "Visibility changed for all Joints and Meshes", true);
            }
        }
        // Called once after the loops and still under the lock, not once per changed node.
        StorePointUnlessPlayingLocked();
    }
    // The lock's scope has ended, so a slot run directly may take the mutex.
    emit graph.UpdateGUISignal(false);
}

// Writes SelectedIn on the given nodes and keeps the settings node's SelectionQueue in step with
// it, in the order the nodes were selected.
void TAVOCentral::SetBoxSelected(QStringList uuids, bool val, bool emitTreeViewSignal)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        auto* queueAttribute = settings ? settings->GetAttributeAs<std::vector<std::string>>("SelectionQueue") : nullptr;
        // Without a queue it leaves before any node is changed, and no signal goes out.
        if (!queueAttribute)
            return;
        // A working copy, written back once after the loop.
        std::vector<std::string> queue = queueAttribute->GetValue();
        for (const QString& quuid : uuids) {
            const std::string uuid = quuid.toStdString();
            SG::SGBaseNode* node = graph.GetSGNode(uuid);
            // A UUID without a node, or a node that does not accept SelectedIn, must not enter the
            // queue.
            if (!node || !node->SetValueOf("SelectedIn", val))
                continue;
            // The search keeps entries unique: with queue A, B, selecting B and C gives A, B, C;
            // deselecting A then gives B, C.
            const auto found = std::find(queue.begin(), queue.end(), uuid);
            if (val && found == queue.end())
                queue.push_back(uuid);
            else if (!val && found != queue.end())
                queue.erase(found);
            node->ValueOf<bool>("ForceUpdate");
        }
        queueAttribute->SetValue(queue);
        StorePointUnlessPlayingLocked();
    }
    // Lets a caller hold back the tree refresh; the other signal and the effector flag are sent
    // regardless.
    if (emitTreeViewSignal)
        emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(false);
    Application::GlobalRenderer().FlagEffectorsChanged();
}

void TAVOCentral::clearSelections()
{
    // Mode 0 is "Pointer" in setSelectionMode's table. Set directly, it brings neither the cursor
    // call nor the "Selected" message.
    Application::GlobalRenderer().SetSelectionMode(0);
    {
        // Deselecting walks the renderables and writes the nodes' selection.
        std::scoped_lock lock(GlobalSceneMutex);
        Application::GlobalRenderer().ClearSelection();
        CommandHooks::ClearKeySelectionLocked();
    }
    emit SG::SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::setSelectionMode(uint val)
{
    // Comes before the lookup, so it runs for a value without a tool too.
    popCursor();
    static const std::map<uint, const char*> tools = {
        {0, "Pointer"},
        {1, "Move"},
        {2, "Rotation"},
        {3, "Image Overlay Pencil"},
        {4, "Image Overlay Eraser"},
        {5, "Image Overlay Move"},
        {6, "Image Overlay Scale"},
        {8, "Scale"},
    };
    const auto tool = tools.find(val);
    // 7 is not in the table, for instance: the renderer then keeps its current mode and no message
    // is shown.
    if (tool == tools.end())
        return;
    Application::GlobalRenderer().SetSelectionMode(val);
    Show("gray", std::string("Selected ") + tool->second, false);
}

void TAVOCentral::setMultipleSelection(bool val)
{
    // A click while weight painting paints; it never adds to the selection.
    if (Application::GlobalRenderer().GetWeightPaintMode())
        return;
    // Each true pushes a cursor and each false pops one, so callers should send them in pairs.
    if (val)
        pushCursor(QStringLiteral("PointerPlus"));
    else
        popCursor();
    Application::GlobalRenderer().SetMultipleSelection(val);
}

void TAVOCentral::SetPickBox(double x1, double y1, double x2, double y2)
{
    // While weight painting only a drag with Ctrl held (picking joints) selects by box.
    const Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    if (renderer.GetWeightPaintMode() && !renderer.GetControlInWeightMode())
        return;
    // Both corners are multiplied by the same factor: at 1.5 a drag starting at (100, 40) reaches
    // the renderer as (150, 60).
    const float scale = GetWindowsScaleFactor();
    Application::GlobalRenderer().SetPickBox(true, static_cast<float>(x1) * scale, static_cast<float>(y1) * scale,
                                             static_cast<float>(x2) * scale, static_cast<float>(y2) * scale);
}

void TAVOCentral::frameSelection()
{
    {
        // Framing reads the renderables and writes the camera.
        std::scoped_lock lock(GlobalSceneMutex);
        Application::GlobalRenderer().FrameSelection();
    }
    Show("gray", "Camera framed to selected / all object(s)", false);
}

void TAVOCentral::frameSelectSlot()
{
    std::cout << "Calling Frame Selection SLOT..............................................." << std::endl;
}

// For callers that do not hold the mutex; rendererPickedNothing does the same work for code that
// does.
void TAVOCentral::clearCPsSelection()
{
    std::scoped_lock lock(GlobalSceneMutex);
    CommandHooks::ClearKeySelectionLocked();
}

void TAVOCentral::rendererPickedNothing()
{
    // Emitted inside a frame, which holds the scene mutex.
    CommandHooks::ClearKeySelectionLocked();
}

void TAVOCentral::SetObjectName(QString uuid, QString name)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
        // An unknown UUID ends here, with no store point and no refresh.
        if (!node)
            return;
        node->SetValueOf("Name", name.toStdString());
        node->ValueOf<bool>("ForceUpdate");
        StorePointUnlessPlayingLocked();
    }
    // Runs after the lock's scope has closed, as it also runs outside the lock in
    // RefreshAfterUndoStep.
    UpdateTreeViewModel();
    emit graph.UpdateGUISignal(false);
}

// Gives an empty string both for an unknown UUID and for a node without an object.
QString TAVOCentral::GetNameForUUID(QString quuid)
{
    const SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(quuid.toStdString());
    const auto object = node ? node->GetObject() : nullptr;
    return object ? QString::fromStdString(object->GetName()) : QString();
}

void TAVOCentral::SetAllRenderableVisible(bool Joints, bool bones, bool ikeffectors, bool meshes, bool lights,
                                          bool spline, bool CP, bool groundGrid, bool transforms)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    if (!settings)
        return;
    // The table's order differs from the parameters', so match a switch by its attribute name, not
    // by position.
    const std::pair<const char*, bool> switches[] = {
        {"JointVisible", Joints},       {"BoneVisible", bones},   {"LightVisible", lights},
        {"MeshVisible", meshes},        {"IKEffectorVisible", ikeffectors}, {"SplineVisible", spline},
        {"ControlPointVisible", CP},    {"GroundVisible", groundGrid},      {"TransformVisible", transforms},
    };
    // Only the settings node is written. A node's own "Visible" stays as ToggleShowHide left it,
    // and this method takes no store point and emits no signal.
    for (const auto& [name, value] : switches)
        settings->SetValueOf(name, value);
}

} // namespace TAVO::Central
