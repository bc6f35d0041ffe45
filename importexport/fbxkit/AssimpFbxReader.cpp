// The kit's reader of FBX (binary and ASCII) and DAE files, through assimp. assimp hands over a
// scene of nodes, meshes with bones, materials, lights and quaternion animation channels; the kit's
// objects are recovered from it as follows:
// - node attribute: a node named by any mesh's bone is a skeleton node, and so is a node without
//   meshes, lights or cameras directly below a skeleton node (end bones that weigh nothing); a node
//   with meshes carries one mesh attribute per assimp mesh; a node named like a light is a light; the
//   rest are null nodes (cameras: camera attributes);
// - local properties: the node matrix split into translation, Euler rotation (degrees, X first) and
//   scaling; pivots are collapsed by assimp (no pre- or post-rotation reaches the kit);
// - meshes: assimp's joined vertices are the control points, normals and the first UV set map by
//   control point, the material element maps by polygon onto the node's material list;
// - skins: one cluster per bone; the bind pose the file stored is recovered from the bone's offset
//   matrix and the mesh node's global matrix (link at bind = mesh global × offset⁻¹);
// - animation: one stack per animation with one layer; rotation keys become Euler keys (degrees,
//   X first) unwrapped so that neighbouring keys never jump by more than 180 degrees;
// - settings: the FBX file's unit and axes from assimp's scene metadata; DAE files arrive in metres
//   and Y up, since assimp applies their unit and up axis itself;
// - a DAE skin's bind-shape matrix (which assimp folds into the bones' offsets) is applied to the
//   mesh it binds, so that the mesh at rest lies where its skin draws it, and taken out of the
//   offsets again.
#include "importexport/fbxkit/FbxKit.h"

#include "importexport/common/AssimpNames.h"
#include "importexport/common/ForeignRead.h"
#include "importexport/common/ImportHelpers.h"

#include "core/math/Quaternion.h"
#include "core/utils/Geometry.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace TAVO::FbxKit {

namespace {

Math::Mat4x4 RowForm(const aiMatrix4x4& m)
{
    Math::Mat4x4 row;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            row.m[c * 4 + r] = m[r][c];
    }
    return row;
}

Math::Vec3 EulerOf(const aiQuaternion& q)
{
    const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length == 0.0)
        return {0.0, 0.0, 0.0};
    return Math::Quaternion(q.x / length, q.y / length, q.z / length, q.w / length).ToEuler(Math::EulerRotationSequence::zyx);
}

template <class T>
bool Metadata(const aiScene& scene, const char* key, T& out)
{
    return scene.mMetaData && scene.mMetaData->Get(key, out);
}

double MetadataNumber(const aiScene& scene, const char* key, double fallback)
{
    double d = 0.0;
    float f = 0.0f;
    int i = 0;
    if (Metadata(scene, key, d))
        return d;
    if (Metadata(scene, key, f))
        return f;
    if (Metadata(scene, key, i))
        return i;
    return fallback;
}

bool IsIdentity(const Math::Mat4x4& m)
{
    const Math::Mat4x4 identity;
    return std::equal(m.m, m.m + 16, identity.m);
}

// The bind-shape matrix (row form) of each DAE node that instances a skin, by the node's name (its
// id when it has none), where it is not the identity.
std::map<std::string, Math::Mat4x4> DaeBindShapes(const std::string& path)
{
    std::map<std::string, Math::Mat4x4> shapes;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return shapes;
    QXmlStreamReader xml(&file);
    std::map<std::string, Math::Mat4x4> controllers;
    std::vector<std::pair<std::string, std::string>> instances; // node, controller
    std::vector<std::string> nodes;
    std::string controller;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("node") && !nodes.empty()) {
            nodes.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("controller")) {
            controller = xml.attributes().value("id").toString().toStdString();
        } else if (name == QLatin1String("bind_shape_matrix")) {
            const QStringList values = xml.readElementText().simplified().split(' ', Qt::SkipEmptyParts);
            if (values.size() != 16)
                continue;
            // The file's matrix is row-major with the translation in its last column.
            Math::Mat4x4 row;
            bool ok = true;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    bool number = false;
                    row.m[c * 4 + r] = values[r * 4 + c].toDouble(&number);
                    ok = ok && number && std::isfinite(row.m[c * 4 + r]);
                }
            }
            if (ok && !IsIdentity(row))
                controllers[controller] = row;
        } else if (name == QLatin1String("node")) {
            const auto attributes = xml.attributes();
            const QString named = attributes.hasAttribute("name") ? attributes.value("name").toString() : attributes.value("id").toString();
            nodes.push_back(named.toStdString());
        } else if (name == QLatin1String("instance_controller") && !nodes.empty()) {
            const QString url = xml.attributes().value("url").toString();
            instances.emplace_back(nodes.back(), (url.startsWith('#') ? url.mid(1) : url).toStdString());
        }
    }
    for (const auto& [node, id] : instances) {
        const auto found = controllers.find(id);
        if (found != controllers.end())
            shapes.emplace(node, found->second);
    }
    return shapes;
}

bool HasAnimatedChannel(const aiScene& scene)
{
    for (unsigned a = 0; scene.mAnimations && a < scene.mNumAnimations; ++a) {
        if (scene.mAnimations[a] && scene.mAnimations[a]->mNumChannels > 0)
            return true;
    }
    return false;
}

class Conversion {
public:
    Conversion(const aiScene& source, Scene& target, bool isDae, std::map<std::string, Math::Mat4x4> bindShapes = {})
        : Source(source), Target(target), IsDae(isDae), BindShapes(std::move(bindShapes))
    {
    }

    void Run()
    {
        ReadSettings();
        for (unsigned m = 0; Source.mMeshes && m < Source.mNumMeshes; ++m) {
            const aiMesh* mesh = Source.mMeshes[m];
            for (unsigned b = 0; mesh && mesh->mBones && b < mesh->mNumBones; ++b) {
                if (mesh->mBones[b])
                    BoneNames.insert(mesh->mBones[b]->mName.C_Str());
            }
        }
        for (unsigned l = 0; Source.mLights && l < Source.mNumLights; ++l) {
            if (Source.mLights[l])
                Lights[Source.mLights[l]->mName.C_Str()] = Source.mLights[l];
        }
        for (unsigned c = 0; Source.mCameras && c < Source.mNumCameras; ++c) {
            if (Source.mCameras[c])
                Cameras.insert(Source.mCameras[c]->mName.C_Str());
        }
        Materials.resize(Source.mNumMaterials);
        Node* root = Target.GetRootNode();
        if (const aiNode* top = Source.mRootNode) {
            // assimp's root stands for the kit's root: its children become the root's children, and
            // a root with its own transform, meshes or name keeps a node of its own.
            const bool plainRoot = top->mTransformation.IsIdentity() && top->mNumMeshes == 0;
            if (plainRoot) {
                Globals[root] = RowForm(top->mTransformation);
                for (unsigned c = 0; top->mChildren && c < top->mNumChildren; ++c)
                    AddNode(*top->mChildren[c], root, 1);
            } else {
                AddNode(*top, root, 1);
            }
        }
        for (const auto& [mesh, node] : MeshNodes)
            AddSkins(*mesh.first, *mesh.second, node);
        for (unsigned a = 0; Source.mAnimations && a < Source.mNumAnimations; ++a) {
            if (Source.mAnimations[a])
                AddAnimation(*Source.mAnimations[a]);
        }
    }

private:
    void ReadSettings()
    {
        GlobalSettings& settings = Target.GetGlobalSettings();
        if (IsDae) {
            settings.systemUnit = SystemUnit::Metre();
            return;
        }
        settings.systemUnit.centimetres = MetadataNumber(Source, "UnitScaleFactor", 1.0);
        if (!(settings.systemUnit.centimetres > 0.0) || !std::isfinite(settings.systemUnit.centimetres))
            settings.systemUnit.centimetres = 1.0;
        AxisSystem& axes = settings.axisSystem;
        axes.upAxis = static_cast<int>(MetadataNumber(Source, "UpAxis", 1));
        axes.upSign = static_cast<int>(MetadataNumber(Source, "UpAxisSign", 1));
        axes.frontAxis = static_cast<int>(MetadataNumber(Source, "FrontAxis", 2));
        axes.frontSign = static_cast<int>(MetadataNumber(Source, "FrontAxisSign", 1));
        axes.coordAxis = static_cast<int>(MetadataNumber(Source, "CoordAxis", 0));
        axes.coordSign = static_cast<int>(MetadataNumber(Source, "CoordAxisSign", 1));
        const std::array<int, 3> named{axes.upAxis, axes.frontAxis, axes.coordAxis};
        if (std::set<int>(named.begin(), named.end()).size() != 3 || axes.upAxis < 0 || axes.upAxis > 2 ||
            axes.frontAxis < 0 || axes.frontAxis > 2 || axes.coordAxis < 0 || axes.coordAxis > 2)
            axes = AxisSystem::OpenGL();
    }

    static constexpr int MaxDepth = 4096; // a damaged file's tree that refers back to itself stops here

    void AddNode(const aiNode& source, Node* parent, int depth)
    {
        if (depth > MaxDepth)
            return;
        const std::string name = source.mName.C_Str();
        Node& node = Target.CreateNode(name, parent);
        ByName.emplace(name, &node);
        aiVector3D scaling;
        aiQuaternion rotation;
        aiVector3D position;
        source.mTransformation.Decompose(scaling, rotation, position);
        node.lclTranslation = {position.x, position.y, position.z};
        node.lclRotation = EulerOf(rotation);
        node.lclScaling = {scaling.x, scaling.y, scaling.z};
        const Math::Mat4x4 parentGlobal = Globals.count(parent) ? Globals[parent] : Math::Mat4x4();
        Globals[&node] = RowForm(source.mTransformation).Multiply(parentGlobal);

        const bool parentIsSkeleton = parent && parent->GetNodeAttribute() &&
                                      parent->GetNodeAttribute()->GetAttributeType() == AttributeType::Skeleton;
        const auto light = Lights.find(name);
        if (BoneNames.count(name) ||
            (parentIsSkeleton && source.mNumMeshes == 0 && light == Lights.end() && !Cameras.count(name))) {
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Skeleton, name));
        } else if (source.mNumMeshes > 0 && source.mMeshes) {
            AddMeshes(source, node);
        } else if (light != Lights.end()) {
            node.AddNodeAttribute(MakeLight(*light->second));
        } else if (Cameras.count(name)) {
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Camera, name));
        } else {
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Null, name));
        }
        for (unsigned c = 0; source.mChildren && c < source.mNumChildren; ++c) {
            if (source.mChildren[c])
                AddNode(*source.mChildren[c], &node, depth + 1);
        }
    }

    std::shared_ptr<Light> MakeLight(const aiLight& source) const
    {
        auto light = std::make_shared<Light>(source.mName.C_Str());
        switch (source.mType) {
        case aiLightSource_DIRECTIONAL: light->lightType = LightKind::Directional; break;
        case aiLightSource_SPOT: light->lightType = LightKind::Spot; break;
        case aiLightSource_AREA: light->lightType = LightKind::Area; break;
        default: light->lightType = LightKind::Point; break;
        }
        light->color = {source.mColorDiffuse.r, source.mColorDiffuse.g, source.mColorDiffuse.b};
        return light;
    }

    std::shared_ptr<SurfaceMaterial> MaterialAt(unsigned index)
    {
        if (index >= Materials.size() || !Source.mMaterials || !Source.mMaterials[index])
            return nullptr;
        auto& made = Materials[index];
        if (made)
            return made;
        const aiMaterial& source = *Source.mMaterials[index];
        aiString name;
        source.Get(AI_MATKEY_NAME, name);
        made = std::make_shared<SurfaceMaterial>(name.C_Str());
        const auto colour = [&](const char* key, unsigned type, unsigned idx, const char* property) {
            aiColor3D c;
            if (source.Get(key, type, idx, c) == AI_SUCCESS)
                made->SetProperty(property, {c.r, c.g, c.b});
        };
        colour(AI_MATKEY_COLOR_DIFFUSE, "DiffuseColor");
        colour(AI_MATKEY_COLOR_AMBIENT, "AmbientColor");
        colour(AI_MATKEY_COLOR_SPECULAR, "SpecularColor");
        colour(AI_MATKEY_COLOR_EMISSIVE, "EmissiveColor");
        float value = 0.0f;
        if (source.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS)
            made->SetProperty("ShininessExponent", {value});
        if (source.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS)
            made->SetProperty("TransparencyFactor", {1.0 - value});
        if (source.Get(AI_MATKEY_REFLECTIVITY, value) == AI_SUCCESS)
            made->SetProperty("ReflectionFactor", {value});
        static const std::pair<aiTextureType, const char*> Channels[] = {
            {aiTextureType_DIFFUSE, "DiffuseColor"},       {aiTextureType_EMISSIVE, "EmissiveColor"},
            {aiTextureType_AMBIENT, "AmbientColor"},       {aiTextureType_SPECULAR, "SpecularColor"},
            {aiTextureType_SHININESS, "ShininessExponent"}, {aiTextureType_NORMALS, "NormalMap"},
            {aiTextureType_HEIGHT, "Bump"},                {aiTextureType_OPACITY, "TransparentColor"},
            {aiTextureType_REFLECTION, "ReflectionColor"}, {aiTextureType_DISPLACEMENT, "DisplacementColor"}};
        for (const auto& [type, property] : Channels) {
            for (unsigned t = 0; t < source.GetTextureCount(type); ++t) {
                aiString path;
                if (source.GetTexture(type, t, &path) != AI_SUCCESS || path.length == 0 || path.C_Str()[0] == '*')
                    continue; // embedded images are not file textures
                auto texture = std::make_shared<FileTexture>();
                texture->fileName = path.C_Str();
                aiUVTransform transform;
                if (source.Get(AI_MATKEY_UVTRANSFORM(type, t), transform) == AI_SUCCESS) {
                    texture->uScale = transform.mScaling.x;
                    texture->vScale = transform.mScaling.y;
                }
                MaterialProperty* held = const_cast<MaterialProperty*>(made->FindProperty(property));
                if (!held)
                    held = &made->SetProperty(property, {});
                held->textures.push_back(texture);
            }
        }
        return made;
    }

    void AddMeshes(const aiNode& source, Node& node)
    {
        for (unsigned i = 0; i < source.mNumMeshes; ++i) {
            const unsigned index = source.mMeshes[i];
            if (!Source.mMeshes || index >= Source.mNumMeshes || !Source.mMeshes[index])
                continue;
            const aiMesh& from = *Source.mMeshes[index];
            auto mesh = std::make_shared<Mesh>(from.mName.C_Str());
            const auto shape = from.mBones && from.mNumBones > 0 ? BindShapes.find(source.mName.C_Str()) : BindShapes.end();
            if (shape != BindShapes.end())
                BindShapeOf[mesh.get()] = shape->second;
            if (from.mVertices) {
                mesh->controlPoints.reserve(from.mNumVertices);
                for (unsigned v = 0; v < from.mNumVertices; ++v)
                    mesh->controlPoints.push_back({from.mVertices[v].x, from.mVertices[v].y, from.mVertices[v].z});
            }
            mesh->polygonStarts.reserve(from.mNumFaces);
            std::vector<int> corners;
            for (unsigned f = 0; from.mFaces && f < from.mNumFaces; ++f) {
                const aiFace& face = from.mFaces[f];
                corners.assign(face.mIndices, face.mIndices + (face.mIndices ? face.mNumIndices : 0));
                mesh->AddPolygon(corners);
            }
            Layer& layer = mesh->LayerAt(0);
            if (from.mNormals) {
                layer.normals = std::make_shared<LayerElement<Math::Vec3>>();
                for (unsigned v = 0; v < from.mNumVertices; ++v)
                    layer.normals->directArray.push_back({from.mNormals[v].x, from.mNormals[v].y, from.mNormals[v].z});
            }
            if (from.mTextureCoords[0]) {
                layer.uvs = std::make_shared<LayerElement<UV>>();
                for (unsigned v = 0; v < from.mNumVertices; ++v)
                    layer.uvs->directArray.push_back({from.mTextureCoords[0][v].x, from.mTextureCoords[0][v].y});
            }
            if (auto material = MaterialAt(from.mMaterialIndex)) {
                int slot = 0;
                while (slot < node.GetMaterialCount() && node.materials[static_cast<std::size_t>(slot)] != material)
                    ++slot;
                if (slot == node.GetMaterialCount())
                    node.materials.push_back(material);
                layer.materials = std::make_shared<LayerElement<int>>();
                layer.materials->mapping = MappingMode::ByPolygon;
                layer.materials->reference = ReferenceMode::IndexToDirect;
                layer.materials->indexArray.assign(from.mNumFaces, slot);
            }
            if (shape != BindShapes.end())
                ApplyBindShape(*mesh, shape->second);
            node.AddNodeAttribute(mesh);
            MeshNodes.emplace_back(std::make_pair(&from, mesh.get()), &node);
        }
    }

    // Points through the bind-shape matrix, normals through its inverse transpose.
    static void ApplyBindShape(Mesh& mesh, const Math::Mat4x4& shape)
    {
        const Math::Mat4x4 normalMatrix = shape.Inverse().Transpose();
        for (Math::Vec3& p : mesh.controlPoints)
            p = {p.x * shape.m[0] + p.y * shape.m[4] + p.z * shape.m[8] + shape.m[12],
                 p.x * shape.m[1] + p.y * shape.m[5] + p.z * shape.m[9] + shape.m[13],
                 p.x * shape.m[2] + p.y * shape.m[6] + p.z * shape.m[10] + shape.m[14]};
        const Layer* layer = mesh.GetLayer(0);
        if (!layer || !layer->normals)
            return;
        for (Math::Vec3& n : layer->normals->directArray) {
            const Math::Vec3 turned{n.x * normalMatrix.m[0] + n.y * normalMatrix.m[4] + n.z * normalMatrix.m[8],
                                    n.x * normalMatrix.m[1] + n.y * normalMatrix.m[5] + n.z * normalMatrix.m[9],
                                    n.x * normalMatrix.m[2] + n.y * normalMatrix.m[6] + n.z * normalMatrix.m[10]};
            const double length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
            n = length > 0.0 ? Math::Vec3{turned.x / length, turned.y / length, turned.z / length} : n;
        }
    }

    void AddSkins(const aiMesh& from, Mesh& mesh, Node* node)
    {
        if (!from.mBones || from.mNumBones == 0)
            return;
        auto skin = std::make_shared<Skin>();
        const Math::Mat4x4 meshGlobal = Globals[node];
        for (unsigned b = 0; b < from.mNumBones; ++b) {
            const aiBone* bone = from.mBones[b];
            if (!bone)
                continue;
            auto cluster = std::make_shared<Cluster>();
            const auto link = ByName.find(bone->mName.C_Str());
            cluster->link = link == ByName.end() ? nullptr : link->second;
            for (unsigned w = 0; bone->mWeights && w < bone->mNumWeights; ++w) {
                cluster->indices.push_back(static_cast<int>(bone->mWeights[w].mVertexId));
                cluster->weights.push_back(bone->mWeights[w].mWeight);
            }
            // The mesh already carries the bind shape: the offset keeps the joint's inverse bind alone.
            Math::Mat4x4 offset = RowForm(bone->mOffsetMatrix);
            if (const auto shape = BindShapeOf.find(&mesh); shape != BindShapeOf.end())
                offset = shape->second.Inverse().Multiply(offset);
            cluster->transformMatrix = meshGlobal;
            cluster->transformLinkMatrix = offset.Inverse().Multiply(meshGlobal);
            skin->clusters.push_back(cluster);
        }
        mesh.skins.push_back(skin);
    }

    void AddAnimation(const aiAnimation& animation)
    {
        auto stack = std::make_shared<AnimStack>();
        stack->name = animation.mName.C_Str();
        auto layer = std::make_shared<AnimLayer>("BaseLayer");
        stack->layers.push_back(layer);
        double ticksPerSecond = animation.mTicksPerSecond;
        if (!(ticksPerSecond > 0.0) || !std::isfinite(ticksPerSecond))
            ticksPerSecond = 25.0;
        for (unsigned c = 0; animation.mChannels && c < animation.mNumChannels; ++c) {
            const aiNodeAnim* channel = animation.mChannels[c];
            const auto node = channel ? ByName.find(channel->mNodeName.C_Str()) : ByName.end();
            if (node == ByName.end())
                continue;
            for (unsigned k = 0; channel->mPositionKeys && k < channel->mNumPositionKeys; ++k) {
                const auto& key = channel->mPositionKeys[k];
                for (int axis = 0; axis < 3; ++axis)
                    layer->CreateCurve(node->second, TransformProperty::Translation, axis)
                        .keys.push_back({key.mTime / ticksPerSecond, key.mValue[static_cast<unsigned>(axis)]});
            }
            for (unsigned k = 0; channel->mScalingKeys && k < channel->mNumScalingKeys; ++k) {
                const auto& key = channel->mScalingKeys[k];
                for (int axis = 0; axis < 3; ++axis)
                    layer->CreateCurve(node->second, TransformProperty::Scaling, axis)
                        .keys.push_back({key.mTime / ticksPerSecond, key.mValue[static_cast<unsigned>(axis)]});
            }
            Math::Vec3 previous{0.0, 0.0, 0.0};
            for (unsigned k = 0; channel->mRotationKeys && k < channel->mNumRotationKeys; ++k) {
                const auto& key = channel->mRotationKeys[k];
                const Math::Vec3 euler = EulerOf(key.mValue);
                for (int axis = 0; axis < 3; ++axis) {
                    const double value = k == 0 ? euler.At(axis)
                                                : previous.At(axis) + Common::AngleDifferenceDegrees(euler.At(axis), previous.At(axis));
                    previous.At(axis) = value;
                    layer->CreateCurve(node->second, TransformProperty::Rotation, axis)
                        .keys.push_back({key.mTime / ticksPerSecond, static_cast<float>(value)});
                }
            }
        }
        Target.animStacks.push_back(stack);
    }

    const aiScene& Source;
    Scene& Target;
    bool IsDae;
    std::map<std::string, Math::Mat4x4> BindShapes;
    std::map<const Mesh*, Math::Mat4x4> BindShapeOf;
    std::set<std::string> BoneNames;
    std::set<std::string> Cameras;
    std::map<std::string, const aiLight*> Lights;
    std::map<std::string, Node*> ByName;
    std::map<const Node*, Math::Mat4x4> Globals;
    std::vector<std::shared_ptr<SurfaceMaterial>> Materials;
    std::vector<std::pair<std::pair<const aiMesh*, Mesh*>, Node*>> MeshNodes;
};

std::string UpperSuffix(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).suffix().toUpper().toStdString();
}

class AssimpReader : public Reader {
public:
    bool Open(const std::string& path) override
    {
        const std::string suffix = UpperSuffix(path);
        if (suffix != "FBX" && suffix != "DAE")
            return false;
        std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
        if (!file || !QFileInfo(QString::fromStdString(path)).isFile())
            return false;
        Path = path;
        return true;
    }

    bool Read(Scene& scene) override
    {
        // assimp runs in the memory-limited reader process: a damaged count in a file cannot take the
        // program's memory, and a crash in assimp ends only the reader.
        ImportExport::ForeignScene read = ImportExport::ReadForeignFile(
            Path, aiProcess_JoinIdenticalVertices,
            {{AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, 0},
             // DAE nodes are named by their names, as the file shows them to the user, not by their ids.
             {AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, 1}});
        if (!read.scene || !read.scene->mRootNode) {
            LastError = read.reason.empty() ? std::string("the reader found no scene in it") : read.reason;
            spdlog::critical("The FBX kit could not read {}: {}", Path, LastError);
            return false;
        }
        // Every name becomes valid UTF-8 by the file's rule before anything is made from it.
        if (const int decoded = ImportExport::DecodeSceneNames(*read.scene, ImportExport::NameEncodingOfFile(Path)))
            spdlog::warn("{}: {} names were not UTF-8 and were decoded", Path, decoded);
        const bool dae = UpperSuffix(Path) == "DAE";
        Conversion(*read.scene, scene, dae, dae ? DaeBindShapes(Path) : std::map<std::string, Math::Mat4x4>{}).Run();
        // A damaged reference can make the reader drop a file's whole animation without a word.
        if (dae && !HasAnimatedChannel(*read.scene)) {
            if (const std::size_t declared = ImportExport::CountDaeAnimationChannels(Path))
                scene.unread.push_back("its " + std::to_string(declared) + " animation channel(s)");
        }
        return true;
    }

    std::string Error() const override { return LastError; }

private:
    std::string Path;
    std::string LastError;
};

} // namespace

std::unique_ptr<Reader> MakeAssimpReader()
{
    return std::make_unique<AssimpReader>();
}

} // namespace TAVO::FbxKit
