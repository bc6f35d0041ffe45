/*
 * Builds a small skinned character in memory as an assimp scene and turns it into files that
 * import code can be run against. A strip mesh, two bones, a material and an optional clip are
 * assembled once per call, and one owning scene pointer is handed to an assimp exporter. Binary
 * FBX takes a longer route: the exporter's ASCII text is parsed into document records, which are
 * then serialised as binary. The COLLADA variant skips the exporter and writes a fixed text. A
 * last helper edits one integer in an ASCII FBX file already on disk, so it has to run after that
 * file is written.
 */
#include "tests/importexport/FbxFileWriter.h"

#include "importexport/fbxkit/FbxDocument.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <QFile>
#include <QRegularExpression>

#include <iostream>
#include <memory>
#include <vector>

namespace TAVO::Testing {

namespace {

// Makes a node that is only translated and appends it to the parent. assimp keeps children in a
// raw array with a separate count, so adding one means a new array one longer, the old pointers
// copied over, and the old array freed. From then on the parent owns the node: deleting the root
// deletes the whole tree.
aiNode* Child(aiNode* parent, const char* name, aiVector3D translation)
{
    auto* node = new aiNode(name);
    aiMatrix4x4::Translation(translation, node->mTransformation);
    node->mParent = parent;
    auto** children = new aiNode*[parent->mNumChildren + 1];
    for (unsigned c = 0; c < parent->mNumChildren; ++c)
        children[c] = parent->mChildren[c];
    children[parent->mNumChildren] = node;
    // Only the array goes here; the nodes it pointed to live on in the new one. For a first child
    // the pointer is null, which delete[] accepts.
    delete[] parent->mChildren;
    parent->mChildren = children;
    ++parent->mNumChildren;
    return node;
}

// Binds the listed vertices to one bone with full weight. The position is the bone's place in mesh
// space at bind time, not its offset from its parent.
aiBone* Bone(const char* name, aiVector3D bindTranslation, const std::vector<unsigned>& vertices)
{
    auto* bone = new aiBone();
    bone->mName = name;
    // The offset matrix takes mesh space to bone space, so it is the inverse of the bind
    // transform. Negating the translation is enough because the bind pose has no rotation or
    // scale: for a bone at y = 1.5, a vertex at y = 2 lands at 0.5 in bone space.
    aiMatrix4x4::Translation(-bindTranslation, bone->mOffsetMatrix);
    bone->mNumWeights = static_cast<unsigned>(vertices.size());
    bone->mWeights = new aiVertexWeight[vertices.size()];
    for (std::size_t w = 0; w < vertices.size(); ++w)
        bone->mWeights[w] = aiVertexWeight(vertices[w], 1.0f);
    return bone;
}


// Several numbers here must agree with each other. The inverse bind matrices are row by row and
// hold -1 and -1.5 in Y, undoing Hips at 1 and Spine at 1 + 0.5. The v list holds pairs of joint
// index and weight index, so "0 0 0 0 1 0 1 0" puts the first two corners on Hips and the last two
// on Spine, all using the single weight 1. The channel target "Hips/location" finds the translate
// element by its sid, so renaming either one detaches the animation.
const char* const CharacterDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_effects>
    <effect id="Skin-effect"><profile_COMMON><technique sid="common"><phong>
      <diffuse><color sid="diffuse">0.5 0.25 1 1</color></diffuse>
    </phong></technique></profile_COMMON></effect>
  </library_effects>
  <library_materials>
    <material id="Skin-material" name="Skin"><instance_effect url="#Skin-effect"/></material>
  </library_materials>
  <library_geometries>
    <geometry id="BodyMesh-mesh" name="BodyMesh"><mesh>
      <source id="BodyMesh-positions">
        <float_array id="BodyMesh-positions-array" count="12">0 0.5 0 1 0.5 0 1 1.5 0 0 1.5 0</float_array>
        <technique_common><accessor source="#BodyMesh-positions-array" count="4" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common>
      </source>
      <source id="BodyMesh-normals">
        <float_array id="BodyMesh-normals-array" count="3">0 0 1</float_array>
        <technique_common><accessor source="#BodyMesh-normals-array" count="1" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common>
      </source>
      <vertices id="BodyMesh-vertices"><input semantic="POSITION" source="#BodyMesh-positions"/></vertices>
      <polylist material="Skin-material" count="1">
        <input semantic="VERTEX" source="#BodyMesh-vertices" offset="0"/>
        <input semantic="NORMAL" source="#BodyMesh-normals" offset="1"/>
        <vcount>4</vcount>
        <p>0 0 1 0 2 0 3 0</p>
      </polylist>
    </mesh></geometry>
  </library_geometries>
  <library_controllers>
    <controller id="Body-skin" name="Body-skin"><skin source="#BodyMesh-mesh">
      <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
      <source id="Body-skin-joints">
        <Name_array id="Body-skin-joints-array" count="2">Hips Spine</Name_array>
        <technique_common><accessor source="#Body-skin-joints-array" count="2" stride="1"><param name="JOINT" type="name"/></accessor></technique_common>
      </source>
      <source id="Body-skin-binds">
        <float_array id="Body-skin-binds-array" count="32">1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 -1.5 0 0 1 0 0 0 0 1</float_array>
        <technique_common><accessor source="#Body-skin-binds-array" count="2" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common>
      </source>
      <source id="Body-skin-weights">
        <float_array id="Body-skin-weights-array" count="1">1</float_array>
        <technique_common><accessor source="#Body-skin-weights-array" count="1" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common>
      </source>
      <joints>
        <input semantic="JOINT" source="#Body-skin-joints"/>
        <input semantic="INV_BIND_MATRIX" source="#Body-skin-binds"/>
      </joints>
      <vertex_weights count="4">
        <input semantic="JOINT" source="#Body-skin-joints" offset="0"/>
        <input semantic="WEIGHT" source="#Body-skin-weights" offset="1"/>
        <vcount>1 1 1 1</vcount>
        <v>0 0 0 0 1 0 1 0</v>
      </vertex_weights>
    </skin></controller>
  </library_controllers>
  <library_animations>
    <animation id="Walk">
      <source id="Walk-times">
        <float_array id="Walk-times-array" count="2">0 1</float_array>
        <technique_common><accessor source="#Walk-times-array" count="2" stride="1"><param name="TIME" type="float"/></accessor></technique_common>
      </source>
      <source id="Walk-moves">
        <float_array id="Walk-moves-array" count="6">0 1 0 0 2 0</float_array>
        <technique_common><accessor source="#Walk-moves-array" count="2" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common>
      </source>
      <source id="Walk-interpolations">
        <Name_array id="Walk-interpolations-array" count="2">LINEAR LINEAR</Name_array>
        <technique_common><accessor source="#Walk-interpolations-array" count="2" stride="1"><param name="INTERPOLATION" type="name"/></accessor></technique_common>
      </source>
      <sampler id="Walk-sampler">
        <input semantic="INPUT" source="#Walk-times"/>
        <input semantic="OUTPUT" source="#Walk-moves"/>
        <input semantic="INTERPOLATION" source="#Walk-interpolations"/>
      </sampler>
      <channel source="#Walk-sampler" target="Hips/location"/>
    </animation>
  </library_animations>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="Armature" name="Armature" type="NODE">
        <node id="Hips" name="Hips" sid="Hips" type="JOINT">
          <translate sid="location">0 1 0</translate>
          <node id="Spine" name="Spine" sid="Spine" type="JOINT">
            <translate sid="location">0 0.5 0</translate>
          </node>
        </node>
      </node>
      <node id="Body" name="Body" type="NODE">
        <instance_controller url="#Body-skin">
          <skeleton>#Hips</skeleton>
          <bind_material><technique_common>
            <instance_material symbol="Skin-material" target="#Skin-material"/>
          </technique_common></bind_material>
        </instance_controller>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";

// The returned scene owns everything allocated below, since aiScene's destructor frees its nodes,
// meshes, materials and animations. quadsAcross has to be at least 1, because it divides the X and
// U coordinates.
std::unique_ptr<aiScene> SkinnedCharacter(unsigned quadsAcross, bool animated)
{
    const unsigned rows = 5;
    // A row of n quads needs n + 1 vertices, as neighbours share an edge. With quadsAcross = 2
    // there are 3 columns, 15 vertices and 4 × 2 = 8 faces.
    const unsigned columns = quadsAcross + 1;
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Root");
    aiNode* armature = Child(scene->mRootNode, "Armature", {0, 0, 0});
    aiNode* hips = Child(armature, "Hips", {0, 1, 0});
    Child(hips, "Spine", {0, 0.5f, 0});
    aiNode* body = Child(scene->mRootNode, "Body", {0, 0, 0});
    body->mNumMeshes = 1;
    // The entry is an index into the scene's mesh array, whose only element is the strip made
    // below.
    body->mMeshes = new unsigned[1]{0};

    auto* mesh = new aiMesh();
    mesh->mName = "BodyMesh";
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
    mesh->mNumVertices = rows * columns;
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    // Rows 0 to 2 (y = 0, 0.5 and 1) go to the lower list and rows 3 and 4 (y = 1.5 and 2) to the
    // upper one. Each vertex lands in exactly one list, so a weight of 1 per entry already sums to
    // 1.
    std::vector<unsigned> lower;
    std::vector<unsigned> upper;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            // Vertices are numbered row by row from the bottom; the face loop below relies on the
            // same formula.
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
            // The corners run counter-clockwise seen from +Z, which matches the normals set above.
            // In a strip one quad wide the first face is 0, 1, 3, 2: along the bottom edge, up,
            // and back along the top.
            face.mIndices = new unsigned[4]{v, v + 1, v + columns + 1, v + columns};
        }
    }
    mesh->mNumBones = 2;
    // Spine is given at 1.5 here but at 0.5 in the node tree, because bones are placed in mesh
    // space and nodes relative to their parent. Moving either node means changing these values
    // too. The bone names must equal the node names, as that is how assimp links them.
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
    // The duration is counted in ticks; at one tick per second this is 1 s, the time of the last
    // keys.
    animation->mDuration = 1.0;
    auto* move = new aiNodeAnim();
    move->mNodeName = "Hips";
    move->mNumPositionKeys = 2;
    // Keys replace the node's local transform instead of adding to it, so the first one repeats
    // the rest position of Hips and the second lies 1 m higher.
    move->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0.0, {0, 1, 0}), aiVectorKey(1.0, {0, 2, 0})};
    move->mNumRotationKeys = 1;
    move->mRotationKeys = new aiQuatKey[1]{aiQuatKey(0.0, aiQuaternion())};
    move->mNumScalingKeys = 1;
    move->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, {1, 1, 1})};
    auto* turn = new aiNodeAnim();
    turn->mNodeName = "Spine";
    turn->mNumPositionKeys = 1;
    // A channel stands for the node's whole transform, so Spine's constant offset from Hips needs
    // a key as well, or it would be lost while the clip plays. The single rotation and scaling
    // keys of the other channels hold their parts still in the same way.
    turn->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, {0, 0.5f, 0})};
    turn->mNumRotationKeys = 2;
    // The angle is in radians: 0.5 is about 28.6 degrees about Z.
    turn->mRotationKeys = new aiQuatKey[2]{aiQuatKey(0.0, aiQuaternion()), aiQuatKey(1.0, aiQuaternion(aiVector3D(0, 0, 1), 0.5f))};
    turn->mNumScalingKeys = 1;
    turn->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, {1, 1, 1})};
    auto* walk = new aiNodeAnim();
    walk->mNodeName = "Armature";
    walk->mNumPositionKeys = 2;
    walk->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0.0, {0, 0, 0}), aiVectorKey(1.0, {0, 0, 1})};
    walk->mNumRotationKeys = 1;
    walk->mRotationKeys = new aiQuatKey[1]{aiQuatKey(0.0, aiQuaternion())};
    walk->mNumScalingKeys = 1;
    walk->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, {1, 1, 1})};
    animation->mNumChannels = 3;
    animation->mChannels = new aiNodeAnim*[3]{move, turn, walk};
    // The clip is built in either case but joins the scene only on request. Otherwise nothing owns
    // it, so it is deleted here, along with its channels and keys.
    if (animated) {
        scene->mNumAnimations = 1;
        scene->mAnimations = new aiAnimation*[1]{animation};
    } else {
        delete animation;
    }

    return scene;
}

} // namespace

std::string SkinnedCharacterFbxText(unsigned quadsAcross, bool animated)
{
    Assimp::Exporter exporter;
    // The temporary scene lives until the end of this statement, long enough for the export. The
    // blob belongs to the exporter, so its bytes are copied into the returned string before the
    // exporter goes out of scope.
    const aiExportDataBlob* blob = exporter.ExportToBlob(SkinnedCharacter(quadsAcross, animated).get(), "fbxa");
    if (!blob) {
        std::cerr << "assimp could not write FBX text: " << exporter.GetErrorString() << '\n';
        return {};
    }
    // The length is passed explicitly, so the copy does not depend on a terminating zero.
    return std::string(static_cast<const char*>(blob->data), blob->size);
}

// Only the exact format "fbx" takes the detour through text; any other value goes to assimp
// unchanged as an exporter id. Failures are printed to stderr as well as returned.
bool WriteSkinnedCharacter(const std::string& path, const std::string& format, unsigned quadsAcross, bool animated)
{
    if (format == "fbx") {
        const std::string text = SkinnedCharacterFbxText(quadsAcross, animated);
        std::string error;
        const auto document = FbxKit::ParseFbxAscii(text, &error);
        // A failed parse leaves this empty, so one check below covers both parsing and writing.
        const std::string binary = document ? FbxKit::WriteFbxBinary(*document, &error) : std::string();
        QFile file(QString::fromStdString(path));
        // The order matters: opening truncates the file, so it happens only once there is
        // something to write, and a failed conversion leaves an existing file untouched. Comparing
        // the byte counts turns a partial write into a failure.
        if (!binary.empty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(binary.data(), static_cast<qint64>(binary.size())) == static_cast<qint64>(binary.size()))
            return true;
        std::cerr << "could not write " << path << " as binary FBX: " << error << '\n';
        return false;
    }
    Assimp::Exporter exporter;
    if (exporter.Export(SkinnedCharacter(quadsAcross, animated).get(), format, path) == AI_SUCCESS)
        return true;
    std::cerr << "assimp could not write " << path << ": " << exporter.GetErrorString() << '\n';
    return false;
}

bool WriteSkinnedCharacterDae(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // This overload of write takes a zero-terminated string and returns the number of bytes
    // written, or -1 on error.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(CharacterDae) > 0;
}

// Reads the whole file, swaps the number in the text and writes it back. The setting must already
// be there as an int property; none is added.
bool SetGlobalSetting(const std::string& path, const std::string& name, int value)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    // QFile does not open a file that is already open, so the reading handle has to be closed
    // before the same object is reopened for writing.
    file.close();
    // The group captures everything up to the number, so spacing and quoting survive. In a line
    // such as P: "UpAxis", "int", "Integer", "",1 only the final 1 lies outside it. The name is
    // escaped so that its characters match literally, and a minus sign counts as part of the old
    // value.
    const QRegularExpression line("(P: \"" + QRegularExpression::escape(QString::fromStdString(name)) +
                                  "\", \"int\", \"Integer\", \"\",\\s*)-?\\d+");
    // Leaving here, before the file is opened for writing, keeps a file without the setting as it
    // was.
    if (!line.match(text).hasMatch())
        return false;
    // With a value of 2 the replacement text is "\12". Qt reads a second digit as part of the
    // group number only if the pattern has that many groups, so with one group this means group 1
    // followed by 2.
    text.replace(line, "\\1" + QString::number(value));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace TAVO::Testing
