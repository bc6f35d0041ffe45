// Diff records, their application, comparisons against JSON snapshots and value differences.
#include "JsonTestSupport.h"
#include "SceneGraphFixture.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/json/ValueDifference.h"

#include <cmath>
#include <random>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Checks how an attribute describes a change of its value as JSON and how such a description is
// applied again. Loose builds attributes outside any graph for most tests; they set a value and
// then compare MakeDiff, ApplyDiff, DiffAgainstJson or ChangedAgainstJson with exact expected
// results. Current and committed value are the state behind the records: SetValue moves only the
// current one, so a record can hold both sides. The last tests call ValueDifference and
// ApplyValueDifference directly, first with random pairs per type, then with chosen edge cases.
template <class T>
std::shared_ptr<SGAttribute<T>> Loose(const T& value, std::string name = "a", DirtyPolicy policy = FromInputs)
{
    return std::make_shared<SGAttribute<T>>(std::move(name), Input, policy, nullptr, true, value);
}

TEST(AttributeDiffRecord, ReplaceNoneAndNeverDirty)
{
    auto x = Loose<double>(2.0, "TransX");
    x->SetValue(1.5);
    // The prev half comes from the committed 2.0 and the cur half from the current 1.5. Qt prints
    // a whole double without a fraction, hence 2.
    EXPECT_EQ(Compact(x->MakeDiff()),
              "{\"Name\":\"TransX\",\"cur\":{\"Diff\":1.5,\"Op\":\"Replace\"},\"prev\":{\"Diff\":2,\"Op\":\"Replace\"}}");
    x->SetValue(2.0); // set back before a commit: no change, though the changed flag is set
    EXPECT_EQ(Compact(x->MakeDiff()), "{\"Name\":\"TransX\",\"cur\":{\"Diff\":0,\"Op\":\"None\"},\"prev\":{\"Diff\":0,\"Op\":\"None\"}}");

    auto never = Loose<float>(1.0f, "N", NeverDirty);
    never->SetValue(NAN);
    // With NeverDirty even a change from 1 to NaN yields None in both halves, and the record has
    // no Name key, unlike the unchanged record above.
    EXPECT_EQ(Compact(never->MakeDiff()), "{\"cur\":{\"Diff\":0,\"Op\":\"None\"},\"prev\":{\"Diff\":0,\"Op\":\"None\"}}");

    // NaN is unequal to itself, so the record says Replace although SetValue was not called.
    auto nan = Loose<double>(NAN);
    EXPECT_EQ(nan->MakeDiff()["cur"].toObject()["Op"], "Replace");
    auto u = Loose<unsigned>(0u);
    u->SetValue(4294967295u);
    // Unsigned values reach JSON as signed 32-bit numbers: 4294967295 has the same bits as -1.
    EXPECT_EQ(u->MakeDiff()["cur"].toObject()["Diff"], -1);
    auto ops = Loose<std::vector<UndoRedoOp>>({});
    ops->SetValue({UndoRedoOp{}});
    // Going from an empty list to one entry counts as a change, so prev is a Replace with an empty
    // array and not a None.
    EXPECT_EQ(Compact(ops->MakeDiff()["prev"].toObject()), "{\"Diff\":[],\"Op\":\"Replace\"}");
}

// Either half can be applied on its own: prev takes the value back to 1.5, cur brings it forward
// to 2.0 again.
TEST(AttributeDiffRecord, ApplyingHalves)
{
    auto x = Loose<double>(1.5);
    x->SetValue(2.0);
    QJsonObject record = x->MakeDiff();
    // ApplyDiff may add keys to the object it is given, so each half is first copied into a named,
    // modifiable object.
    QJsonObject prev = record["prev"].toObject();
    x->ApplyDiff(prev);
    EXPECT_EQ(x->GetValueNoUpdate(), 1.5);
    EXPECT_EQ(x->GetCommittedValue(), 1.5);
    QJsonObject cur = record["cur"].toObject();
    x->ApplyDiff(cur);
    EXPECT_EQ(x->GetValueNoUpdate(), 2.0);

    // Op has to match "Replace" exactly, in case and without trailing space. With the other texts
    // the 7 is ignored and the value stays 2.0.
    for (const char* op : {"replace", "Replace ", "None", ""}) {
        QJsonObject half{{"Op", op}, {"Diff", 7}};
        x->ApplyDiff(half);
        EXPECT_EQ(x->GetValueNoUpdate(), 2.0) << op;
    }
    // The whole record instead of a half: nothing applied, and it gains "Op": null.
    x->ApplyDiff(record);
    EXPECT_EQ(x->GetValueNoUpdate(), 2.0);
    // The key must be checked with contains first: the non-const operator[] in the next check
    // would itself insert a missing "Op" as null and then pass.
    ASSERT_TRUE(record.contains("Op"));
    EXPECT_TRUE(record["Op"].isNull());

    auto ops = Loose<std::vector<UndoRedoOp>>({UndoRedoOp{}, UndoRedoOp{}});
    QJsonObject replace{{"Op", "Replace"}, {"Diff", Parse("[1,2,3]")}};
    ops->ApplyDiff(replace);
    // The Replace does take effect, since the two old entries are gone, but the three array
    // elements are not turned into entries.
    EXPECT_TRUE(ops->GetValueNoUpdate().empty());
}

// Inside a graph, ApplyDiff counts as a modification only when it really changes the value: 0 onto
// 0 leaves the set empty, while 3 adds the UUID of the input and makes Out deliver 4.
TEST_F(SceneGraphTest, ApplyDiffOnInputRecordsTheChange)
{
    CountingNode* node = AddCountingNode();
    Graph->InitStorePoints();
    QJsonObject same{{"Op", "Replace"}, {"Diff", 0}};
    node->In()->ApplyDiff(same);
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    QJsonObject changed{{"Op", "Replace"}, {"Diff", 3}};
    node->In()->ApplyDiff(changed);
    EXPECT_EQ(Graph->GetNewlyModifiedAttribs(), std::set<std::string>{node->In()->GetUUIDString()});
    EXPECT_EQ(node->Out()->GetValue(), 4.0);
}

// The second argument selects the form. Relative (false) is current minus snapshot, here 1.5 - 2 =
// -0.5; absolute (true) is the current value, 1.5. Name and UUID come from the attribute, so the
// snapshot's "Elsewhere" does not show up.
TEST(AttributeSnapshot, DiffAgainstJsonRelativeAndAbsolute)
{
    auto x = Loose<double>(1.5, "TransX");
    QJsonObject snapshot{{"Value", 2}, {"Name", "Elsewhere"}};
    EXPECT_EQ(Compact(x->DiffAgainstJson(snapshot, false)),
              "{\"Name\":\"TransX\",\"UUID\":\"" + x->GetUUIDString() + "\",\"Value\":-0.5}");
    EXPECT_EQ(x->DiffAgainstJson(snapshot, true)["Value"], 1.5);

    auto i = Loose<int>(3);
    QJsonObject five{{"Value", 5}};
    EXPECT_EQ(i->DiffAgainstJson(five, false)["Value"], -2);
    auto u = Loose<unsigned>(1u);
    QJsonObject two{{"Value", 2}};
    // 1 - 2 wraps to 4294967295 in unsigned arithmetic, which JSON shows as -1.
    EXPECT_EQ(u->DiffAgainstJson(two, false)["Value"], -1);
    auto b = Loose<bool>(true);
    QJsonObject no{{"Value", false}};
    // The relative form for true against false is false, and only the absolute form shows the
    // current true. ApplyValueDifference interprets that false: subtracting it gives false, adding
    // it gives true.
    EXPECT_EQ(b->DiffAgainstJson(no, false)["Value"], false);
    EXPECT_EQ(b->DiffAgainstJson(no, true)["Value"], true);
    auto q = Loose<Math::Quaternion>(Math::Quaternion());
    QJsonObject qz{{"Value", Parse("[0,0,1,0]")}};
    // Subtraction runs per component with w last: the identity (0,0,0,1) minus (0,0,1,0) is
    // (0,0,-1,1).
    EXPECT_EQ(Compact(q->DiffAgainstJson(qz, false)["Value"]), "[0,0,-1,1]");
    auto obj = Loose<QJsonObject>(QJsonObject{{"k", 1}});
    QJsonObject other{{"Value", QJsonObject{{"k", 2}}}};
    // Objects are not subtracted, so even the relative form holds the whole current object.
    EXPECT_EQ(obj->DiffAgainstJson(other, false)["Value"], (QJsonObject{{"k", 1}}));

    // Equal within tolerance, or a type without a rule: the empty object.
    auto v = Loose<Math::Vec3>(Math::Vec3(1, 2, 3));
    QJsonObject near{{"Value", Parse("[1,2,3.0000001]")}};
    EXPECT_TRUE(v->DiffAgainstJson(near, false).isEmpty());
    QJsonObject far{{"Value", Parse("[1,2,3.001]")}};
    EXPECT_FALSE(v->DiffAgainstJson(far, true).isEmpty());
    auto s = Loose<std::string>("abc");
    QJsonObject text{{"Value", "d"}};
    // Strings have no difference rule, so the result is empty although "abc" and "d" differ.
    EXPECT_TRUE(s->DiffAgainstJson(text, false).isEmpty());
    auto interp = Loose<Math::InterpolationType>(Math::InterpolationType::Bezier);
    QJsonObject one{{"Value", 1}};
    EXPECT_TRUE(interp->DiffAgainstJson(one, false).isEmpty());
    auto layer = Loose<Animation::AnimationLayerType>(Animation::AnimationLayerType::Replace);
    // This enum yields its current value as a number even in the relative form: 3, not 3 - 1 = 2.
    EXPECT_EQ(layer->DiffAgainstJson(one, false)["Value"], 3);
}

TEST(AttributeSnapshot, ChangedAgainstJsonAndPrintedChange)
{
    auto i = Loose<int>(3, "Frame");
    QJsonObject snapshot{{"Value", 5}};
    QJsonObject fromSnapshot{{"Keep", 1}};
    QJsonObject fromCurrent;
    // On a change, Name and Value are written into both output objects, and keys already there,
    // such as Keep, survive.
    EXPECT_TRUE(i->ChangedAgainstJson(snapshot, fromSnapshot, fromCurrent));
    EXPECT_EQ(Compact(fromSnapshot), "{\"Keep\":1,\"Name\":\"Frame\",\"Value\":5}");
    EXPECT_EQ(Compact(fromCurrent), "{\"Name\":\"Frame\",\"Value\":3}");

    QJsonObject untouched{{"x", 1}};
    QJsonObject equal{{"Value", 3}};
    // Without a change neither output is written, so one object can stand in for both.
    EXPECT_FALSE(i->ChangedAgainstJson(equal, untouched, untouched));
    EXPECT_EQ(Compact(untouched), "{\"x\":1}");
    QJsonObject missing;
    EXPECT_TRUE(i->ChangedAgainstJson(missing, fromSnapshot, fromCurrent));
    // A missing Value reads as 0 for an int. 3 against 0 is a change, and the 5 left from the
    // first call is overwritten.
    EXPECT_EQ(fromSnapshot["Value"], 0);

    auto op = Loose<UndoRedoOp>(UndoRedoOp{Conn, "U", 1, "p"});
    QJsonObject anything{{"Value", Parse("[1]")}};
    EXPECT_TRUE(op->ChangedAgainstJson(anything, fromSnapshot, fromCurrent));
    // An UndoRedoOp is written as an empty array whatever it holds.
    EXPECT_EQ(fromCurrent["Value"], QJsonArray());

    QJsonArray holder{QJsonObject{{"Value", 5}, {"Name", "Other"}}};
    testing::internal::CaptureStdout();
    // Indexing the array gives a reference to its element, so the callee could alter holder; the
    // last check makes sure no Name was added. The returned object is empty even though the values
    // differ.
    EXPECT_TRUE(i->PrintChangeAgainstJson(holder[0]).isEmpty());
    holder[0] = QJsonObject{{"Value", 3}};
    i->PrintChangeAgainstJson(holder[0]);
    // Only one line is expected for two calls, because the second compares 3 with 3 and prints
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "For Attribute Frame Values changed : {\"Value\":5} -> {\"Value\":3}\n");
    EXPECT_FALSE(holder[0].toObject().contains("Name"));
}

// For the arithmetic types, D = ValueDifference(C, S) subtracted from C gives S back.
template <class T>
struct RandomValue;
template <> struct RandomValue<int> {
    // The cast maps the upper half of the 32-bit draws to negative numbers, so pairs whose
    // difference overflows int occur too.
    static int Make(std::mt19937& g) { return static_cast<int>(g()); }
};
template <> struct RandomValue<unsigned> {
    static unsigned Make(std::mt19937& g) { return g(); }
};
template <> struct RandomValue<float> {
    static float Make(std::mt19937& g) { return std::uniform_real_distribution<float>(-100, 100)(g); }
};
template <> struct RandomValue<double> {
    static double Make(std::mt19937& g) { return std::uniform_real_distribution<double>(-100, 100)(g); }
};
template <> struct RandomValue<bool> {
    static bool Make(std::mt19937& g) { return g() & 1u; }
};
template <> struct RandomValue<Color> {
    static Color Make(std::mt19937& g)
    {
        auto c = [&] { return RandomValue<float>::Make(g); };
        // A braced list is evaluated left to right, so the generator fills the components in a
        // fixed order; function arguments would not guarantee that.
        return {c(), c(), c(), c()};
    }
};
template <> struct RandomValue<Math::Vec3> {
    static Math::Vec3 Make(std::mt19937& g)
    {
        auto c = [&] { return RandomValue<double>::Make(g); };
        return {c(), c(), c()};
    }
};
template <> struct RandomValue<Math::Quaternion> {
    static Math::Quaternion Make(std::mt19937& g)
    {
        auto c = [&] { return RandomValue<double>::Make(g); };
        return {c(), c(), c(), c()};
    }
};
// Shared base for the matrix types: M needs a default constructor and an iterable member m of
// doubles.
template <class M>
struct RandomMatrix {
    static M Make(std::mt19937& g)
    {
        M m;
        for (double& e : m.m)
            e = RandomValue<double>::Make(g);
        return m;
    }
};
template <> struct RandomValue<Math::Mat3x3> : RandomMatrix<Math::Mat3x3> {};
template <> struct RandomValue<Math::Mat4x4> : RandomMatrix<Math::Mat4x4> {};

// The tolerance grows with b but never drops below that for 1: b = 50 allows 0.005, b = 0.01 still
// allows 0.0001.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }
bool Near(const Color& a, const Color& b) { return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a); }
template <class T>
bool Near(const T& a, const T& b)
{
    // The requires test is resolved at compile time, so types without Equals fall through to ==
    // instead of failing to compile.
    if constexpr (requires { a.Equals(b); })
        return a.Equals(b);
    else
        return a == b; // exact for the integers and bool
}

template <class T>
class ValueDifferenceRoundTrip : public ::testing::Test {};
using ArithmeticTypes = ::testing::Types<int, unsigned, float, double, bool, Color, Math::Vec3, Math::Quaternion,
                                         Math::Mat3x3, Math::Mat4x4>;
TYPED_TEST_SUITE(ValueDifferenceRoundTrip, ArithmeticTypes);

// With C = 5 and S = 7, D is -2: C - D gives 7 and S + D gives 5. Both directions are checked for
// each pair.
TYPED_TEST(ValueDifferenceRoundTrip, SubtractingTheDifferenceGivesTheSnapshot)
{
    using T = TypeParam;
    // The fixed seed repeats the same pairs on each run, so a failure can be reproduced.
    std::mt19937 g(20261216);
    int differing = 0;
    for (int i = 0; i < 500; ++i) {
        const T current = RandomValue<T>::Make(g);
        const T snapshot = RandomValue<T>::Make(g);
        T difference{};
        // False means the two values count as equal, so there is no difference to apply.
        if (!ValueDifference(current, snapshot, difference))
            continue;
        ++differing;
        T back{};
        ApplyValueDifference(current, difference, back, true);
        EXPECT_TRUE(Near(back, snapshot));
        T again{};
        ApplyValueDifference(snapshot, difference, again, false);
        EXPECT_TRUE(Near(again, current));
    }
    // Guards against a loop that skips nearly everything. Two random bools are equal about half
    // the time, so around 250 of 500 rounds remain for them.
    EXPECT_GT(differing, 200);
    T same = RandomValue<T>::Make(g);
    T untouched = same;
    EXPECT_FALSE(ValueDifference(same, same, untouched));
}

TEST(ValueDifference, EdgeCasesAndTakenValues)
{
    int i = 0;
    ApplyValueDifference(5, 7, i, true);
    EXPECT_EQ(i, -2);
    ApplyValueDifference(2147483647, 1, i, false);
    // The sum wraps to the smallest int. It is spelled as a subtraction because 2147483648 does
    // not fit into an int literal.
    EXPECT_EQ(i, -2147483647 - 1);
    unsigned u = 0;
    ApplyValueDifference(0u, 1u, u, true);
    EXPECT_EQ(u, 4294967295u);
    Math::Quaternion q;
    ApplyValueDifference(Math::Quaternion(), Math::Quaternion(), q, false);
    // Adding two identities is done per component without normalising, so w becomes 1 + 1 = 2.
    EXPECT_EQ(q.w, 2.0);
    bool b = true;
    ApplyValueDifference(true, false, b, false);
    EXPECT_TRUE(b);
    ApplyValueDifference(true, false, b, true);
    EXPECT_FALSE(b);

    // The difference is the current value, and applying it gives that value in either direction.
    auto check = [](const auto& current, const auto& snapshot) {
        using T = std::decay_t<decltype(current)>;
        T difference{};
        // A failed ASSERT returns from the lambda only, so the checks after it still run.
        ASSERT_TRUE(ValueDifference(current, snapshot, difference));
        for (bool subtract : {true, false}) {
            T result{};
            ApplyValueDifference(snapshot, difference, result, subtract);
            EXPECT_TRUE(SameValue(result, current));
        }
    };
    check(QJsonObject{{"a", 1}}, QJsonObject{});
    IKSolver::RefPostures ref;
    ref.namedPostures.push_back({"P", {}, {}, {}});
    check(ref, IKSolver::RefPostures{});
    check(Animation::AnimationLayerType::Additive, Animation::AnimationLayerType::Bypass);
    check(IKSolver::EffectorType::Both, IKSolver::EffectorType::None);
    check(IKSolver::IKSolverType::OpenCL, IKSolver::IKSolverType::Sequential);
    check(Skeleton::AnatomicalType::SixDOF, Skeleton::AnatomicalType::None);
    // Checked at compile time: giving one of these types a difference rule breaks the build here.
    static_assert(!HasValueDifference<IKSolver::RefPosType> && !HasValueDifference<Math::InterpolationType>
                  && !HasValueDifference<std::string>);
}

} // namespace
} // namespace TAVO::Testing
