#pragma once
// The viewport's mouse as the controller drives it, for the picking, hover, camera and creation
// tests: presses and releases under the scene mutex, clicks that run a frame, and a camera aimed
// close enough that a joint covers several pixels.
#include "core/Globals.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/RendererFixture.h"

#include <QPoint>

#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Testing {

inline std::vector<SG::SGBaseNode*> CameraNodes()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::vector<SG::SGBaseNode*> nodes;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera)))
        nodes.push_back(graph->GetSGNode(id));
    return nodes;
}

inline SG::SGBaseNode* DefaultCameraNode()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    return graph->GetSGNode(graph->GetDefaultCamera());
}

// Places the camera node's view and evaluates it.
inline void AimCamera(SG::SGBaseNode* camera, const Math::Vec3& eye, const Math::Vec3& center)
{
    std::scoped_lock lock(GlobalSceneMutex);
    for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", center}}) {
        camera->SetValueOf(name, value);
        camera->GetAttribute(name)->MarkDirty();
    }
    (void)camera->ValueOf<bool>("ForceUpdate");
}

inline void PressLeft(Renderer::TAVORenderer& renderer)
{
    std::scoped_lock lock(GlobalSceneMutex);
    renderer.SetMouseLeftPressed(true);
}

inline void ReleaseLeft(Renderer::TAVORenderer& renderer)
{
    std::scoped_lock lock(GlobalSceneMutex);
    renderer.SetMouseLeftPressed(false);
    renderer.OnMouseLeftReleased();
}

// A left click at the pixel: press, a frame (the pick), release, a frame.
inline void ClickAt(Renderer::TAVORenderer& renderer, QPoint pixel)
{
    renderer.SetMouse(pixel.x(), pixel.y());
    PressLeft(renderer);
    renderer.Render();
    ReleaseLeft(renderer);
    renderer.Render();
}

// The default camera 1.5 units in front of the origin, looking at it (a pixel is then about 0.0052
// units on the plane through the origin, a joint several pixels wide); BuildScene adds the test's
// nodes before the first frame makes their renderables.
class CloseViewTest : public RendererGLTest {
protected:
    void SetUp() override
    {
        RendererGLTest::SetUp();
        if (IsSkipped())
            return;
        AimCamera(DefaultCameraNode(), Math::Vec3(0, 0, 1.5), Math::Vec3(0, 0, 0));
        BuildScene();
        renderer->Render();
    }
    virtual void BuildScene() {}
};

} // namespace TAVO::Testing
