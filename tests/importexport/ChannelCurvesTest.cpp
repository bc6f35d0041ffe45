// The curves an import writes for a node's channels: a new curve is first evaluated with its keys,
// and ends as it did when its attribute pulled it once before the keys arrived.
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "tests/support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace TAVO::Testing {

using namespace SG;

namespace {

Math::CPs<double> Keys(std::initializer_list<std::pair<double, double>> knotsAndValues)
{
    Math::CPs<double> keys;
    for (const auto& [knot, value] : knotsAndValues) {
        Math::ControlPoint<double>& key = keys.cps.emplace_back();
        key.knot = knot;
        key.value = key.tanIn = key.tanOut = value;
        key.knotTanIn = knot - 1.0;
        key.knotTanOut = knot + 1.0;
    }
    return keys;
}

std::string Text(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Each attribute's current and committed value and (when asked) its dirty flag, by name, without the
// named ones (those that hold the node's own UUID or name).
using AttributeStates = std::map<std::string, std::tuple<std::string, std::string, bool>>;
AttributeStates StatesOf(SGBaseNode& node, std::initializer_list<std::string> skipped, bool withDirty)
{
    AttributeStates states;
    for (const auto& [name, attribute] : node.GetAttributes()) {
        const std::string key(name);
        if (std::find(skipped.begin(), skipped.end(), key) != skipped.end())
            continue;
        states[key] = {Text(attribute->GetJsonValue()), Text(attribute->GetCommittedJsonValue()), withDirty && attribute->IsDirty()};
    }
    return states;
}

class ChannelCurves : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graph = SceneGraph::GetInstance();
        SceneGraph::NewScene();
        Lock = std::unique_lock(GlobalSceneMutex);
        Layer = Graph->CreateNode(ToInt(NodeType::AnimationLayer), "Layer", true);
        Imported = Graph->CreateNode(ToInt(NodeType::Transform), "Imported", true);
        Earlier = Graph->CreateNode(ToInt(NodeType::Transform), "Earlier", true);
        // Rest values the keys do not give, so that a value left unpulled shows.
        for (const std::string& node : {Imported, Earlier}) {
            Graph->GetSGNode(node)->SetValueOf("TransX", 0.75);
            Graph->GetSGNode(node)->SetValueOf("TransZ", -0.5);
        }
    }

    // How an import wired, keyed and read a new curve before its first evaluation waited for the
    // keys: connected (the attribute pulling the curve's value without keys), then keyed, forced
    // to write and read again.
    std::string KeyTheEarlierWay(const std::string& node, const char* attribute, Math::CPs<double> keys)
    {
        const std::string curve = CreateACForAttribute(node, attribute, Layer, true);
        SGBaseNode* curveNode = Graph->GetSGNode(curve);
        auto* input = curveNode->GetAttributeAs<Math::CPs<double>>("ControlPoints");
        input->SetValue(std::move(keys));
        curveNode->SetValueOf("ForceUpdateOutput", true);
        input->MarkDirty();
        (void)curveNode->ValueOf<bool>("ForceUpdate");
        (void)Graph->GetSGNode(node)->ValueOf<double>(attribute);
        return curve;
    }

    std::string Driver(const std::string& node, const std::string& attribute)
    {
        const auto drivers = Graph->GetConnectedNodes(node, attribute, "OutVal");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }

    SGInterpBezierAC<double>* CurveNode(const std::string& uuid)
    {
        return dynamic_cast<SGInterpBezierAC<double>*>(Graph->GetSGNode(uuid));
    }

    // The two nodes and their curves agree in every attribute and in the curves' keys and stash.
    // A redo makes the two nodes' curves one after the other, which leaves them dirty in other places:
    // the flags are compared only before.
    void ExpectTheSame(const char* when, bool withDirty = true)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(StatesOf(*Graph->GetSGNode(Imported), {"Name", "Self"}, withDirty),
                  StatesOf(*Graph->GetSGNode(Earlier), {"Name", "Self"}, withDirty));
        for (const char* attribute : {"TransX", "TransZ"}) {
            SCOPED_TRACE(attribute);
            auto* imported = CurveNode(Driver(Imported, attribute));
            auto* earlier = CurveNode(Driver(Earlier, attribute));
            ASSERT_TRUE(imported && earlier);
            EXPECT_EQ(StatesOf(*imported, {"Self", "OutAttribUUID"}, withDirty),
                      StatesOf(*earlier, {"Self", "OutAttribUUID"}, withDirty));
            EXPECT_TRUE(Math::CPsEqual(imported->GetCurve()->GetKeysRef(), earlier->GetCurve()->GetKeysRef()));
            EXPECT_TRUE(Math::CPsEqual(imported->GetCurve()->GetSecondaryKeysRef(),
                                       earlier->GetCurve()->GetSecondaryKeysRef()));
        }
    }

    LogCapture Log;
    SceneGraph* Graph = nullptr;
    std::unique_lock<SceneMutex> Lock;
    std::string Layer;
    std::string Imported;
    std::string Earlier;
};

// Every attribute of the curves and of the nodes they drive, the curves' keys and their stashed keys
// (which the key editor shows and the scene file does not hold) are as the earlier order left them:
// right after the import, committed by the store point, and after an undo and a redo of it.
TEST_F(ChannelCurves, ANewCurveEndsAsWhenItsAttributePulledItBeforeTheKeys)
{
    const Math::CPs<double> x = Keys({{0.0, 2.5}, {10.0, 4.0}});
    const Math::CPs<double> z = Keys({{10.0, 1.0}, {0.0, -3.0}}); // out of order: the curve sorts them
    Graph->InitStorePoints();
    CurveRun run;
    ImportExport::WriteChannelCurvesLocked(*Graph, Imported, ImportExport::ChannelKind::Translation, {x, {}, z}, Layer,
                                           true, nullptr, &run);
    KeyTheEarlierWay(Earlier, "TransX", x);
    KeyTheEarlierWay(Earlier, "TransZ", z);

    SGBaseNode& imported = *Graph->GetSGNode(Imported);
    EXPECT_DOUBLE_EQ(imported.ValueOf<double>("TransX"), 2.5);
    EXPECT_DOUBLE_EQ(imported.ValueOf<double>("TransZ"), -3.0);
    // The stash was asked for before the keys came, so it holds none of them.
    EXPECT_TRUE(CurveNode(Driver(Imported, "TransX"))->GetCurve()->GetSecondaryKeysRef().cps.empty());
    ExpectTheSame("imported");

    Graph->CreateStorePoint();
    ExpectTheSame("committed");

    Lock.unlock();
    ASSERT_TRUE(Graph->Undo());
    Lock.lock();
    EXPECT_EQ(Driver(Imported, "TransX"), std::string());
    EXPECT_DOUBLE_EQ(imported.ValueOf<double>("TransX"), 0.75);
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(Earlier)->ValueOf<double>("TransX"), 0.75);
    Lock.unlock();
    ASSERT_TRUE(Graph->Redo());
    Lock.lock();
    ExpectTheSame("redone", false);
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(Imported)->ValueOf<double>("TransX"), 2.5);

    // A stash asked for now takes the keys, sorted.
    auto* curve = CurveNode(Driver(Imported, "TransZ"));
    curve->GetAttribute("StashLocalParams")->MarkDirty();
    (void)curve->ValueOf<double>("OutVal");
    const auto& stashed = curve->GetCurve()->GetSecondaryKeysRef().cps;
    ASSERT_EQ(stashed.size(), 2u);
    EXPECT_EQ(stashed[0].knot, 0.0);
    EXPECT_EQ(stashed[1].knot, 10.0);
}

// Channels written in one run share what the run found upstream of the timeline and the layer. A
// rotation's Euler-to-quaternion node keeps that true unless the node it drives is upstream of the
// layer: then the new driver is too, and its own curve, fed by the layer, cannot drive it.
TEST_F(ChannelCurves, ARotationDriverOfANodeUpstreamOfTheLayerIsNotDrivenByTheLayersCurves)
{
    const Math::CPs<double> keys = Keys({{0.0, 30.0}, {10.0, 60.0}});
    const std::string feeding = Graph->CreateNode(ToInt(NodeType::Transform), "Feeding", true);
    ASSERT_TRUE(Graph->ConnectByName(feeding, "Self", Layer, "Parent", false));
    CurveRun run;
    for (const std::string& node : {Imported, feeding, Earlier}) {
        SCOPED_TRACE(node);
        ImportExport::WriteChannelCurvesLocked(*Graph, node, ImportExport::ChannelKind::Rotation, {keys, {}, {}},
                                               Layer, true, nullptr, &run);
        const auto drivers = Graph->GetConnectedNodes(node, "Rotation", "Quat");
        ASSERT_EQ(drivers.size(), 1u);
        if (node == feeding) {
            EXPECT_EQ(Driver(drivers.front(), "RotX"), std::string());
            EXPECT_TRUE(Log.Contains("Error: Connecting RotX (OutVal) to Feeding_E2QNode (RotX) would close a cycle"));
        } else {
            EXPECT_NE(Driver(drivers.front(), "RotX"), std::string());
        }
    }
}

// Channels written again in the layer they were written in re-key the curves that layer holds for
// the driven node (a node's rotation is driven through its Euler-to-quaternion node): no second
// curve is made, and the driven attribute takes the new keys.
TEST_F(ChannelCurves, ChannelsWrittenAgainInTheirLayerReKeyTheCurvesThere)
{
    struct Case {
        ImportExport::ChannelKind kind;
        const char* attribute;
    };
    for (const Case& c : {Case{ImportExport::ChannelKind::Translation, "TransX"},
                          Case{ImportExport::ChannelKind::Rotation, "RotX"}}) {
        SCOPED_TRACE(c.attribute);
        const std::string node = Graph->CreateNode(ToInt(NodeType::Transform), "Again", true);
        const auto drivenNode = [&] {
            if (c.kind == ImportExport::ChannelKind::Translation)
                return node;
            const auto drivers = Graph->GetConnectedNodes(node, "Rotation", "Quat");
            return drivers.size() == 1 ? drivers.front() : std::string();
        };
        ImportExport::WriteChannelCurvesLocked(*Graph, node, c.kind, {Keys({{0.0, 1.0}, {10.0, 2.0}}), {}, {}}, Layer,
                                               true, nullptr, nullptr);
        const std::string driven = drivenNode();
        const std::string curve = Driver(driven, c.attribute);
        ASSERT_NE(curve, std::string());
        const std::size_t nodes = Graph->GetSGNodeMap().size();

        const Math::CPs<double> again = Keys({{0.0, 5.0}, {10.0, 6.0}});
        ImportExport::WriteChannelCurvesLocked(*Graph, node, c.kind, {again, {}, {}}, Layer, true, nullptr, nullptr);
        EXPECT_EQ(drivenNode(), driven);
        EXPECT_EQ(Driver(driven, c.attribute), curve);
        EXPECT_EQ(Graph->GetSGNodeMap().size(), nodes);
        EXPECT_TRUE(Math::CPsEqual(CurveNode(curve)->GetCurve()->GetKeysRef(), again));
        EXPECT_DOUBLE_EQ(Graph->GetSGNode(driven)->ValueOf<double>(c.attribute), 5.0);
    }
}

} // namespace

} // namespace TAVO::Testing
