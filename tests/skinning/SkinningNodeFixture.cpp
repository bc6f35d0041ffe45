/*
 * Gives each skinning test a new scene, a spy on the log, and helpers that build joints and meshes
 * as plain objects, add them to the scene graph and hand back their UUIDs. Tests pass those UUIDs
 * to RunSkinning and then read the result through WorldPoints and Lines. The scene is shared state
 * behind GlobalSceneMutex: the import helpers, RunSkinning and WorldPoints take the lock
 * themselves, so tests call them before locking it.
 */
#include "SkinningNodeFixture.h"

#include "skinning/nodes/SkinningGather.h"

#include "tests/support/SceneFixtures.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"

#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

namespace TAVO::Testing {

std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

std::string Green(const std::string& text)
{
    return "<br><span style='color:green'>" + text + "</span>";
}

void SkinningNodeTest::SetUp()
{
    Logger = std::make_unique<Logger::TAVOLogger>();
    // The spy has to exist before a test runs, as it records just the signals sent after it was
    // connected.
    LogSpy = std::make_unique<QSignalSpy>(Logger.get(), &Logger::TAVOLogger::signal2log);
    SG::SceneGraph::NewScene();
    Graph = SG::SceneGraph::GetInstance();
}

std::vector<std::string> SkinningNodeTest::ImportChain(const Math::Vec3& offset)
{
    JointTree tree = BuildChain(3);
    // Moving the root before the world transforms are updated shifts the whole chain, since the
    // other joints hang below it.
    tree.joints.front()->SetTranslation(tree.joints.front()->GetTranslation().Add(offset));
    // Below a transform, as an import hangs a character, so the climb to the scene finds it.
    auto rig = std::make_shared<Base::Transform>("Rig", ToInt(NodeType::Transform));
    Attach(tree.joints.front(), rig);
    tree.skel->UpdateWorldTransforms();
    std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
    objects.insert(rig);
    double progress = 0.0;
    std::string text;
    std::scoped_lock lock(GlobalSceneMutex);
    Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), objects, &progress, &text);
    // UUIDs exist once the nodes are added. They are collected from tree.joints, not from the set,
    // so index 0 is the root.
    std::vector<std::string> joints;
    for (const auto& joint : tree.joints)
        joints.push_back(Graph->GetSGNodeUUIDForBaseNode(joint));
    return joints;
}

std::string SkinningNodeTest::ImportMesh(const std::string& name, const Skinning::PolygonSoup& soup)
{
    auto mesh = MeshFromSoup(name, soup);
    double progress = 0.0;
    std::string text;
    std::scoped_lock lock(GlobalSceneMutex);
    Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), {mesh}, &progress, &text);
    return Graph->GetSGNodeUUIDForBaseNode(mesh);
}

std::string SkinningNodeTest::ImportTube(const std::string& name, double y0, double y1, double radius)
{
    return ImportMesh(name, CylinderSoup(radius, y0, y1, 12, 8));
}

SG::SGSkinning& SkinningNodeTest::SkinningNode() const
{
    // Casting to a reference throws std::bad_cast if the default skinning node has another type.
    return dynamic_cast<SG::SGSkinning&>(*Graph->GetSGNode(Graph->GetDefaultSkinning()));
}

void SkinningNodeTest::RunSkinning(const std::vector<std::string>& meshes, const std::vector<std::string>& joints)
{
    {
        // This lock ends with the block. Evaluated while the scene is locked, the node does
        // nothing, so ForceUpdate has to be read after the release.
        std::scoped_lock lock(GlobalSceneMutex);
        SkinningNode().SetValueOf("Meshes", meshes);
        SkinningNode().SetValueOf("Joints", joints);
    }
    std::ostringstream quiet;
    std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
    (void)SkinningNode().ValueOf<bool>("ForceUpdate");
    std::cout.rdbuf(saved);
}

std::vector<Math::Vec3> SkinningNodeTest::WorldPoints(const std::string& mesh) const
{
    std::scoped_lock lock(GlobalSceneMutex);
    return Skinning::CollectSkinnedMeshWorldPoints(*Graph->GetSGNode(mesh));
}

std::vector<std::string> SkinningNodeTest::Lines() const
{
    std::vector<std::string> lines;
    for (const QList<QVariant>& call : *LogSpy)
        lines.push_back(call.at(0).toString().toStdString());
    return lines;
}

} // namespace TAVO::Testing
