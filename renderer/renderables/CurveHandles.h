#pragma once
// The key and tangent-handle renderables of one curve (a sketch spline or a trajectory): per key one
// key renderable (kind CP) and two handle renderables (kind Tangent, owner = the key). They live in
// the renderer's list, which owns them; the curve renderable keeps only their addresses and replaces
// them as a whole. Render thread inside the frame, scene mutex held.
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Renderer {

class BaseRenderable;
class HollowRenderable;

// The renderer's renderable list as the renderables that add their own (curve keys, retarget lines) see it.
class RenderableList {
public:
    virtual ~RenderableList() = default;
    // Appends the renderable; the list owns it from now on.
    virtual void Append(std::unique_ptr<BaseRenderable> renderable) = 0;
    // Takes the renderables out of the list, makes every holder forget them, releases and deletes them.
    virtual void Remove(const std::vector<BaseRenderable*>& renderables) = 0;
    virtual bool Contains(const BaseRenderable* renderable) const = 0;
};

class CurveHandles {
public:
    // How the handles of each key are made.
    struct Style {
        double size = 0.01;
        int gizmoKind = 1;
        bool scaleWithRenderables = false;
        // The first key's incoming and the last key's outgoing handles are hidden (sketch splines).
        bool hideOpenEnds = false;
    };

    void SetList(RenderableList* list_) { list = list_; }
    RenderableList* GetList() const { return list; }
    // Removes every key and handle renderable from the list (deleting them) and forgets them.
    void Clear();
    // Clear, then count keys with their handles, appended to the list key, in, out per key.
    void Rebuild(const std::string& nodeId, int count, const Style& style);
    // Forgets the renderables without touching the list (the list is being emptied itself).
    void Forget();

    std::size_t Count() const { return keys.size(); }
    const std::vector<HollowRenderable*>& Keys() const { return keys; }
    const std::vector<HollowRenderable*>& TangentsIn() const { return tangentsIn; }
    const std::vector<HollowRenderable*>& TangentsOut() const { return tangentsOut; }

private:
    RenderableList* list = nullptr; // not owned
    std::vector<HollowRenderable*> keys, tangentsIn, tangentsOut;
};

} // namespace TAVO::Renderer
