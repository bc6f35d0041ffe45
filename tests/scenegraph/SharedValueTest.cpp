// Bulk values held as shared snapshots: a reader's snapshot never changes under it, and commit,
// revert and a pull from a source share the snapshot instead of copying the list.
#include "SceneGraphFixture.h"

#include "core/curves/CurveKeys.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <atomic>
#include <thread>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Vertices = SceneObj::VertexInfo;

Vertices Grid(std::size_t count, float x)
{
    Vertices vertices(count);
    for (auto& vertex : vertices)
        vertex.position[0] = x;
    return vertices;
}

TEST(SharedValue, AHeldSnapshotOutlivesWritesAndAnUnchangedReadCopiesNothing)
{
    SGAttribute<Vertices> vertices("v", Input, FromInputs, nullptr, true, Grid(1000, 1.0f));
    const auto held = vertices.GetSnapshot();
    EXPECT_EQ(vertices.GetSnapshot().get(), held.get());
    EXPECT_EQ(vertices.GetSnapshotNoUpdate().get(), held.get());
    EXPECT_EQ(&vertices.GetValueUnlocked(), held.get());

    ASSERT_TRUE(vertices.SetValue(Grid(1000, 2.0f)));
    EXPECT_EQ((*held)[999].position[0], 1.0f);
    EXPECT_EQ(vertices.GetValueNoUpdate()[999].position[0], 2.0f);
    EXPECT_NE(vertices.GetSnapshot().get(), held.get());
}

// A list handed over as an rvalue (a decoded file value, a rebuilt weight list) becomes the snapshot
// without a copy; keys out of knot order are still sorted, so they are copied.
TEST(SharedValue, AMovedListBecomesTheSnapshotWithoutACopy)
{
    SGAttribute<Vertices> vertices("v", Input, FromInputs, nullptr, true, Grid(10, 1.0f));
    Vertices written = Grid(1000, 2.0f);
    const SceneObj::VertexRecord* data = written.data();
    ASSERT_TRUE(vertices.SetValue(std::move(written)));
    EXPECT_EQ(vertices.GetSnapshotNoUpdate()->data(), data);
    EXPECT_TRUE(vertices.IsChanged());

    Vertices same = Grid(1000, 2.0f);
    EXPECT_FALSE(vertices.SetValue(std::move(same))); // an equal value is not stored
    EXPECT_EQ(vertices.GetSnapshotNoUpdate()->data(), data);

    using Curve = Math::CPs<double>;
    SGAttribute<Curve> curve("c", Input, FromInputs, nullptr, true, Curve{});
    Curve unsorted;
    unsorted.cps.resize(2);
    unsorted.cps[0].knot = 5.0;
    unsorted.cps[1].knot = 1.0;
    const auto* keys = unsorted.cps.data();
    ASSERT_TRUE(curve.SetValue(std::move(unsorted)));
    const auto stored = curve.GetSnapshotNoUpdate();
    EXPECT_NE(stored->cps.data(), keys);
    EXPECT_EQ(stored->cps[0].knot, 1.0);
    EXPECT_EQ(stored->cps[1].knot, 5.0);
}

// A new curve attribute's first keys: stored sorted, the caller's keys untouched, the committed
// value the same snapshot, and an edit in place reaches neither the committed value nor a held one.
TEST(SharedValue, ANewCurveAttributesFirstKeysAreOneSortedSnapshotThatAnEditInPlaceLeaves)
{
    using Curve = Math::CPs<double>;
    Curve given;
    given.cps.resize(3);
    given.cps[0].knot = 4.0;
    given.cps[1].knot = 2.0;
    given.cps[2].knot = 3.0;
    SGAttribute<Curve> curve("ControlPoints", Input, FromInputs, nullptr, true, given);
    EXPECT_EQ(given.cps[0].knot, 4.0);
    const auto first = curve.GetSnapshotNoUpdate();
    ASSERT_EQ(first->cps.size(), 3u);
    EXPECT_EQ(first->cps[0].knot, 2.0);
    EXPECT_EQ(first->cps[1].knot, 3.0);
    EXPECT_EQ(first->cps[2].knot, 4.0);
    EXPECT_EQ(curve.GetCommittedSnapshot().get(), first.get());
    EXPECT_FALSE(curve.IsChanged());

    Curve* edited = curve.GetValueRef();
    ASSERT_NE(edited, nullptr);
    edited->cps[0].knot = 1.0;
    EXPECT_EQ(first->cps[0].knot, 2.0);
    EXPECT_EQ(curve.GetCommittedValue().cps[0].knot, 2.0);
    EXPECT_EQ(curve.GetValueNoUpdate().cps[0].knot, 1.0);
    curve.Revert();
    EXPECT_EQ(curve.GetValueNoUpdate().cps[0].knot, 2.0);
}

TEST(SharedValue, CommitAndRevertShareTheSnapshot)
{
    SGAttribute<Vertices> vertices("v", Input, FromInputs, nullptr, true, Grid(10, 1.0f));
    EXPECT_EQ(vertices.GetCommittedSnapshot().get(), vertices.GetSnapshotNoUpdate().get());

    vertices.SetValue(Grid(10, 2.0f));
    const auto written = vertices.GetSnapshotNoUpdate();
    vertices.Commit(false);
    EXPECT_EQ(vertices.GetCommittedSnapshot().get(), written.get());

    vertices.SetValue(Grid(10, 3.0f));
    vertices.Revert();
    EXPECT_EQ(vertices.GetSnapshotNoUpdate().get(), written.get());
    EXPECT_EQ(vertices.GetValueNoUpdate()[0].position[0], 2.0f);
}

TEST_F(SceneGraphTest, AnInputPullsItsSourcesSnapshotWithoutCopying)
{
    auto* up = new CountingNode();
    up->AddAttribute(CreateAttribute<Vertices>("Vertices", Output, NeverDirty, up, true, Grid(100, 4.0f)));
    Graph->AddNode(up);
    auto* down = new CountingNode();
    down->AddAttribute(CreateAttribute<Vertices>("Vertices", Input, FromInputs, down, true, Vertices{}));
    Graph->AddNode(down);
    auto* source = up->GetAttributeAs<Vertices>("Vertices");
    auto* destination = down->GetAttributeAs<Vertices>("Vertices");
    ASSERT_TRUE(Link(source, destination));

    const auto pulled = destination->GetSnapshot();
    EXPECT_EQ(pulled.get(), source->GetSnapshotNoUpdate().get());
    EXPECT_TRUE(destination->IsChanged());
    ASSERT_EQ(pulled->size(), 100u);
}

// A mesh node takes its object's lists with one copy each: committed and current share it.
TEST_F(SceneGraphTest, AMeshNodeHoldsOneCopyOfEachList)
{
    auto mesh = std::make_shared<SceneObj::Mesh>("Body");
    mesh->SetGeometry(Grid(300, 1.0f), SceneObj::PrimitiveInfo(100));
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateSGNodeFromBaseNode(19, mesh, false));
    ASSERT_NE(node, nullptr);
    auto* vertices = node->GetAttributeAs<Vertices>("VertexInfos");
    auto* primitives = node->GetAttributeAs<SceneObj::PrimitiveInfo>("PrimitiveInfos");
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(primitives, nullptr);
    EXPECT_EQ(vertices->GetCommittedSnapshot().get(), vertices->GetSnapshotNoUpdate().get());
    EXPECT_EQ(primitives->GetCommittedSnapshot().get(), primitives->GetSnapshotNoUpdate().get());
    EXPECT_NE(vertices->GetSnapshotNoUpdate().get(), &mesh->GetVertexInfos());
    EXPECT_EQ(vertices->GetSnapshotNoUpdate()->size(), 300u);
}

// Keys edited in place through GetControlPoints: snapshots taken before or during the edit keep
// their keys, and the commit takes the edit as it stands then.
TEST(SharedValue, KeysEditedInPlaceNeverChangeAHandedOutSnapshot)
{
    using Curve = Math::CPs<Math::Vec3>;
    Curve curve;
    curve.cps.resize(2);
    curve.cps[1].knot = 1.0;
    SGAttribute<Curve> keys("k", Input, FromInputs, nullptr, true, curve);
    const auto before = keys.GetSnapshot();

    Curve* edited = keys.GetControlPoints();
    ASSERT_NE(edited, nullptr);
    edited->cps[0].value.x = 5.0;
    const auto during = keys.GetSnapshot();
    keys.Commit(false);
    edited->cps[0].value.x = 6.0; // the editor still holds its pointer

    EXPECT_EQ(before->cps[0].value.x, 0.0);
    EXPECT_EQ(during->cps[0].value.x, 5.0);
    EXPECT_EQ(keys.GetCommittedValue().cps[0].value.x, 5.0);
    EXPECT_EQ(keys.GetValueNoUpdate().cps[0].value.x, 6.0);

    // A write replaces the lent keys: snapshots are shared again.
    keys.SetValue(curve);
    EXPECT_EQ(keys.GetSnapshot().get(), keys.GetSnapshotNoUpdate().get());
}

TEST(SharedValue, KeysLeftOutOfOrderByAnEditAreSortedWhenShared)
{
    SGAttribute<Math::CPs<Math::Vec3>> curve("c", Input, FromInputs, nullptr, true, {});
    Math::CPs<Math::Vec3>* edited = curve.GetControlPoints();
    edited->cps.resize(2);
    edited->cps[0].knot = 2.0;
    edited->cps[1].knot = 1.0;
    curve.Commit(false);
    EXPECT_EQ(curve.GetCommittedValue().cps.front().knot, 1.0);
    EXPECT_EQ(curve.GetValueNoUpdate().cps.front().knot, 2.0);
}

// A reader on another thread holds snapshots while the attribute is written (run under TSan).
TEST(SharedValue, SnapshotsAreReadOnAnotherThreadWhileTheAttributeIsWritten)
{
    SGAttribute<Vertices> vertices("v", Input, FromInputs, nullptr, true, Grid(256, 0.0f));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto snapshot = vertices.GetSnapshotNoUpdate();
            const float first = (*snapshot)[0].position[0];
            for (const auto& vertex : *snapshot) {
                if (vertex.position[0] != first)
                    ++torn;
            }
        }
    });
    for (int i = 1; i <= 2000; ++i)
        vertices.SetValue(Grid(256, static_cast<float>(i)));
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
} // namespace TAVO::Testing
