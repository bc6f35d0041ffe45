#include "tests/importexport/FbxFileWriter.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <iostream>
#include <memory>
#include <vector>

namespace TAVO::Testing {

namespace {

aiNode* Child(aiNode* parent, const char* name, aiVector3D translation)
{
    auto* node = new aiNode(name);
    aiMatrix4x4::Translation(translation, node->mTransformation);
    node->mParent = parent;
    auto** children = new aiNode*[parent->mNumChildren + 1];
    for (unsigned c = 0; c < parent->mNumChildren; ++c)
        children[c] = parent->mChildren[c];
    children[parent->mNumChildren] = node;
    delete[] parent->mChildren;
    parent->mChildren = children;
    ++parent->mNumChildren;
    return node;
}

aiBone* Bone(const char* name, aiVector3D bindTranslation, const std::vector<unsigned>& vertices)
{
    auto* bone = new aiBone();
    bone->mName = name;
    aiMatrix4x4::Translation(-bindTranslation, bone->mOffsetMatrix);
    bone->mNumWeights = static_cast<unsigned>(vertices.size());
    bone->mWeights = new aiVertexWeight[vertices.size()];
    for (std::size_t w = 0; w < vertices.size(); ++w)
        bone->mWeights[w] = aiVertexWeight(vertices[w], 1.0f);
    return bone;
}

} // namespace

bool WriteSkinnedCharacter(const std::string& path, const std::string& format, unsigned quadsAcross, bool animated)
{
    const unsigned rows = 5;
    const unsigned columns = quadsAcross + 1;
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Root");
    aiNode* armature = Child(scene->mRootNode, "Armature", {0, 0, 0});
    aiNode* hips = Child(armature, "Hips", {0, 1, 0});
    Child(hips, "Spine", {0, 0.5f, 0});
    aiNode* body = Child(scene->mRootNode, "Body", {0, 0, 0});
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};

    auto* mesh = new aiMesh();
    mesh->mName = "BodyMesh";
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
    mesh->mNumVertices = rows * columns;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    std::vector<unsigned> lower;
    std::vector<unsigned> upper;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            const unsigned v = r * columns + c;
            mesh->mVertices[v] = aiVector3D(static_cast<float>(c) / static_cast<float>(quadsAcross), 0.5f * static_cast<float>(r), 0);
            mesh->mNormals[v] = aiVector3D(0, 0, 1);
            mesh->mTextureCoords[0][v] = aiVector3D(static_cast<float>(c) / static_cast<float>(quadsAcross), static_cast<float>(r) / 4.0f, 0);
            (r < 3 ? lower : upper).push_back(v);
        }
    }
    mesh->mNumFaces = (rows - 1) * quadsAcross;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned r = 0; r + 1 < rows; ++r) {
        for (unsigned c = 0; c < quadsAcross; ++c) {
            aiFace& face = mesh->mFaces[r * quadsAcross + c];
            const unsigned v = r * columns + c;
            face.mNumIndices = 4;
            face.mIndices = new unsigned[4]{v, v + 1, v + columns + 1, v + columns};
        }
    }
    mesh->mNumBones = 2;
    mesh->mBones = new aiBone*[2]{Bone("Hips", {0, 1, 0}, lower), Bone("Spine", {0, 1.5f, 0}, upper)};
    mesh->mMaterialIndex = 0;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};

    auto* material = new aiMaterial();
    const aiString name("Skin");
    material->AddProperty(&name, AI_MATKEY_NAME);
    const aiColor3D diffuse(0.5f, 0.25f, 1.0f);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{material};

    auto* animation = new aiAnimation();
    animation->mName = "Walk";
    // assimp's FBX writer takes key times as seconds.
    animation->mTicksPerSecond = 1.0;
    animation->mDuration = 1.0;
    auto* move = new aiNodeAnim();
    move->mNodeName = "Hips";
    move->mNumPositionKeys = 2;
    move->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0.0, {0, 1, 0}), aiVectorKey(1.0, {0, 2, 0})};
    move->mNumRotationKeys = 1;
    move->mRotationKeys = new aiQuatKey[1]{aiQuatKey(0.0, aiQuaternion())};
    move->mNumScalingKeys = 1;
    move->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, {1, 1, 1})};
    auto* turn = new aiNodeAnim();
    turn->mNodeName = "Spine";
    turn->mNumPositionKeys = 1;
    turn->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, {0, 0.5f, 0})};
    turn->mNumRotationKeys = 2;
    turn->mRotationKeys = new aiQuatKey[2]{aiQuatKey(0.0, aiQuaternion()), aiQuatKey(1.0, aiQuaternion(aiVector3D(0, 0, 1), 0.5f))};
    turn->mNumScalingKeys = 1;
    turn->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, {1, 1, 1})};
    animation->mNumChannels = 2;
    animation->mChannels = new aiNodeAnim*[2]{move, turn};
    if (animated) {
        scene->mNumAnimations = 1;
        scene->mAnimations = new aiAnimation*[1]{animation};
    } else {
        delete animation;
    }

    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), format, path) == AI_SUCCESS)
        return true;
    std::cerr << "assimp could not write " << path << ": " << exporter.GetErrorString() << '\n';
    return false;
}

} // namespace TAVO::Testing
