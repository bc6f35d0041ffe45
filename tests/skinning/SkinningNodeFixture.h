#pragma once
// A new default scene with a three-joint chain along +y (j0 at the origin, j1, j2 one unit apart)
// below a transform "Rig"
// and closed tube meshes around it, for the skinning node and the rigging commands.
#include "SkinningRecords.h"

#include "skinning/nodes/SGSkinning.h"

#include "core/log/TAVOLogger.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

class SkinningNodeTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Imports the chain (root moved by offset) into the current scene; answers the joint UUIDs.
    std::vector<std::string> ImportChain(const Math::Vec3& offset = Math::Vec3());
    // Imports a mesh made of the soup (positions only) at the top of the current scene.
    std::string ImportMesh(const std::string& name, const Skinning::PolygonSoup& soup);
    // A tube around the chain from y0 to y1.
    std::string ImportTube(const std::string& name, double y0, double y1, double radius = 0.3);

    SG::SGSkinning& SkinningNode() const;
    // Writes the lists and reads "ForceUpdate" without the scene lock, as the command's job does.
    void RunSkinning(const std::vector<std::string>& meshes, const std::vector<std::string>& joints);
    // The world points of the mesh as the skinning sees them (skinned when bound).
    std::vector<Math::Vec3> WorldPoints(const std::string& mesh) const;
    // The coloured lines logged since the fixture started.
    std::vector<std::string> Lines() const;

    SG::SceneGraph* Graph = nullptr;
    std::unique_ptr<Logger::TAVOLogger> Logger;
    std::unique_ptr<QSignalSpy> LogSpy;
};

std::string Orange(const std::string& text);
std::string Green(const std::string& text);

} // namespace TAVO::Testing
