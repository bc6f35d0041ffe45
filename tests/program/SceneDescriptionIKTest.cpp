// The interface's description of the default scene and of IK handler nodes, whose OpenCL keys the
// IK library supplies.
#include "tests/scenegraph/SceneDescriptionFixture.h"

#include "ik/handler/IKHandler.h"
#include "ik/nodes/SGIKHandler.h"
#include "ik/opencl/OpenCLIK.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

IKSolver::IKHandler* HandlerOf(SGBaseNode* node)
{
    auto* handlerNode = dynamic_cast<SGIKHandler*>(node);
    return handlerNode ? handlerNode->GetIKHandler() : nullptr;
}

// Closes the handler's OpenCL solver, as on a machine without OpenCL.
void DropOpenCL(IKSolver::IKHandler& handler)
{
    handler.SetIKSolverType(3);
    auto* openCL = dynamic_cast<IKSolver::OpenCLIK*>(handler.GetCurrentSolver());
    handler.SetOpenCLDevice("no such device"); // leaves the solver uninitialised
    if (openCL)
        openCL->ReleaseOpenCL(); // empties the device list
    handler.SetIKSolverType(2);
}

// The extra keys of a handler record as the handler itself reports them.
void AddOpenCLKeys(const IKSolver::IKHandler& handler, QJsonObject& record)
{
    QJsonArray devices;
    for (const std::string& device : handler.GetOpenCLDevices())
        devices.append(QString::fromStdString(device));
    record.insert("OpenCLDevices", devices);
    record.insert("IsOpenCLPresent", handler.IsOpenCLPresent());
}

TEST_F(SceneDescriptionTest, DefaultSceneDescribesItsPanelNodesOnly)
{
    SceneGraph::NewScene();
    IKSolver::IKHandler* ik = HandlerOf(Graph->GetSGNode(Graph->GetDefaultIKHandler()));
    ASSERT_NE(ik, nullptr);
    DropOpenCL(*ik);
    ASSERT_FALSE(ik->IsOpenCLPresent());
    ASSERT_TRUE(ik->GetOpenCLDevices().empty());
    auto brief = [this](const std::string& uuid) {
        SGBaseNode* node = Graph->GetSGNode(uuid);
        EXPECT_NE(node, nullptr);
        return node ? node->WriteToJsonBrief() : QJsonObject();
    };
    QJsonObject settings = brief(Graph->GetDefaultAllSettingsNode());
    settings.insert("UseOrtho", false);
    QJsonObject handler = brief(Graph->GetDefaultIKHandler());
    handler.insert("OpenCLDevices", QJsonArray());
    handler.insert("IsOpenCLPresent", false);
    QJsonObject scene = brief(Graph->GetDefaultScene());
    scene.insert("UUID", QString::fromStdString(Graph->GetDefaultScene()));
    std::string expected = "{\"SGNodes\": [\n" + Compact(settings) + "\n\n";
    for (const QJsonObject& record : {handler, brief(Graph->GetDefaultRetargeter()), brief(Graph->GetDefaultMirroring()),
                                      scene, brief(Graph->GetDefaultSpline())})
        expected += "," + Compact(record) + "\n\n";
    expected += "]}";
    EXPECT_EQ(Graph->GetGUIData(), expected);

    // The camera's UseOrtho input is what the settings record reports; a stack appears with its scene.
    SGBaseNode* camera = Graph->GetSGNode(Graph->GetDefaultCamera());
    ASSERT_NE(camera, nullptr);
    Set(camera, "UseOrtho", true);
    EXPECT_EQ(RecordsOfType(25).at(0).value("UseOrtho"), true);
    const std::string stack = Graph->CreateAnimStackWithBaseLayer("", Graph->GetDefaultScene());
    EXPECT_EQ(NameOfStack(stack), "* AnimStack0");
    EXPECT_EQ(Records().size(), 7);
}

TEST_F(SceneDescriptionTest, PanelNodesAreListedInGroupOrderWithTheirExtraKeys)
{
    Make(28, "Pose");
    Make(12, "Spline");
    IKSolver::IKHandler* ik = HandlerOf(Make(5, "Handler"));
    ASSERT_NE(ik, nullptr);
    Make(27, "Overlay");
    std::vector<int> types;
    for (const QJsonValue& value : Records())
        types.push_back(value.toObject().value("Type").toInt());
    EXPECT_EQ(types, (std::vector<int>{5, 12, 27, 28}));
    // Whatever OpenCL the machine offers, the record reports the handler's own view of it.
    QJsonObject expected;
    AddOpenCLKeys(*ik, expected);
    const QJsonObject handler = RecordsOfType(5).at(0);
    EXPECT_EQ(handler.value("OpenCLDevices"), expected.value("OpenCLDevices"));
    EXPECT_EQ(handler.value("IsOpenCLPresent"), expected.value("IsOpenCLPresent"));
    DropOpenCL(*ik);
    EXPECT_EQ(RecordsOfType(5).at(0).value("OpenCLDevices"), QJsonArray());
    EXPECT_EQ(RecordsOfType(5).at(0).value("IsOpenCLPresent"), false);
}

} // namespace
} // namespace TAVO::Testing
