// The kit's FBX writer through assimp. The kit scene becomes an assimp scene, assimp's FBX exporter
// writes it into memory as ASCII text, and the bytes reach the file through an atomic write; for the
// binary format the text is read into the kit's document records and written as binary FBX from
// them. What maps where:
// - nodes: one assimp node per kit node, its matrix from "Lcl Translation", "Lcl Rotation" and
//   "Lcl Scaling"; the kit root is the scene's root;
// - meshes: one assimp mesh per material used by the polygons (a polygon's material number picks the
//   carrying node's material slot), with the control points it uses, their normals and texture
//   coordinates; a skin becomes bones named after the clusters' links, with offset = Transform ×
//   TransformLink⁻¹, which is how FBX readers recover the link's bind matrix;
// - materials: every Phong material with its colours, shininess and file textures (diffuse, normal
//   map, specular and specular factor) with their tiling;
// - lights: point lights with their colour, at the kit's default intensity (mended in the records);
// - animation: one animation per stack from its first layer, keyed at the union of the channels' key
//   times (a channel without keys holds the node's own value), rotations as quaternions of the Euler
//   keys, at their times in seconds.
#include "importexport/fbxkit/FbxDocument.h"
#include "importexport/fbxkit/FbxKitExport.h"

#include "core/math/Quaternion.h"
#include "core/utils/AtomicFileWrite.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace TAVO::FbxKit {

namespace {

// Transposes while copying: element (r, c) comes from m[c * 4 + r]. A translation the kit stores
// at m[12], m[13] and m[14] therefore lands in m[0][3], m[1][3] and m[2][3], the last column,
// where assimp expects it for column vectors.
aiMatrix4x4 ColumnForm(const Math::Mat4x4& row)
{
    aiMatrix4x4 m;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            m[r][c] = static_cast<ai_real>(row.m[c * 4 + r]);
    }
    return m;
}

// Copies the pointers, not the objects. The scene, node or mesh that receives the array then owns
// both the array and what it points to, and assimp's destructors free them. An empty list gives a
// null pointer, to go with a count of zero.
template <class T>
T** NewArray(const std::vector<T*>& items)
{
    if (items.empty())
        return nullptr;
    auto** array = new T*[items.size()];
    std::copy(items.begin(), items.end(), array);
    return array;
}

// A curve's value at seconds: linear between keys, held before the first and after the last.
double ValueAt(const AnimCurve& curve, double seconds)
{
    // The keys must be in ascending order of seconds, because the end tests and the binary search
    // both rely on it. A curve without keys reads as 0.
    const auto& keys = curve.keys;
    if (keys.empty())
        return 0.0;
    if (seconds <= keys.front().seconds)
        return keys.front().value;
    if (seconds >= keys.back().seconds)
        return keys.back().value;
    // The two returns above leave a time strictly inside the key range, so the search can give
    // neither the first key nor the end, and stepping back one key is valid. Where keys share a
    // time, the later one is taken as the left end.
    const auto after = std::upper_bound(keys.begin(), keys.end(), seconds,
                                        [](double s, const AnimKey& key) { return s < key.seconds; });
    const auto before = after - 1;
    const double span = after->seconds - before->seconds;
    // With keys 0 s → 0 and 2 s → 10, a time of 0.5 s gives f = 0.25 and the result 2.5.
    const double f = span > 0.0 ? (seconds - before->seconds) / span : 0.0;
    return before->value + (after->value - before->value) * f;
}

// Builds one assimp scene from one kit scene. The vectors collect raw pointers while the tree is
// walked, and Run hands them to the scene at the end, so an object is good for a single Run: a
// second call would give the same materials, meshes, lights and animations to two owners.
class Conversion {
public:
    explicit Conversion(const ExportScene& source) : Source(source) {}

    std::unique_ptr<aiScene> Run()
    {
        auto scene = std::make_unique<aiScene>();
        // Materials come first because a mesh looks up its material number in MaterialIndex while
        // the nodes are being added.
        for (const auto& material : Source.materials)
            AddMaterial(*material);
        // The walk fills Meshes, Lights and the Nodes map. Animations must follow it, since they
        // take their channels from Nodes.
        scene->mRootNode = AddNode(*Source.scene.GetRootNode(), nullptr, 0);
        for (const auto& stack : Source.scene.animStacks)
            AddAnimation(*stack);
        // MaterialOf answers 0 when it finds nothing, so a material has to exist at index 0 even
        // if the kit scene has none.
        if (Materials.empty()) {
            auto* fallback = new aiMaterial();
            aiString name("DefaultMaterial");
            fallback->AddProperty(&name, AI_MATKEY_NAME);
            Materials.push_back(fallback);
        }
        // From here on the scene owns the collected objects. The order within each vector must not
        // change, because meshes hold material numbers and nodes hold mesh numbers that are
        // positions in these arrays.
        scene->mNumMaterials = static_cast<unsigned>(Materials.size());
        scene->mMaterials = NewArray(Materials);
        scene->mNumMeshes = static_cast<unsigned>(Meshes.size());
        scene->mMeshes = NewArray(Meshes);
        scene->mNumLights = static_cast<unsigned>(Lights.size());
        scene->mLights = NewArray(Lights);
        scene->mNumAnimations = static_cast<unsigned>(Animations.size());
        scene->mAnimations = NewArray(Animations);
        return scene;
    }

private:
    // Turns one Phong material into an assimp property list and records its number for MaterialOf.
    // Properties the source lacks are left out rather than written with a made-up value.
    void AddMaterial(const PhongMaterial& source)
    {
        auto* material = new aiMaterial();
        aiString name(source.GetName());
        material->AddProperty(&name, AI_MATKEY_NAME);
        // The AI_MATKEY_COLOR macros expand to three arguments (key, type and index), which is why
        // this takes four parameters but is called with two. A property with fewer than three
        // values is skipped, so the reads of value[0] to value[2] stay in range.
        const auto colour = [&](const char* property, const char* key, unsigned type, unsigned index) {
            const MaterialProperty* found = source.FindProperty(property);
            if (!found || found->value.size() < 3)
                return;
            aiColor3D c(static_cast<float>(found->value[0]), static_cast<float>(found->value[1]),
                        static_cast<float>(found->value[2]));
            material->AddProperty(&c, 1, key, type, index);
        };
        colour("Diffuse", AI_MATKEY_COLOR_DIFFUSE);
        colour("Ambient", AI_MATKEY_COLOR_AMBIENT);
        colour("Specular", AI_MATKEY_COLOR_SPECULAR);
        colour("Emissive", AI_MATKEY_COLOR_EMISSIVE);
        colour("TransparentColor", AI_MATKEY_COLOR_TRANSPARENT);
        // The value list is tested as well as the pointer, because a property can be found and
        // still hold no number.
        if (const MaterialProperty* shininess = source.FindProperty("Shininess"); shininess && !shininess->value.empty()) {
            const auto value = static_cast<float>(shininess->value[0]);
            material->AddProperty(&value, 1, AI_MATKEY_SHININESS);
        }
        const int model = aiShadingMode_Phong;
        material->AddProperty(&model, 1, AI_MATKEY_SHADING_MODEL);
        static const std::map<std::string, aiTextureType> Types{{"Diffuse", aiTextureType_DIFFUSE},
                                                                {"NormalMap", aiTextureType_NORMALS},
                                                                {"Specular", aiTextureType_SPECULAR},
                                                                {"SpecularFactor", aiTextureType_SHININESS}};
        // Counts the textures per assimp type, since assimp tells textures of one type apart by
        // index. Two diffuse textures get 0 and 1, while a first normal map still starts at 0.
        std::map<aiTextureType, unsigned> counts;
        for (const TextureRecord& texture : source.textures) {
            // A texture on a property outside the table, or without a file name, is dropped before
            // the count goes up, so the indices of a type stay without gaps.
            const auto type = Types.find(texture.materialProperty);
            if (type == Types.end() || texture.fileName.empty())
                continue;
            const unsigned index = counts[type->second]++;
            aiString path(texture.fileName);
            material->AddProperty(&path, AI_MATKEY_TEXTURE(type->second, index));
            // Starts as assimp's identity transform. Scale and translation are then overwritten,
            // and the rotation stays 0. It is stored under the same type and index as the path,
            // which is what ties the two together.
            aiUVTransform transform;
            transform.mScaling = aiVector2D(static_cast<ai_real>(texture.scale[0]), static_cast<ai_real>(texture.scale[1]));
            transform.mTranslation = aiVector2D(static_cast<ai_real>(texture.translation[0]),
                                                static_cast<ai_real>(texture.translation[1]));
            material->AddProperty(&transform, 1, AI_MATKEY_UVTRANSFORM(type->second, index));
        }
        // The number is taken before the push, so it equals the position the material is about to
        // get: with two materials already there, this one becomes 2.
        MaterialIndex[&source] = static_cast<unsigned>(Materials.size());
        Materials.push_back(material);
    }

    // Converts a node with its attributes and then, recursively, its children. The returned node
    // belongs to the caller, which puts it in its own child array or makes it the scene's root.
    aiNode* AddNode(const Node& source, aiNode* parent, int depth)
    {
        auto* node = new aiNode(source.GetName());
        node->mParent = parent;
        node->mTransformation = ColumnForm(source.EvaluateLocalTransform());
        // Remembered for AddAnimation, which looks for curves on the nodes registered here.
        Nodes[&source] = node;
        // Numbers into the scene-wide Meshes list. One kit mesh can add several, one for each
        // material slot in use.
        std::vector<unsigned> meshes;
        for (int a = 0; a < source.GetNodeAttributeCount(); ++a) {
            const NodeAttribute* attribute = source.GetNodeAttributeByIndex(a);
            // The attribute type is tested before the static_cast, which does no check of its own.
            // Attributes that are neither mesh nor light add nothing here; joints are dealt with
            // later in MendJoints.
            if (attribute->GetAttributeType() == AttributeType::Mesh)
                AddMesh(static_cast<const Mesh&>(*attribute), source, meshes);
            else if (attribute->GetAttributeType() == AttributeType::Light)
                AddLight(static_cast<const Light&>(*attribute), source.GetName());
        }
        node->mNumMeshes = static_cast<unsigned>(meshes.size());
        if (!meshes.empty()) {
            node->mMeshes = new unsigned[meshes.size()];
            std::copy(meshes.begin(), meshes.end(), node->mMeshes);
        }
        std::vector<aiNode*> children;
        // The depth limit bounds the recursion. With the root at 0, a node at depth 4096 is still
        // made, but its children are not.
        for (int c = 0; c < source.GetChildCount() && depth < 4096; ++c)
            children.push_back(AddNode(*source.GetChild(c), node, depth + 1));
        node->mNumChildren = static_cast<unsigned>(children.size());
        node->mChildren = NewArray(children);
        return node;
    }

    // Goes from the slot to the node's material, from there to the Phong material behind it, and
    // then to its assimp number. If any step finds nothing the answer is 0, the first material, so
    // the result is a valid index once Run has added its fallback.
    unsigned MaterialOf(const Node& node, int slot) const
    {
        const SurfaceMaterial* material = node.GetMaterial(slot);
        const PhongMaterial* phong = material ? Source.FindMaterial(material) : nullptr;
        const auto found = phong ? MaterialIndex.find(phong) : MaterialIndex.end();
        return found == MaterialIndex.end() ? 0u : found->second;
    }

    // Matches by the address of the mesh, and the first skin that deforms it wins. Null means the
    // mesh is written without bones.
    const ExportSkin* SkinOf(const Mesh& mesh) const
    {
        for (const auto& skin : Source.skins) {
            if (skin->deformed == &mesh)
                return skin.get();
        }
        return nullptr;
    }

    // Splits a mesh by material slot, since an assimp mesh has a single material, and appends the
    // numbers of the new meshes to the caller's list. The carrier is needed because slots belong
    // to the node: a mesh carried by two nodes is converted once for each, possibly with different
    // materials.
    void AddMesh(const Mesh& source, const Node& carrier, std::vector<unsigned>& meshes)
    {
        // Polygons by material slot; each group becomes one assimp mesh.
        std::map<int, std::vector<int>> groups;
        for (int p = 0; p < source.GetPolygonCount(); ++p)
            groups[Source.PolygonMaterial(source, p)].push_back(p);
        const Layer* layer = source.GetLayer(0);
        const int points = source.GetControlPointsCount();
        const ExportSkin* skin = SkinOf(source);
        for (const auto& [slot, polygons] : groups) {
            // Maps a control point to its vertex number in this group, with -1 for one not used so
            // far; used is the way back. Polygon corners 7, 3, 9 give used = {7, 3, 9} and face
            // {0, 1, 2}, and a later corner 3 reuses vertex 1.
            std::vector<int> remap(static_cast<std::size_t>(points), -1);
            std::vector<int> used;
            std::vector<std::vector<unsigned>> faces;
            for (int p : polygons) {
                std::vector<unsigned> face;
                for (int corner = 0; corner < source.GetPolygonSize(p); ++corner) {
                    const int v = source.GetPolygonVertex(p, corner);
                    // A corner that points outside the control points is left out and the rest of
                    // the polygon is kept, so a quad with one bad corner becomes a triangle.
                    if (v < 0 || v >= points)
                        continue;
                    int& mapped = remap[static_cast<std::size_t>(v)];
                    if (mapped < 0) {
                        mapped = static_cast<int>(used.size());
                        used.push_back(v);
                    }
                    face.push_back(static_cast<unsigned>(mapped));
                }
                // What has fewer than three corners left spans no surface and is not written as a
                // face.
                if (face.size() >= 3)
                    faces.push_back(std::move(face));
            }
            // A group without a usable face makes no mesh, so no mesh number is used up for it.
            if (faces.empty())
                continue;
            auto* mesh = new aiMesh();
            // The slot number keeps the parts of a split mesh apart: "Body" with slots 0 and 2
            // becomes "Body_0" and "Body_2". A mesh with a single group keeps its plain name.
            mesh->mName = groups.size() > 1 ? source.GetName() + "_" + std::to_string(slot) : source.GetName();
            mesh->mMaterialIndex = MaterialOf(carrier, slot);
            mesh->mNumVertices = static_cast<unsigned>(used.size());
            mesh->mVertices = new aiVector3D[used.size()];
            // Normals and texture coordinates are read by control point number in the loop below,
            // so each array needs at least one entry per control point. A shorter one is left out
            // as a whole instead of being read past its end.
            const bool normals = layer && layer->normals && layer->normals->directArray.size() >= static_cast<std::size_t>(points);
            const bool uvs = layer && layer->uvs && layer->uvs->directArray.size() >= static_cast<std::size_t>(points);
            if (normals)
                mesh->mNormals = new aiVector3D[used.size()];
            if (uvs) {
                mesh->mTextureCoords[0] = new aiVector3D[used.size()];
                // Two components mark the coordinates as plain UV; the third number of the vector
                // is filled with 0.
                mesh->mNumUVComponents[0] = 2;
            }
            for (std::size_t i = 0; i < used.size(); ++i) {
                const auto v = static_cast<std::size_t>(used[i]);
                const Math::Vec3& point = source.controlPoints[v];
                mesh->mVertices[i] = aiVector3D(static_cast<ai_real>(point.x), static_cast<ai_real>(point.y), static_cast<ai_real>(point.z));
                if (normals) {
                    const Math::Vec3& n = layer->normals->directArray[v];
                    mesh->mNormals[i] = aiVector3D(static_cast<ai_real>(n.x), static_cast<ai_real>(n.y), static_cast<ai_real>(n.z));
                }
                if (uvs) {
                    const UV& uv = layer->uvs->directArray[v];
                    mesh->mTextureCoords[0][i] = aiVector3D(static_cast<ai_real>(uv[0]), static_cast<ai_real>(uv[1]), 0);
                }
            }
            // The flags of all faces are joined, so a mesh with both triangles and larger polygons
            // carries both. Quads count as polygons, and no face is split into triangles.
            unsigned types = 0;
            mesh->mNumFaces = static_cast<unsigned>(faces.size());
            mesh->mFaces = new aiFace[faces.size()];
            for (std::size_t f = 0; f < faces.size(); ++f) {
                aiFace& face = mesh->mFaces[f];
                face.mNumIndices = static_cast<unsigned>(faces[f].size());
                face.mIndices = new unsigned[faces[f].size()];
                std::copy(faces[f].begin(), faces[f].end(), face.mIndices);
                types |= faces[f].size() == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
            }
            mesh->mPrimitiveTypes = types;
            // Cluster weights name control points, so the bones need this group's remap to reach
            // the mesh's own vertices.
            if (skin)
                AddBones(*skin, remap, *mesh);
            // As with materials, the number is taken before the push so that it matches the mesh's
            // position.
            meshes.push_back(static_cast<unsigned>(Meshes.size()));
            Meshes.push_back(mesh);
        }
    }

    // Gives one mesh the part of the skin that touches it. With a mesh split by material, the same
    // cluster can make a bone in several of the parts, each with the weights for its own vertices.
    static void AddBones(const ExportSkin& skin, const std::vector<int>& remap, aiMesh& mesh)
    {
        std::vector<aiBone*> bones;
        for (const ExportCluster& cluster : skin.clusters) {
            if (!cluster.link)
                continue;
            std::vector<aiVertexWeight> weights;
            // Indices and weights are read in pairs, so the loop ends with the shorter list.
            for (std::size_t i = 0; i < cluster.indices.size() && i < cluster.weights.size(); ++i) {
                const int v = cluster.indices[i];
                // Drops control points outside the mesh and those this material group does not
                // use. If control point 9 became vertex 2, its weight is stored for vertex 2.
                if (v >= 0 && static_cast<std::size_t>(v) < remap.size() && remap[static_cast<std::size_t>(v)] >= 0)
                    weights.emplace_back(static_cast<unsigned>(remap[static_cast<std::size_t>(v)]), static_cast<ai_real>(cluster.weights[i]));
            }
            // A cluster that moves none of this mesh's vertices makes no bone here.
            if (weights.empty())
                continue;
            auto* bone = new aiBone();
            bone->mName = cluster.link->GetName();
            // The product is formed in the kit's own matrix layout and transposed once afterwards.
            // Transposing the factors first would need them in the opposite order to give the same
            // matrix.
            bone->mOffsetMatrix = ColumnForm(cluster.transform.Multiply(cluster.transformLink.Inverse()));
            bone->mNumWeights = static_cast<unsigned>(weights.size());
            bone->mWeights = new aiVertexWeight[weights.size()];
            std::copy(weights.begin(), weights.end(), bone->mWeights);
            bones.push_back(bone);
        }
        mesh.mNumBones = static_cast<unsigned>(bones.size());
        mesh.mBones = NewArray(bones);
    }

    // Lights are not attached to nodes by pointer in assimp: a light takes its place from the node
    // that has the same name, so the carrying node's name is used rather than one of the light's
    // own.
    void AddLight(const Light& source, const std::string& nodeName)
    {
        auto* light = new aiLight();
        light->mName = nodeName;
        light->mType = aiLightSource_POINT;
        const aiColor3D colour(static_cast<float>(source.color.x), static_cast<float>(source.color.y),
                               static_cast<float>(source.color.z));
        light->mColorDiffuse = colour;
        light->mColorSpecular = colour;
        Lights.push_back(light);
    }

    // Adds one animation with a channel for each node that has keys in the layer. A stack with no
    // layers is skipped, while one whose layer has no keys still gives an animation with no
    // channels and a duration of 0.
    void AddAnimation(const AnimStack& stack)
    {
        if (stack.layers.empty() || !stack.layers.front())
            return;
        const AnimLayer& layer = *stack.layers.front();
        auto* animation = new aiAnimation();
        // MendSettings later finds the stack's record by this name to restore its time range, so
        // the two must stay the same.
        animation->mName = stack.name;
        // assimp's FBX writer takes key times as seconds.
        animation->mTicksPerSecond = 1.0;
        std::vector<aiNodeAnim*> channels;
        // The latest key time over all channels. keyTimes raises it as a side effect, and it
        // becomes the duration.
        double last = 0.0;
        // The map is ordered by node address, so the order of the channels does not follow the
        // hierarchy.
        for (const auto& [node, target] : Nodes) {
            // Indexed by property and then by axis. Null stands for a curve that is absent or has
            // no keys, and makes the value lambda below use the node's own number.
            std::array<std::array<const AnimCurve*, 3>, 3> curves{};
            std::array<std::set<double>, 3> times;
            bool any = false;
            for (int p = 0; p < 3; ++p) {
                for (int c = 0; c < 3; ++c) {
                    const AnimCurve* curve = layer.GetCurve(node, static_cast<TransformProperty>(p), c);
                    curves[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] = curve && !curve->keys.empty() ? curve : nullptr;
                    if (!curve)
                        continue;
                    for (const AnimKey& key : curve->keys) {
                        // The set sorts the times and merges equal ones across the three axes. X
                        // keys at 0 and 1 s with a Y key at 0.5 s give three times, and X is
                        // interpolated at 0.5 s. Times that differ in the slightest stay separate
                        // keys.
                        times[static_cast<std::size_t>(p)].insert(key.seconds);
                        any = true;
                    }
                }
            }
            // A node without keys gets no channel and keeps its static transform.
            if (!any)
                continue;
            const auto value = [&](int p, int c, double seconds, double fallback) {
                const AnimCurve* curve = curves[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)];
                return curve ? ValueAt(*curve, seconds) : fallback;
            };
            auto* channel = new aiNodeAnim();
            // assimp binds a channel to its node by name, so this has to equal the name given in
            // AddNode.
            channel->mNodeName = node->GetName();
            // A property without keys holds the node's own value in one key.
            const auto keyTimes = [&](int p) {
                std::set<double> t = times[static_cast<std::size_t>(p)];
                // The single key sits at 0 s. The set is never empty after this, which makes the
                // rbegin below valid.
                if (t.empty())
                    t.insert(0.0);
                last = std::max(last, *t.rbegin());
                return std::vector<double>(t.begin(), t.end());
            };
            const std::vector<double> translation = keyTimes(0);
            channel->mNumPositionKeys = static_cast<unsigned>(translation.size());
            channel->mPositionKeys = new aiVectorKey[translation.size()];
            for (std::size_t k = 0; k < translation.size(); ++k) {
                const double s = translation[k];
                channel->mPositionKeys[k] = aiVectorKey(s,
                                                        aiVector3D(static_cast<ai_real>(value(0, 0, s, node->lclTranslation.x)),
                                                                   static_cast<ai_real>(value(0, 1, s, node->lclTranslation.y)),
                                                                   static_cast<ai_real>(value(0, 2, s, node->lclTranslation.z))));
            }
            const std::vector<double> rotation = keyTimes(static_cast<int>(TransformProperty::Rotation));
            channel->mNumRotationKeys = static_cast<unsigned>(rotation.size());
            channel->mRotationKeys = new aiQuatKey[rotation.size()];
            for (std::size_t k = 0; k < rotation.size(); ++k) {
                const double s = rotation[k];
                const int r = static_cast<int>(TransformProperty::Rotation);
                // The Euler angles are interpolated first, each axis by itself, and the quaternion
                // is made from the result. If X goes from 0 to 90 degrees over 2 s and Y has a key
                // at 1 s, the quaternion there is built with X = 45.
                const Math::Quaternion q = Math::Quaternion::FromEulerDegrees(value(r, 0, s, node->lclRotation.x),
                                                                              value(r, 1, s, node->lclRotation.y),
                                                                              value(r, 2, s, node->lclRotation.z));
                // aiQuaternion takes w first, before x, y and z.
                channel->mRotationKeys[k] = aiQuatKey(s,
                                                      aiQuaternion(static_cast<ai_real>(q.w), static_cast<ai_real>(q.x),
                                                                   static_cast<ai_real>(q.y), static_cast<ai_real>(q.z)));
            }
            const int sc = static_cast<int>(TransformProperty::Scaling);
            const std::vector<double> scaling = keyTimes(sc);
            channel->mNumScalingKeys = static_cast<unsigned>(scaling.size());
            channel->mScalingKeys = new aiVectorKey[scaling.size()];
            for (std::size_t k = 0; k < scaling.size(); ++k) {
                const double s = scaling[k];
                channel->mScalingKeys[k] = aiVectorKey(s,
                                                       aiVector3D(static_cast<ai_real>(value(sc, 0, s, node->lclScaling.x)),
                                                                  static_cast<ai_real>(value(sc, 1, s, node->lclScaling.y)),
                                                                  static_cast<ai_real>(value(sc, 2, s, node->lclScaling.z))));
            }
            channels.push_back(channel);
        }
        // With one tick per second, the duration in ticks is the last key time in seconds.
        animation->mDuration = last;
        animation->mNumChannels = static_cast<unsigned>(channels.size());
        animation->mChannels = NewArray(channels);
        Animations.push_back(animation);
    }

    // Held by reference, so the export scene must outlive the conversion.
    const ExportScene& Source;
    // The aiNode pointers are borrowed; the node tree owns them.
    std::map<const Node*, aiNode*> Nodes;
    // Keyed by address, with the position in Materials as the value.
    std::map<const PhongMaterial*, unsigned> MaterialIndex;
    // This and the three lists below hold objects waiting for the scene, and a position in a list
    // is the number used to refer to the object.
    std::vector<aiMaterial*> Materials;
    std::vector<aiMesh*> Meshes;
    std::vector<aiLight*> Lights;
    std::vector<aiAnimation*> Animations;
};

// assimp writes a light's intensity as 1000, which readers multiply into its colour (ten times too
// bright): the kit's lights keep the default intensity of 100, under which the colour reads back as
// it was written.
void MendLights(FbxDocument& document)
{
    // Walks from the top-level Objects record to the property block of each light attribute. The
    // size tests come before the indexed reads, so a record with fewer properties is passed over.
    for (FbxRecord& objects : document.records) {
        if (objects.name != "Objects")
            continue;
        for (FbxRecord& attribute : objects.children) {
            if (attribute.name != "NodeAttribute" || attribute.properties.size() < 3 || attribute.properties[2].bytes != "Light")
                continue;
            for (FbxRecord& properties : attribute.children) {
                if (properties.name != "Properties70")
                    continue;
                for (FbxRecord& p : properties.children) {
                    // A "P" record holds name, type, label, flags and then the value, so the value
                    // is property 4. The intensity is replaced where it is present and not added
                    // where it is missing.
                    if (p.name == "P" && p.properties.size() >= 5 && p.properties[0].bytes == "Intensity")
                        p.properties[4] = FbxProperty::Double(100.0);
                }
            }
        }
    }
}

// One "P" record of a Properties70 block: set when there, else appended.
void SetProperty70(FbxRecord& block, const std::string& name, const char* type, const char* label, FbxProperty value)
{
    for (FbxRecord& p : block.children) {
        if (p.name == "P" && !p.properties.empty() && p.properties[0].bytes == name) {
            // The whole list is rewritten, not just the value, so the type and label always fit
            // the new value whatever the record held before.
            p.properties = {FbxProperty::String(name), FbxProperty::String(type), FbxProperty::String(label),
                            FbxProperty::String(""), std::move(value)};
            return;
        }
    }
    block.AddChild("P", {FbxProperty::String(name), FbxProperty::String(type), FbxProperty::String(label),
                         FbxProperty::String(""), std::move(value)});
}

// Finds the property block of a record or makes an empty one, so callers can set properties
// without checking. The reference points into the record's children; use it before adding further
// children to that record.
FbxRecord& Properties70Of(FbxRecord& record)
{
    for (FbxRecord& child : record.children) {
        if (child.name == "Properties70")
            return child;
    }
    FbxRecord& made = record.AddChild("Properties70");
    made.hasBlock = true;
    return made;
}

// The file's unit, rate and time ranges as the kit scene has them (assimp writes centimetres, its own
// time mode and empty ranges whatever the scene says).
void MendSettings(FbxDocument& document, const ExportScene& scene)
{
    const GlobalSettings& settings = scene.scene.GetGlobalSettings();
    for (FbxRecord& record : document.records) {
        if (record.name == "GlobalSettings") {
            FbxRecord& block = Properties70Of(record);
            // Both factors get the same number, the unit's length in centimetres: a scene in
            // metres has 100 in each.
            SetProperty70(block, "UnitScaleFactor", "double", "Number", FbxProperty::Double(settings.systemUnit.centimetres));
            SetProperty70(block, "OriginalUnitScaleFactor", "double", "Number", FbxProperty::Double(settings.systemUnit.centimetres));
            // The mode is derived from the frame rate, and the rate itself is also written as
            // CustomFrameRate below, so the two come from the same setting.
            SetProperty70(block, "TimeMode", "enum", "", FbxProperty::Int32(TimeModeOf(settings.framesPerSecond)));
            SetProperty70(block, "TimeSpanStart", "KTime", "Time", FbxProperty::Int64(ToKTime(settings.timeSpanStart)));
            SetProperty70(block, "TimeSpanStop", "KTime", "Time", FbxProperty::Int64(ToKTime(settings.timeSpanStop)));
            SetProperty70(block, "CustomFrameRate", "double", "Number", FbxProperty::Double(settings.framesPerSecond));
        }
        if (record.name != "Objects")
            continue;
        for (FbxRecord& object : record.children) {
            if (object.name != "AnimationStack" || object.properties.size() < 2)
                continue;
            for (const auto& stack : scene.scene.animStacks) {
                // Records and kit stacks are paired by name in the form the records use. The first
                // kit stack that fits gives the range and ends the search.
                if (object.properties[1].bytes != ObjectName("AnimStack", stack->name))
                    continue;
                FbxRecord& block = Properties70Of(object);
                SetProperty70(block, "LocalStart", "KTime", "Time", FbxProperty::Int64(ToKTime(stack->localStart)));
                SetProperty70(block, "LocalStop", "KTime", "Time", FbxProperty::Int64(ToKTime(stack->localStop)));
                // The reference range is set to the same limits as the local range.
                SetProperty70(block, "ReferenceStart", "KTime", "Time", FbxProperty::Int64(ToKTime(stack->localStart)));
                SetProperty70(block, "ReferenceStop", "KTime", "Time", FbxProperty::Int64(ToKTime(stack->localStop)));
                break;
            }
        }
    }
}

// Joints are LimbNode models with a LimbNode attribute whether or not a skin names them (assimp
// writes only skin bones so, the other joints as plain nulls).
void MendJoints(FbxDocument& document, const ExportScene& scene)
{
    // The names are stored in the form the model records carry, so the lookup below can compare
    // them directly. Joints are recognised by name alone.
    std::set<std::string> joints;
    for (int n = 0; n < scene.scene.GetNodeCount(); ++n) {
        const Node* node = scene.scene.GetNode(n);
        if (node->GetNodeAttribute() && node->GetNodeAttribute()->GetAttributeType() == AttributeType::Skeleton)
            joints.insert(ObjectName("Model", node->GetName()));
    }
    FbxRecord* objects = nullptr;
    FbxRecord* connections = nullptr;
    for (FbxRecord& record : document.records) {
        if (record.name == "Objects")
            objects = &record;
        else if (record.name == "Connections")
            connections = &record;
    }
    // A new attribute needs a place in Objects and a link in Connections. Without both, the
    // document is left as it was.
    if (!objects || !connections)
        return;
    // One more than the largest id among the objects, so new ids cannot clash with existing ones:
    // if the largest is 500, the first new attribute gets 501.
    std::int64_t nextId = 0;
    for (const FbxRecord& object : objects->children) {
        if (!object.properties.empty())
            nextId = std::max(nextId, object.properties[0].integer + 1);
    }
    std::vector<std::int64_t> plain;
    for (FbxRecord& object : objects->children) {
        // Models that assimp already wrote as limb nodes have another class here and are passed
        // over, so they do not get a second attribute.
        if (object.name == "Model" && object.properties.size() >= 3 && object.properties[2].bytes == "Null" &&
            joints.count(object.properties[1].bytes)) {
            object.properties[2].bytes = "LimbNode";
            // The ids are collected first and the attributes added in a second loop, because
            // adding to the children while looping over them could invalidate the loop.
            plain.push_back(object.properties[0].integer);
        }
    }
    for (std::int64_t model : plain) {
        const std::int64_t id = nextId++;
        // The attribute's name is left empty; its id is what the connection below refers to.
        FbxRecord& attribute = objects->AddChild("NodeAttribute", {FbxProperty::Int64(id), FbxProperty::String(ObjectName("NodeAttribute", "")),
                                                                   FbxProperty::String("LimbNode")});
        attribute.AddChild("TypeFlags", {FbxProperty::String("Skeleton")});
        // An "OO" connection links object to object, the child first and the parent second, so
        // this hangs the attribute on its model.
        connections->AddChild("C", {FbxProperty::String("OO"), FbxProperty::Int64(id), FbxProperty::Int64(model)});
    }
}

// Keeps no state between calls. Each failing step returns false, and the target path is not
// touched before the last step, so a failed conversion or parse leaves an existing file alone.
class AssimpWriter : public Writer {
public:
    bool Write(std::shared_ptr<const ExportScene> scene, const std::string& path, int format, const IOSettings& /*settings*/,
               std::string& error) override
    {
        // Comes before the first use of *scene, and its result also decides between binary and
        // text at the end.
        const WriterFormat* written = CheckedWriterFormat(scene.get(), format, error);
        if (!written)
            return false;
        std::unique_ptr<aiScene> converted = Conversion(*scene).Run();
        // The exporter owns the blob it returns, so it has to stay alive until the text has been
        // parsed.
        Assimp::Exporter exporter;
        // "fbxa" is assimp's id for ASCII FBX, and it is used for both output formats.
        const aiExportDataBlob* blob = exporter.ExportToBlob(converted.get(), "fbxa");
        if (!blob || !blob->data || blob->size == 0) {
            error = std::string("the FBX writer failed: ") + exporter.GetErrorString();
            return false;
        }
        // assimp's text is read into the kit's document records, mended where assimp's writer loses
        // what the user would get back, and written from them (assimp's own binary FBX does not read
        // back, not even in assimp).
        std::string parseError;
        std::optional<FbxDocument> document =
            ParseFbxAscii(std::string_view(static_cast<const char*>(blob->data), blob->size), &parseError);
        if (!document) {
            error = "the FBX text could not be read back: " + parseError;
            return false;
        }
        // The mending steps find their records by the names and classes assimp wrote, and all of
        // them run before either writer, so text and binary files get the same corrections.
        MendLights(*document);
        MendSettings(*document, *scene);
        MendJoints(*document, *scene);
        StampFileHeader(*document, "Posewright FBX kit");
        std::string text;
        if (written->binary) {
            text = WriteFbxBinary(*document, &error);
            // An empty result is the binary writer's sign of failure; the reason is passed through
            // error.
            if (text.empty())
                return false;
        } else {
            text = WriteFbxAscii(*document);
        }
        // The size is passed explicitly because binary FBX contains zero bytes, at which a plain C
        // string would end.
        return Common::WriteFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())), error);
    }
};

} // namespace

// The writer class is local to this file, so callers get it through this function and see just the
// Writer interface.
std::unique_ptr<Writer> MakeAssimpWriter()
{
    return std::make_unique<AssimpWriter>();
}

} // namespace TAVO::FbxKit
