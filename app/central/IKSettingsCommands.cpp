// The IK handler's settings from the IK settings panel and the motion-editing panel: the posing and
// motion-editing solvers, the iteration limit and the preferred-posture switch.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"

#include "core/Globals.h"
#include "core/values/ik/IKEnums.h"
#include "ik/handler/IKHandler.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace TAVO::Central {

namespace {

using IKSolver::IKSolverType;
using SG::SceneGraph;
using SG::SGBaseNode;

struct SolverChoice {
    const char* text;
    IKSolverType type;
    const char* name; // in the log and the message
};
// The sequential solver's text is "Seqential", as the panels send it.
constexpr SolverChoice PosingSolvers[] = {{"Seqential", IKSolverType::Sequential, "Sequential"},
                                          {"MultiCore", IKSolverType::MultiCore, "MultiCore"},
                                          {"OpenCL", IKSolverType::OpenCL, "OpenCL"}};
constexpr SolverChoice MotionEditingSolvers[] = {{"MultiCore", IKSolverType::MultiCore, "MultiCore"},
                                                 {"OpenCL", IKSolverType::OpenCL, "OpenCL"}};

template <std::size_t N>
const SolverChoice* FindChoice(const SolverChoice (&choices)[N], const QString& text)
{
    for (const SolverChoice& choice : choices)
        if (text == QLatin1String(choice.text))
            return &choice;
    return nullptr;
}

// The handler node named by uuid when it has the attribute; null otherwise. The caller holds
// GlobalSceneMutex.
template <class T>
SG::SGAttribute<T>* HandlerAttributeLocked(const QString& uuid, const char* name, SGBaseNode** node = nullptr)
{
    SGBaseNode* found = SceneGraph::GetInstance()->GetSGNode(uuid.toStdString());
    if (node)
        *node = found;
    return found ? found->GetAttributeAs<T>(name) : nullptr;
}

// The end of every setting: the panels follow, and a store point unless playing.
void FinishSettingLocked(bool updateOnly)
{
    emit SceneGraph::GetInstance()->UpdateGUISignal(updateOnly);
    StorePointUnlessPlayingLocked();
}

bool OpenCLRunsFor(const SGBaseNode& node)
{
    const auto handler = std::dynamic_pointer_cast<IKSolver::IKHandler>(node.GetObject());
    return handler && handler->IsOpenCLPresent();
}

} // namespace

void TAVOCentral::setIKSolverType(QString in, QString UUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    SGBaseNode* node = nullptr;
    auto* attribute = HandlerAttributeLocked<IKSolverType>(UUID, "IKSolverType", &node);
    if (const SolverChoice* choice = FindChoice(PosingSolvers, in); choice && attribute) {
        attribute->SetValue(choice->type);
        spdlog::info("IKSolver Set to {0}", choice->name);
        Show("gray", std::string("IKSolver set to ") + choice->name, false);
        // The choice is kept (it travels in the file); the handler serves it with the multi-core
        // solver while OpenCL does not run here.
        if (choice->type == IKSolverType::OpenCL && !OpenCLRunsFor(*node))
            Show("orange", "OpenCL is not available: the MultiCore solver is used instead", true);
    }
    FinishSettingLocked(false);
}

void TAVOCentral::setPFIKSolverType(QString in, QString inUUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    auto* attribute = HandlerAttributeLocked<IKSolverType>(inUUID, "PFIKSolverType");
    if (const SolverChoice* choice = FindChoice(MotionEditingSolvers, in); choice && attribute) {
        attribute->SetValue(choice->type);
        spdlog::info("MotionEditing IKSolver Set to {0}", choice->name);
        Show("gray", std::string("MotionEditing IKSolver set to ") + choice->name, false);
    }
    FinishSettingLocked(false);
}

void TAVOCentral::setMaxIKIterations(int val, QString UUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    if (auto* attribute = HandlerAttributeLocked<int>(UUID, "MaxIterations")) {
        attribute->SetValue(val);
        Show("gray", "IKSolver max iteration set to : " + std::to_string(val), false);
    }
    FinishSettingLocked(false);
}

void TAVOCentral::setUseRefPos(bool val, QString UUID)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    if (auto* attribute = HandlerAttributeLocked<bool>(UUID, "UseRefPos")) {
        attribute->SetValue(val);
        spdlog::info("{0}", val ? "Using Preferred Posture" : "Not Using Preferred Posture");
        Show("gray", val ? "IKSolver will use Preferred posture" : "IKSolver will NOT use Preferred posture", false);
    }
    FinishSettingLocked(val);
}

void TAVOCentral::setUseStartPos(bool val)
{
    spdlog::info("{0}", val ? "Using Starting Posture" : "Not Using Starting Posture");
}

} // namespace TAVO::Central
