// Copy, paste and brief records of nodes.
#include "SpatialNodeFixture.h"

#include <QJsonArray>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Quaternion;

// Covers three record operations on nodes: writing a copy record for a list of attribute names,
// pasting such a record into another node, and writing a brief record that also names the parent.
// The tests make nodes by type number in the fixture's graph, edit the resulting JSON with
// ElementOf and PutElement, and feed it back to see which fields a target accepts. The graph's set
// of newly modified attributes shows which pastes were recorded for undo, so it is reset with
// InitStorePoints just before the paste under test.
const std::vector<std::string> CopyList = {"TransX", "TransY", "TransZ", "Rotation", "RecruitmentLevel"};
const std::vector<std::string> PasteList = {"TransX", "TransY", "TransZ", "Rotation"};

// Keeps the array's order, so callers can check ordering as well as content; an element without a
// Name yields an empty string.
std::vector<std::string> NamesOf(const QJsonArray& attributes)
{
    std::vector<std::string> names;
    for (const QJsonValue& value : attributes)
        names.push_back(value.toObject().value("Name").toString().toStdString());
    return names;
}

// The element of that name in a record's "attributes".
QJsonObject ElementOf(const QJsonObject& record, const QString& name)
{
    for (const QJsonValue& value : record.value("attributes").toArray()) {
        if (value.toObject().value("Name").toString() == name)
            return value.toObject();
    }
    return {};
}

// Replaces the element of that name (or appends it).
void PutElement(QJsonObject& record, const QJsonObject& element)
{
    // toArray() returns a separate value, so edits reach the record only when the array is stored
    // back, on the replacing path and on the appending path alike.
    QJsonArray attributes = record.value("attributes").toArray();
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        if (attributes[i].toObject().value("Name") == element.value("Name")) {
            attributes[i] = element;
            record["attributes"] = attributes;
            return;
        }
    }
    attributes.append(element);
    record["attributes"] = attributes;
}

class NodeRecordsTest : public SpatialNodeTest {
protected:
    // Maps attribute names to UUIDs, so that comparing the map before and after a paste shows that
    // no attribute was replaced or given another identity.
    std::map<std::string, std::string> UUIDsOf(SGBaseNode* node)
    {
        std::map<std::string, std::string> uuids;
        for (const auto& [name, attribute] : node->GetAttributes())
            uuids[name] = attribute->GetUUIDString();
        return uuids;
    }
};

TEST_F(NodeRecordsTest, CopyRecordListsTheChosenAttributesInNameOrder)
{
    SGBaseNode* joint = Make(3, "Elbow");
    Set(joint, "TransY", 2.5);
    const QJsonObject record = joint->WriteToJsonForCopy(CopyList);
    EXPECT_EQ(record.value("Name").toString(), "Elbow");
    EXPECT_EQ(record.value("Type").toInt(), 3);
    EXPECT_TRUE(record.value("IsUndoable").toBool());
    // CopyList starts with TransX, yet RecruitmentLevel comes first here: the list only selects
    // attributes and does not set their order.
    const std::vector<std::string> expected = {"RecruitmentLevel", "Rotation", "TransX", "TransY", "TransZ"};
    EXPECT_EQ(NamesOf(record.value("attributes").toArray()), expected);
    const QJsonObject transY = ElementOf(record, "TransY");
    EXPECT_EQ(transY.value("Value").toDouble(), 2.5);
    for (const char* key : {"IsUndoable", "IsHubGenerated", "HubCount", "HubUUID"})
        EXPECT_TRUE(transY.contains(key)) << key;

    // Names the node lacks contribute nothing; an empty list gives the head only and one warning.
    EXPECT_EQ(joint->WriteToJsonForCopy({"NoSuchName", "TransZ"}).value("attributes").toArray().size(), 1);
    // Created only now, so the exact comparison of Lines() below sees just the messages of the
    // empty-list call.
    LogCapture log;
    const QJsonObject bare = joint->WriteToJsonForCopy({});
    // The "attributes" key is absent altogether, not present with an empty array.
    EXPECT_EQ(bare.keys(), (QStringList{"IsUndoable", "Name", "Type"}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"No copyableAtts provided, not writing any attributes."});
}

TEST_F(NodeRecordsTest, PasteWritesListedValuesAndKeepsTheTargetIdentity)
{
    SGBaseNode* source = Make(3, "Source");
    SGBaseNode* target = Make(3, "Target");
    Set(source, "TransX", 4.0);
    // A unit quaternion (0.36 + 0.64 = 1) that differs from the identity the target holds, so a
    // wrongly pasted rotation would show.
    Set(source, "Rotation", Quaternion(0.0, 0.6, 0.0, 0.8));
    Set(source, "Visible", false);
    QJsonObject record = source->WriteToJsonForCopy({"TransX", "Rotation", "Visible", "RecruitmentLevel"});
    // Fields of the record that the target takes: undo flag and hub fields.
    QJsonObject transX = ElementOf(record, "TransX");
    transX["HubCount"] = 7;
    PutElement(record, transX);
    // A hub-generated element and a name the target lacks are passed over.
    QJsonObject rotation = ElementOf(record, "Rotation");
    // The element keeps its changed rotation value, so only this flag can be the reason the
    // target's rotation stays as it was.
    rotation["IsHubGenerated"] = true;
    PutElement(record, rotation);
    PutElement(record, QJsonObject{{"Name", "NotOnAJoint"}, {"Value", 1.0}});
    // The head of the record is altered too, to show that a paste leaves the target's own name and
    // undo flag alone.
    record["Name"] = "Renamed";
    record["IsUndoable"] = false;

    const auto uuidsBefore = UUIDsOf(target);
    Graph->InitStorePoints();
    // Each listed name takes a different path: TransX is written, Rotation is skipped as
    // hub-generated, NotOnAJoint has no counterpart, and RecruitmentLevel already has the same
    // value. Visible is in the record but not in this list.
    target->ReadFromJsonForPaste(record, {"TransX", "Rotation", "NotOnAJoint", "RecruitmentLevel"});
    EXPECT_EQ(Get<double>(target, "TransX"), 4.0);
    EXPECT_EQ(Attr<double>(target, "TransX")->GetInfo().HubCount, 7);
    EXPECT_TRUE(Get<Quaternion>(target, "Rotation").Equals(Quaternion(0, 0, 0, 1))); // hub-generated: skipped
    EXPECT_TRUE(Get<bool>(target, "Visible"));                                       // not in the paste list
    EXPECT_EQ(UUIDsOf(target), uuidsBefore);
    EXPECT_EQ(Get<std::string>(target, "Name"), "Target");
    EXPECT_TRUE(target->IsUndoable());
    // Only the changed value was recorded for undo (RecruitmentLevel was equal already).
    EXPECT_EQ(Graph->GetNewlyModifiedAttribs(),
              std::set<std::string>{Attr<double>(target, "TransX")->GetUUIDString()});

    // An absent or non-array "attributes" does nothing.
    target->ReadFromJsonForPaste(QJsonObject{{"attributes", 3}}, PasteList);
    target->ReadFromJsonForPaste(QJsonObject{}, PasteList);
    EXPECT_EQ(Get<double>(target, "TransX"), 4.0);
}

TEST_F(NodeRecordsTest, PastedUndoFlagDecidesWhetherTheChangeIsRecorded)
{
    SGBaseNode* target = Make(2, "Target");
    for (const bool undoable : {false, true}) {
        SCOPED_TRACE(undoable);
        Graph->InitStorePoints();
        // The value differs in each pass, 2.0 and then 1.0, because pasting an equal value records
        // nothing and would hide the effect of the flag.
        const QJsonObject element{{"Name", "TransZ"},       {"Value", undoable ? 1.0 : 2.0},
                                  {"IsUndoable", undoable}, {"IsHubGenerated", false},
                                  {"HubCount", 0},          {"HubUUID", ""}};
        target->ReadFromJsonForPaste(QJsonObject{{"attributes", QJsonArray{element}}}, PasteList);
        EXPECT_EQ(Attr<double>(target, "TransZ")->IsUndoable(), undoable);
        // The first pass leaves the attribute non-undoable with nothing recorded. The second must
        // record one change, which works only if the incoming flag is applied before the value is
        // written.
        EXPECT_EQ(Graph->GetNewlyModifiedAttribs().size(), undoable ? 1u : 0u);
    }
}

TEST_F(NodeRecordsTest, BriefRecordNamesTheParentAndLeavesBulkDataOut)
{
    SGBaseNode* parent = Make(2, "Hips");
    SGBaseNode* mesh = Make(19, "Body");
    // Taken before any parent is connected, so ParentName is expected to be present but empty.
    const QJsonObject lone = mesh->WriteToJsonBrief();
    EXPECT_EQ(lone.value("ParentName").toString(), "");
    EXPECT_EQ(lone.value("Type").toInt(), 19);
    const std::vector<std::string> names = NamesOf(lone.value("attributes").toArray());
    for (const char* bulk : {"VertexInfos", "WeightInfos", "Materials", "PrimitiveInfos", "BindMatrices",
                             "InterimBindMatTrans", "ExtraInfos"})
        EXPECT_EQ(std::count(names.begin(), names.end(), bulk), 0) << bulk;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Guards the bulk checks above, which an empty attribute list would also pass.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Visible"), 1);
    // Brief elements carry no undo or hub fields, unlike those of a copy record.
    EXPECT_EQ(ElementOf(lone, "Visible").keys(), (QStringList{"Name", "Value"}));

    ConnectParentPair(parent, mesh);
    Evaluate(mesh);
    EXPECT_EQ(mesh->WriteToJsonBrief().value("ParentName").toString(), "Hips");
    // A Parent value naming no node, and a node without Parent, give "".
    Set(mesh, "Parent", std::string("0000"));
    EXPECT_EQ(mesh->WriteToJsonBrief().value("ParentName").toString(), "");
    EXPECT_EQ(Graph->GetSGNode(Graph->GetRootUUID())->WriteToJsonBrief().value("ParentName").toString(), "");

    // A hub-generated attribute is left out.
    QJsonObject hub{{"Name", "Visible"}, {"Value", true}, {"IsHubGenerated", true}};
    // Pasting directly into the attribute takes over the hub flag, while a paste through the node
    // skips such an element; that makes this call suitable for marking Visible as hub-generated.
    mesh->GetAttribute("Visible")->ReadFromJsonForPaste(hub);
    const auto after = NamesOf(mesh->WriteToJsonBrief().value("attributes").toArray());
    // Visible was listed once before the flag was set, so its absence here comes from the flag.
    EXPECT_EQ(std::count(after.begin(), after.end(), "Visible"), 0);
}

} // namespace
} // namespace TAVO::Testing
