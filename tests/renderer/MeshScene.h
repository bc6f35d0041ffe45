#pragma once
// Mesh and material nodes for the renderer tests: one square polygon and materials with encoded
// images, hung below the scene root.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/values/renderer/ShadingType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

// A square facing +z from (x0, y0) to (x0 + size, y0 + size) at z, one polygon, vertex colour red.
inline SG::SGBaseNode* AddSquareMesh(const std::string& name, double x0, double y0, double size, double z = 0.0,
                          SG::SGBaseNode* material = nullptr)
{
    SceneObj::VertexInfo vertices;
    for (auto [s, t] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
        SceneObj::VertexRecord v;
        v.position[0] = static_cast<float>(x0 + s * size);
        v.position[1] = static_cast<float>(y0 + t * size);
        v.position[2] = static_cast<float>(z);
        v.normal[2] = 1;
        v.texcoord[0] = s;
        v.texcoord[1] = t;
        v.color[0] = 1;
        v.color[3] = 1;
        vertices.push_back(v);
    }
    SceneObj::PrimitiveRecord square;
    square.indices = {0, 1, 2, 3};
    square.materialName = material ? material->GetObject()->GetName() : "";
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* node = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Mesh), name, true));
    graph->ConnectByName(graph->GetRootUUID(), "Self", node->GetUUID(), "Parent", false);
    node->SetValueOf("VertexInfos", vertices);
    node->SetValueOf("PrimitiveInfos", SceneObj::PrimitiveInfo{square});
    if (material)
        node->SetValueOf("Materials", std::vector<std::string>{material->GetUUID()});
    return node;
}

// A PNG of the given pixels (rows top first), as a material carries it.
inline SceneObj::QPixmapByteArray EncodedPng(const std::vector<std::vector<QColor>>& rows)
{
    QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, rows[y][x]);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {"PNG", bytes.toBase64()};
}

inline SceneObj::QPixmapByteArray Plain(const QColor& c)
{
    return EncodedPng({{c, c}, {c, c}});
}

// A material node with those images and kinds, drawn unlit (vertex colour) unless told otherwise.
inline SG::SGBaseNode* AddMaterial(const std::string& name, std::vector<SceneObj::QPixmapByteArray> images,
                        std::vector<int32_t> kinds, Renderer::ShadingType shading = Renderer::ShadingType::Unlit)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* node = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Material), name, true));
    SceneObj::TextureInfo info;
    info.images = std::move(images);
    info.kinds = std::move(kinds);
    graph->ConnectByName(graph->GetRootUUID(), "Self", node->GetUUID(), "Parent", false);
    node->SetValueOf("TexInfo", info);
    node->SetValueOf("ShadingType", shading);
    return node;
}

} // namespace TAVO::Testing
