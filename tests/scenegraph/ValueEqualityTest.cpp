// The equality SetValue uses for each value type: deep, exact for floating point, NaN unequal.
#include "ValueSamples.h"

#include "scenegraph/core/SGBaseNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TAVO::Testing {

using namespace SG;
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
bool Same(const T& lhs, const T& rhs)
{
    // Goes through the traits instead of operator==, because the two may differ for a type.
    return ValueTraits<T>::Equal(lhs, rhs);
}

TEST(ValueEquality, ScalarsAreExact)
{
    EXPECT_FALSE(Same(NaN, NaN));
    // Zeros of either sign are equal, so the comparison is by value and not by bit pattern.
    EXPECT_TRUE(Same(0.0, -0.0));
    // The next double after 1.0 is only about 2.2e-16 away, so even a tiny tolerance would fail
    // here.
    EXPECT_FALSE(Same(1.0, std::nextafter(1.0, 2.0)));
    EXPECT_FALSE(Same(std::nanf(""), std::nanf("")));
    EXPECT_FALSE(Same(-1, 1));
    EXPECT_FALSE(Same(0u, 1u));
}

TEST(ValueEquality, TextsAndListsCompareEveryByteAndPosition)
{
    // The explicit lengths keep the embedded null in the string. A comparison that stopped at the
    // null would see "a" on both sides here and in the next check.
    EXPECT_FALSE(Same(std::string("a\0b", 3), std::string("a\0c", 3)));
    EXPECT_FALSE(Same(std::string("a"), std::string("a\0", 2)));
    EXPECT_FALSE(Same(std::vector<std::string>{"a", "b"}, std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(Same(std::vector<std::string>{}, std::vector<std::string>{}));
    EXPECT_FALSE(Same(QJsonObject{{"k", 1}}, QJsonObject{{"k", 1}, {"l", 2}}));
    // The order in which keys are inserted into a JSON object does not count, unlike the order of
    // a list's elements.
    EXPECT_TRUE(Same(QJsonObject{{"k", 1}, {"l", 2}}, QJsonObject{{"l", 2}, {"k", 1}}));
}

TEST(ValueEquality, MathTypesUseTheirTolerancesAndNaNIsUnequal)
{
    // The two offsets bracket the tolerance: 0.9e-6 still counts as equal and 2e-6 no longer does.
    EXPECT_TRUE(Same(Math::Vec3(1, 2, 3), Math::Vec3(1, 2, 3 + 0.9e-6)));
    EXPECT_FALSE(Same(Math::Vec3(1, 2, 3), Math::Vec3(1, 2, 3 + 2e-6)));
    EXPECT_FALSE(Same(Math::Vec3(1, 2, NaN), Math::Vec3(1, 2, NaN)));
    // A quaternion and its negation describe the same rotation but are different values here, so
    // writing one over the other is a change.
    EXPECT_FALSE(Same(Math::Quaternion(0, 0, 0, 1), Math::Quaternion(0, 0, 0, -1)));
    Math::Mat4x4 shifted;
    // The matrix tolerance is wider than the vector one: 0.9e-5 passes here, while 2e-6 already
    // fails for Vec3.
    shifted.m[3] = 0.9e-5;
    EXPECT_TRUE(Same(Math::Mat4x4(), shifted));
    shifted.m[3] = NaN;
    EXPECT_FALSE(Same(Math::Mat4x4(), shifted));
}

// A write of a 4x4 matrix compares its translation row first: every element, in or out of that
// row, still decides as the matrix's own tolerance equality does.
TEST(ValueEquality, MatricesCompareEveryElementWhateverTheOrder)
{
    // No change, a small step either way, one just too large, a big one and NaN. Each is applied
    // to each of the 16 elements.
    const double offsets[] = {0.0, 0.9e-5, -0.9e-5, 2e-5, -3.0, NaN};
    for (int element = 0; element < 16; ++element) {
        for (const double offset : offsets) {
            Math::Mat4x4 base = Math::Mat4x4::ComposeSRT({1, 2, 3}, Math::Mat4x4(), {4, 5, 6});
            Math::Mat4x4 other = base;
            other.m[element] += offset;
            // The expected result is the matrix's own Equals and not a fixed answer, and the
            // swapped call below shows that the order of the arguments does not matter.
            EXPECT_EQ(Same(base, other), base.Equals(other)) << "element " << element << ", offset " << offset;
            EXPECT_EQ(Same(other, base), other.Equals(base)) << "element " << element << ", offset " << offset;
        }
    }
    Math::Mat4x4 moved;
    moved.m[0] = 5.0;
    // Element 13 lies in the translation row and moves by less than the tolerance, so that row
    // alone says equal. Element 0, 5 against 1, must still decide.
    moved.m[13] = 1e-6;
    EXPECT_FALSE(Same(Math::Mat4x4(), moved)) << "a translation within the tolerance still compares the rest";
}

TEST(ValueEquality, SetValueWithinToleranceStoresNothing)
{
    SGAttribute<Math::Vec3> attribute("v", Output, FromInputs, nullptr, true, Math::Vec3(1, 2, 3));
    EXPECT_FALSE(attribute.SetValue(Math::Vec3(1, 2, 3 + 1e-7)));
    // The stored z is exactly 3.0 and not 3.0000001: a write within the tolerance is dropped, not
    // merged, and SetValue reports false.
    EXPECT_EQ(attribute.GetValueNoUpdate().z, 3.0);
}

} // namespace
} // namespace TAVO::Testing

namespace TAVO::Testing {
namespace {

TEST(AttributeFactories, EnumerationDefaultsAreStoredAsGivenInRangeOrNot)
{
    // The smallest node that can own attributes: its overrides do nothing, so the state checked
    // below comes from adding the attribute alone.
    struct Plain : SGBaseNode {
        Plain() : SGBaseNode(nullptr) {}
        int GetType() override { return 1; }
        void Compute() override {}
        void ReadInputs() override {}
        void WriteOutputs() override {}
    } node;
    node.AddLightTypeAttribute("Kind", Input, FromInputs, true, 17);
    auto* kind = node.GetAttributeAs<SceneObj::LightType>("Kind");
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(static_cast<int>(kind->GetValueNoUpdate()), 17);
    // The default fills the committed value as well as the current one. That fits the next two
    // checks: a new attribute has no change to report, yet it is dirty.
    EXPECT_EQ(static_cast<int>(kind->GetCommittedValue()), 17);
    EXPECT_FALSE(kind->IsChanged());
    EXPECT_TRUE(kind->IsDirty());
}

TEST(ValueEquality, RecordsCompareEveryFieldInOrder)
{
    SceneObj::TextureInfo textures{{"a.png", "b.png"}, {}, {0, 1}};
    SceneObj::TextureInfo swapped{{"b.png", "a.png"}, {}, {0, 1}};
    EXPECT_FALSE(Same(textures, swapped));
    // The first list is a prefix of the second, so a loop over the shared length alone would miss
    // the difference.
    EXPECT_TRUE(IndexWeightVectorDiffers({{1, 0.5f}}, {{1, 0.5f}, {1, 0.5f}}));
    EXPECT_FALSE(VertexInfoDiffers(SceneObj::VertexInfo(3), SceneObj::VertexInfo(3)));
    SceneObj::VertexInfo withNaN(1);
    withNaN[0].normal[1] = std::nanf("");
    // The same object stands on both sides, so a shortcut for equal addresses would wrongly report
    // no difference.
    EXPECT_TRUE(VertexInfoDiffers(withNaN, withNaN));
}

} // namespace
} // namespace TAVO::Testing
