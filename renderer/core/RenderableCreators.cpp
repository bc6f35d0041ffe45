// The creation walk's cases for node kinds with renderable classes of their own. Render thread with
// the context current (the classes build their GPU objects at construction), scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "renderer/renderables/LightRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "renderer/renderables/SplineRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "scenegraph/core/SGBaseNode.h"

#include <iostream>

namespace TAVO::Renderer {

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
        TrajectoryRenderable* made = trajectory.get();
        _Index.Add(made);
        AddRenderable(std::move(trajectory));
        made->SyncControlPoints();
        return;
    }
    case NodeType::Mesh:
        if (!_Index.HasNode(id))
            _Index.Add(MakeMeshRenderable(id));
        return;
    case NodeType::ImageOverlay: {
        if (_Index.HasNode(id))
            return;
        std::cout << "Making ImageOverlayRenderable\n";
        const double aspect = _Height > 0 ? static_cast<double>(_Width) / _Height : 1.0;
        auto overlay = std::make_unique<ImageOverlayRenderable>(id, _MainProgram, aspect);
        overlay->SetType(ToInt(NodeType::ImageOverlay));
        _Index.Add(overlay.get());
        AddRenderable(std::move(overlay));
        return;
    }
    default:
        // Reference postures, retargeters and mirroring get their renderables with
        // their own classes; until then the walk only visits their children.
        return;
    }
}

} // namespace TAVO::Renderer
