#pragma once
// Type ids shared by the object model, the scene graph, the renderer and the interface.
// The numbers are stored in files and exchanged with QML: never renumber.
#include <cstdint>

namespace TAVO {

enum class NodeType : int32_t {
    None = 0,
    Node = 1,
    Transform = 2,
    Joint = 3,
    Skeleton = 4,
    IKHandler = 5,
    IKEffector = 6,
    IKPositionEffector = 7,
    IKOrientationEffector = 8,
    Camera = 9,
    Light = 10,
    Diff = 11,
    SketchSpline = 12,
    InterpSpline = 13,
    InterpBezierAC = 14,
    Bone = 15,
    Tangent = 16,
    CamStore = 17,
    SketchSolver = 18,
    Mesh = 19,
    Material = 20,
    Pin = 21,
    AnimationLayer = 22,
    TimeLine = 23,
    Key = 24,
    AllSettingsNode = 25,
    Euler2QuatNode = 26,
    ImageOverlay = 27,
    RefPos = 28,
    CP = 29,
    Trajectory = 30,
    AnimationStack = 31,
    Scene = 32,
    Retargeter = 33,
    RetargetLine = 34,
    RetargetLineStart = 35,
    RetargetLineEnd = 36,
    Mirroring = 37,
    Skinning = 38,
    LAST = 39,
};

constexpr int32_t ToInt(NodeType type) { return static_cast<int32_t>(type); }

} // namespace TAVO
