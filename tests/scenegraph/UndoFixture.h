#pragma once
// The scene the undo tests start from: the root, a settings node that keeps the two anchors of the
// store-point chain (registered as the default settings node, not undoable) and a fresh history.
// Helpers make transform nodes, link them as parent and child, and read the anchors.
#include "SceneGraphFixture.h"

#include "core/log/TAVOLogger.h"
#include "core/math/Mat4x4.h"

#include <QSignalSpy>

#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

class UndoTest : public SceneGraphTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // A Transform node made by the factory (no structure signal), optionally under a parent.
    std::string AddTransform(const std::string& name, const std::string& parent = std::string());
    // Parent/child link as the hierarchy makes it: Self -> Parent, WorldTransform -> ParentWorldTransform.
    void LinkChild(const std::string& parent, const std::string& child);
    // Writes an input of type T through SetValue (recorded like a user edit).
    template <class T>
    void Write(const std::string& node, const char* name, const T& value)
    {
        EXPECT_TRUE(Graph->GetSGNode(node)->SetValueOf(name, value)) << name;
    }
    double ReadDouble(const std::string& node, const char* name);
    std::string Head();
    std::string First();
    // The store-point node names from the first down to the end of the chain.
    std::vector<std::string> ChainNames();

    std::string Settings;
    Logger::TAVOLogger GuiLog;
    // Lines shown to the user, with their flash flags.
    std::vector<std::pair<std::string, bool>> GuiLines();

private:
    std::unique_ptr<QSignalSpy> GuiSpy;
};

} // namespace TAVO::Testing
