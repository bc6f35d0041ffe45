#pragma once
// Declarations of the attribute value types, for headers that name them without using them
// (the factory members of SGBaseNode). Kept in step with the types' own headers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QJsonObject;

namespace TAVO {
struct Color;
} // namespace TAVO

namespace TAVO::Math {
class Vec3;
class Quaternion;
class Mat3x3;
class Mat4x4;
template <class T>
class CPs;
template <class T>
struct pts;
enum class InterpolationType : std::int32_t;
enum class E2QInterpolationType : std::int32_t;
} // namespace TAVO::Math

namespace TAVO::Animation {
enum class AnimationLayerType : std::int32_t;
} // namespace TAVO::Animation

namespace TAVO::IKSolver {
enum class EffectorType : std::int32_t;
enum class IKSolverType : std::int32_t;
enum class RefPosType : std::int32_t;
enum class TrajectoryType : std::int32_t;
class RefPostures;
struct posture;
struct SkelRefPos;
} // namespace TAVO::IKSolver

namespace TAVO::Renderer {
enum class ShadingType : std::int32_t;
} // namespace TAVO::Renderer

namespace TAVO::SceneObj {
enum class LightType : std::int32_t;
struct VertexRecord;
struct WeightRecord;
struct PrimitiveRecord;
using VertexInfo = std::vector<VertexRecord>;
using WeightInfo = std::vector<WeightRecord>;
using PrimitiveInfo = std::vector<PrimitiveRecord>;
struct bindMatrices;
struct TextureInfo;
struct QPixmapByteArray;
} // namespace TAVO::SceneObj

namespace TAVO::Skeleton {
enum class AnatomicalType : std::int32_t;
struct PostureRecord;
using Postures = std::vector<PostureRecord>;
} // namespace TAVO::Skeleton

namespace TAVO::Retarget {
struct RetargetJointEntry;
struct RetargetJointEntryNameLess;
using RetargetMap = std::map<RetargetJointEntry, RetargetJointEntry, RetargetJointEntryNameLess>;
} // namespace TAVO::Retarget

namespace TAVO::SG {
class UndoRedoOp;
class LastNodeRedoState;
} // namespace TAVO::SG
