#pragma once
// Two humanoids in a new default scene (a source at the origin and a differently built target beside
// it), their rest poses saved as the rest-pose command saves them, and the default retargeter node.
#include "retarget/nodes/SGRetargeter.h"
#include "tests/support/SkeletonFixtures.h"

#include "core/log/TAVOLogger.h"
#include "core/math/Mat4x4.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/retarget/RetargetMap.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

class RetargetTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Imports the tree's joints with the root moved by offset; returns the UUID of the skeleton node
    // the import made for them.
    std::string Import(JointTree tree, const Math::Vec3& offset);
    // The source humanoid and the target one: "T_" names, a spine one joint longer, legs x1.3, arms x0.8.
    void ImportPair();
    // Records the current local rotation and translation of every joint of every skeleton.
    void SaveRestPoses();
    // The pair imported, their rest poses saved, every joint of each chosen as its side, mapped
    // automatically.
    void MapPair();
    std::string NodeNamed(const std::string& name) const;
    std::string NameOf(const std::string& uuid) const;
    std::vector<std::string> JointsOf(const std::string& skeleton) const;
    SG::SGRetargeter& RetargeterNode() const;
    // Writes the two joint lists into "Sources" and "Targets".
    void ChooseSides(const std::vector<std::string>& sources, const std::vector<std::string>& targets);
    // The mapping as "source name -> target name" texts, in map order.
    std::vector<std::string> MappingNames() const;
    // The orange and grey lines logged since the fixture started.
    std::vector<std::string> Lines() const;

    SG::SceneGraph* Graph = nullptr;
    std::string SourceSkeleton;
    std::string TargetSkeleton;
    std::unique_ptr<Logger::TAVOLogger> Logger;
    std::unique_ptr<QSignalSpy> LogSpy;
};

} // namespace TAVO::Testing
