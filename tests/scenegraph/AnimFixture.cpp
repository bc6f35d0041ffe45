/*
 * Builds small animation graphs for tests and moves them through time. SetUp adds a timeline to
 * the base fixture's graph, and the other helpers add nodes to that same graph and link them by
 * attribute name. A frame set on the timeline travels through CurrentFrameOut to the Frame input
 * of each node given to DriveFrame, which MakeCurve calls for its own curves. The watchdog at the
 * end stands apart and only limits how long a read may take.
 */
#include "AnimFixture.h"

#include "core/objectmodel/NodeType.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace TAVO::Testing {

using namespace SG;

PoseNode::PoseNode()
    : SGBaseNode(nullptr)
{
    // ReadInputs and WriteOutputs look these names up again and use the result unchecked, so a
    // renamed attribute must be changed there too.
    AddDoubleAttribute("TransX", Input, FromInputs, true, 0.0);
    AddAttribute(CreateQuaternionAttribute("Rotation", Input, FromInputs, this, true, Math::Quaternion()));
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddDoubleAttribute("TransXOut", Output, FromInputs, true, 0.0);
    AddAttribute(CreateQuaternionAttribute("RotationOut", Output, FromInputs, this, true, Math::Quaternion()));
}

void PoseNode::ReadInputs()
{
    // Goes up by one with each run of ReadInputs, so a test can tell whether a pull evaluated the
    // node again.
    ++Updates;
    TransX = GetAttributeAs<double>("TransX")->GetValue();
    Rotation = GetAttributeAs<Math::Quaternion>("Rotation")->GetValue();
}

void PoseNode::WriteOutputs()
{
    GetAttributeAs<double>("TransXOut")->SetValue(TransX);
    GetAttributeAs<Math::Quaternion>("RotationOut")->SetValue(Rotation);
}

LinkNode::LinkNode(int type)
    : SGBaseNode(nullptr)
    , Type(type)
{
    for (const char* name : {"Parent", "Skeleton", "Joint"})
        AddStringAttribute(std::string(name), Input, FromInputs, true, "");
}

LinkNode* AnimGraphTest::MakeLink(int type, const std::string& parent, const std::string& skeleton,
                                  const std::string& joint)
{
    auto* node = new LinkNode(type);
    Graph->AddNode(node);
    // The three inputs are stored as plain text and not as connections, so a test can also pass an
    // empty string or the UUID of a node that does not exist.
    SetInput(node, "Parent", parent);
    SetInput(node, "Skeleton", skeleton);
    SetInput(node, "Joint", joint);
    return node;
}

PoseNode* AnimGraphTest::MakePose()
{
    auto* node = new PoseNode();
    Graph->AddNode(node);
    return node;
}

void AnimGraphTest::SetUp()
{
    SceneGraphTest::SetUp();
    Timeline = MakeNode(ToInt(NodeType::TimeLine), "Timeline");
}

SGBaseNode* AnimGraphTest::MakeNode(int type, const std::string& name)
{
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateNode(type, name, true));
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded and
    // the caller still receives the null pointer.
    EXPECT_NE(node, nullptr) << "type " << type;
    return node;
}

SGInterpBezierAC<double>* AnimGraphTest::MakeCurve(const std::vector<std::pair<double, double>>& keys,
                                                   Math::InterpolationType interpolation)
{
    // A dynamic_cast of null is null, so the one check below covers both a node that was not made
    // and a node of another type.
    auto* curve = dynamic_cast<SGInterpBezierAC<double>*>(MakeNode(ToInt(NodeType::InterpBezierAC), "Curve"));
    if (!curve)
        return nullptr;
    Math::CPs<double> list;
    for (const auto& [knot, value] : keys) {
        Math::ControlPoint<double> key;
        key.knot = knot;
        // Each tangent starts on its own key. The loop below moves only those that face a
        // neighbour, so a single key keeps both of its tangents in place.
        key.value = key.tanIn = key.tanOut = value;
        key.knotTanIn = key.knotTanOut = knot;
        list.cps.push_back(key);
    }
    // Time handles a third of the span toward each neighbour: the time curve is then the straight line.
    for (std::size_t i = 0; i + 1 < list.cps.size(); ++i) {
        // Keys at 0 and 10 give third = 3.33, so the handles sit at 3.33 and 6.67 and the time
        // curve is exactly 10t.
        const double third = (list.cps[i + 1].knot - list.cps[i].knot) / 3.0;
        list.cps[i].knotTanOut = list.cps[i].knot + third;
        list.cps[i + 1].knotTanIn = list.cps[i + 1].knot - third;
    }
    SetInput(curve, "ControlPoints", list);
    SetInput(curve, "InterpolationType", interpolation);
    DriveFrame(curve);
    return curve;
}

void AnimGraphTest::DriveFrame(SGBaseNode* node)
{
    EXPECT_TRUE(LinkByName(Timeline, "CurrentFrameOut", node, "Frame"));
}

void AnimGraphTest::SetFrame(double frame)
{
    // Sets the input only. Nodes downstream take up the new frame when they are next read.
    SetInput(Timeline, "CurrentFrame", frame);
}

bool AnimGraphTest::LinkByName(SGBaseNode* source, const char* sourceName, SGBaseNode* destination,
                               const char* destinationName)
{
    return Graph->ConnectByName(source->GetUUID(), sourceName, destination->GetUUID(), destinationName, true);
}

void FinishesWithoutDeadlock(const std::function<void()>& pull)
{
    // The future of a packaged_task does not block when it is destroyed, unlike one from
    // std::async, so the time limit below can take effect.
    std::packaged_task<void()> task(pull);
    auto done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the pull deadlocked";
        worker.detach();
        // _Exit skips destructors and exit handlers, which could otherwise wait for locks that the
        // stuck thread still holds.
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
}

} // namespace TAVO::Testing
