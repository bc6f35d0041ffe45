/*
 * Checks the byte layout of archived values and what loading does to an object that already holds
 * data. The tests turn a value into bytes with ToArchiveBytes, read single numbers at fixed
 * offsets with NumberAt, and use RoundTrip to confirm that an equal value comes back.
 * FromArchiveBytes loads into an existing object, so a test can also see what happens to its
 * earlier contents. The offsets rest on one scheme: strings, lists and maps begin with an
 * eight-byte count, and fields follow each other without padding.
 */
#include "core/archive/ValueArchive.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace TAVO;
using namespace TAVO::Testing;
using Math::Mat3x3;
using Math::Mat4x4;
using Math::MatMxN;
using Math::Quaternion;
using Math::Vec3;

TEST(ValueArchive, EmptyStringListAndMapAreEightZeroBytes)
{
    // An empty container is only its 64-bit count of zero; no terminator or element bytes follow
    // it.
    const std::string zeros(8, '\0');
    EXPECT_EQ(ToArchiveBytes(std::string()), zeros);
    EXPECT_EQ(ToArchiveBytes(std::vector<std::string>()), zeros);
    EXPECT_EQ(ToArchiveBytes(std::map<std::string, Vec3>()), zeros);
    EXPECT_EQ(ToArchiveBytes(SceneObj::PrimitiveInfo()), zeros);
}

TEST(ValueArchive, MathTypesTakeTheirRawWidths)
{
    // Three doubles of 8 bytes and no count in front, because the width is fixed by the type.
    EXPECT_EQ(ToArchiveBytes(Vec3(1, 2, 3)).size(), 24u);
    const std::string q = ToArchiveBytes(Quaternion(0.1, 0.2, 0.3, 0.9));
    ASSERT_EQ(q.size(), 32u);
    EXPECT_EQ(NumberAt<double>(q, 24), 0.9); // w last
    EXPECT_EQ(ToArchiveBytes(Color(1, 2, 3, 4)).size(), 16u);
    EXPECT_EQ(ToArchiveBytes(Mat3x3()).size(), 72u);
    Mat4x4 m;
    // Element 12 of the matrix starts at byte 12 * 8 = 96, so finding 7.5 there shows that the
    // elements are written in the order of m.
    m.m[12] = 7.5;
    const std::string mb = ToArchiveBytes(m);
    ASSERT_EQ(mb.size(), 128u);
    EXPECT_EQ(NumberAt<double>(mb, 12 * 8), 7.5);
    EXPECT_TRUE(RoundTrip(m).Equals(m));
    EXPECT_TRUE(RoundTrip(Quaternion(0.1, 0.2, 0.3, 0.9)).Equals(Quaternion(0.1, 0.2, 0.3, 0.9)));
}

TEST(ValueArchive, MatMxNLayoutAndShapeOnLoad)
{
    // A matrix travels as a list of doubles: rows, columns, then the elements. With no elements
    // the list still holds two numbers, which gives 8 + 2 * 8 = 24 bytes.
    const std::string empty = ToArchiveBytes(MatMxN());
    ASSERT_EQ(empty.size(), 24u);
    EXPECT_EQ(NumberAt<uint64_t>(empty, 0), 2u);
    EXPECT_EQ(NumberAt<double>(empty, 8), 0.0);

    // The target starts as 3 x 4 so that a load which left the old dimensions in place would be
    // noticed.
    MatMxN into(3, 4);
    FromArchiveBytes(empty, into);
    EXPECT_EQ(into.rows, 0u);
    EXPECT_EQ(into.cols, 0u);
    EXPECT_EQ(into.ElementCount(), 0u);

    MatMxN m(2, 3);
    // Multiples of one half are exact in both float and double, so the widened elements can be
    // compared without a tolerance.
    for (int i = 0; i < 6; ++i)
        m.data[i] = 0.5f * static_cast<float>(i);
    const std::string bytes = ToArchiveBytes(m);
    // The count is 2 dimensions + 6 elements = 8, and 8 + 8 * 8 = 72 bytes. Elements start at byte
    // 24, so the last one, 5 * 0.5 = 2.5, sits at byte 64.
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(NumberAt<uint64_t>(bytes, 0), 8u);
    EXPECT_EQ(NumberAt<double>(bytes, 8), 2.0);
    EXPECT_EQ(NumberAt<double>(bytes, 16), 3.0);
    EXPECT_EQ(NumberAt<double>(bytes, 24 + 5 * 8), 2.5);

    MatMxN same(2, 3);
    // Loading a matrix of the same shape must write in place, so a pointer taken before the load
    // still points at the current elements.
    const float* storage = same.data;
    FromArchiveBytes(bytes, same);
    EXPECT_EQ(same.data, storage); // same shape keeps its storage
    EXPECT_FALSE(same.NotEquals(m));
}

TEST(ValueArchive, MalformedMatMxNListIsRejected)
{
    // A plain list of doubles has the same layout as an archived matrix, so these lists can be fed
    // to the matrix loader. Some pass a mere length check: for {-1, 0} the product is 0 and no
    // elements follow, and for {1.5, 2} the product is 3 and three follow, so the dimensions
    // themselves have to be checked too.
    const std::vector<std::vector<double>> bad = {
        {},               // no dimensions
        {2.0},            // one dimension
        {2.0, 3.0, 1.0},  // fewer numbers than rows x cols
        {1.0, 1.0, 1.0, 2.0}, // more numbers than rows x cols
        {-1.0, 0.0},      // negative rows
        {1.5, 2.0, 1, 1, 1}, // fractional rows
        {std::nan(""), 0.0},
    };
    for (const auto& numbers : bad) {
        MatMxN m(2, 2);
        // A marker value shows that the loader checks the list before it touches the target: after
        // the exception the shape and this element must be as they were.
        m.data[0] = 9.0f;
        EXPECT_THROW(FromArchiveBytes(ToArchiveBytes(numbers), m), cereal::Exception) << numbers.size();
        EXPECT_EQ(m.rows, 2u);
        EXPECT_EQ(m.data[0], 9.0f);
    }
}

TEST(ValueArchive, QJsonObjectIsCompactSortedText)
{
    const std::string empty = ToArchiveBytes(QJsonObject());
    // The length 10 is passed explicitly because the literal contains zero bytes, and the
    // constructor without a length would stop at the first one. The bytes are the text length 2,
    // lowest byte first, followed by the two braces.
    EXPECT_EQ(empty, std::string("\x02\0\0\0\0\0\0\0{}", 10));

    QJsonObject two{{"b", 1}, {"a", "x"}};
    const std::string bytes = ToArchiveBytes(two);
    // Skips the eight-byte length. The keys were given as b, a and must be written as a, b, so the
    // text does not depend on insertion order.
    EXPECT_EQ(bytes.substr(8), R"({"a":"x","b":1})");

    QJsonObject nested{{"list", QJsonArray{1, 2, QJsonObject{{"k", true}}}}, {"obj", QJsonObject{{"z", 1.5}}}};
    EXPECT_EQ(RoundTrip(nested), nested);

    QJsonObject broken{{"keep", 1}};
    // The text is valid JSON but an array, not an object. Loading it does not throw; it leaves an
    // empty object, and the earlier "keep" entry is gone.
    FromArchiveBytes(ToArchiveBytes(std::string("[1,2]")), broken);
    EXPECT_TRUE(broken.isEmpty());
}

TEST(ValueArchive, PixmapBytesAreCompressedBase64)
{
    // The data holds zero bytes at its start and in its middle, so its length of 22 is given
    // explicitly; treating it as C text would cut it short.
    SceneObj::QPixmapByteArray image{"overlay", QByteArray("\x00\x01jpeg-bytes\x00 and more", 22)};
    const std::string bytes = ToArchiveBytes(image);
    std::string name;
    std::string text;
    // The same bytes are read as two ordinary strings, which shows that the record is just a name
    // followed by text.
    FromArchiveBytes(bytes, name, text);
    EXPECT_EQ(name, "overlay");
    // The -1 selects zlib's default compression level. The expected text is computed here instead
    // of being written out, so it follows whatever the zlib in use produces.
    EXPECT_EQ(QByteArray::fromStdString(text), qCompress(image.data, -1).toBase64());
    EXPECT_EQ(RoundTrip(image), image);
}

TEST(ValueArchive, RecordsRoundTripInTheirArchiveOrder)
{
    SceneObj::PrimitiveInfo prims{{"skin", "second", 4, {0, 1, 2}}};
    EXPECT_EQ(RoundTrip(prims), prims);
    const std::string primBytes = ToArchiveBytes(prims);
    // Byte 8 is the first one after the list count. The index comes first in the archive although
    // it is the third value in the braces above.
    EXPECT_EQ(NumberAt<int32_t>(primBytes, 8), 4); // material index first

    SceneObj::VertexInfo verts(2);
    verts[1].jointIndices[3] = 7.0f;
    verts[1].jointWeights[0] = 0.25f;
    // Vertex records have a fixed width of 104 bytes, so two of them take 8 + 208 = 216 bytes.
    EXPECT_EQ(ToArchiveBytes(verts).size(), 8u + 2 * 104);
    EXPECT_EQ(RoundTrip(verts), verts);

    SceneObj::WeightInfo weights{{3, 0.5f}, {-1, 1.0f}};
    // Each weight is a 4-byte integer and a 4-byte float, giving 8 + 16 = 24 bytes.
    EXPECT_EQ(ToArchiveBytes(weights).size(), 8u + 2 * 8);
    EXPECT_EQ(RoundTrip(weights), weights);

    SceneObj::TextureInfo tex;
    tex.fileNames = {"a.png"};
    tex.kinds = {3};
    // Images stay empty until the offsets have been checked. Their list is then only a count,
    // which puts the count of kinds at byte 8 and the first kind at byte 16.
    const std::string texBytes = ToArchiveBytes(tex);
    EXPECT_EQ(NumberAt<uint64_t>(texBytes, 0), 0u);  // images first (none)
    EXPECT_EQ(NumberAt<uint64_t>(texBytes, 8), 1u);  // then kinds
    EXPECT_EQ(NumberAt<int32_t>(texBytes, 16), 3);
    tex.images = {{"a.png", QByteArray("pixels")}};
    EXPECT_EQ(RoundTrip(tex), tex);

    SceneObj::bindMatrices bind;
    bind.entries.push_back({"J1", Mat4x4()});
    bind.entries[0].matrix.m[3] = 2.0;
    SceneObj::BindPoseEntry pose;
    // Gives each vector its own values, for example (2, 2.5, -2) for index 2, so vectors that
    // changed places would not compare equal.
    for (int i = 0; i < 6; ++i)
        pose.vectors[i] = Vec3(i, i + 0.5, -i);
    pose.matrices[1].m[0] = 3.0;
    bind.poses["J1"] = pose;
    const std::string bindBytes = ToArchiveBytes(bind);
    EXPECT_EQ(NumberAt<uint64_t>(bindBytes, 0), 1u); // bind records first
    EXPECT_EQ(NumberAt<double>(bindBytes, 8 + 8 + 2 + 128), 2.0); // after the first matrix: third vector
    EXPECT_EQ(RoundTrip(bind), bind);
}

TEST(ValueArchive, PostureRecordsRoundTrip)
{
    Skeleton::Postures postures(1);
    postures[0].Name = "rest";
    postures[0].Rotations["J"] = Quaternion(0, 0.6, 0, 0.8);
    postures[0].FirstVectors["J"] = Vec3(1, 2, 3);
    postures[0].SecondVectors["J"] = Vec3(4, 5, 6);
    // This map is keyed by K while the others use J, so the maps of one posture need not share
    // their joints.
    postures[0].ThirdVectors["K"] = Vec3(7, 8, 9);
    postures[0].Matrices["J"].m[13] = 4.0;
    EXPECT_EQ(RoundTrip(postures), postures);

    IKSolver::RefPostures ref;
    ref.namedPostures.push_back({"pose", {{"J", Quaternion(0, 0, 0.6, 0.8)}}, {{"J", Vec3(1, 0, 0)}}, {{"J", Vec3(2, 2, 2)}}});
    MatMxN dofs(1, 3);
    dofs.data[2] = 1.5f;
    // One matrix with a 1 x 3 shape and one without elements: each matrix in the list carries its
    // own dimensions.
    ref.postures["skel"] = {dofs, MatMxN()};
    EXPECT_EQ(RoundTrip(ref), ref);

    IKSolver::SkelRefPos skelRef;
    IKSolver::posture p;
    p.name = "captured";
    p.rotations["J"] = Quaternion(0.6, 0, 0, 0.8);
    p.scales["J"] = Vec3(1, 1, 1);
    p.translations["J"] = Vec3(0, 2, 0);
    p.matrices["J"].m[12] = 1.0;
    p.dofVector = dofs;
    p.transform.m[14] = 3.0;
    skelRef.postures["skel-uuid"] = {p};
    EXPECT_EQ(RoundTrip(skelRef), skelRef);

    Retarget::RetargetMap map{{{"Hips", true}, {"pelvis", false}}, {{"Spine", false}, {"spine_01", true}}};
    const std::string mapBytes = ToArchiveBytes(map);
    // Each pair is two names with their lengths and a one-byte flag after each name. Hips to
    // pelvis takes 28 bytes and Spine to spine_01 takes 31, so the whole map is 8 + 28 + 31 = 67.
    EXPECT_EQ(mapBytes.size(), 8u + (8 + 4 + 1 + 8 + 6 + 1) + (8 + 5 + 1 + 8 + 8 + 1));
    EXPECT_EQ(RoundTrip(map), map);
}

TEST(ValueArchive, ControlPointRecordLayout)
{
    Math::ControlPoint<double> cp;
    cp.auxiliary = 0x1122334455667788ull;
    cp.knot = 1.0;
    cp.knotTanIn = 0.5;
    cp.knotTanOut = 1.5;
    cp.index = -1;
    cp.selected = true;
    cp.tanIn = 2.0;
    cp.tanOut = 3.0;
    cp.tanOutSelected = true;
    cp.value = 4.0;
    const std::string bytes = ToArchiveBytes(cp);
    // The sum is 8 for the reserved word, 24 for three knot times, 4 for the index, 3 for three
    // flags and 24 for the two tangents and the value. Nothing is aligned: tanIn starts at the odd
    // offset 37.
    ASSERT_EQ(bytes.size(), 63u);
    EXPECT_EQ(NumberAt<uint64_t>(bytes, 0), 0x1122334455667788ull); // reserved word first
    EXPECT_EQ(NumberAt<double>(bytes, 8), 1.0);
    EXPECT_EQ(NumberAt<double>(bytes, 24), 1.5);
    EXPECT_EQ(bytes.substr(32, 4), std::string(4, '\xFF')); // index -1 right after the knot times
    EXPECT_EQ(bytes[36], 1);                               // selected
    EXPECT_EQ(NumberAt<double>(bytes, 37), 2.0);           // tanIn
    EXPECT_EQ(bytes[45], 0);                               // tanInSelected
    EXPECT_EQ(NumberAt<double>(bytes, 46), 3.0);           // tanOut
    EXPECT_EQ(bytes[54], 1);                               // tanOutSelected
    EXPECT_EQ(NumberAt<double>(bytes, 55), 4.0);           // value last

    const auto back = RoundTrip(cp);
    EXPECT_TRUE(Math::ControlPointsEqual(back, cp));
    // The reserved word is compared on its own, so the check does not depend on whether
    // ControlPointsEqual looks at it.
    EXPECT_EQ(back.auxiliary, cp.auxiliary);

    // Only tanIn, tanOut and value change width with the type; the other fields take 39 bytes.
    // That gives 39 + 3 * 24 = 111 for vectors and 39 + 3 * 32 = 135 for quaternions.
    EXPECT_EQ(ToArchiveBytes(Math::ControlPoint<Vec3>()).size(), 111u);
    EXPECT_EQ(ToArchiveBytes(Math::ControlPoint<Quaternion>()).size(), 135u);
}

TEST(ValueArchive, CurveKeysAndSamplesRoundTrip)
{
    Math::CPs<Quaternion> keys;
    keys.cps.resize(2);
    keys.cps[0].value = Quaternion(0, 0.6, 0, 0.8);
    keys.cps[1].knot = 10.0;
    keys.cps[1].index = 3;
    const std::string bytes = ToArchiveBytes(keys);
    // The key list adds nothing but its count to the 135-byte keys: 8 + 270 = 278.
    EXPECT_EQ(bytes.size(), 8u + 2 * 135);
    Math::CPs<Quaternion> back;
    FromArchiveBytes(bytes, back);
    EXPECT_TRUE(Math::CPsEqual(back, keys));

    std::vector<Math::pts<Vec3>> samples{{Vec3(1, 2, 3), 0.5}, {Vec3(4, 5, 6), 1.0}};
    const std::string sampleBytes = ToArchiveBytes(samples);
    ASSERT_EQ(sampleBytes.size(), 8u + 2 * 32);
    // In memory the value is given first and the knot second, but the archive writes the knot
    // first. Swapping them would put 1.0, the x of the first vector, at this offset.
    EXPECT_EQ(NumberAt<double>(sampleBytes, 8), 0.5); // knot before value
    const auto samplesBack = RoundTrip(samples);
    ASSERT_EQ(samplesBack.size(), 2u);
    EXPECT_TRUE(samplesBack[1].value.Equals(Vec3(4, 5, 6)));
    EXPECT_EQ(samplesBack[1].knot, 1.0);
    EXPECT_EQ(ToArchiveBytes(std::vector<Math::pts<Quaternion>>(1)).size(), 8u + 40);
}
