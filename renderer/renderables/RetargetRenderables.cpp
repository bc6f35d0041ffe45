/*
 * Shows a retargeter node's joint map as lines with end markers, and turns marker drags back into
 * map edits. UpdateMapping compares the lines with "Mapping" and rebuilds them in the linked list
 * when they differ, so the list has to be set first. In Update a marker takes its joint's world
 * transform, and the line reads its two ends from its markers. HoldWorldTransform detaches a
 * dragged marker from its joint until ApplyGizmoMappingChanges looks for the nearest joints.
 * Display and selection read "Mapping", while edits start from "MappingIn" and are followed by an
 * evaluation of the node.
 */
#include "renderer/renderables/RetargetRenderables.h"

#include "core/objectmodel/NodeType.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/CurveHandles.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>

namespace TAVO::Renderer {

using Retarget::RetargetJointEntry;
using Retarget::RetargetMap;
using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Starting value of the nearest-joint search, in normalised device units. A joint must project
// closer than this to be chosen at all.
constexpr double FarOnScreen = 1000000.0;

// The entry whose source, or failing that whose target (first in map order), is the joint, and
// which of its sides that is.
struct EndOfJoint {
    // Points into the map that was given to FindEnd, so it is usable only while that map lives and
    // the entry is not erased.
    RetargetMap::iterator entry;
    bool source = false;
};

bool FindEnd(RetargetMap& map, const std::string& joint, EndOfJoint& found)
{
    // Within one entry the source is tested before the target, and the first entry that names the
    // joint ends the search. With A to B followed by B to C, looking for B gives the first entry
    // and its target side.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first.Name == joint) {
            found = {it, true};
            return true;
        }
        if (it->second.Name == joint) {
            found = {it, false};
            return true;
        }
    }
    return false;
}

RetargetMap::iterator FirstWithSource(RetargetMap& map, const std::string& source)
{
    // The flag in the probe key can be anything, because the map orders its keys without it; a
    // selected source is found just as well.
    return map.find(RetargetJointEntry{source, false});
}

// Where the point shows in normalised device coordinates, on the screen plane.
Vec3 OnScreen(const Mat4x4& view, const Vec3& p)
{
    Vec3 c = view.TransformPointProjective(p);
    c.z = 0.0;
    return c;
}

} // namespace

// ---- End marker ----

RetargetEndRenderable::RetargetEndRenderable(std::string nodeId_, std::string followedId_,
                                             QOpenGLShaderProgram* program_, double size, int gizmoKind_,
                                             const std::vector<QOpenGLTexture*>& textures)
    : BaseRenderable(gizmoKind_), nodeId(std::move(nodeId_)), followedId(std::move(followedId_)), program(program_)
{
    // Placing the marker now gives GetWorldTransform and GetDragOrigin a usable value before the
    // first Update. Without a joint both keep the default matrix.
    if (SGBaseNode* joint = FollowedNode())
        world = joint->ValueOf<Mat4x4>("WorldTransform", Mat4x4());
    dragOrigin = world;
    marker = std::make_unique<Sprite>();
    marker->Build(program, size, size);
    marker->SetTextures(textures);
    marker->SetTextureIndex(0);
}

RetargetEndRenderable::~RetargetEndRenderable()
{
    ReleaseRenderObjects();
}

void RetargetEndRenderable::ReleaseRenderObjects()
{
    if (marker)
        marker->ReleaseGL();
    // After the reset GetRenderObject returns null and Update draws nothing, and a second release,
    // such as the one from the destructor, finds no marker to release.
    marker.reset();
}

BaseRenderObject* RetargetEndRenderable::GetRenderObject()
{
    return marker.get();
}

// Caches the pointer per registry generation: the look-up by ID runs again only when the
// generation has changed, so a pointer found under an earlier generation is not handed out. A null
// result is cached in the same way.
SGBaseNode* RetargetEndRenderable::FollowedNode()
{
    const std::uint64_t generation = SG::NodeRegistry::Generation();
    if (generation != followedFoundIn) {
        followedNode = FindNode(followedId);
        followedFoundIn = generation;
    }
    return followedNode;
}

void RetargetEndRenderable::SetFollowedNodeID(std::string id)
{
    followedId = std::move(id);
    // The cached pointer still belongs to the previous joint. Zeroing the generation makes the
    // next FollowedNode look up the new ID as long as the registry's generation is not zero.
    followedFoundIn = 0;
}

bool RetargetEndRenderable::IsSelected()
{
    SGBaseNode* node = Node();
    if (!node)
        return false;
    // The map is a local copy, and the iterator in end points into it, so both are used up before
    // the method returns.
    RetargetMap map = node->ValueOf<RetargetMap>("Mapping");
    EndOfJoint end;
    if (!FindEnd(map, followedId, end))
        return false;
    return end.source ? end.entry->first.Selected : end.entry->second.Selected;
}

void RetargetEndRenderable::SetSelection(bool selected, int)
{
    SGBaseNode* node = Node();
    if (!node)
        return;
    RetargetMap map = node->ValueOf<RetargetMap>("MappingIn");
    EndOfJoint end;
    if (!FindEnd(map, followedId, end))
        return;
    if (end.source) {
        // The key's flag takes no part in the order: rewrite the entry with the new flag.
        RetargetJointEntry source = end.entry->first;
        const RetargetJointEntry target = end.entry->second;
        source.Selected = selected;
        // Map keys are const, so the flag cannot be changed in place. Source and target were
        // copied beforehand because the erase invalidates the iterator they came from.
        map.erase(end.entry);
        map.emplace(source, target);
    } else {
        end.entry->second.Selected = selected;
    }
    node->SetValueOf("MappingIn", map);
    Evaluate(*node);
}

void RetargetEndRenderable::Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera)
{
    // The position is refreshed before the visibility test, so a hidden marker still moves with
    // its joint and the map line, which reads GetWorldTransform, gets current ends. The present
    // world is the fallback, which leaves the marker where it was.
    if (!held)
        if (SGBaseNode* joint = FollowedNode())
            world = joint->ValueOf<Mat4x4>("WorldTransform", world);
    if (!visible || !marker)
        return;
    Mat4x4 m = world;
    // Works on the copy m and keeps only the position: the joint's own rotation does not turn the
    // icon, and world stays as the joint gave it.
    if (faceCamera)
        m = CameraFacingTransform(m.GetTranslation(), eye, up);
    if (scaleWithDistance) {
        // The factor is the distance from eye to target, not from eye to marker, so all markers in
        // a view get the same one: eye (0,0,5) and target (0,0,0) give 5.
        marker->SetLocalTransform(UniformScale(eye.Subtract(target).Length()).Multiply(m));
        SetProgramUniform(program, "closeDepth", 0.1f);
        marker->Draw();
        // A uniform keeps its value in the program after the draw, so it is put back here;
        // otherwise later draws with the same program would inherit 0.1.
        SetProgramUniform(program, "closeDepth", -1.0f);
    } else {
        marker->SetLocalTransform(m);
        marker->Draw();
    }
}

bool RetargetEndRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    // The distance and rectangle arguments are ignored, so a caller's distance keeps its old value
    // even on a hit.
    return BoxWithObject(visible, marker.get(), planePoints, planeNormals);
}

bool RetargetEndRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, marker.get(), origin, direction, distance);
}

void RetargetEndRenderable::SyncWorldTransform()
{
    if (SGBaseNode* joint = FollowedNode())
        world = joint->ValueOf<Mat4x4>("WorldTransform", world);
    dragOrigin = world;
}

void RetargetEndRenderable::HoldWorldTransform(const Mat4x4& matrix)
{
    held = true;
    // dragOrigin is left alone, so it still tells where the marker stood at the last
    // SyncWorldTransform while world moves with the drag.
    world = matrix;
}

std::string RetargetEndRenderable::FindNearestJointOnScreen()
{
    // Only the flag is cleared. The search below still measures from world, the place where the
    // gizmo left the marker, since the next Update is what puts it back on a joint.
    held = false;
    SceneGraph* graph = SceneGraph::GetInstance();
    Mat4x4 view;
    if (SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera()))
        view = camera->ValueOf<Mat4x4>("ProjectionMatrixOut", Mat4x4())
                   .Multiply(camera->ValueOf<Mat4x4>("ModelViewMatrixOut", Mat4x4()));
    const Vec3 c = OnScreen(view, world.GetTranslation());
    // The fallback answer when no joint projects within FarOnScreen, for example when the scene
    // has none.
    std::string nearest = followedId;
    double best = FarOnScreen;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Joint))) {
        const SGBaseNode* joint = graph->GetSGNode(id);
        if (!joint)
            continue;
        // Both points have z set to 0, so depth does not count: a joint far behind the marker but
        // 0.1 beside it on screen beats one at the same depth that is 0.3 away.
        const double u =
            OnScreen(view, joint->ValueOf<Mat4x4>("WorldTransform", Mat4x4()).GetTranslation()).Subtract(c).Length();
        // The strict comparison keeps the earlier joint on a tie. A marker that stands on its
        // joint measures 0 there, so it keeps that joint unless one earlier in the list projects
        // onto the same spot.
        if (u < best) {
            nearest = id;
            best = u;
        }
    }
    return nearest;
}

// ---- Map line ----

RetargetMapLineRenderable::RetargetMapLineRenderable(std::string nodeId_, const std::string& sourceId,
                                                     const std::string& targetId, QOpenGLShaderProgram* mainProgram,
                                                     QOpenGLShaderProgram* basicProgram, double size,
                                                     const std::vector<QOpenGLTexture*>& textures)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), nodeId(std::move(nodeId_))
{
    const double m = 0.1 * size;
    const int markerGizmo = static_cast<int>(GizmoKind::Transform);
    // The parameter nodeId_ has already been moved from, so the member nodeId is what both markers
    // get.
    ownedStart = std::make_unique<RetargetEndRenderable>(nodeId, sourceId, mainProgram, m, markerGizmo, textures);
    ownedEnd = std::make_unique<RetargetEndRenderable>(nodeId, targetId, mainProgram, m, markerGizmo, textures);
    // The plain pointers stay valid after TakeMarkers, because moving a unique_ptr does not move
    // the marker itself.
    start = ownedStart.get();
    end = ownedEnd.get();
    start->SetType(ToInt(NodeType::RetargetLineStart));
    end->SetType(ToInt(NodeType::RetargetLineEnd));
    start->GetRenderObject()->SetColor(0.8, 0.9, 0.4, 0.7);
    end->GetRenderObject()->SetColor(0.7, 0.0, 0.0, 0.7);
    // Two zero points stand in until Update sets the real ends, which it does before each draw.
    line.Build(basicProgram, {Vec3(), Vec3()}, 1.0, 1, 5);
    line.SetColor(0.45, 0.7, 0.8, 0.5);
}

RetargetMapLineRenderable::~RetargetMapLineRenderable()
{
    ReleaseRenderObjects();
}

void RetargetMapLineRenderable::ReleaseRenderObjects()
{
    line.ReleaseGL();
}

std::vector<std::unique_ptr<BaseRenderable>> RetargetMapLineRenderable::TakeMarkers()
{
    // A second call returns an empty vector, since the owning pointers are null after the first.
    // Markers that were never taken are destroyed together with the line.
    std::vector<std::unique_ptr<BaseRenderable>> markers;
    if (ownedStart)
        markers.push_back(std::move(ownedStart));
    if (ownedEnd)
        markers.push_back(std::move(ownedEnd));
    return markers;
}

void RetargetMapLineRenderable::ForgetMarkers(const std::unordered_set<BaseRenderable*>& gone)
{
    if (gone.count(start))
        start = nullptr;
    if (gone.count(end))
        end = nullptr;
}

bool RetargetMapLineRenderable::IsSelected()
{
    // A line that has lost a marker counts as not selected.
    return start && end && start->IsSelected() && end->IsSelected();
}

void RetargetMapLineRenderable::SetSelection(bool selected, int)
{
    // Each marker reads "MappingIn", sets its own flag and writes the map back, so the end's edit
    // builds on the start's. The node is evaluated once per marker.
    if (start)
        start->SetSelection(selected, 0);
    if (end)
        end->SetSelection(selected, 0);
}

void RetargetMapLineRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    if (!visible || !start || !end)
        return;
    line.SetPoints({start->GetWorldTransform().GetTranslation(), end->GetWorldTransform().GetTranslation()});
    line.Draw();
}

bool RetargetMapLineRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                                             float*)
{
    if (!visible)
        return false;
    const bool hit = line.IntersectRay(planePoints, planeNormals);
    // Written on a miss as well, so only the return value tells a hit. An invisible line leaves
    // the distance untouched.
    if (distance)
        *distance = line.GetNearHit();
    return hit;
}

bool RetargetMapLineRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, &line, origin, direction, distance);
}

// ---- Retargeter ----

RetargeterRenderable::RetargeterRenderable(std::string nodeId_, QOpenGLShaderProgram* mainProgram_,
                                           QOpenGLShaderProgram* basicProgram_, double size,
                                           std::vector<QOpenGLTexture*> textures_)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), nodeId(std::move(nodeId_)), mainProgram(mainProgram_),
      basicProgram(basicProgram_), textures(std::move(textures_))
{
    cube.Build(mainProgram, 0.1, 0.1, 0.1);
    UpdateMapping(size);
}

RetargeterRenderable::~RetargeterRenderable()
{
    ReleaseRenderObjects();
}

void RetargeterRenderable::ReleaseRenderObjects()
{
    cube.ReleaseGL();
    ReleaseLines();
}

bool RetargeterRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                                        float* rectangle)
{
    // Stops at the first line that hits, in map order, so the distance is that line's and not
    // necessarily the smallest of all lines.
    return std::any_of(lines.begin(), lines.end(), [&](RetargetMapLineRenderable* line) {
        return line->IntersectRay(planePoints, planeNormals, distance, rectangle);
    });
}

bool RetargeterRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return std::any_of(lines.begin(), lines.end(), [&](RetargetMapLineRenderable* line) {
        return line->PickRay(origin, direction, distance, 0.0, 0.0);
    });
}

// Needs a non-null list, which UpdateMapping checks first. The cheap size test catches added and
// removed entries; the loop then catches changed ends and markers that have left the list.
bool RetargeterRenderable::InStep(const RetargetMap& map) const
{
    if (lines.size() != map.size())
        return false;
    for (RetargetMapLineRenderable* line : lines) {
        RetargetEndRenderable* start = line->GetStartRenderable();
        RetargetEndRenderable* end = line->GetEndRenderable();
        if (!start || !end || !list->Contains(start) || !list->Contains(end))
            return false;
        const auto source = map.find(RetargetJointEntry{start->GetFollowedNodeID(), false});
        if (source == map.end() || source->second.Name != end->GetFollowedNodeID())
            return false;
    }
    return true;
}

bool RetargeterRenderable::UpdateMapping(double size)
{
    // Without a list there is nowhere to put lines, so nothing is built before SetLinkedRenderable
    // and a call after it.
    if (!list)
        return false;
    SGBaseNode* node = Node();
    // A missing node gives an empty map, so any lines still there are taken out and none are made.
    const RetargetMap map = node ? node->ValueOf<RetargetMap>("Mapping") : RetargetMap();
    if (InStep(map))
        return false;
    // Collected first because ReleaseLines empties the vector. Lines are then forgotten before the
    // list lets go of them, so lines never points at a removed renderable.
    std::vector<BaseRenderable*> leaving;
    for (RetargetMapLineRenderable* line : lines)
        if (list->Contains(line)) {
            for (BaseRenderable* marker : {static_cast<BaseRenderable*>(line->GetStartRenderable()),
                                           static_cast<BaseRenderable*>(line->GetEndRenderable())})
                if (marker && list->Contains(marker))
                    leaving.push_back(marker);
            leaving.push_back(line);
        }
    ReleaseLines();
    list->Remove(leaving);
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const auto& [source, target] : map) {
        // An entry without both joints gets no line, which leaves fewer lines than entries, so a
        // later call tries again.
        if (!graph->GetSGNode(source.Name) || !graph->GetSGNode(target.Name))
            continue;
        auto line = std::make_unique<RetargetMapLineRenderable>(nodeId, source.Name, target.Name, mainProgram,
                                                                basicProgram, size, textures);
        line->SetType(ToInt(NodeType::RetargetLine));
        RetargetMapLineRenderable* made = line.get();
        // Markers are taken out before the line goes to the list, so the list owns all three
        // separately. It receives the line, then the start marker, then the end marker.
        std::vector<std::unique_ptr<BaseRenderable>> markers = made->TakeMarkers();
        lines.push_back(made);
        list->Append(std::move(line));
        for (auto& marker : markers)
            list->Append(std::move(marker));
    }
    return true;
}

void RetargeterRenderable::ForgetLines(const std::unordered_set<BaseRenderable*>& gone)
{
    std::erase_if(lines, [&gone](RetargetMapLineRenderable* line) { return gone.count(line) != 0; });
}

void RetargeterRenderable::ApplyGizmoMappingChanges()
{
    SGBaseNode* node = Node();
    if (!node || !node->ValueOf<bool>("GizmoMappingChanged"))
        return;
    const auto changed = node->ValueOf<std::vector<std::string>>("GizmoChangedJoints");
    RetargetMap map = node->ValueOf<RetargetMap>("MappingIn");
    bool modified = false;
    // Overwrites the target of an existing entry or creates the entry. The new target is
    // unselected, while an existing source key keeps its flag.
    auto setTarget = [&map](const std::string& source, const std::string& target) {
        auto entry = FirstWithSource(map, source);
        if (entry == map.end())
            entry = map.emplace(RetargetJointEntry{source, false}, RetargetJointEntry{}).first;
        entry->second = RetargetJointEntry{target, false};
    };
    for (const std::string& joint : changed) {
        // Compares with the IDs the markers follow now, so a line already remapped in this loop is
        // matched by its new joints. Only the first matching line is handled per changed joint.
        const auto line = std::find_if(lines.begin(), lines.end(), [&joint](RetargetMapLineRenderable* l) {
            return (l->GetStartRenderable() && l->GetStartRenderable()->GetFollowedNodeID() == joint) ||
                   (l->GetEndRenderable() && l->GetEndRenderable()->GetFollowedNodeID() == joint);
        });
        if (line == lines.end())
            continue;
        RetargetEndRenderable* start = (*line)->GetStartRenderable();
        RetargetEndRenderable* end = (*line)->GetEndRenderable();
        if (!start || !end)
            continue;
        const std::string oldSource = start->GetFollowedNodeID(), oldTarget = end->GetFollowedNodeID();
        // Both ends are asked, even if only one was dragged; the calls also end the hold on each.
        const std::string newSource = start->FindNearestJointOnScreen();
        const std::string newTarget = end->FindNearestJointOnScreen();
        if (newSource != oldSource) {
            // A source can have one entry only, so a joint that already is a source is not
            // overwritten. With A to B and the start dropped on a free joint C, the entry A is
            // erased and C to B is added.
            if (FirstWithSource(map, newSource) == map.end()) {
                if (auto old = FirstWithSource(map, oldSource); old != map.end())
                    map.erase(old);
                setTarget(newSource, newTarget);
                modified = true;
            }
        } else if (newTarget != oldTarget) {
            // The source stayed, so only the target changes: A to B with the end dropped on D
            // becomes A to D.
            setTarget(newSource, newTarget);
            modified = true;
        }
        start->SetFollowedNodeID(newSource);
        end->SetFollowedNodeID(newTarget);
    }
    // A dragged marker of a later line on the same joint is not remapped, but it does not stay frozen
    // where the gizmo left it either.
    for (RetargetMapLineRenderable* line : lines)
        for (RetargetEndRenderable* marker : {line->GetStartRenderable(), line->GetEndRenderable()})
            if (marker && marker->IsHeld()) {
                (void)marker->FindNearestJointOnScreen();
                marker->SyncWorldTransform();
            }
    if (modified) {
        node->SetValueOf("GizmoChangedJoints", std::vector<std::string>{});
        node->SetValueOf("MappingIn", map);
        Evaluate(*node);
    }
    // Cleared even when no entry changed, so the same drag is not handled again on the next call.
    node->SetValueOf("GizmoMappingChanged", false);
}

} // namespace TAVO::Renderer
