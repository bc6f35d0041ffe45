// The creation walk's cases for node kinds with renderable classes of their own. Render thread with
// the context current (the classes build their GPU objects at construction), scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "renderer/renderables/LightRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "renderer/renderables/MirroringRenderable.h"
#include "renderer/renderables/PostureRenderables.h"
#include "renderer/renderables/RetargetRenderables.h"
#include "renderer/renderables/SplineRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "scenegraph/core/SGBaseNode.h"

#include <spdlog/spdlog.h>

#include <iostream>

namespace TAVO::Renderer {

// A node that already has an entry in _Index is left alone, so walking the same nodes again
// creates no duplicates. Most cases build the object, set its kind, index it and then give up
// ownership to AddRenderable.
void TAVORenderer::CreateRenderableOfLaterKind(SG::SGBaseNode& node)
{
    const std::string id = node.GetUUID();
    switch (static_cast<NodeType>(node.GetType())) {
    case NodeType::Light: {
        if (_Index.HasNode(id))
            return;
        std::cout << "Creating Light Renderable ++++++++++++++++\n";
        auto light = std::make_unique<LightRenderable>(id, _MainProgram, 0.4);
        light->GetIcon()->SetTextures(_LightQTextures);
        light->GetIcon()->SetTextureIndex(0);
        light->SetType(ToInt(NodeType::Light));
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // pointer empty.
        _Index.Add(light.get());
        AddRenderable(std::move(light));
        _LightIDs.push_back(id);
        return;
    }
    case NodeType::SketchSpline: {
        if (_Index.HasNode(id))
            return;
        auto spline = std::make_unique<SplineRenderable>(id, _ThickLineProgram, _MainProgram, _BasicProgram);
        spline->SetType(ToInt(NodeType::SketchSpline));
        // The spline gets the address of the renderer's own list, not a copy, so both work with
        // the same keys.
        spline->SetRendererList(&_CurveKeyList);
        _Index.Add(spline.get());
        AddRenderable(std::move(spline));
        return;
    }
    case NodeType::Trajectory: {
        if (_Index.HasNode(id))
            return;
        auto trajectory =
            std::make_unique<TrajectoryRenderable>(id, _ThickLineProgram, _MainProgram, _BasicProgram, 1.0);
        trajectory->SetType(ToInt(NodeType::Trajectory));
        trajectory->SetRendererList(&_CurveKeyList);
        const Color& c = _TrajectoryPointColor;
        trajectory->GetLine()->SetColor(c.r, c.g, c.b, c.a);
        // Kept because the unique_ptr is empty after the move, while the control points are synced
        // only once the trajectory is indexed and added.
        TrajectoryRenderable* made = trajectory.get();
        _Index.Add(made);
        AddRenderable(std::move(trajectory));
        made->SyncControlPoints();
        return;
    }
    case NodeType::Mesh:
        // The helper returns the mesh renderable, and only the index entry is made here; unlike
        // the other cases there is no AddRenderable call.
        if (!_Index.HasNode(id))
            _Index.Add(MakeMeshRenderable(id));
        return;
    case NodeType::Retargeter: {
        if (_Index.HasNode(id))
            return;
        auto retargeter = std::make_unique<RetargeterRenderable>(id, _MainProgram, _BasicProgram, 1.0, _RetargetQTextures);
        retargeter->SetType(ToInt(NodeType::Retargeter));
        // As with trajectories, the raw pointer outlives the move. The key list and the lines are
        // linked after the retargeter has been indexed and added.
        RetargeterRenderable* made = retargeter.get();
        _Index.Add(made);
        AddRenderable(std::move(retargeter));
        made->SetLinkedRenderable(&_CurveKeyList);
        LinkRetargetLines(*made);
        return;
    }
    case NodeType::RefPos: {
        if (_Index.HasNode(id))
            return;
        // Nothing is linked afterwards, so no separate raw pointer is kept.
        auto postures = std::make_unique<PosRenderables>(id, _MainProgram, _BasicProgram, 0.008);
        postures->SetType(ToInt(NodeType::RefPos));
        _Index.Add(postures.get());
        AddRenderable(std::move(postures));
        return;
    }
    case NodeType::Mirroring: {
        if (_Index.HasNode(id))
            return;
        // The float literal is widened, so the value passed is about 0.3000000119 and not the
        // double 0.3. Writing 0.3 would change it slightly.
        auto mirroring = std::make_unique<MirroringRenderable>(id, _ThickLineProgram, _MainProgram, _BasicProgram,
                                                               static_cast<double>(0.3f));
        mirroring->SetType(ToInt(NodeType::Mirroring));
        const Color& c = _MirroringColor;
        mirroring->GetIcon()->SetColor(c.r, c.g, c.b, c.a);
        // The textures are set before the index that chooses among them, as for the light icon.
        mirroring->GetIcon()->SetTextures(_MirroringQTextures);
        mirroring->GetIcon()->SetTextureIndex(0);
        // Starts hidden, so it is neither a click nor a box candidate until something makes it
        // visible.
        mirroring->SetVisible(false);
        _Index.Add(mirroring.get());
        AddRenderable(std::move(mirroring));
        spdlog::info("Making MirroringRenderables");
        return;
    }
    case NodeType::ImageOverlay: {
        if (_Index.HasNode(id))
            return;
        std::cout << "Making ImageOverlayRenderable\n";
        // A view of 1920 x 1080 gives about 1.78. A height of zero, as before the view has a size,
        // falls back to 1.0 instead of dividing by zero. The value is taken at creation, and this
        // case does not run again for the same node.
        const double aspect = _Height > 0 ? static_cast<double>(_Width) / _Height : 1.0;
        auto overlay = std::make_unique<ImageOverlayRenderable>(id, _MainProgram, aspect);
        overlay->SetType(ToInt(NodeType::ImageOverlay));
        _Index.Add(overlay.get());
        AddRenderable(std::move(overlay));
        return;
    }
    // Kinds without a case here are passed over silently, so a new renderable class needs its own
    // case.
    default:
        return;
    }
}

} // namespace TAVO::Renderer
