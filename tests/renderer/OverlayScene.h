#pragma once
// Image overlay nodes for the overlay tests: a picture of one colour (stored as the node keeps it,
// a Base64 JPEG), hung below the root or a transform whose world matrix places it, in a close view
// on black without the ground grid.
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"

#include "core/objectmodel/records/PixmapByteArray.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/ImageOverlayRenderable.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace TAVO::Testing {

inline SceneObj::QPixmapByteArray JpegRecordOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    SceneObj::QPixmapByteArray record;
    record.data = bytes.toBase64();
    return record;
}

inline SceneObj::QPixmapByteArray SolidPicture(const QColor& colour, int width = 1920, int height = 1080)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return JpegRecordOf(image);
}

inline QImage Decode(const SceneObj::QPixmapByteArray& record)
{
    return QImage::fromData(QByteArray::fromBase64(record.data), "JPG");
}

class OverlayTest : public CloseViewTest {
protected:
    void BuildScene() override
    {
        renderer->SetBackgroundColor(0, 0, 0, 1);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        graph->GetSGNode(graph->GetDefaultAllSettingsNode())->SetValueOf("GroundVisible", false);
    }
    // An overlay showing the colour, below the root or below place (its world matrix connected).
    SG::SGBaseNode* MakeOverlay(const QColor& colour, SG::SGBaseNode* place = nullptr)
    {
        SG::SGBaseNode* overlay = MakeNode(NodeType::ImageOverlay, "Overlay", place ? place->GetUUID() : std::string());
        if (place) {
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SceneGraph::GetInstance()->ConnectByName(place->GetUUID(), "WorldTransform", overlay->GetUUID(),
                                                         "ParentWorldTransform", true);
        }
        overlay->SetValueOf("Image", SolidPicture(colour));
        return overlay;
    }
    Renderer::ImageOverlayRenderable* Overlay(SG::SGBaseNode* node)
    {
        for (Renderer::BaseRenderable* r : renderer->GetRenderables())
            if (r->GetNodeID() == node->GetUUID())
                return dynamic_cast<Renderer::ImageOverlayRenderable*>(r);
        return nullptr;
    }
    QColor Pixel(QPoint p) { return renderer->GrabOffscreenImage().pixelColor(p); }
};

} // namespace TAVO::Testing
