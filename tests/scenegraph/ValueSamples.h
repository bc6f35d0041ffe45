#pragma once
// Two different sample values of every attribute value type, for the typed tests.
// A value type added to the list without samples here fails to compile the typed tests.
#include "scenegraph/attributes/AttributeValueTypes.h"

#include <QJsonArray>

namespace TAVO::SG::Testing {

template <class T>
struct Samples; // one specialization per listed value type

template <> struct Samples<bool> { static bool A() { return true; } static bool B() { return false; } };
template <> struct Samples<int> { static int A() { return -3; } static int B() { return 7; } };
template <> struct Samples<unsigned int> { static unsigned A() { return 1u; } static unsigned B() { return 4000000000u; } };
template <> struct Samples<float> { static float A() { return 0.5f; } static float B() { return -2.25f; } };
template <> struct Samples<double> { static double A() { return 1e-9; } static double B() { return 2e-9; } };
template <> struct Samples<std::string> {
    static std::string A() { return "alpha"; }
    static std::string B() { return std::string("al\0pha", 6); }
};
template <> struct Samples<std::vector<std::string>> {
    static std::vector<std::string> A() { return {"a", "b"}; }
    static std::vector<std::string> B() { return {"b", "a"}; }
};
template <> struct Samples<Math::Vec3> {
    static Math::Vec3 A() { return {1, 2, 3}; }
    static Math::Vec3 B() { return {1, 2, 3.00001}; }
};
template <> struct Samples<Math::Quaternion> {
    static Math::Quaternion A() { return {0, 0, 0, 1}; }
    static Math::Quaternion B() { return {0, 0, 0, -1}; }
};
template <> struct Samples<Math::Mat3x3> {
    static Math::Mat3x3 A() { Math::Mat3x3 m; m.SetIdentity(); return m; }
    static Math::Mat3x3 B() { Math::Mat3x3 m = A(); m.m[5] = 1e-4; return m; }
};
template <> struct Samples<Math::Mat4x4> {
    static Math::Mat4x4 A() { Math::Mat4x4 m; m.m[12] = 4; return m; }
    static Math::Mat4x4 B() { return Math::Mat4x4(); }
};
template <> struct Samples<QJsonObject> {
    static QJsonObject A() { return QJsonObject{{"k", 1}}; }
    static QJsonObject B() { return QJsonObject{{"k", QJsonArray{1}}}; }
};
template <> struct Samples<UndoRedoOp> {
    static UndoRedoOp A() { return UndoRedoOp{Conn, "A", 3, "p"}; }
    static UndoRedoOp B() { return UndoRedoOp{Conn, "A", 3, "q"}; }
};
template <> struct Samples<std::vector<UndoRedoOp>> {
    static std::vector<UndoRedoOp> A() { return {UndoRedoOp{}, Samples<UndoRedoOp>::A()}; }
    static std::vector<UndoRedoOp> B() { return {UndoRedoOp{}}; }
};
template <> struct Samples<LastNodeRedoState> {
    static LastNodeRedoState A() { return {{"x", QByteArray("1")}}; }
    static LastNodeRedoState B() { return {{"x", QByteArray("2")}}; }
};
template <> struct Samples<Animation::AnimationLayerType> {
    static Animation::AnimationLayerType A() { return Animation::AnimationLayerType::Additive; }
    static Animation::AnimationLayerType B() { return static_cast<Animation::AnimationLayerType>(9); }
};
template <> struct Samples<Math::InterpolationType> {
    static Math::InterpolationType A() { return Math::InterpolationType::Bezier; }
    static Math::InterpolationType B() { return Math::InterpolationType::StepNext; }
};
template <> struct Samples<Math::E2QInterpolationType> {
    static Math::E2QInterpolationType A() { return Math::E2QInterpolationType::Euler; }
    static Math::E2QInterpolationType B() { return Math::E2QInterpolationType::Squad; }
};
template <class T>
struct Samples<Math::CPs<T>> {
    static Math::CPs<T> A() { return {{Math::ControlPoint<T>{}}}; }
    static Math::CPs<T> B()
    {
        Math::CPs<T> keys = A();
        keys.cps[0].tanOutSelected = true; // a flag alone makes another key list
        return keys;
    }
};
template <> struct Samples<Color> {
    static Color A() { return {0.1f, 0.2f, 0.3f, 1.0f}; }
    static Color B() { return {0.1f, 0.2f, 0.3f, 0.5f}; }
};
template <> struct Samples<std::vector<Color>> {
    static std::vector<Color> A() { return {Samples<Color>::A(), Samples<Color>::B()}; }
    static std::vector<Color> B() { return {Samples<Color>::B(), Samples<Color>::A()}; }
};
template <> struct Samples<IKSolver::RefPostures> {
    static IKSolver::RefPostures A() { return {}; }
    static IKSolver::RefPostures B()
    {
        IKSolver::RefPostures ref;
        ref.postures["S"].push_back(Math::MatMxN(3, 1));
        return ref;
    }
};

} // namespace TAVO::SG::Testing
