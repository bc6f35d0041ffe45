#include "importexport/assimp/AssimpMeshes.h"

#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <set>

namespace TAVO::ImportExport {

namespace {

// The bone's offset matrix with its translation times unitScale, copied row for row and transposed
// into the row-vector form of the program's transforms.
Math::Mat4x4 InverseBindMatrix(const aiBone& bone, double unitScale)
{
    aiVector3D scaling;
    aiQuaternion rotation;
    aiVector3D position;
    bone.mOffsetMatrix.Decompose(scaling, rotation, position);
    position *= static_cast<ai_real>(unitScale);
    const aiMatrix4x4 composed(scaling, rotation, position);
    Math::Mat4x4 matrix;
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned column = 0; column < 4; ++column)
            matrix.m[row * 4 + column] = composed[row][column];
    }
    return matrix.Transpose();
}

bool HasWeightArray(const aiBone& bone)
{
    return bone.mNumWeights == 0 || bone.mWeights != nullptr;
}

// Why the mesh's arrays do not match its counts, checked before its faces (FaceFault) and after
// them (BonesFault); empty when they match.
std::string ArraysFault(const aiMesh& mesh)
{
    if (mesh.mNumVertices > 0 && !mesh.mVertices)
        return "no vertex positions";
    if (mesh.mNumFaces > 0 && !mesh.mFaces)
        return "no face list";
    return {};
}

std::string FaceFault(const aiMesh& mesh, unsigned f)
{
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices > 0 && !face.mIndices)
        return "face " + std::to_string(f) + " has no indices";
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
        if (face.mIndices[k] >= mesh.mNumVertices)
            return "face " + std::to_string(f) + " names vertex " + std::to_string(face.mIndices[k]) + " of "
                + std::to_string(mesh.mNumVertices);
    }
    return {};
}

std::string BonesFault(const aiMesh& mesh)
{
    return mesh.mNumBones > 0 && !mesh.mBones ? "no bone list" : std::string();
}

// The faces as records in file order, numbering the vertices in order of first use (newIndex maps a
// source vertex to its number or -1, used lists the source vertices in that order); the first fault
// met instead, when a face names no indices or a vertex the mesh does not have. On a fault the
// outputs are not to be used. Kept out of ConvertMesh: inlined there, its loop's values no longer fit
// in registers and are read from the stack per face.
[[gnu::noinline]] std::string ConvertFaces(const aiMesh& mesh, const SceneObj::CompactText& materialName,
                                           SceneObj::PrimitiveInfo& faces, std::vector<int>& newIndex,
                                           std::vector<unsigned>& used)
{
    const unsigned vertexCount = mesh.mNumVertices;
    newIndex.assign(vertexCount, -1);
    // Sized for every vertex and cut to those used at the end, so that numbering one needs no check
    // of the list's room.
    used.resize(vertexCount);
    unsigned usedCount = 0;
    const unsigned faceCount = mesh.mNumFaces;
    // Every record made first as a copy of one blank record, in one tight run, then given its indices:
    // the pass over the faces then only writes them.
    const SceneObj::PrimitiveRecord blank{materialName, SceneObj::CompactText(), static_cast<int32_t>(mesh.mMaterialIndex),
                                          SceneObj::PolygonIndices()};
    faces.assign(faceCount, blank);
    SceneObj::PrimitiveRecord* const records = faces.data();
    const aiFace* const faceList = mesh.mFaces;
    int* const numberOf = newIndex.data();
    unsigned* const usedList = used.data();
    const auto number = [&](unsigned source) {
        int found = numberOf[source];
        if (found < 0) {
            found = static_cast<int>(usedCount);
            numberOf[source] = found;
            usedList[usedCount++] = source;
        }
        return found;
    };
    // Checked and made in one pass over the faces: the index lists are read once.
    for (unsigned f = 0; f < faceCount; ++f) {
        const unsigned count = faceList[f].mNumIndices;
        const unsigned* const indices = faceList[f].mIndices;
        if (count > 0 && !indices)
            return FaceFault(mesh, f);
        // Sized once and written through a pointer: the list's count is not read back per corner.
        int32_t* const numbers = records[f].indices.ResizeForOverwrite(count);
        if (count == 3) {
            // A triangle, nearly every face a file holds: its corners without the loop, in order.
            const unsigned a = indices[0], b = indices[1], c = indices[2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                return FaceFault(mesh, f);
            numbers[0] = number(a);
            numbers[1] = number(b);
            numbers[2] = number(c);
            continue;
        }
        for (unsigned k = 0; k < count; ++k) {
            const unsigned source = indices[k];
            if (source >= vertexCount)
                return FaceFault(mesh, f);
            numbers[k] = number(source);
        }
    }
    used.resize(usedCount);
    return {};
}

} // namespace

std::vector<WeighingBone> ImportBones(const aiMesh& mesh, double unitScale, BoneBindMatrices& bindMatrices)
{
    bindMatrices.clear();
    if (!mesh.mBones)
        return {};

    // Bones that weigh at least one vertex of this mesh; weights of 0 or less count for nothing.
    std::vector<const aiBone*> used;
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (!bone || !HasWeightArray(*bone))
            continue;
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            if (bone->mWeights[w].mWeight > 0.0f && bone->mWeights[w].mVertexId < mesh.mNumVertices) {
                used.push_back(bone);
                break;
            }
        }
    }
    for (const aiBone* bone : used) {
        const std::string name = bone->mName.C_Str();
        if (bindMatrices.count(name))
            spdlog::critical("{} Bone name already exists in bindMatInvAndFBXIDs, overwriting the matrix", name);
        bindMatrices[name] = InverseBindMatrix(*bone, unitScale);
    }

    std::map<std::string, int> jointIndex;
    for (const auto& [name, matrix] : bindMatrices)
        jointIndex.emplace(name, static_cast<int>(jointIndex.size()));

    std::vector<WeighingBone> weighing;
    weighing.reserve(used.size());
    for (const aiBone* bone : used) {
        const auto joint = jointIndex.find(bone->mName.C_Str());
        if (joint == jointIndex.end()) {
            spdlog::critical("Cannot find the boneID index in bindMatInvAndFBXIDs");
            continue;
        }
        weighing.push_back({bone, joint->second});
    }
    return weighing;
}

namespace {

// Gives each vertex record (newIndex maps a source vertex to its record, or -1) its first four
// influences in bone order, zero-padded; later influences are counted and dropped. A record that
// no bone weighs is logged when any vertex of the mesh is weighed.
void WriteInfluences(const aiMesh& mesh, const std::vector<WeighingBone>& weighing, const std::vector<int>& newIndex,
                     const std::vector<unsigned>& used, SceneObj::VertexInfo& vertices)
{
    std::vector<std::uint8_t> met(vertices.size(), 0); // influences met per record, up to 255
    bool weighed = false;
    // Read once into locals: the counts are bytes, and a byte store could otherwise be any of these.
    const unsigned vertexCount = mesh.mNumVertices;
    const int* const records = newIndex.data();
    std::uint8_t* const counts = met.data();
    SceneObj::VertexRecord* const targets = vertices.data();
    for (const auto& [bone, joint] : weighing) {
        const aiVertexWeight* const weights = bone->mWeights;
        const unsigned weightCount = bone->mNumWeights;
        const float jointWord = static_cast<float>(joint);
        for (unsigned w = 0; w < weightCount; ++w) {
            const aiVertexWeight weight = weights[w];
            // A weight naming a vertex outside the mesh belongs to no vertex.
            if (weight.mWeight <= 0.0f || weight.mVertexId >= vertexCount)
                continue;
            weighed = true;
            const int record = records[weight.mVertexId];
            if (record < 0)
                continue; // a vertex no face uses is not imported
            const unsigned count = counts[static_cast<std::size_t>(record)];
            if (count < 4) {
                SceneObj::VertexRecord& vertex = targets[static_cast<std::size_t>(record)];
                vertex.jointWeights[count] = weight.mWeight;
                vertex.jointIndices[count] = jointWord;
            }
            if (count < 255)
                counts[static_cast<std::size_t>(record)] = static_cast<std::uint8_t>(count + 1);
        }
    }
    if (!weighed)
        return;
    for (std::size_t record = 0; record < met.size(); ++record) {
        if (met[record] == 0)
            spdlog::critical("Cound not find vertex {} in weightInfos", used[record]);
    }
}

} // namespace

ConvertedMesh ConvertMesh(const aiScene& scene, const aiMesh& mesh, double unitScale,
                          const std::map<int, std::shared_ptr<SceneObj::Material>>& materials)
{
    ConvertedMesh result;
    spdlog::warn("No of Faces: {0}, Vertices {1}, Bones: {2}", mesh.mNumFaces, mesh.mNumVertices, mesh.mNumBones);
    const bool hasMaterial = mesh.mMaterialIndex < scene.mNumMaterials && scene.mMaterials
        && scene.mMaterials[mesh.mMaterialIndex];
    const SceneObj::CompactText materialName(hasMaterial ? scene.mMaterials[mesh.mMaterialIndex]->GetName().C_Str() : "");

    SceneObj::PrimitiveInfo faces;
    std::vector<int> newIndex;
    std::vector<unsigned> used;
    std::string fault = ArraysFault(mesh);
    if (fault.empty())
        fault = ConvertFaces(mesh, materialName, faces, newIndex, used);
    if (fault.empty())
        fault = BonesFault(mesh);
    if (!fault.empty()) {
        spdlog::critical("Mesh {} skipped: {}", mesh.mName.C_Str(), fault);
        LogToGUI("<br><span style='color:orange'>Mesh " + Logger::EscapeHtml(mesh.mName.C_Str())
                     + " was not imported: its data is damaged</span>",
                 false);
        return result;
    }

    const std::vector<WeighingBone> weighing = ImportBones(mesh, unitScale, result.bindMatrices);

    const bool hasNormals = mesh.HasNormals();
    const bool hasTexCoords = mesh.HasTextureCoords(0);
    // Each record is made where it is filled, so the list is written in one pass: a copy of a white
    // record without weights, its position, normal and coordinates then written over.
    SceneObj::VertexRecord blank;
    for (float& channel : blank.color)
        channel = 1.0f;
    SceneObj::VertexInfo vertices;
    vertices.reserve(used.size());
    for (const unsigned source : used) {
        SceneObj::VertexRecord& vertex = vertices.emplace_back(blank);
        const aiVector3D& position = mesh.mVertices[source];
        vertex.position[0] = static_cast<float>(position.x * unitScale);
        vertex.position[1] = static_cast<float>(position.y * unitScale);
        vertex.position[2] = static_cast<float>(position.z * unitScale);
        if (hasNormals) {
            vertex.normal[0] = mesh.mNormals[source].x;
            vertex.normal[1] = mesh.mNormals[source].y;
            vertex.normal[2] = mesh.mNormals[source].z;
        }
        if (hasTexCoords) {
            vertex.texcoord[0] = mesh.mTextureCoords[0][source].x;
            vertex.texcoord[1] = mesh.mTextureCoords[0][source].y;
        }
    }
    WriteInfluences(mesh, weighing, newIndex, used, vertices);

    result.mesh = std::make_shared<SceneObj::Mesh>(mesh.mName.C_Str());
    // The face list is moved in as the mesh's snapshot rather than copied:
    // the scene-graph node then shares it, under the scene mutex, without a copy.
    result.mesh->SetGeometry(std::move(vertices), {});
    result.mesh->AdoptPrimitiveInfos(std::make_shared<const SceneObj::PrimitiveInfo>(std::move(faces)));
    std::vector<std::shared_ptr<SceneObj::Material>> meshMaterials;
    const auto material = materials.find(static_cast<int>(mesh.mMaterialIndex));
    if (material != materials.end() && material->second)
        meshMaterials.push_back(material->second);
    result.mesh->SetMaterials(meshMaterials);
    return result;
}

} // namespace TAVO::ImportExport
