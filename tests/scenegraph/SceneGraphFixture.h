#pragma once
// Shared builders of the scene-graph tests: a fresh graph holding only its root, a small node class
// whose update counts itself; the log capture comes with it.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

// A node with one double input "In" and one double output "Out" = In + Offset, plus whatever
// attributes a test adds before it is registered. Counts its updates.
class CountingNode : public SGBaseNode {
public:
    explicit CountingNode(double offset = 1.0, DirtyPolicy outPolicy = FromInputs);
    int GetType() override { return 1; }
    void ReadInputs() override;
    void Compute() override { Result = Read + Offset; }
    void WriteOutputs() override;

    SGAttribute<double>* In() const { return GetAttributeAs<double>("In"); }
    SGAttribute<double>* Out() const { return GetAttributeAs<double>("Out"); }
    SGAttribute<std::string>* Self() const { return GetAttributeAs<std::string>("Self"); }

    int Updates = 0;
    double Offset;
    double Read = 0.0;
    double Result = 0.0;
};

class SceneGraphTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A registered CountingNode (the graph owns it).
    CountingNode* AddCountingNode(double offset = 1.0, DirtyPolicy outPolicy = FromInputs);
    // Connects an output to an input by attribute; returns Connect's answer.
    bool Link(SGBaseAttribute* source, SGBaseAttribute* destination);

    SceneGraph* Graph = nullptr;
};

} // namespace TAVO::Testing
