#pragma once
// Builders shared by the animation-node tests: a timeline, curve nodes with keys, chains of curves
// over one animated attribute, and a watchdog for pulls that must not deadlock.
#include "SceneGraphFixture.h"

#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/curves/CurveKeys.h"

#include <functional>
#include <utility>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

// A stand-in for an animated transform (type 2): inputs TransX (double), Rotation (quaternion) and
// Parent; TransX and Rotation are copied to
// the outputs TransXOut and RotationOut. Counts its updates.
class PoseNode : public SGBaseNode {
public:
    PoseNode();
    int GetType() override { return 2; }
    void ReadInputs() override;
    void Compute() override {}
    void WriteOutputs() override;

    int Updates = 0;

private:
    double TransX = 0.0;
    Math::Quaternion Rotation;
};

// A node of any type with the string inputs the scene look-ups read: Parent, Skeleton and Joint.
class LinkNode : public SGBaseNode {
public:
    explicit LinkNode(int type);
    int GetType() override { return Type; }
    void ReadInputs() override {}
    void Compute() override {}
    void WriteOutputs() override {}

private:
    int Type;
};

class AnimGraphTest : public SceneGraphTest {
protected:
    void SetUp() override;

    // A registered node of the given type; fails the test when none is made.
    SGBaseNode* MakeNode(int type, const std::string& name);
    // A registered curve node with (knot, value) keys, interpolating as `interpolation`.
    SGInterpBezierAC<double>* MakeCurve(const std::vector<std::pair<double, double>>& keys,
                                        Math::InterpolationType interpolation = Math::InterpolationType::StepPrevious);
    // Connects the timeline's CurrentFrameOut to the node's Frame.
    void DriveFrame(SGBaseNode* node);
    void SetFrame(double frame);
    // A registered PoseNode (the graph owns it).
    PoseNode* MakePose();
    // A registered LinkNode with the given string inputs set.
    LinkNode* MakeLink(int type, const std::string& parent, const std::string& skeleton = "",
                       const std::string& joint = "");
    bool LinkByName(SGBaseNode* source, const char* sourceName, SGBaseNode* destination, const char* destinationName);

    // Reads until the lazy chain has settled (dirty flags trail a pull by one read per node).
    template <class T>
    T Settled(SGAttribute<T>* attribute)
    {
        T value = attribute->GetValue();
        for (int read = 0; read < 4; ++read)
            value = attribute->GetValue();
        return value;
    }

    SGBaseNode* Timeline = nullptr;
};

// Runs `pull` on another thread; fails and ends the test program when it does not return in time
// (a deadlocked thread cannot be recovered).
void FinishesWithoutDeadlock(const std::function<void()>& pull);

template <class T>
T ValueOf(const SGBaseNode* node, const char* name)
{
    EXPECT_NE(node->GetAttributeAs<T>(name), nullptr) << name;
    return node->ValueOf<T>(name);
}

template <class T>
void SetInput(SGBaseNode* node, const char* name, const T& value)
{
    EXPECT_TRUE(node->SetValueOf(name, value)) << name;
}

} // namespace TAVO::Testing
