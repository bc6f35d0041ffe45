// Connect and DisConnect: checks, both ends kept consistent, cycles refused, undo bookkeeping.
#include "SceneGraphFixture.h"

#include "core/log/TAVOLogger.h"
#include "scenegraph/core/WiringLog.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>
#include <set>

namespace TAVO::Testing {

using namespace SG;
namespace {

class ConnectionTest : public SceneGraphTest {
protected:
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        A = AddCountingNode(1.0);
        B = AddCountingNode(10.0);
        C = AddCountingNode(100.0);
    }
    static std::vector<std::string> Destinations(const SGBaseAttribute* attribute)
    {
        const auto& texts = attribute->GetInfo().DestinationUUIDs;
        return {texts.begin(), texts.end()};
    }
    static std::string Id(const SGBaseAttribute* attribute) { return attribute->GetUUIDString(); }

    CountingNode* A = nullptr;
    CountingNode* B = nullptr;
    CountingNode* C = nullptr;
};

TEST_F(ConnectionTest, WrongDirectionsAreRefusedWithTheirLines)
{
    LogCapture log;
    EXPECT_FALSE(Graph->Connect(Id(A->In()), Id(B->In()), false));
    EXPECT_TRUE(log.Contains("Error: Trying to Connect Input Attribute as a Output"));
    EXPECT_FALSE(Graph->Connect(Id(A->Out()), Id(B->Out()), false));
    EXPECT_TRUE(log.Contains("Error: Trying to Connect Output Attribute as a Input"));
    EXPECT_TRUE(Destinations(A->Out()).empty());
    EXPECT_TRUE(B->In()->GetInfo().SourceUUID.empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());
}

TEST_F(ConnectionTest, MissingAttributesAreNamedInTheLog)
{
    LogCapture log;
    EXPECT_FALSE(Graph->Connect(Id(A->Out()), "NOPE", false));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"AttA Node:  (Out)",
                                                     "Error: Either source or destination Attribute does not exist",
                                                     "attributeB does not Exist: NOPE"}));
}

// Connecting two nodes at hand by attribute names is Connect on the two attributes' texts: the same
// answer, the same lines, the same ends, for every way an end can be missing.
TEST_F(ConnectionTest, ConnectingNodesAtHandByNameIsConnectOnTheirTexts)
{
    CountingNode loose; // its attributes are not registered
    struct Case {
        const char* name;
        const SGBaseNode* source;
        const char* output;
        const SGBaseNode* destination;
        const char* input;
    };
    const Case cases[] = {
        {"both ends", A, "Out", B, "In"},
        {"a wrong direction", A, "In", C, "In"},
        {"an unregistered source", &loose, "Out", C, "In"},
        {"an unregistered destination", B, "Out", &loose, "In"},
    };
    for (const Case& c : cases) {
        const auto text = [](const SGBaseNode* node, const char* name) {
            const SGBaseAttribute* attribute = node->GetAttribute(name);
            return attribute ? attribute->GetUUIDString() : std::string();
        };
        bool byText = false;
        std::vector<std::string> textLines;
        {
            LogCapture log;
            byText = Graph->Connect(text(c.source, c.output), text(c.destination, c.input), false);
            textLines = log.Lines();
        }
        const auto textSource = c.destination->GetAttribute(c.input)->GetInfo().SourceUUID;
        // Names given as C strings and as strings alike.
        for (const bool asStrings : {false, true}) {
            Graph->DisConnect(text(c.source, c.output), text(c.destination, c.input), false);
            LogCapture log;
            const bool connected =
                asStrings ? Graph->ConnectNodesByName(*c.source, std::string(c.output), *c.destination,
                                                      std::string(c.input), false)
                          : Graph->ConnectNodesByName(*c.source, c.output, *c.destination, c.input, false);
            EXPECT_EQ(connected, byText) << c.name << asStrings;
            EXPECT_EQ(log.Lines(), textLines) << c.name << asStrings;
            EXPECT_EQ(c.destination->GetAttribute(c.input)->GetInfo().SourceUUID, textSource) << c.name << asStrings;
        }
    }
    for (const bool asStrings : {false, true}) {
        LogCapture log;
        EXPECT_FALSE(asStrings ? Graph->ConnectNodesByName(*A, std::string("Out"), *B, std::string("Nope"), false)
                               : Graph->ConnectNodesByName(*A, "Out", *B, "Nope", false));
        EXPECT_TRUE(log.Contains("ConnectByName: Attribute not Found: Nope (" + B->GetUUID() + ")")) << asStrings;
    }
}

TEST_F(ConnectionTest, ConnectPullsTheSourceValueAndRecordsBothEnds)
{
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(B->In()), false));
    EXPECT_EQ(B->In()->GetValueNoUpdate(), 1.0); // pulled before anything reads it
    EXPECT_EQ(Destinations(A->Out()), std::vector<std::string>{Id(B->In())});
    EXPECT_EQ(B->In()->GetInfo().SourceUUID, Id(A->Out()));
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), (std::set<std::string>{Id(A->Out()), Id(B->In())}));
    EXPECT_EQ(B->Out()->GetValue(), 11.0);
}

// The source a connection starts with is the one the input's look-up of the new source text finds:
// of the same type it is pulled, of another type it is not, and a commit (after which the input
// looks its source up again by text) changes neither answer.
TEST_F(ConnectionTest, ANewSourceIsPulledOnlyWhenItsTypeMatchesBeforeAndAfterALookUpByText)
{
    B->AddIntAttribute("Count", Input, FromInputs, true, 7);
    Graph->AddNode(B); // registers the added input
    SGBaseAttribute* count = B->GetAttribute("Count");
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(count), false));
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(C->In()), false));
    for (const char* when : {"connected", "committed"}) {
        EXPECT_EQ(count->GetSource().get(), A->Out()) << when;
        EXPECT_EQ(B->ValueOf<int>("Count"), 7) << when;
        EXPECT_EQ(C->In()->GetValue(), 1.0) << when;
        A->In()->SetValue(2.0);
        EXPECT_EQ(B->ValueOf<int>("Count"), 7) << when;
        EXPECT_EQ(C->In()->GetValue(), 3.0) << when;
        A->In()->SetValue(0.0);
        count->Commit(false);
        C->In()->Commit(false);
    }
}

// A marking remembers that an output leads nowhere; every change of its destinations must make the
// next marking look again, or a node connected later would never see a change upstream.
TEST_F(ConnectionTest, MarkingReachesDestinationsConnectedAfterTheOutputLedNowhere)
{
    A->In()->SetValue(2.0); // marks A's outputs while they have no destination
    EXPECT_EQ(A->Out()->GetValue(), 3.0);
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(B->In()), false));
    EXPECT_EQ(B->Out()->GetValue(), 13.0);
    ASSERT_FALSE(B->In()->IsDirty());

    A->In()->SetValue(4.0);
    EXPECT_TRUE(B->In()->IsDirty());
    EXPECT_TRUE(B->Out()->IsDirty());
    EXPECT_EQ(B->Out()->GetValue(), 15.0);

    // Moved to another destination: the old one is left alone, the new one is reached.
    ASSERT_TRUE(Graph->DisConnect(Id(A->Out()), Id(B->In()), false));
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(C->In()), false));
    EXPECT_EQ(C->Out()->GetValue(), 105.0);
    B->Out()->Evaluate();
    ASSERT_FALSE(B->In()->IsDirty());
    A->In()->SetValue(6.0);
    EXPECT_FALSE(B->In()->IsDirty());
    EXPECT_TRUE(C->In()->IsDirty());
    EXPECT_EQ(C->Out()->GetValue(), 107.0);
}

TEST_F(ConnectionTest, NeverDirtyDestinationKeepsItsValue)
{
    auto* node = new CountingNode();
    node->AddDoubleAttribute("Fixed", Input, NeverDirty, true, -1.0);
    Graph->AddNode(node);
    auto* fixed = node->GetAttributeAs<double>("Fixed");
    ASSERT_TRUE(Graph->Connect(Id(A->Out()), Id(fixed), false));
    EXPECT_EQ(fixed->GetValueNoUpdate(), -1.0);
}

TEST_F(ConnectionTest, ReconnectingMovesTheDestinationOutOfTheOldSource)
{
    ASSERT_TRUE(Link(A->Out(), C->In()));
    Graph->InitStorePoints();
    ASSERT_TRUE(Link(B->Out(), C->In()));
    EXPECT_TRUE(Destinations(A->Out()).empty());
    EXPECT_EQ(A->Out()->GetCommittedInfo().DestinationUUIDs, std::vector<std::string>{Id(C->In())});
    EXPECT_EQ(Destinations(B->Out()), std::vector<std::string>{Id(C->In())});
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), (std::set<std::string>{Id(A->Out()), Id(B->Out()), Id(C->In())}));
    EXPECT_EQ(C->Out()->GetValue(), 110.0);

    // A change of the old source no longer reaches the destination.
    C->Out()->GetValue();
    C->Out()->GetValue();
    A->In()->SetValue(50.0);
    EXPECT_FALSE(C->In()->IsDirty());
}

TEST_F(ConnectionTest, ConnectingTheSamePairTwiceKeepsOneEntry)
{
    ASSERT_TRUE(Link(A->Out(), B->In()));
    ASSERT_TRUE(Link(A->Out(), B->In()));
    EXPECT_EQ(Destinations(A->Out()).size(), 1u);
    EXPECT_TRUE(Graph->DisConnect(Id(A->Out()), Id(B->In()), false));
    EXPECT_TRUE(Destinations(A->Out()).empty());
}

TEST_F(ConnectionTest, ConnectionsClosingACycleAreRefused)
{
    ASSERT_TRUE(Link(A->Out(), B->In()));
    ASSERT_TRUE(Link(B->Out(), C->In()));
    LogCapture log;
    EXPECT_FALSE(Link(C->Out(), A->In()));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error: Connecting  (Out) to  (In) would close a cycle"});
    EXPECT_FALSE(Link(A->Out(), A->In())); // a node feeding itself
    EXPECT_TRUE(A->In()->GetInfo().SourceUUID.empty());
    EXPECT_EQ(Destinations(C->Out()).size(), 0u);
    EXPECT_TRUE(Link(A->Out(), C->In())); // a second path downstream is fine
}

// The search for a cycle meets from both ends, and past a few dozen nodes it keeps a set: a cycle
// through a long chain is found whichever end is the shorter, and a wide fan-out beside it is no cycle.
TEST_F(ConnectionTest, CyclesThroughLongChainsAndWideFansAreFoundFromEitherEnd)
{
    std::vector<CountingNode*> chain{A};
    for (int i = 0; i < 60; ++i) {
        chain.push_back(AddCountingNode(i));
        ASSERT_TRUE(Link(chain[chain.size() - 2]->Out(), chain.back()->In()));
    }
    // A fan of 50 nodes below the chain's middle, all reached before the cycle's closing end.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Link(chain[30]->Out(), AddCountingNode(i)->In()));
    LogCapture log;
    EXPECT_FALSE(Link(chain.back()->Out(), A->In()));   // back to the start: 61 nodes round
    EXPECT_FALSE(Link(chain[45]->Out(), chain[20]->In())); // a cycle inside the chain
    EXPECT_TRUE(Link(chain[10]->Out(), chain[50]->In()));  // a shortcut (chain[49] no longer feeds chain[50])
    EXPECT_TRUE(Link(B->Out(), chain[55]->In()));          // a source from outside for the last few
    EXPECT_FALSE(Link(chain.back()->Out(), B->In()));      // which they now cannot feed
    EXPECT_TRUE(Link(chain[49]->Out(), B->In()));          // but what the shortcut passes by can
}

TEST_F(ConnectionTest, DisConnectClearsBothEndsAndRecordsThem)
{
    ASSERT_TRUE(Link(A->Out(), B->In()));
    B->Out()->GetValue();
    B->Out()->GetValue();
    Graph->InitStorePoints();
    EXPECT_TRUE(Graph->DisConnect(Id(A->Out()), Id(B->In()), false));
    EXPECT_TRUE(Destinations(A->Out()).empty());
    EXPECT_TRUE(B->In()->GetInfo().SourceUUID.empty());
    EXPECT_EQ(B->In()->GetCommittedInfo().SourceUUID, Id(A->Out()));
    EXPECT_TRUE(B->Out()->IsDirty());
    EXPECT_EQ(B->In()->GetValue(), 1.0); // keeps its last value
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), (std::set<std::string>{Id(A->Out()), Id(B->In())}));
}

TEST_F(ConnectionTest, QuietDisConnectRecordsNothing)
{
    ASSERT_TRUE(Link(A->Out(), B->In()));
    Graph->InitStorePoints();
    EXPECT_TRUE(Graph->DisConnect(Id(A->Out()), Id(B->In()), true));
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());
}

TEST_F(ConnectionTest, DisConnectOfAPairNotConnectedLeavesTheDestinationsSource)
{
    ASSERT_TRUE(Link(A->Out(), C->In()));
    // A stale entry, as an old file could leave it: B lists C without being C's source.
    auto bOut = Graph->GetAttributeByUUID(Id(B->Out()));
    bOut->AddDestination(Graph->GetAttributeByUUID(Id(C->In())));
    Graph->InitStorePoints();
    LogCapture log;
    EXPECT_FALSE(Graph->DisConnect(Id(B->Out()), Id(C->In()), false));
    EXPECT_TRUE(Destinations(B->Out()).empty());
    EXPECT_EQ(C->In()->GetInfo().SourceUUID, Id(A->Out()));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), std::set<std::string>{Id(B->Out())});
    EXPECT_FALSE(Graph->DisConnect(Id(B->Out()), Id(C->In()), false)); // nothing left to mend
}

TEST_F(ConnectionTest, DisConnectOfMissingAttributesLogsAndRestartsTheHistory)
{
    ASSERT_TRUE(Link(A->Out(), B->In()));
    ASSERT_FALSE(Graph->GetNewlyModifiedConns().empty());
    Logger::TAVOLogger gui;
    QSignalSpy guiLines(&gui, &Logger::TAVOLogger::signal2log);
    LogCapture log;
    EXPECT_FALSE(Graph->DisConnect("GONE", Id(B->In()), false));
    EXPECT_TRUE(log.Contains("DisConnect: Attrib A UUID not Found: GONE --> In"));
    EXPECT_FALSE(Graph->DisConnect(Id(A->Out()), "GONE", false));
    EXPECT_TRUE(log.Contains("DisConnect: Out --> Attrib B UUID not Found: GONE"));
    QCoreApplication::processEvents();
    ASSERT_EQ(guiLines.count(), 2);
    EXPECT_EQ(guiLines.at(1).at(0).toString(), "<br><span style='color:gray'>Undo/Redo :  </span> <span "
                                               "style='color:red'>Attrib B does not exist, reinitializing</span>");
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());
}

TEST_F(ConnectionTest, ByNameChecksThatNodesAndAttributesExist)
{
    EXPECT_TRUE(Graph->ConnectByName(A->GetUUID(), "Out", B->GetUUID(), "In", false));
    EXPECT_EQ(B->In()->GetInfo().SourceUUID, Id(A->Out()));
    LogCapture log;
    EXPECT_FALSE(Graph->ConnectByName("NOBODY", "Out", B->GetUUID(), "In", false));
    EXPECT_FALSE(Graph->ConnectByName(A->GetUUID(), "Nothing", B->GetUUID(), "In", false));
    EXPECT_FALSE(Graph->DisConnectByName(A->GetUUID(), "Out", B->GetUUID(), "Nothing", false));
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_TRUE(Graph->DisConnectByName(A->GetUUID(), "Out", B->GetUUID(), "In", false));
    EXPECT_TRUE(B->In()->GetInfo().SourceUUID.empty());
}

// A batch of connections into a new node's inputs ends exactly where the same connections made one
// after another end, whether or not it takes the batch's own path: the lists of both ends and
// their committed copies, the pulled values, the refusals and their lines, the ends recorded for
// undo, the generations and the wiring log.
TEST_F(ConnectionTest, ABatchEndsWhereTheSameConnectionsOneByOneEnd)
{
    // Two feeding nodes and a new node with three inputs, labelled alike in every copy.
    struct Scene {
        std::map<std::string, std::shared_ptr<SGBaseAttribute>> byLabel;
        std::map<std::string, std::string> labelOf; // UUID text -> label
        std::vector<const SGBaseNode*> feeders;
    };
    const auto makeScene = [&] {
        Scene scene;
        CountingNode* s1 = AddCountingNode(2.0);
        CountingNode* s2 = AddCountingNode(3.0);
        auto* fresh = new CountingNode(5.0);
        fresh->AddTypedAttribute<double>("In2", Input, FromInputs, true, 0.0);
        fresh->AddTypedAttribute<double>("In3", Input, FromInputs, true, 0.0);
        Graph->AddNode(fresh);
        for (const auto& [name, node] : {std::pair<std::string, SGBaseNode*>{"s1", s1}, {"s2", s2}, {"n", fresh}}) {
            for (const auto& [attributeName, attribute] : node->GetAttributes()) {
                const std::string label = name + "." + attribute->GetName();
                scene.byLabel[label] = Graph->GetAttributeByUUID(attribute->GetUUIDString());
                scene.labelOf[attribute->GetUUIDString()] = label;
            }
        }
        scene.feeders = {s1, s2};
        return scene;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Pairs before; // connected first, one by one
        Pairs batch;
    };
    const Case cases[] = {
        {"every pair plain", {}, {{"s1.Out", "n.In"}, {"s2.Out", "n.In2"}, {"s1.Out", "n.In3"}}},
        {"a wrong direction half-way", {}, {{"s1.Out", "n.In"}, {"s2.In", "n.In2"}, {"s1.Out", "n.In3"}}},
        {"an output as destination", {}, {{"s1.Out", "n.In"}, {"s2.Out", "n.Out"}}},
        {"an input fed already", {{"s2.Out", "n.In2"}}, {{"s1.Out", "n.In"}, {"s1.Out", "n.In2"}}},
        {"one input twice", {}, {{"s1.Out", "n.In"}, {"s2.Out", "n.In"}, {"s2.Out", "n.In3"}}},
        {"a cycle half-way", {{"n.Out", "s2.In"}}, {{"s1.Out", "n.In2"}, {"s2.Out", "n.In"}, {"s1.Out", "n.In3"}}},
        {"a later destination among the feeders", {}, {{"s1.Out", "n.In"}, {"s1.Out", "s2.In"}}},
    };
    struct Outcome {
        std::size_t connected = 0;
        std::vector<std::string> lines;
        std::map<std::string, std::vector<std::string>> state;
        std::set<std::string> recorded;
        std::vector<std::string> logged;
        std::uint64_t generations = 0;
    };
    const auto run = [&](const Case& c, bool asBatch) {
        Scene scene = makeScene();
        const auto labels = [&](const auto& texts) {
            std::vector<std::string> out;
            for (const auto& text : texts)
                out.push_back(scene.labelOf.count(std::string(text)) ? scene.labelOf.at(std::string(text)) : "?");
            return out;
        };
        for (const auto& [from, to] : c.before)
            EXPECT_TRUE(Link(scene.byLabel.at(from).get(), scene.byLabel.at(to).get())) << c.name;
        Graph->CreateStorePoint();
        const std::vector<const SGBaseNode*> upstream =
            Graph->UpstreamOf({scene.feeders[0], scene.feeders[1]});
        const std::uint64_t start = Graph->GetConnectionGeneration();
        Outcome outcome;
        {
            LogCapture log;
            if (asBatch) {
                std::vector<SceneGraph::ConnectionEnds> pairs;
                for (const auto& [from, to] : c.batch)
                    pairs.push_back({&scene.byLabel.at(from), &scene.byLabel.at(to)});
                outcome.connected = Graph->ConnectAttributeBatch(pairs.data(), pairs.size(), false, upstream);
            } else {
                for (const auto& [from, to] : c.batch)
                    outcome.connected +=
                        Graph->ConnectAttributes(scene.byLabel.at(from), scene.byLabel.at(to), false, &upstream) ? 1 : 0;
            }
            outcome.lines = log.Lines();
        }
        for (const auto& [label, attribute] : scene.byLabel) {
            std::vector<std::string>& state = outcome.state[label];
            state = labels(attribute->GetInfo().DestinationUUIDs);
            state.push_back("committed:");
            for (const std::string& text : labels(attribute->GetCommittedInfo().DestinationUUIDs))
                state.push_back(text);
            state.push_back("source " + (attribute->GetInfo().SourceUUID.empty()
                                             ? std::string("none")
                                             : labels(std::vector{attribute->GetInfo().SourceUUID}).front()));
            state.push_back("committed source " + (attribute->GetCommittedInfo().SourceUUID.empty()
                                                       ? std::string("none")
                                                       : labels(std::vector{attribute->GetCommittedInfo().SourceUUID}).front()));
            state.push_back(attribute->IsDirty() ? "dirty" : "clean");
            if (auto* number = AttributeCast<double>(attribute.get()))
                state.push_back(std::to_string(number->GetValueNoUpdate()));
        }
        const auto recorded = labels(Graph->GetNewlyModifiedConns());
        outcome.recorded = {recorded.begin(), recorded.end()};
        outcome.generations = Graph->GetConnectionGeneration() - start;
        std::vector<SGBaseAttribute*> logged;
        EXPECT_TRUE(WiringChangesSince(start, Graph->GetConnectionGeneration(), logged)) << c.name;
        for (SGBaseAttribute* destination : logged)
            outcome.logged.push_back(scene.labelOf.at(destination->GetUUIDString()));
        return outcome;
    };
    for (const Case& c : cases) {
        const Outcome batch = run(c, true);
        const Outcome oneByOne = run(c, false);
        EXPECT_EQ(batch.connected, oneByOne.connected) << c.name;
        EXPECT_EQ(batch.lines, oneByOne.lines) << c.name;
        EXPECT_EQ(batch.state, oneByOne.state) << c.name;
        EXPECT_EQ(batch.recorded, oneByOne.recorded) << c.name;
        EXPECT_EQ(batch.generations, oneByOne.generations) << c.name;
        EXPECT_EQ(batch.logged, oneByOne.logged) << c.name;
    }
    // The plain batch: all three connected, the values pulled, each its own generation.
    const Outcome plain = run(cases[0], true);
    EXPECT_EQ(plain.connected, 3u);
    EXPECT_EQ(plain.generations, 3u);
    EXPECT_EQ(plain.logged, (std::vector<std::string>{"n.In", "n.In2", "n.In3"}));
    EXPECT_EQ(plain.state.at("s1.Out").front(), "n.In");
    EXPECT_EQ(plain.state.at("n.In2").back(), std::to_string(3.0));
}

// Changes noted as a batch after a later one was noted keep the log in the order of generations.
TEST_F(ConnectionTest, WiringChangesNotedLateTakeTheirPlaceInTheLog)
{
    const std::uint64_t start = Graph->GetConnectionGeneration();
    for (int k = 0; k < 4; ++k)
        Graph->AdvanceConnectionGeneration();
    NoteWiringChange(start + 3, C->In());
    const WiringChange early[] = {{start + 1, A->In()}, {start + 2, B->In()}};
    NoteWiringChanges(early, std::size(early));
    const WiringChange last[] = {{start + 4, A->Out()}};
    NoteWiringChanges(last, std::size(last));
    std::vector<SGBaseAttribute*> logged;
    ASSERT_TRUE(WiringChangesSince(start, start + 4, logged));
    EXPECT_EQ(logged, (std::vector<SGBaseAttribute*>{A->In(), B->In(), C->In(), A->Out()}));

    // Past the log's room (a few thousand) the oldest changes leave it, late ones included, and a
    // reader asking across them is told to start over; the newest stay, in order.
    std::vector<SGBaseAttribute*> cycle{A->In(), B->In(), C->In()};
    const std::uint64_t first = Graph->GetConnectionGeneration();
    for (int k = 1; k <= 5000; ++k) {
        Graph->AdvanceConnectionGeneration();
        if (k % 2 == 0) { // every second change noted after the next one, as a batch would
            const WiringChange pair[] = {{first + k, cycle[k % 3]}, {first + k - 1, cycle[(k - 1) % 3]}};
            NoteWiringChange(pair[0].generation, pair[0].destination);
            NoteWiringChanges(&pair[1], 1);
        }
    }
    EXPECT_FALSE(WiringChangesSince(first, first + 5000, logged));
    EXPECT_TRUE(logged.empty());
    ASSERT_TRUE(WiringChangesSince(first + 1000, first + 5000, logged));
    ASSERT_EQ(logged.size(), 4000u);
    for (std::size_t k = 0; k < logged.size(); ++k)
        ASSERT_EQ(logged[k], cycle[(1001 + k) % 3]) << k;
    const WiringChange stale[] = {{first + 1, A->Out()}};
    NoteWiringChanges(stale, 1); // older than all kept: it does not stay
    ASSERT_TRUE(WiringChangesSince(first + 4000, first + 5000, logged));
    EXPECT_EQ(logged.size(), 1000u);
    EXPECT_FALSE(WiringChangesSince(first, first + 2, logged));
}

} // namespace
} // namespace TAVO::Testing
