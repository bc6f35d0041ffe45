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
template <> struct Samples<Skeleton::AnatomicalType> {
    static Skeleton::AnatomicalType A() { return Skeleton::AnatomicalType::SixDOF; }
    static Skeleton::AnatomicalType B() { return Skeleton::AnatomicalType::None; }
};
template <> struct Samples<SceneObj::LightType> {
    static SceneObj::LightType A() { return SceneObj::LightType::Directional; }
    static SceneObj::LightType B() { return SceneObj::LightType::Point; }
};
template <> struct Samples<Renderer::ShadingType> {
    static Renderer::ShadingType A() { return Renderer::ShadingType::Unlit; }
    static Renderer::ShadingType B() { return Renderer::ShadingType::Phong; }
};
template <> struct Samples<IKSolver::EffectorType> {
    static IKSolver::EffectorType A() { return IKSolver::EffectorType::Both; }
    static IKSolver::EffectorType B() { return IKSolver::EffectorType::Orientation; }
};
template <> struct Samples<Color> {
    static Color A() { return {1, 0.5f, 0, 1}; }
    static Color B() { return {1, 0.5f, 0, 0.999f}; }
};
template <> struct Samples<SceneObj::TextureInfo> {
    static SceneObj::TextureInfo A() { SceneObj::TextureInfo t; t.fileNames = {"a.png"}; t.kinds = {0}; return t; }
    static SceneObj::TextureInfo B() { SceneObj::TextureInfo t = A(); t.kinds = {1}; return t; }
};
template <> struct Samples<SceneObj::PrimitiveInfo> {
    static SceneObj::PrimitiveInfo A() { return {SceneObj::PrimitiveRecord{"m", "", 0, {0, 1, 2}}}; }
    static SceneObj::PrimitiveInfo B() { return {SceneObj::PrimitiveRecord{"m", "", 0, {0, 2, 1}}}; }
};
template <> struct Samples<SceneObj::VertexInfo> {
    static SceneObj::VertexInfo A() { return SceneObj::VertexInfo(2); }
    static SceneObj::VertexInfo B() { SceneObj::VertexInfo v = A(); v[1].position[2] = 1e-7f; return v; }
};
template <> struct Samples<SceneObj::WeightInfo> {
    static SceneObj::WeightInfo A() { return {{1, 0.5f}, {2, 0.5f}}; }
    static SceneObj::WeightInfo B() { return {{1, 0.5f}, {3, 0.5f}}; }
};
template <> struct Samples<SceneObj::bindMatrices> {
    static SceneObj::bindMatrices A() { SceneObj::bindMatrices b; b.entries.push_back({"J", Math::Mat4x4()}); return b; }
    static SceneObj::bindMatrices B() { SceneObj::bindMatrices b = A(); b.entries[0].jointUUID = "K"; return b; }
};
template <> struct Samples<Skeleton::Postures> {
    static Skeleton::Postures A() { Skeleton::PostureRecord p; p.Name = "Rest"; return {p}; }
    static Skeleton::Postures B() { Skeleton::PostureRecord p; p.Name = "Ref"; return {p}; }
};

} // namespace TAVO::SG::Testing
