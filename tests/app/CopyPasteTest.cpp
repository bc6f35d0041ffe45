// Copy and paste through the process's clipboard: joint chains and curve keys, the paste rules for
// keys, and the messages.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QJsonObject>

#include <mutex>

namespace TAVO::Testing {
namespace {

using Keys = Math::CPs<double>;

// Sets the three fields these tests compare or select by; the rest of the key keeps its defaults.
Math::ControlPoint<double> KeyAt(double knot, double value, bool selected)
{
    Math::ControlPoint<double> key;
    key.knot = knot;
    key.value = value;
    key.selected = selected;
    return key;
}

class CopyPasteTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    // A chain of three joints, root first, each at translation (offset, i, 0).
    std::vector<std::string> Chain(double offset)
    {
        Central();
        std::vector<std::string> joints;
        for (int i = 0; i < 3; ++i) {
            joints.push_back(Central::TAVOCentral::CreateNewJoint("J" + std::to_string(i), Math::Vec3(offset, i, 0), ""));
            // Links each joint after the first to the one before it, so joints[0] is the root and
            // joints[2] the end of the chain.
            if (i > 0)
                Graph().ConnectByName(joints[i - 1], "Self", joints[i], "Parent", true);
        }
        return joints;
    }
    std::string Curve(const std::vector<Math::ControlPoint<double>>& keys)
    {
        Central();
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
        Keys list;
        list.cps = keys;
        Graph().GetSGNode(uuid)->SetValueOf("ControlPoints", list);
        return uuid;
    }
    // Replaces the whole selection queue on the settings node, so an empty list clears the
    // selection.
    void Select(const std::vector<std::string>& uuids)
    {
        SG::SGBaseNode* settings = Graph().GetSGNode(Graph().GetDefaultAllSettingsNode());
        settings->SetValueOf("SelectionQueue", uuids);
    }
    // Returns the knots in the order in which the curve stores them, so the comparisons check the
    // order of the keys as well.
    std::vector<double> Knots(const std::string& curve)
    {
        std::vector<double> knots;
        for (const auto& key : Graph().GetSGNode(curve)->ValueOf<Keys>("ControlPoints").cps)
            knots.push_back(key.knot);
        return knots;
    }
    std::vector<double> Values(const std::string& curve)
    {
        std::vector<double> values;
        for (const auto& key : Graph().GetSGNode(curve)->ValueOf<Keys>("ControlPoints").cps)
            values.push_back(key.value);
        return values;
    }
    double TransX(const std::string& joint) { return Graph().GetSGNode(joint)->ValueOf<double>("TransX"); }
};

TEST_F(CopyPasteTest, AJointChainIsCopiedToItsRecruitmentLevelAndPastedToTheSmallerLevel)
{
    const std::vector<std::string> source = Chain(5.0);
    const std::vector<std::string> target = Chain(-1.0);
    // J2 has two joints above it, so a level of 3 asks for one more than there is. The target's
    // level of 1 takes in just its direct parent.
    Graph().GetSGNode(source[2])->SetValueOf("RecruitmentLevel", 3u); // more than the chain holds
    Graph().GetSGNode(target[2])->SetValueOf("RecruitmentLevel", 1u);

    Select({source[2]});
    // The result does not tell success: copying joints fills the clipboard and answers false,
    // while copying curve keys in the tests below answers true.
    EXPECT_FALSE(Central().Copy());
    const QJsonArray& clipboard = Central::GlobalClipboard();
    ASSERT_EQ(clipboard.size(), 1);
    const QJsonObject record = clipboard[0].toObject();
    EXPECT_EQ(record.value("Name").toString(), "J2");
    EXPECT_EQ(record.value("Type").toInt(), ToInt(NodeType::Joint));
    QStringList names;
    for (const QJsonValue& attribute : record.value("attributes").toArray())
        names << attribute.toObject().value("Name").toString();
    EXPECT_EQ(names, (QStringList{"RecruitmentLevel", "Rotation", "TransX", "TransY", "TransZ"}));
    const QJsonArray recruited = record.value("RecruitedJoints").toArray();
    // The joints above J2 are stored side by side in one array, nearest first, J1 and then J0, and
    // not nested in each other.
    ASSERT_EQ(recruited.size(), 2); // the walk ends at the chain's root
    EXPECT_EQ(recruited[0].toObject().value("Name").toString(), "J1");
    EXPECT_FALSE(recruited[0].toObject().contains("RecruitedJoints"));
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Copied joint chain</span>");

    Select({target[2]});
    Central().Paste();
    // The clipboard holds two recruited joints and the target's level is 1, so the smaller number
    // counts: the selected joint and its parent take the x of 5, and the root keeps -1.
    EXPECT_EQ(TransX(target[2]), 5.0);
    EXPECT_EQ(TransX(target[1]), 5.0);
    EXPECT_EQ(TransX(target[0]), -1.0); // beyond the target's own level
    EXPECT_EQ(Graph().GetSGNode(target[2])->ValueOf<unsigned>("RecruitmentLevel"), 1u); // never pasted
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Pasted joint chain</span>");

    // Without a joint selected.
    Select({});
    Central().Paste();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Select a joint to paste joint chain</span>");
}

TEST_F(CopyPasteTest, KeysMergeOverwriteOrChangeNothingByTheTargetsSelection)
{
    // The keys at 1 and 3 are selected, so their values 10 and 30 are what each case below pastes.
    const std::string source = Curve({KeyAt(1, 10, true), KeyAt(2, 20, false), KeyAt(3, 30, true)});
    Select({source});
    EXPECT_TRUE(Central().Copy());
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Copied control points</span>");
    EXPECT_FALSE(Central::GlobalClipboard()[0].toObject().value("ACSelected").toBool());

    // The knots and values are those expected on the target curve after the paste.
    struct Case {
        const char* what;
        std::vector<Math::ControlPoint<double>> target;
        std::vector<double> knots, values;
        std::string message;
    };
    const std::string pasted = "<br><span style='color:gray'>Pasted control points</span>";
    // In the first case the key at 1.0000005 is close enough to 1 to be replaced, and its knot
    // becomes exactly 1; the key at 2 keeps its value and the one at 3 is added. In the third case
    // the selected keys at 5 and 6 take 10 and 30 and keep their times, while the key at 7 finds
    // no value left and stays at 0.
    const std::vector<Case> cases = {
        {"every key selected: merge by time", {KeyAt(1.0000005, 0, true), KeyAt(2, 0, true)}, {1, 2, 3}, {10, 0, 30},
         pasted},
        {"no keys: merge", {}, {1, 3}, {10, 30}, pasted},
        {"some selected: values pairwise", {KeyAt(0, 0, false), KeyAt(5, 0, true), KeyAt(6, 0, true), KeyAt(7, 0, true)},
         {0, 5, 6, 7}, {0, 10, 30, 0}, pasted},
        {"none selected: nothing", {KeyAt(0, 0, false)}, {0}, {0},
         "<br><span style='color:orange'>Nothing to paste</span>"},
    };
    // One copy serves all four cases, so a paste must leave the clipboard as it was.
    for (const Case& c : cases) {
        const std::string target = Curve(c.target);
        Select({target});
        Central().Paste();
        EXPECT_EQ(Knots(target), c.knots) << c.what;
        EXPECT_EQ(Values(target), c.values) << c.what;
        EXPECT_EQ(Messages().back(), c.message) << c.what;
    }
}

TEST_F(CopyPasteTest, KeysWithoutATargetGoBackToTheirCurveAtTheCurrentFrame)
{
    const std::string a = Curve({KeyAt(1, 10, true), KeyAt(2, 20, true), KeyAt(9, 90, false)});
    const std::string b = Curve({KeyAt(4, 40, true)});
    Select({a, b});
    EXPECT_TRUE(Central().Copy());
    Central().setCurrentFrame(20.0);
    // With nothing selected there is no target curve, so the keys go back to the curves they were
    // copied from.
    Select({});
    Central().Paste();
    // The first copied key lands on the current frame and the others keep their distance: 1 and 2
    // become 20 and 21. The unselected key at 9 was not copied.
    EXPECT_EQ(Knots(a), (std::vector<double>{1, 2, 9, 20, 21}));
    // Each curve is shifted by its own first key, here from 4 to 20. With the shift of 19 used for
    // the other curve, this key would land at 23.
    EXPECT_EQ(Knots(b), (std::vector<double>{4, 20}));
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Pasted control points</span>");
}

TEST_F(CopyPasteTest, NothingToCopyOrPasteIsSaid)
{
    Central();
    // The clipboard starts with an old record, so the check below shows that a refused copy
    // empties it instead of leaving the record to be pasted.
    Central::GlobalClipboard() = QJsonArray{QJsonObject{{"Type", 3}}};
    Select({Graph().GetDefaultLight()});
    EXPECT_FALSE(Central().Copy());
    EXPECT_TRUE(Central::GlobalClipboard().isEmpty());
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Cannot copy this type of an object</span>");
    Central().Paste();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Nothing to paste</span>");

    // A curve whose keys were removed pastes nothing.
    const std::string gone = Curve({KeyAt(1, 1, true)});
    Select({gone});
    // The copy is made while the curve still exists, so the clipboard holds its key when the curve
    // is deleted.
    Central().Copy();
    {
        // The deletion runs under the scene mutex, and the block releases it before the selection
        // and the paste that follow.
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(gone, true);
    }
    Select({});
    Central().Paste();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Nothing to paste</span>");

    // Refused while a job runs.
    StartBlockingJob();
    // The paste comes between the start and the release of the job, so the job is still running
    // when the paste is refused.
    Central().Paste();
    EXPECT_EQ(Messages().back(), Central::TAVOCentral::BusyMessage);
    ReleaseBlockingJob();
}

} // namespace
} // namespace TAVO::Testing
