/*
 * Maps a value type to two static functions, A() and B(), so that one typed test can run over many
 * types without knowing how to build them. The primary template is only declared, and the
 * specializations supply the values; enumerations, curves and point lists are each covered by one
 * partial specialization. Every call builds a new value, so tests share no state and may change
 * what they get. The two values of a pair are often close, with B() made from A() by changing one
 * detail, so an equality that skips that detail fails. Samples of composite types reuse those of
 * their elements.
 */
#pragma once
// Two different sample values of every attribute value type, for the typed tests.
// A value type added to the list without samples here fails to compile the typed tests.
#include "scenegraph/attributes/AttributeValueTypes.h"

#include <QJsonArray>

#include <type_traits>

namespace TAVO::Testing {

using namespace SG;

template <class T>
struct Samples; // one specialization per listed value type

template <> struct Samples<bool> { static bool A() { return true; } static bool B() { return false; } };
template <> struct Samples<int> { static int A() { return -3; } static int B() { return 7; } };
// B is above the largest signed 32-bit value, so a detour through int that is not undone would
// show.
template <> struct Samples<unsigned int> { static unsigned A() { return 1u; } static unsigned B() { return 4000000000u; } };
template <> struct Samples<float> { static float A() { return 0.5f; } static float B() { return -2.25f; } };
// Only 1e-9 apart: doubles are compared exactly, and a small tolerance would make the two equal.
template <> struct Samples<double> { static double A() { return 1e-9; } static double B() { return 2e-9; } };
template <> struct Samples<std::string> {
    static std::string A() { return "alpha"; }
    // The length is given because the text contains a null; without it the string would end after
    // "al".
    static std::string B() { return std::string("al\0pha", 6); }
};
template <> struct Samples<std::vector<std::string>> {
    static std::vector<std::string> A() { return {"a", "b"}; }
    static std::vector<std::string> B() { return {"b", "a"}; }
};
template <> struct Samples<Math::Vec3> {
    static Math::Vec3 A() { return {1, 2, 3}; }
    // Differs by 1e-5 in one component, which is small but beyond the tolerance Vec3 is compared
    // with.
    static Math::Vec3 B() { return {1, 2, 3.00001}; }
};
template <> struct Samples<Math::Quaternion> {
    static Math::Quaternion A() { return {0, 0, 0, 1}; }
    // The same rotation with all signs flipped, which still has to count as another value.
    static Math::Quaternion B() { return {0, 0, 0, -1}; }
};
template <> struct Samples<Math::Mat3x3> {
    static Math::Mat3x3 A() { Math::Mat3x3 m; m.SetIdentity(); return m; }
    // Changes a single element away from the diagonal, so comparing only the diagonal is not
    // enough.
    static Math::Mat3x3 B() { Math::Mat3x3 m = A(); m.m[5] = 1e-4; return m; }
};
template <> struct Samples<Math::Mat4x4> {
    // Differs from the identity in B only by a translation of 4 along x.
    static Math::Mat4x4 A() { Math::Mat4x4 m; m.m[12] = 4; return m; }
    static Math::Mat4x4 B() { return Math::Mat4x4(); }
};
// Every enumeration: two of its values.
template <class E>
    requires std::is_enum_v<E>
struct Samples<E> {
    // The numbers are cast without a look at the enumerators, so an enumeration added to the list
    // needs no samples of its own. The constraint keeps this specialization away from types that
    // are not enumerations.
    static E A() { return static_cast<E>(1); }
    static E B() { return static_cast<E>(2); }
};
template <> struct Samples<Color> {
    static Color A() { return {0.1f, 0.2f, 0.3f, 1.0f}; }
    // Only the alpha differs, the component a comparison of colors could most easily leave out.
    static Color B() { return {0.1f, 0.2f, 0.3f, 0.5f}; }
};
template <> struct Samples<std::vector<Color>> {
    static std::vector<Color> A() { return {Samples<Color>::A(), Samples<Color>::B()}; }
    static std::vector<Color> B() { return {Samples<Color>::B(), Samples<Color>::A()}; }
};
// Curves: two sorted keys; B differs in one selection byte.
template <class K>
struct Samples<Math::CPs<K>> {
    // The knots 1 and 5 are in ascending order. Values and tangents stay at their defaults, so
    // this works for any key type that can be default constructed.
    static Math::CPs<K> A()
    {
        Math::CPs<K> curve;
        curve.cps.resize(2);
        curve.cps[0].knot = 1.0;
        curve.cps[1].knot = 5.0;
        return curve;
    }
    static Math::CPs<K> B()
    {
        auto curve = A();
        curve.cps[1].tanOutSelected = true;
        return curve;
    }
};
template <class K>
struct Samples<std::vector<Math::pts<K>>> {
    // The key value is the same in both samples; only the number beside it differs.
    static std::vector<Math::pts<K>> A() { return {Math::pts<K>{K{}, 1.0}}; }
    static std::vector<Math::pts<K>> B() { return {Math::pts<K>{K{}, 2.0}}; }
};
template <> struct Samples<Skeleton::Postures> {
    static Skeleton::Postures A()
    {
        Skeleton::PostureRecord record;
        record.Name = "rest";
        record.Rotations["J"] = Math::Quaternion(0, 0, 0, 1);
        return {record};
    }
    static Skeleton::Postures B()
    {
        auto postures = A();
        postures[0].Rotations["J"] = Math::Quaternion(0, 1, 0, 0); // same sizes, other value
        return postures;
    }
};
template <> struct Samples<IKSolver::RefPostures> {
    // An empty value against one with a single matrix, so here even the sizes differ.
    static IKSolver::RefPostures A() { return {}; }
    static IKSolver::RefPostures B()
    {
        IKSolver::RefPostures ref;
        ref.postures["S"].push_back(Math::MatMxN(3, 1));
        return ref;
    }
};
template <> struct Samples<IKSolver::SkelRefPos> {
    static IKSolver::SkelRefPos A()
    {
        IKSolver::SkelRefPos ref;
        // The list under S needs one element here, because B() renames the element at index 0.
        ref.postures["S"].emplace_back();
        return ref;
    }
    static IKSolver::SkelRefPos B()
    {
        auto ref = A();
        ref.postures["S"][0].name = "renamed"; // compared: equality is deep
        return ref;
    }
};
template <> struct Samples<Retarget::RetargetMap> {
    static Retarget::RetargetMap A() { return {{{"a", false}, {"b", false}}}; }
    // The keys are the same as in A(); only the flag of the mapped joint changes, so comparing
    // keys alone would not do.
    static Retarget::RetargetMap B() { return {{{"a", false}, {"b", true}}}; }
};
template <> struct Samples<SceneObj::VertexInfo> {
    static SceneObj::VertexInfo A() { return SceneObj::VertexInfo(2); }
    static SceneObj::VertexInfo B()
    {
        auto vertices = A();
        // Changes the last component of the last vertex, so a comparison that ends early misses
        // it.
        vertices[1].color[3] = 0.5f;
        return vertices;
    }
};
template <> struct Samples<SceneObj::WeightInfo> {
    static SceneObj::WeightInfo A() { return {{1, 0.5f}}; }
    // The same weight on another joint.
    static SceneObj::WeightInfo B() { return {{2, 0.5f}}; }
};
template <> struct Samples<SceneObj::PrimitiveInfo> {
    static SceneObj::PrimitiveInfo A() { return {{"m", "", 0, {0, 1, 2}}}; }
    // The same three corners in the opposite winding, so the order of the indices has to count.
    static SceneObj::PrimitiveInfo B() { return {{"m", "", 0, {0, 2, 1}}}; }
};
template <> struct Samples<SceneObj::bindMatrices> {
    static SceneObj::bindMatrices A()
    {
        SceneObj::bindMatrices bind;
        bind.entries.push_back({"J", Math::Mat4x4()});
        return bind;
    }
    static SceneObj::bindMatrices B()
    {
        auto bind = A();
        bind.poses["J"] = SceneObj::BindPoseEntry{}; // the pose map counts too
        return bind;
    }
};
template <> struct Samples<SceneObj::QPixmapByteArray> {
    static SceneObj::QPixmapByteArray A() { return {"img", QByteArray("abc")}; }
    // The name and the length are equal, and only the last byte differs.
    static SceneObj::QPixmapByteArray B() { return {"img", QByteArray("abd")}; }
};
template <> struct Samples<SceneObj::TextureInfo> {
    // The names and indices match in both samples, so the difference lies in the embedded image
    // alone.
    static SceneObj::TextureInfo A() { return {{"a.png"}, {Samples<SceneObj::QPixmapByteArray>::A()}, {0}}; }
    static SceneObj::TextureInfo B() { return {{"a.png"}, {Samples<SceneObj::QPixmapByteArray>::B()}, {0}}; }
};
template <> struct Samples<QJsonObject> {
    static QJsonObject A() { return QJsonObject{{"k", 1}}; }
    // The number 1 against an array holding 1: the key is the same and the type of the value
    // differs.
    static QJsonObject B() { return QJsonObject{{"k", QJsonArray{1}}}; }
};
template <> struct Samples<UndoRedoOp> {
    static UndoRedoOp A() { return UndoRedoOp{Conn, "A", 3, "p"}; }
    // Only the last field differs from A().
    static UndoRedoOp B() { return UndoRedoOp{Conn, "A", 3, "q"}; }
};
template <> struct Samples<std::vector<UndoRedoOp>> {
    static std::vector<UndoRedoOp> A() { return {UndoRedoOp{}, Samples<UndoRedoOp>::A()}; }
    // A prefix of A(), so the lengths have to be compared as well.
    static std::vector<UndoRedoOp> B() { return {UndoRedoOp{}}; }
};
template <> struct Samples<LastNodeRedoState> {
    static LastNodeRedoState A() { return {{"x", QByteArray("1")}}; }
    // The key is the same and only the stored bytes differ.
    static LastNodeRedoState B() { return {{"x", QByteArray("2")}}; }
};

} // namespace TAVO::Testing
