// JSON forms of the attribute value types: golden text per type, write → read → equal, and the
// reading rules for malformed input.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <QCborValue>

#include <functional>

namespace TAVO::Testing {

using namespace SG;
namespace {

using namespace TAVO::Math;
using namespace TAVO::SceneObj;

// One row of the golden table. The two functions hide the value's type, so a single vector can
// carry cases for unrelated types.
struct GoldenCase {
    std::string Label;
    std::string ValueType;
    std::string Golden;
    std::function<std::string()> Written;
    std::function<bool()> RoundTrips;
};

template <class T>
GoldenCase Golden(std::string label, T value, std::string golden, bool roundTrips = true)
{
    // Both lambdas hold their own copy of the value, because they run long after this function has
    // returned.
    return {std::move(label), JsonCodec<T>::Name, std::move(golden),
            [value] { return Compact(JsonCodec<T>::Write(value)); },
            [value, roundTrips] {
                // Reads into a fresh value, so whatever the JSON does not carry keeps its default.
                // With roundTrips false the reader still runs, but any result passes; that is for
                // types whose JSON leaves something out, such as vertex tangents or undo
                // operations.
                T back{};
                JsonCodec<T>::Read(JsonCodec<T>::Write(value), back);
                return !roundTrips || SameValue(back, value);
            }};
}

Mat4x4 Translation(double x, double y, double z)
{
    // Relies on a default Mat4x4 being the identity. Elements are stored row by row and the
    // translation is the last row, so (4, 5, 6) is written as [4,5,6,1] at the end.
    Mat4x4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Mat3x3 Identity3()
{
    Mat3x3 m;
    m.SetIdentity();
    return m;
}

VertexRecord SampleVertex(float tangent)
{
    VertexRecord v;
    v.position[0] = 1; v.position[1] = 2; v.position[2] = 3;
    v.normal[2] = 1;
    // The tangent and bitangent are not part of the vertex JSON. Samples with 0 and 9 therefore
    // write the same text, and both read back as the sample with 0.
    v.tangent[0] = v.tangent[1] = v.bitangent[2] = tangent;
    v.texcoord[0] = 0.5f; v.texcoord[1] = 0.25f;
    v.jointIndices[0] = 1;
    v.jointWeights[0] = 1;
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1;
    return v;
}

// One joint entry and one bind pose. Only the first of the pose's vectors is set, so the golden
// text shows [1,1,1] followed by five zero vectors.
bindMatrices SampleBind()
{
    bindMatrices b;
    b.entries.push_back({"J", Mat4x4()});
    BindPoseEntry pose;
    pose.vectors[0] = Vec3(1, 1, 1);
    b.poses["J"] = pose;
    return b;
}

QByteArray PackObject(const QJsonObject& object)
{
    // Packs an object as a redo state holds it: CBOR, then qCompress at the default level. The
    // JSON writer unpacks it again, so the golden text shows {"a":1} and no encoded bytes.
    return qCompress(QCborValue::fromJsonValue(object).toCbor(), -1);
}

// Text of an identity matrix, repeated in the bind pose cases.
const std::string I4 = "[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]";
const std::string Zero3 = "[0,0,0]";

std::vector<GoldenCase> GoldenCases()
{
    Skeleton::PostureRecord pose;
    pose.Name = "P";
    pose.Rotations["J"] = Quaternion();
    IKSolver::posture refEntry;
    refEntry.rotations["J"] = Quaternion();
    IKSolver::SkelRefPos skelRefPos;
    skelRefPos.postures["S"] = {refEntry};
    IKSolver::NamedPosture named;
    // Only the translations are filled. In the golden text the zeros around them are the empty
    // keyed postures at the start, then the empty rotations before and the empty scales after.
    named.name = "P";
    named.translations["J"] = Vec3(1, 2, 3);
    IKSolver::RefPostures refPostures;
    refPostures.namedPostures.push_back(named);
    IKSolver::RefPostures dofPostures;
    // Two rows and one column, written as [[2,1],[1],[0.5]]: the size first, then one array per
    // row.
    MatMxN dof(2, 1);
    dof.data[0] = 1;
    dof.data[1] = 0.5f;
    dofPostures.postures["K"] = {dof};
    Retarget::RetargetMap retarget{{{"A", true}, {"Y", false}}};

    ControlPoint<Vec3> vecKey;
    // The value and both tangents are equal, but the three knots 10, 8 and 12 differ and only the
    // middle flag is set, so swapped knots or flags would show in the golden text.
    vecKey.value = vecKey.tanIn = vecKey.tanOut = Vec3(1, 2, 3);
    vecKey.knot = 10;
    vecKey.knotTanIn = 8;
    vecKey.knotTanOut = 12;
    vecKey.tanInSelected = true;
    ControlPoint<double> doubleKey;
    doubleKey.value = 0.5;
    doubleKey.knot = 1;
    // This key sets the index and the first flag, which the vector key leaves at their defaults of
    // -1 and false.
    doubleKey.index = 3;
    doubleKey.selected = true;

    // Most lists start with their count, so an empty one is [0]. SkelRefPos has no count and is []
    // when empty. An unsigned int is written as a signed one, which makes 4294967295 into -1, and
    // a float is widened to double, which turns 0.1f into 0.10000000149011612. The string literal
    // with the umlaut is split because the hex escape would otherwise take in the following f.
    return {
        Golden("cps vec3", CPs<Vec3>{{vecKey}}, "[1,[[1,2,3],[1,2,3],[1,2,3],10,8,12,false,true,false,-1]]"),
        Golden("cps double", CPs<double>{{doubleKey}}, "[1,[0.5,0,0,1,0,0,true,false,false,3]]"),
        Golden("empty cps", CPs<double>{}, "[0]"),
        Golden("cps quaternion", CPs<Quaternion>{{ControlPoint<Quaternion>{}}},
               "[1,[[0,0,0,1],[0,0,0,1],[0,0,0,1],0,0,0,false,false,false,-1]]"),
        Golden("pts vec3", std::vector<pts<Vec3>>{{Vec3(1, 2, 3), 4}}, "[1,[4,[1,2,3]]]"),
        Golden("pts quaternion", std::vector<pts<Quaternion>>{{Quaternion(), 2}}, "[1,[2,[0,0,0,1]]]"),
        Golden("interpolation", InterpolationType::Bezier, "2"),
        Golden("e2q", E2QInterpolationType::Slerp, "2"),
        Golden("int", -7, "-7"),
        Golden("uint", 4294967295u, "-1"),
        Golden("float", 0.1f, "0.10000000149011612"),
        Golden("double", 2.5, "2.5"),
        Golden("bool", true, "true"),
        Golden("string", std::string("H\xC3\xBC" "fte"), "\"H\xC3\xBC" "fte\""),
        Golden("strings", std::vector<std::string>{"a", "b"}, "[2,\"a\",\"b\"]"),
        Golden("object", QJsonObject{{"k", 1}}, "{\"k\":1}"),
        Golden("color", Color(0.5f, 0.25f, 1.0f, 0.1f), "[0.5,0.25,1,0.10000000149011612]"),
        Golden("colors", std::vector<Color>{Color(1, 0, 0, 1)}, "[1,[1,0,0,1]]"),
        Golden("vec3", Vec3(1, -2, 3.5), "[1,-2,3.5]"),
        Golden("quaternion", Quaternion(0, 0, 0.5, 1), "[0,0,0.5,1]"),
        Golden("mat3", Identity3(), "[[1,0,0],[0,1,0],[0,0,1]]"),
        Golden("mat4", Translation(4, 5, 6), "[[1,0,0,0],[0,1,0,0],[0,0,1,0],[4,5,6,1]]"),
        Golden("pixmap", QPixmapByteArray{"img", QByteArray("abc")}, "[\"img\",\"AAAAA3icS0xKBgACTQEn\"]"),
        Golden("texture", TextureInfo{{"d.png"}, {QPixmapByteArray{"i", QByteArray("abc")}}, {0}},
               "[1,\"d.png\",1,0,1,[\"i\",\"AAAAA3icS0xKBgACTQEn\"]]"),
        Golden("primitive", PrimitiveInfo{{"m", "", 2, {0, 1, 2}}}, "[1,[2,\"m\",\"\",3,0,1,2]]"),
        Golden("vertex", VertexInfo{SampleVertex(0)}, "[1,[1,2,3,0,0,1,1,1,1,1,0.5,0.25,1,0,0,0,1,0,0,0]]"),
        Golden("vertex drops tangents", VertexInfo{SampleVertex(9)},
               "[1,[1,2,3,0,0,1,1,1,1,1,0.5,0.25,1,0,0,0,1,0,0,0]]", false),
        Golden("weight", WeightInfo{{3, 0.1f}}, "[1,3,0.10000000149011612]"),
        Golden("bind", SampleBind(),
               "[1,\"J\"," + I4 + ",1,\"J\",[" + I4 + "," + I4 + ",[1,1,1]," + Zero3 + "," + Zero3 + "," + Zero3 + ","
                   + Zero3 + "," + Zero3 + "]]"),
        Golden("postures", Skeleton::Postures{pose}, "[1,\"P\",1,\"J\",[0,0,0,1],0,0,0,0]"),
        Golden("empty postures", Skeleton::Postures{}, "[0]"),
        Golden("skelrefpos", skelRefPos, "[\"S\",[[[\"J\",[0,0,0,1]],[],[],[]]]]"),
        Golden("empty skelrefpos", IKSolver::SkelRefPos{}, "[]"),
        Golden("refpostures", refPostures, "[0,1,\"P\",0,1,\"J\",[1,2,3],0]"),
        Golden("refpostures dof", dofPostures, "[1,\"K\",1,[[2,1],[1],[0.5]],0]"),
        Golden("empty refpostures", IKSolver::RefPostures{}, "[0,0]"),
        Golden("retarget", retarget, "[1,\"A\",true,\"Y\",false]"),
        Golden("undo op", UndoRedoOp{Conn, "U", 3, "p"}, "[]", false),
        Golden("undo ops", std::vector<UndoRedoOp>{UndoRedoOp{}}, "[]", false),
        Golden("redo state", LastNodeRedoState{{"k", PackObject({{"a", 1}})}}, "[1,\"k\",{\"a\":1}]"),
        Golden("anatomical", Skeleton::AnatomicalType::SixDOF, "2"),
        Golden("layer", Animation::AnimationLayerType::Replace, "3"),
        Golden("effector", IKSolver::EffectorType::Both, "3"),
        Golden("solver", IKSolver::IKSolverType::OpenCL, "3"),
        Golden("light", SceneObj::LightType::Directional, "1"),
        Golden("refpostype", IKSolver::RefPosType::Previous, "2"),
        Golden("shading", Renderer::ShadingType::Unlit, "8"),
        Golden("trajectory", IKSolver::TrajectoryType::Time, "2"),
    };
}

TEST(ValueJson, GoldenTextAndRoundTripPerType)
{
    for (const GoldenCase& c : GoldenCases()) {
        // Adds the case's label to a failure, since the checks below are the same lines for each
        // type.
        SCOPED_TRACE(c.Label);
        // The exact text is compared, so a change in number format, order or spacing fails even if
        // the reader would accept it.
        EXPECT_EQ(c.Written(), c.Golden);
        EXPECT_TRUE(c.RoundTrips());
    }
}

TEST(ValueJson, ValueTypeNames)
{
    // Names are compared letter by letter because they follow no single pattern: some carry the
    // TAVO prefix and some do not, and the name for AnimationLayerType ends in AnimationLayer.
    const std::vector<std::pair<std::string, std::string>> names = {
        {JsonCodec<unsigned int>::Name, "uint"},
        {JsonCodec<std::vector<std::string>>::Name, "std::vector<std::string>"},
        {JsonCodec<Color>::Name, "Color"},
        {JsonCodec<std::vector<Color>>::Name, "std::vector<Color>"},
        {JsonCodec<Retarget::RetargetMap>::Name, "Retarget::RetargetMap"},
        {JsonCodec<UndoRedoOp>::Name, "SG::UndoRedoOp"},
        {JsonCodec<std::vector<UndoRedoOp>>::Name, "std::vector<SG::UndoRedoOp>"},
        {JsonCodec<Animation::AnimationLayerType>::Name, "TAVO::Animation::AnimationLayer"},
        {JsonCodec<SceneObj::bindMatrices>::Name, "TAVO::SceneObj::bindMatrices"},
        {JsonCodec<IKSolver::SkelRefPos>::Name, "TAVO::IKSolver::SkelRefPos"},
        {JsonCodec<LastNodeRedoState>::Name, "TAVO::SG::LastNodeRedoState"},
        {JsonCodec<Renderer::ShadingType>::Name, "TAVO::Renderer::ShadingType"},
        {JsonCodec<CPs<Vec3>>::Name, "TAVO::Math::CPs<Math::Vec3>"},
        {JsonCodec<std::vector<pts<Quaternion>>>::Name, "std::vector<Math::pts<Math::Quaternion>>"},
        {JsonCodec<E2QInterpolationType>::Name, "TAVO::Math::E2QInterpolationType"},
    };
    for (const auto& [actual, expected] : names)
        EXPECT_EQ(actual, expected);
}

TEST(ValueJsonReaders, ScalarsFollowQtConversions)
{
    // Starts at 9 to show that an unsuitable first value writes 0 and does not leave the old
    // number.
    std::int32_t i = 9;
    // A fraction, a string, a bool, null and 2^32, which no 32-bit int holds, all read as 0.
    // Nothing is rounded or parsed.
    for (const char* text : {"2.5", "\"3\"", "true", "null", "4294967296"}) {
        JsonToInt(Parse(text), i);
        EXPECT_EQ(i, 0) << text;
    }
    // A number written with a decimal point is accepted as long as it is whole.
    JsonToInt(Parse("3.0"), i);
    EXPECT_EQ(i, 3);
    unsigned u = 0;
    // An unsigned value is read through a signed int, the counterpart of how it is written: -1
    // wraps to 4294967295. The plain number 2147483648 does not fit a signed int and therefore
    // reads as 0.
    JsonCodec<unsigned>::Read(Parse("-1"), u);
    EXPECT_EQ(u, 4294967295u);
    JsonCodec<unsigned>::Read(Parse("2147483648"), u);
    EXPECT_EQ(u, 0u);
    float f = 0;
    JsonToFloat(Parse("0.10000000149011612"), f);
    // The long decimal is the double value of 0.1f, so narrowing it gives back exactly the same
    // float.
    EXPECT_EQ(f, 0.1f);
    bool b = true;
    // Only a JSON bool counts: the number 1 reads as false, and the earlier true is overwritten.
    JsonToBool(Parse("1"), b);
    EXPECT_FALSE(b);
    EXPECT_EQ(JsonToString(Parse("7")), "");
    Animation::AnimationLayerType layer{};
    JsonCodec<Animation::AnimationLayerType>::Read(Parse("2"), layer);
    EXPECT_EQ(layer, Animation::AnimationLayerType::Additive);
}

TEST(ValueJsonReaders, FixedMatricesNeedTheirShape)
{
    Mat4x4 m = Translation(7, 7, 7);
    // Three rows instead of four are refused before anything is written.
    EXPECT_FALSE(JsonToMat4x4(Parse("[[1,2,3,4],[1,2,3,4],[1,2,3,4]]"), m));
    EXPECT_TRUE(m.Equals(Translation(7, 7, 7)));

    // Rows are stored as they are read. The third has only three numbers, so reading stops there:
    // rows 0 and 1 hold new values, while rows 2 and 3 keep the old ones, although the last row is
    // well formed. A caller that gets false may thus hold a half-updated matrix.
    EXPECT_FALSE(JsonToMat4x4(Parse("[[1,2,3,4],[5,6,7,8],[9,9,9],[0,0,0,0]]"), m));
    EXPECT_EQ(m.m[0], 1);
    EXPECT_EQ(m.m[7], 8);
    EXPECT_EQ(m.m[8], 0); // row 2 untouched
    EXPECT_EQ(m.m[12], 7);

    Mat3x3 z;
    EXPECT_FALSE(JsonToMat3x3(Parse("\"x\""), z));
    EXPECT_TRUE(JsonToMat3x3(Parse("[[1,0,0],[0,1,0],[0,0,1]]"), z));
    EXPECT_TRUE(z.Equals(Identity3()));
}

TEST(ValueJsonReaders, MatMxNChecksItsSizeBeforeAllocating)
{
    MatMxN m(1, 1);
    // The leading [2,3] is the size and replaces the 1 by 1 the matrix had before.
    EXPECT_TRUE(JsonToMatMxN(Parse("[[2,3],[1,2,3],[4,5,6]]"), m));
    ASSERT_EQ(m.rows, 2u);
    ASSERT_EQ(m.cols, 3u);
    EXPECT_EQ(m.Row(1)[2], 6.0f);

    MatMxN partial(1, 1);
    // The size fits the number of rows, so the matrix is resized and row 0 is filled before the
    // short row 1 fails. That row stays all zero; its 4 and 5 are not taken over.
    EXPECT_FALSE(JsonToMatMxN(Parse("[[2,3],[1,2,3],[4,5]]"), partial));
    EXPECT_EQ(partial.rows, 2u);
    EXPECT_EQ(partial.Row(0)[2], 3.0f);
    EXPECT_EQ(partial.Row(1)[0], 0.0f);

    // Negative, not whole, huge, or more than present: refused with the matrix untouched.
    for (const char* text : {"[[-1,2],[1,2]]", "[[1.5,2],[1,2]]", "[[1000000000,1000000000],[1]]", "[[3,1],[1],[2]]",
                             "[[1,4],[1,2]]", "[[1],[1]]", "[5]", "7"}) {
        MatMxN keep(1, 1);
        // A marker that would be lost if the matrix were resized or cleared before the size was
        // checked. In [[3,1],[1],[2]], for example, three rows are claimed and two are there.
        keep.data[0] = 42;
        EXPECT_FALSE(JsonToMatMxN(Parse(text), keep)) << text;
        EXPECT_EQ(keep.rows, 1u) << text;
        EXPECT_EQ(keep.data[0], 42.0f) << text;
    }
}

TEST(ValueJsonReaders, CountsTheDataCannotHoldReadNothing)
{
    std::vector<std::string> strings{"old"};
    // Five entries are claimed and one is present. The read fails and the old content is gone too,
    // so a failed read leaves an empty list.
    EXPECT_FALSE(JsonToStringVector(Parse("[5,\"a\"]"), strings));
    EXPECT_TRUE(strings.empty());
    // The count is compared with the entries at hand, so a huge one fails without first reserving
    // room for it.
    EXPECT_FALSE(JsonToStringVector(Parse("[2147483647]"), strings));
    // A negative count means no entries and is a success, unlike one that is too large.
    EXPECT_TRUE(JsonToStringVector(Parse("[-3,\"a\"]"), strings));
    EXPECT_TRUE(strings.empty());
    EXPECT_TRUE(JsonToStringVector(Parse("[1.5,\"a\"]"), strings)); // not whole: no entries
    EXPECT_TRUE(strings.empty());
    // Entries past the count are ignored.
    EXPECT_TRUE(JsonToStringVector(Parse("[1,\"a\",\"extra\"]"), strings));
    EXPECT_EQ(strings, std::vector<std::string>{"a"});

    WeightInfo weights;
    // Each weight takes two numbers, so a count of 2 needs four after it, and only three are
    // there.
    EXPECT_FALSE(JsonToWeightInfo(Parse("[2,1,0.5,2]"), weights));
    Skeleton::Postures postures;
    // The outer count of 1 fits. It is the inner one, nine rotations with a single pair given,
    // that makes the read fail.
    EXPECT_FALSE(JsonToPostures(Parse("[1,\"P\",9,\"J\",[0,0,0,1]]"), postures));
    EXPECT_FALSE(JsonToPostures(Parse("[1000000,\"P\"]"), postures));
    IKSolver::RefPostures ref;
    EXPECT_FALSE(JsonToRefPostures(Parse("[1,\"K\",100000]"), ref));
    TextureInfo texture;
    EXPECT_FALSE(JsonToTextureInfo(Parse("[0,0,3,[\"a\",\"\"]]"), texture));
    Retarget::RetargetMap map;
    // Each pair takes four values, a name and a flag for both sides, so two pairs need eight and
    // only four are present.
    EXPECT_FALSE(JsonToRetargetMap(Parse("[2,\"A\",true,\"X\",false]"), map));
    PrimitiveInfo primitives;
    // A bad index count inside a face behaves differently from the counts above: the call
    // succeeds, and the face is kept with no indices.
    EXPECT_TRUE(JsonToPrimitiveInfo(Parse("[1,[2,\"m\",\"\",99,1]]"), primitives));
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_TRUE(primitives[0].indices.empty());
}

// A face whose name equals the face before's shares its text: each face must still read back its
// own name, whichever names come before it.
TEST(ValueJsonReaders, EachFaceReadsBackItsOwnMaterialName)
{
    const std::string longName = "Body_Material_" + std::string(30, 'x');
    // Shares its first 44 characters with longName and differs only in the last one, so comparing
    // just a prefix would give a face the wrong name.
    const std::string otherLong = longName + "2";
    // Covers runs of one name, a return to an earlier name after a different one, and empty names
    // before and after a long one.
    const std::vector<std::vector<std::string>> cases{
        {longName, longName, longName},
        {"Skin", longName, "Skin", "Skin"},
        {longName, otherLong, longName},
        {"", longName, "", "", longName},
        {"DefaultMaterial", "DefaultMaterial!", "DefaultMaterial"},
    };
    for (const auto& names : cases) {
        PrimitiveInfo faces;
        for (std::size_t f = 0; f < names.size(); ++f)
            faces.push_back({names[f], "", static_cast<int32_t>(f), {0, 1, 2}});
        PrimitiveInfo read;
        ASSERT_TRUE(JsonToPrimitiveInfo(PrimitiveInfoToJson(faces), read));
        // Checked with ASSERT because the loop below indexes both lists by the same position.
        ASSERT_EQ(read.size(), names.size());
        for (std::size_t f = 0; f < names.size(); ++f)
            EXPECT_EQ(read[f].materialName.str(), names[f]) << f;
        EXPECT_TRUE(read == faces);
    }
}

TEST(ValueJsonReaders, DocumentedRules)
{
    IKSolver::SkelRefPos skel;
    // The only posture of S has just its first part, the rotations; the missing parts keep their
    // defaults, here an identity transform and no translations. The trailing T has no value and
    // adds no entry.
    JsonToSkelRefPos(Parse("[\"S\",[[[\"J\",[0,0,0.5,1]]]],\"S\",[],\"T\"]"), skel);
    ASSERT_EQ(skel.postures.size(), 1u);
    ASSERT_EQ(skel.postures["S"].size(), 1u); // the repeated key keeps its first list
    EXPECT_TRUE(skel.postures["S"][0].transform.Equals(Mat4x4()));
    EXPECT_TRUE(skel.postures["S"][0].translations.empty());

    Retarget::RetargetMap map;
    // Both pairs have the key A, and the Selected flag does not make them different keys. The map
    // keeps the first key with its flag true but takes the value of the second pair, Y with true.
    JsonToRetargetMap(Parse("[2,\"A\",true,\"X\",false,\"A\",false,\"Y\",true]"), map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.begin()->first.Selected);
    EXPECT_EQ(map.begin()->second, (Retarget::RetargetJointEntry{"Y", true}));

    IKSolver::RefPostures old;
    // This form ends after the translations, without the scales. A joint that has a translation
    // then gets a scale of 1 on each axis, not 0.
    JsonToRefPostures(Parse("[0,1,\"P\",0,1,\"J\",[1,2,3]]"), old);
    ASSERT_EQ(old.namedPostures.size(), 1u);
    EXPECT_TRUE(old.namedPostures[0].scales.at("J").Equals(Vec3(1, 1, 1)));

    WeightInfo weights;
    // Joint indices are cut toward zero: 2.7 becomes 2 and -0.5 becomes 0. Such an index does not
    // drop the weight, so all three entries remain.
    JsonToWeightInfo(Parse("[3,2.7,0.5,-0.5,1,1e300,1]"), weights);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_EQ(weights[0].jointIndex, 2);
    EXPECT_EQ(weights[1].jointIndex, 0);
    EXPECT_EQ(weights[2].jointIndex, 0); // no int holds it

    VertexInfo vertices;
    JsonToVertexInfo(JsonCodec<VertexInfo>::Write(VertexInfo{SampleVertex(9)}), vertices);
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0], SampleVertex(0));

    std::vector<UndoRedoOp> ops{UndoRedoOp{}};
    JsonToUndoRedoOp(Parse("[1,2]"), ops);
    EXPECT_EQ(ops.size(), 1u); // left as the caller made it
}

TEST(ValueJsonReaders, BindPosesSurviveAndOldFormKeepsThem)
{
    bindMatrices read;
    JsonToBindMatrices(JsonCodec<bindMatrices>::Write(SampleBind()), read);
    EXPECT_EQ(read, SampleBind());

    bindMatrices kept = SampleBind();
    // The old form ends after the joint matrices. The entries are replaced, J by K, but the poses
    // the caller already had stay, so a reused object must be cleared first if they are not
    // wanted.
    JsonToBindMatrices(Parse("[1,\"K\"," + I4 + "]"), kept);
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].jointUUID, "K");
    EXPECT_EQ(kept.poses, SampleBind().poses);
}

TEST(ValueJsonReaders, CompressedBytesAreBounded)
{
    QPixmapByteArray image{"keep", QByteArray("x")};
    // The name is taken over even when the bytes are refused, and the data is emptied, so the new
    // name never stands beside the old image.
    JsonToPixmapByteArray(Parse("[\"n\",\"f////3icq6iAAQAZ0gSx\"]"), image); // claims 2 GiB
    EXPECT_EQ(image.name, "n");
    EXPECT_TRUE(image.data.isEmpty());
    JsonToPixmapByteArray(Parse("[\"n\",\"not base64 at all\"]"), image);
    EXPECT_TRUE(image.data.isEmpty());

    // A header that understates the size does not get past the limit either.
    QByteArray zeros(1 << 20, '\0');
    // qCompress puts the unpacked size in front as four big-endian bytes. The lines below
    // overwrite them with 0, 0, 0, 1, which claims one byte for a stream that unpacks to 1048576.
    QByteArray packed = qCompress(zeros, 9);
    packed[0] = packed[1] = packed[2] = 0;
    packed[3] = 1;
    // The limit applies to what really comes out: 1048576 bytes exceed 65536, and the result is
    // empty, not cut off at the limit.
    EXPECT_TRUE(BoundedUncompress(packed, 1 << 16).isEmpty());
    // With a limit of 2097152 the whole megabyte is returned, although the header says one byte.
    EXPECT_EQ(BoundedUncompress(packed, 1 << 21), zeros);
    // An incomplete stream gives nothing, not the part that could still be unpacked.
    EXPECT_EQ(BoundedUncompress(packed.left(packed.size() - 3)), QByteArray()); // cut short

    LastNodeRedoState state{{"bad", QByteArray("garbage")}};
    // Bytes that cannot be unpacked are written as an empty object. The key stays, so the count of
    // 1 still matches what follows.
    EXPECT_EQ(Compact(LastNodeRedoStateToJson(state)), "[1,\"bad\",{}]");
}

} // namespace
} // namespace TAVO::Testing
