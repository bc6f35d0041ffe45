/*
 * Gives each controller test a clean start and an ordered shutdown, and builds joint chains and
 * blocking jobs for them. SetUp resets the process-wide configuration, dialogs and scene and
 * starts recording messages, but the controller is made only when Central() is first called, so a
 * test can write its configuration file before that. That first call also starts another new
 * scene, so nodes made earlier do not carry over.
 */
#include "CentralFixture.h"

#include "app/central/Configuration.h"
#include "core/Globals.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {

void CentralTest::SetUp()
{
    ASSERT_TRUE(Folder.isValid());
    Central::GlobalConfiguration().Clear();
    Central::TAVOCentral::SetConfigFilePath(ConfigPath());
    Central::TAVOCentral::SetSaveNameDialog([](const QString&) { return QString(); });
    auto dialogs = std::make_unique<FakeDialogs>();
    // The plain pointer is taken before the move, which leaves dialogs empty; the fixture uses it
    // to reach an object it does not own.
    Dialogs = dialogs.get();
    Central::SetUserDialogs(std::move(dialogs));
    SG::SceneGraph::NewScene();
    MessageLogger = std::make_unique<Logger::TAVOLogger>();
    MessageSpy = std::make_unique<QSignalSpy>(MessageLogger.get(), &Logger::TAVOLogger::signal2log);
}

void CentralTest::TearDown()
{
    // The gate opens first, since a blocked job would otherwise keep WaitForJob() waiting for
    // ever. The controller then goes before the spy and the logger, so both outlive it.
    ReleaseBlockingJob();
    if (Controller)
        Controller->WaitForJob();
    Controller.reset();
    MessageSpy.reset();
    MessageLogger.reset();
    Central::SetUserDialogs(nullptr);
    Dialogs = nullptr;
}

Central::TAVOCentral& CentralTest::Central()
{
    if (!Controller) {
        Controller = std::make_unique<Central::TAVOCentral>();
        // The current file name is process-wide: a new scene starts each test without one.
        Controller->newScene();
    }
    return *Controller;
}

QString CentralTest::ConfigPath() const
{
    return TempPath(QStringLiteral("PosewrightConfig.txt"));
}

QString CentralTest::TempPath(const QString& name) const
{
    return Folder.filePath(name);
}

std::vector<std::string> CentralTest::Messages() const
{
    std::vector<std::string> lines;
    for (const QList<QVariant>& call : *MessageSpy)
        lines.push_back(call.at(0).toString().toStdString());
    return lines;
}

bool CentralTest::ShowedMessage(const std::string& line) const
{
    for (const std::string& shown : Messages())
        if (shown == line)
            return true;
    return false;
}

// Links each joint to the one before: names A, B, C give A to B and B to C, with parent empty only
// for A. That empty parent also picks A as the skeleton's Root when worldLinked is set; without
// worldLinked no Root is written here.
JointChain BuildJointChainLocked(const std::vector<const char*>& names, JointChainOptions options)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    JointChain chain;
    chain.skeleton = graph.CreateNode(ToInt(NodeType::Skeleton), "Skel", true);
    if (options.underScene)
        graph.ConnectByName(graph.GetCurrentScene(), "Self", chain.skeleton, "Parent", true);
    std::string parent;
    for (const char* name : names) {
        const std::string joint = Central::TAVOCentral::CreateNewJoint(name, Math::Vec3(0, 1, 0), chain.skeleton);
        if (!parent.empty()) {
            graph.ConnectByName(parent, "Self", joint, "Parent", true);
            if (options.worldLinked)
                graph.ConnectByName(parent, "WorldTransform", joint, "ParentWorldTransform", true);
        } else if (options.worldLinked) {
            graph.GetSGNode(chain.skeleton)->SetValueOf<std::string>("Root", joint);
        }
        chain.joints.push_back(joint);
        parent = joint;
    }
    return chain;
}

JointChain CentralTest::LinkedChain(const std::vector<const char*>& names)
{
    // Called before the chain is built, because a first call later would start a new scene.
    Central();
    std::scoped_lock lock(GlobalSceneMutex);
    JointChain chain = BuildJointChainLocked(names, {.worldLinked = true});
    // The skeleton lists its joints at its next evaluation.
    (void)SG::SceneGraph::GetInstance()->GetSGNode(chain.skeleton)->ValueOf<bool>("ForceUpdate");
    return chain;
}

std::string CentralTest::NodeNamed(const std::string& name)
{
    std::scoped_lock lock(GlobalSceneMutex);
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap())
        if (node->StoredValueOf<std::string>("Name") == name)
            return uuid;
    return {};
}

void CentralTest::SaveAs(const QString& path)
{
    Central::TAVOCentral::SetSaveNameDialog([path](const QString&) { return path; });
    Central().saveFileAs();
    Central().WaitForJob();
    // Puts back the cancelled answer, so a later save that asks for a name does not write to path
    // again.
    Central::TAVOCentral::SetSaveNameDialog([](const QString&) { return QString(); });
}

void CentralTest::StartBlockingJob()
{
    JobGate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = JobGate->get_future().share();
    ASSERT_TRUE(Central().startThreadFunc([opened](Central::CentralWorker*, Central::TAVOCentral*) { opened.wait(); },
                                          {}, QStringLiteral("Blocking ...")));
}

// Does nothing without a gate, so TearDown can call it after a test that has already released its
// job; a second set_value on the same promise would throw. The job waits on its own shared_future,
// so the promise can go at once.
void CentralTest::ReleaseBlockingJob()
{
    if (JobGate) {
        JobGate->set_value();
        JobGate.reset();
    }
}

} // namespace TAVO::Testing
