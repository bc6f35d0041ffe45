#pragma once
// The import tests' fixture: a fresh default scene (timeline at 24 frames per second), a temporary
// folder for the files the tests write, a loader of their own, the interface's message lines, and
// look-ups of what an import made. Look-ups take GlobalSceneMutex themselves.
#include "importexport/assimp/AssimpLoader.h"
#include "tests/importexport/GltfWriter.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "tests/support/LogCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


namespace TAVO::Testing {

// |q · r|: 1 when two unit quaternions stand for the same rotation (q and −q do).
inline double SameRotation(const Math::Quaternion& q, const Math::Quaternion& r)
{
    return std::fabs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w);
}

// What the skinned character fixture holds, so tests can break one part of it.
struct CharacterOptions {
    bool animations = true;      // "Walk" (Hips rotation and translation) and "Wave" (Spine rotation)
    bool embeddedPng = true;     // a 2 × 2 translucent PNG as the base colour texture
    unsigned badIndex = 0;       // non-zero: the last face index becomes this value
    bool ghostJoint = false;     // the skin's first joint is a node outside the scene
    std::string material = "Skin"; // the name of the mesh's one material
};

// Armature (translation (0, 1, 0)) with children Hips (0, 1, 0) → Spine (0, 0.5, 0; 30° about Z)
// and Body, which holds mesh "BodyMesh" skinned to joints [Spine, Hips]. Four vertices, faces
// (3, 1, 2) and (2, 1, 0); source vertex 0 is weighted 0.7 by Spine and 0.3 by Hips, the others 1 by
// Hips. Spine's inverse bind matrix translates by (0, 0, 10). Its material is options.material.
GltfWriter SkinnedCharacter(const CharacterOptions& options = {});

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Full path of name in the temporary folder.
    std::string PathOf(const std::string& name) const;
    std::string Write(const std::string& name, const QByteArray& bytes);

    // Loads path with the fixture's loader and these settings.
    void Import(const std::string& path, double scale = 1.0, bool animations = true, bool textures = true);

    // Look-ups (each takes GlobalSceneMutex).
    std::size_t NodeCount() const;
    std::string CurrentScene() const;
    // UUIDs of nodes whose object is named name.
    std::vector<std::string> NodesNamed(const std::string& name) const;
    std::string NodeNamed(const std::string& name) const; // the only one; fails the test otherwise
    std::vector<std::string> ChildNames(const std::string& uuid) const;
    int TypeOf(const std::string& uuid) const;
    std::string NameOf(const std::string& uuid) const;
    template <class T>
    T Value(const std::string& uuid, const std::string& attribute) const
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
        EXPECT_TRUE(node && node->GetAttributeAs<T>(attribute)) << attribute;
        return node ? node->ValueOf<T>(attribute) : T{};
    }

    // Animation look-ups (each takes GlobalSceneMutex): the stacks below a scene in the order they
    // were made, a stack's first layer, the curve of a node's attribute in a layer, the nodes whose
    // attribute other feeds the node's attribute, and a curve's keys.
    std::vector<std::string> StacksOf(const std::string& scene) const;
    std::string LayerOf(const std::string& stack) const;
    std::string CurveOf(const std::string& node, const std::string& attribute, const std::string& layer) const;
    std::vector<std::string> Connected(const std::string& node, const std::string& attribute, const std::string& other) const;
    Math::CPs<double> KeysOf(const std::string& curve) const { return Value<Math::CPs<double>>(curve, "ControlPoints"); }

    std::vector<std::string> MessageLines() const;

    QTemporaryDir Folder;
    std::unique_ptr<ImportExport::AssimpLoader> Loader;
    std::unique_ptr<Logger::TAVOLogger> Gui;
    std::vector<std::string> Messages;
    std::unique_ptr<LogCapture> Log;
};

} // namespace TAVO::Testing
