// The retarget map's share of the scene presentation: relinking the retargeter renderables after a
// structure change, the pruning rule of markers whose joint went, and the pointers lines and
// retargeter renderables keep into the list. Scene mutex held (the frame, or the controller).
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "renderer/renderables/RetargetRenderables.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>

namespace TAVO::Renderer {

void TAVORenderer::LinkRetargetLines(RetargeterRenderable& retargeter)
{
    retargeter.SetLinkedRenderable(&_CurveKeyList);
    if (retargeter.UpdateMapping(1.0) && !_ShowMapping)
        for (RetargetMapLineRenderable* line : retargeter.GetLines())
            for (BaseRenderable* r : {static_cast<BaseRenderable*>(line), static_cast<BaseRenderable*>(line->GetStartRenderable()),
                                      static_cast<BaseRenderable*>(line->GetEndRenderable())})
                r->SetVisible(false);
}

void TAVORenderer::UpdateRetargetMappings()
{
    // Every retargeter, not only the first: each one's lines must follow its own map. A rebuild
    // changes the list, so the retargeters are collected first.
    std::vector<RetargeterRenderable*> retargeters;
    for (BaseRenderable* r : _Renderables)
        if (r->GetObjectTypeId() == Kind::Retargeter)
            if (auto* retargeter = dynamic_cast<RetargeterRenderable*>(r))
                retargeters.push_back(retargeter);
    for (RetargeterRenderable* retargeter : retargeters)
        LinkRetargetLines(*retargeter);
}

bool TAVORenderer::IsOrphanRetargetMarker(BaseRenderable* renderable)
{
    const int kind = renderable->GetObjectTypeId();
    if (kind != Kind::RetargetStart && kind != Kind::RetargetEnd)
        return false;
    auto* marker = dynamic_cast<RetargetEndRenderable*>(renderable);
    return marker && !SG::SceneGraph::GetInstance()->GetSGNode(marker->GetFollowedNodeID());
}

void TAVORenderer::ForgetRetargetRenderables(const std::unordered_set<BaseRenderable*>& gone)
{
    for (BaseRenderable* r : _Renderables) {
        if (gone.count(r))
            continue;
        const int kind = r->GetObjectTypeId();
        if (kind == Kind::RetargetLine) {
            if (auto* line = dynamic_cast<RetargetMapLineRenderable*>(r))
                line->ForgetMarkers(gone);
        } else if (kind == Kind::Retargeter) {
            if (auto* retargeter = dynamic_cast<RetargeterRenderable*>(r))
                retargeter->ForgetLines(gone);
        }
    }
}

bool TAVORenderer::CurveKeyList::Contains(const BaseRenderable* renderable) const
{
    const auto& list = renderer._Renderables;
    return std::find(list.begin(), list.end(), renderable) != list.end();
}

} // namespace TAVO::Renderer
