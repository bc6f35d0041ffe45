// The sketch spline node: a finished stroke becomes keys, a cleared or too short one none.
#include "SceneGraphFixture.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/nodes/SGSketchSpline.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::CPs;
using Math::Vec3;

class SketchSplineNodeTest : public SceneGraphTest {
protected:
    // Goes through the graph's factory, then looks the node up by UUID. The cast gives null when
    // the node is missing or of another type, which the first test asserts against.
    SGSketchSpline* MakeSketch()
    {
        const std::string uuid = Graph->CreateNode(static_cast<int>(NodeType::SketchSpline), "DefaultSpline", true);
        return dynamic_cast<SGSketchSpline*>(Graph->GetSGNode(uuid));
    }
    // Points on the x axis, 0.1 apart: Stroke(40) runs from x = 0 to 3.9, and Stroke(0) is empty.
    // A straight line keeps the expected number of keys at two, one for each end.
    static std::vector<Vec3> Stroke(int n)
    {
        std::vector<Vec3> p;
        for (int i = 0; i < n; ++i)
            p.push_back(Vec3(0.1 * i, 0.0, 0.0));
        return p;
    }
    static CPs<Vec3> Keys(SGSketchSpline* node)
    {
        return node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue();
    }
};

TEST_F(SketchSplineNodeTest, StraightStrokeGivesTwoKeysOnTheCurve)
{
    SGSketchSpline* node = MakeSketch();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), 12);
    EXPECT_EQ(node->GetSketchSpline()->GetCurve()->GetName(), "DefaultSpline_Internal_Spline");
    node->SetStroke(Stroke(40));
    // Reading ForceUpdate evaluates the node, which carries the keys into the curve that is
    // compared below.
    node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    const CPs<Vec3> keys = Keys(node);
    ASSERT_EQ(keys.cps.size(), 2u);
    // The knot is the index of the last of the 40 points, not its x of 3.9.
    EXPECT_EQ(keys.cps[1].knot, 39.0);
    auto curve = node->GetSketchSpline()->GetCurve();
    EXPECT_TRUE(CPsEqual(curve->GetCPs(), keys));
    EXPECT_FALSE(curve->GetSamplesRef().empty()); // Compute sampled it
    // Two fewer than the 40 points.
    EXPECT_EQ(node->GetSketchSpline()->Curvature.size(), 38u);
}

TEST_F(SketchSplineNodeTest, ShortStrokesClearTheKeysOfTheLastOne)
{
    SGSketchSpline* node = MakeSketch();
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        // A full stroke comes first in each round so that there are two keys to lose; without it
        // an empty result would prove nothing.
        node->SetStroke(Stroke(30));
        ASSERT_EQ(Keys(node).cps.size(), 2u);
        node->SetStroke(Stroke(n));
        EXPECT_TRUE(Keys(node).cps.empty());
        node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
        EXPECT_TRUE(node->GetSketchSpline()->GetCurve()->GetCPs().cps.empty());
    }
}

TEST_F(SketchSplineNodeTest, ClearSketchEmptiesStrokeAndKeys)
{
    SGSketchSpline* node = MakeSketch();
    node->SetStroke(Stroke(30));
    node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    node->ClearSketch();
    EXPECT_TRUE(Keys(node).cps.empty());
    EXPECT_TRUE(node->GetSketchSpline()->GetPoints().empty());
    // No ForceUpdate read follows ClearSketch, so the points and samples must be gone without one.
    EXPECT_TRUE(node->GetSketchSpline()->GetCurve()->GetSamplesRef().empty());
}

TEST_F(SketchSplineNodeTest, StashCopiesKeysOnRequestOnly)
{
    SGSketchSpline* node = MakeSketch();
    node->GetAttributeAs<bool>("ForceUpdate")->GetValue(); // first evaluation stashes the empty keys
    node->SetStroke(Stroke(30));
    node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    EXPECT_TRUE(node->GetControlPointCache().cps.empty());
    auto* stash = node->GetAttributeAs<bool>("StashLocalParams");
    stash->SetValue(true);
    // Marked dirty as well as set, so the request does not depend on the value having changed.
    stash->MarkDirty();
    node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    EXPECT_EQ(node->GetControlPointCache().cps.size(), 2u);
    node->ClearSketch();
    EXPECT_EQ(node->GetControlPointCache().cps.size(), 2u); // kept until the next request
}

} // namespace
} // namespace TAVO::Testing
