// Material textures from the images that Material nodes carry (Base64 text of image files): decoded
// once per material on the render thread, flipped so that texture coordinate (0, 0) is the image's
// bottom-left pixel, and handed to the material, where the mesh parts find them by position.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "renderer/objects/EmbeddedImage.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOpenGLTexture>

#include <spdlog/spdlog.h>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

void TAVORenderer::LoadMaterialTextures(const std::string& nodeId)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(nodeId);
    if (!node)
        return;
    const int type = node->GetType();
    if (type == ToInt(NodeType::Material))
        if (auto* material = dynamic_cast<SceneObj::Material*>(node->GetObjectRef().get());
            material && material->GetGLTextures().empty()) {
            const SceneObj::TextureInfo info = node->ValueOf<SceneObj::TextureInfo>("TexInfo", material->GetTexInfo());
            for (const SceneObj::QPixmapByteArray& entry : info.images) {
                spdlog::info("Byte Array Size: {0}", entry.data.size());
                const QImage image = DecodeEmbeddedImage(entry);
                if (image.isNull()) {
                    // The placeholder keeps the later textures at their positions; drawing treats it
                    // as absent, and the material is not decoded again.
                    spdlog::warn("IMAGE WAS NULL");
                    material->AddGLTexture(nullptr);
                    continue;
                }
                auto* texture = new QOpenGLTexture(QOpenGLTexture::Target2D);
                spdlog::info("Setting OpenGL Texture");
                texture->setData(image.mirrored(false, true), QOpenGLTexture::GenerateMipMaps);
                material->AddGLTexture(texture);
                _ImageTextures.push_back(texture);
            }
        }
    if (type == ToInt(NodeType::Diff))
        return;
    for (const std::string& child : graph->GetChildren(nodeId))
        LoadMaterialTextures(child);
}

} // namespace TAVO::Renderer
