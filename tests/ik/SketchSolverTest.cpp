// SketchSolver::SolvePaperMethod: a chain laid along a stroke seen through the camera.
#include "SketchFixtures.h"

#include "ik/sketch/SketchSolver.h"
#include "tests/support/SkeletonFixtures.h"


#include <gtest/gtest.h>

using namespace TAVO;
using namespace TAVO::Testing;
using Math::Quaternion;
using Math::Vec3;

namespace {

using Chain = std::vector<std::shared_ptr<Skeleton::Joint>>;

Chain ChainOf(const JointTree& tree)
{
    return tree.joints;
}

std::vector<Quaternion> Rotations(const Chain& chain)
{
    std::vector<Quaternion> rotations;
    for (const auto& joint : chain)
        rotations.push_back(joint->GetRotation());
    return rotations;
}

bool SameRotations(const std::vector<Quaternion>& a, const std::vector<Quaternion>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].NotEquals(b[i]))
            return false;
    return true;
}


} // namespace

TEST(SketchSolver, LaysAFourJointChainAlongAnArc)
{
    for (bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        auto camera = MakeSketchCamera(orthographic);
        JointTree arm = BuildChain(4); // up +Y, bones of 1
        const Chain chain = ChainOf(arm);
        const auto stroke = StrokeOver(*camera, Arc(Vec3(), 1.9, 3.0));

        Sketch::SketchSolver solver("Solver");
        solver.SolvePaperMethod(camera, stroke, chain);

        const auto positions = ChainPositions(chain);
        // The bones keep their lengths.
        for (size_t k = 1; k < positions.size(); ++k)
            EXPECT_NEAR(positions[k].Subtract(positions[k - 1]).Length(), 1.0, 1e-9);
        // A bone's image is about 0.1 long on the sketch plane (1.0 for the orthographic camera).
        const double imageBone = orthographic ? 1.0 : 0.101;
        EXPECT_LT(LargestImageDistance(*camera, positions, stroke), 0.05 * imageBone);
        // The last joint is never turned.
        EXPECT_TRUE(chain.back()->GetRotation().Equals(Quaternion()));
    }
}

TEST(SketchSolver, StrokeShorterThanTheChainTurnsTheBonesUpToItsEnd)
{
    auto camera = MakeSketchCamera();
    JointTree arm = BuildChain(5);
    const Chain chain = ChainOf(arm);
    // A straight stroke along +X of 1.5 bones.
    const auto stroke = StrokeOver(*camera, {Vec3(0, 0, 0), Vec3(0.75, 0, 0), Vec3(1.5, 0, 0)});

    Sketch::SketchSolver().SolvePaperMethod(camera, stroke, chain);

    const auto positions = ChainPositions(chain);
    EXPECT_NEAR(positions[1].x, 1.0, 1e-6); // bone 0 along the stroke
    EXPECT_NEAR(positions[1].y, 0.0, 1e-6);
    // Bone 1 passes the stroke's end: aimed at the last point, so it stays on the X axis.
    EXPECT_NEAR(positions[2].y, 0.0, 1e-6);
    // The bones after it are not turned.
    EXPECT_TRUE(chain[2]->GetRotation().Equals(Quaternion()));
    EXPECT_TRUE(chain[3]->GetRotation().Equals(Quaternion()));
}

TEST(SketchSolver, CasesThatLeaveTheChainAlone)
{
    auto camera = MakeSketchCamera();
    struct Case {
        const char* Name;
        int Joints;
        std::vector<Vec3> Curve;
        const char* Line;
    };
    const Case cases[] = {
        {"one joint", 1, {Vec3(0, 0, 0), Vec3(1, 0, 0)}, "SolvePaperMethod(): Joints Size < 2, returning"},
        {"no joints", 0, {Vec3(0, 0, 0), Vec3(1, 0, 0)}, "SolvePaperMethod(): Joints Size < 2, returning"},
        {"stroke below 0.3 bones", 2, {Vec3(0, 0, 0), Vec3(0.2, 0, 0)}, nullptr},
        {"stroke without length", 3, {Vec3(0, 0, 0), Vec3(0, 0, 0)}, nullptr},
        {"one stroke point", 3, {Vec3(0.5, 0.5, 0)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        JointTree arm = BuildChain(std::max(c.Joints, 1), Vec3(0.3, 1.0, 0.0));
        Chain chain = ChainOf(arm);
        chain.resize(static_cast<size_t>(c.Joints));
        const auto before = Rotations(chain);
        TAVO::Testing::LogCapture lines;
        Sketch::SketchSolver().SolvePaperMethod(camera, StrokeOver(*camera, c.Curve), chain);
        EXPECT_TRUE(SameRotations(Rotations(chain), before));
        if (c.Line) {
            EXPECT_TRUE(LoggedInfo(lines, c.Line));
        }
    }
}

// A bone seen end-on (radius 0) or without length is skipped; the bones after it are still posed.
TEST(SketchSolver, DegenerateBonesAreSkippedAndTheRestArePosed)
{
    auto camera = MakeSketchCamera();
    const Vec3 degenerate[] = {Vec3(0, 0, 1), Vec3(0, 0, 0), Vec3(3e-6, 0, 0)};
    for (const Vec3& firstBone : degenerate) {
        SCOPED_TRACE(firstBone.x + firstBone.z);
        auto j0 = AddJoint("j0", Vec3(), nullptr);
        auto j1 = AddJoint("j1", firstBone, j0);
        auto j2 = AddJoint("j2", Vec3(0, 1, 0), j1);
        const Chain chain{j0, j1, j2};
        const Vec3 start = firstBone; // j1 in the world
        const auto stroke = StrokeOver(*camera, {start, start.Add(Vec3(0.5, 0, 0)), start.Add(Vec3(1.0, 0, 0))});

        Sketch::SketchSolver().SolvePaperMethod(camera, stroke, chain);

        EXPECT_TRUE(j0->GetRotation().Equals(Quaternion()));
        const auto positions = ChainPositions(chain);
        EXPECT_TRUE(std::isfinite(positions[2].x) && std::isfinite(positions[2].y));
        // Bone 1 now lies along the stroke (+X) in the image.
        const Sketch::ViewProjection view(*camera);
        const Vec3 image1 = view.OntoPlane(positions[1], stroke.front());
        const Vec3 image2 = view.OntoPlane(positions[2], stroke.front());
        const Vec3 along = image2.Subtract(image1);
        EXPECT_GT(along.x, 0.0);
        EXPECT_NEAR(along.y, 0.0, 1e-3 * along.Length());
    }
}
