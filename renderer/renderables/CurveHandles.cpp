/*
 * Keeps three parallel groups of handles for a curve: one key and two tangents per point. The list
 * owns the handles and the groups only point at them, so Clear empties both while Forget drops
 * just the pointers. Rebuild starts with Clear, so old handles never mix with new ones.
 */
#include "renderer/renderables/CurveHandles.h"

#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/HollowRenderable.h"

namespace TAVO::Renderer {

void CurveHandles::Clear()
{
    std::vector<BaseRenderable*> all;
    for (const auto* group : {&keys, &tangentsIn, &tangentsOut})
        all.insert(all.end(), group->begin(), group->end());
    // The pointers go first, so none is left dangling once the list removes the handles.
    Forget();
    if (list && !all.empty())
        list->Remove(all);
}

void CurveHandles::Forget()
{
    keys.clear();
    tangentsIn.clear();
    tangentsOut.clear();
}

void CurveHandles::Rebuild(const std::string& nodeId, int count, const Style& style)
{
    Clear();
    if (!list)
        return;
    auto make = [&](int i, bool in, bool out, NodeType kind, std::vector<HollowRenderable*>& group) {
        auto made = std::make_unique<HollowRenderable>(nodeId, style.size, style.gizmoKind, i, in, out);
        made->SetType(ToInt(kind));
        made->GetRenderObject()->SetScaleWithRenderables(style.scaleWithRenderables);
        // The plain pointer stays usable after ownership moves into the list.
        HollowRenderable* r = made.get();
        group.push_back(r);
        return std::pair{r, std::move(made)};
    };
    for (int i = 0; i < count; ++i) {
        auto [key, keyOwned] = make(i, false, false, NodeType::CP, keys);
        list->Append(std::move(keyOwned));
        auto [in, inOwned] = make(i, true, false, NodeType::Tangent, tangentsIn);
        in->SetOwnerControlPoint(key);
        // The hidden tangent is still made, so index i means the same point in all three groups;
        // with a count of 1 both tangents are hidden.
        if (style.hideOpenEnds && i == 0)
            in->SetVisible(false);
        list->Append(std::move(inOwned));
        auto [out, outOwned] = make(i, false, true, NodeType::Tangent, tangentsOut);
        out->SetOwnerControlPoint(key);
        if (style.hideOpenEnds && i == count - 1)
            out->SetVisible(false);
        list->Append(std::move(outOwned));
    }
}

} // namespace TAVO::Renderer
