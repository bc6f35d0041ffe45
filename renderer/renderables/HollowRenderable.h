#pragma once
// HollowRenderable: a point-like element that the instanced passes draw: a transform, a joint, or a
// key or tangent handle of a sketch spline or trajectory. It draws nothing itself; it supplies the
// element's world matrix, its selection (for keys and handles the selection bytes inside the curve's
// key list), an invisible pick box that follows it, and the flags the passes read (recruited and
// pinned marks, a depth factor, the key index and the tangent flags).
//
// A missing node or a key index outside the list never fails: identity world matrix, not selected,
// selection writes ignored, a tangent handle's pick box hidden.
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/HeldValue.h"

namespace TAVO::Animation {
template <class T>
class InterpBezierAC;
}
namespace TAVO::Math {
class Quaternion;
template <class T>
struct ControlPoint;
}

namespace TAVO::Renderer {

class HollowRenderable : public BaseRenderable {
public:
    // The pick box is a cube of the given size around the element. keyIndex is −1 for transforms
    // and joints; tangentIn / tangentOut mark the handles of a key's incoming / outgoing tangent.
    HollowRenderable(std::string nodeId, double size, int gizmoKind, int keyIndex, bool tangentIn, bool tangentOut);

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override {}
    BaseRenderObject* GetRenderObject() override { return &pickBox; }
    bool IsSelected() override;
    // On a key or handle: writes the selection byte in place, and only when it changed records the
    // key list for undo and marks the node dirty; deselecting a trajectory key also clears
    // "ControlPointsChanged". Elsewhere "SelectedIn". Then the node is evaluated.
    void SetSelection(bool selected, int) override;
    // Arguments ignored: a tangent handle shows its pick box only while its key or one of the key's
    // tangents is selected; the pick box follows GetWorldTransform.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool, bool) override;
    // A trajectory key: rotated by "RotControlPoints" at its time, at its value; a spline key: at its
    // value; a handle: at its tangent point (tanOut when both flags are set); else the node's world.
    Mat4x4 GetWorldTransform() override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    bool GetMarkA() const { return markA; }
    void SetMarkA(bool mark) { markA = Noted(markA, mark); }
    bool GetMarkB() const { return markB; }
    void SetMarkB(bool mark) { markB = Noted(markB, mark); }
    float GetCPScalar() const { return depthFactor; }
    void SetCPScalar(float factor) { depthFactor = Noted(depthFactor, factor); }
    int GetControlPointIndex() const { return keyIndex; }
    bool HasFirstHandle() const { return tangentIn; }
    bool HasSecondHandle() const { return tangentOut; }
    HollowRenderable* GetOwnerControlPoint() const { return ownerKey; }
    void SetOwnerControlPoint(HollowRenderable* key) { ownerKey = key; }
    // The world matrix of a joint or transform without a copy, read anew only when it moved (the
    // identity when the node is missing or is a curve); *stamp grows with every new read, so a
    // packer that keeps what it wrote compares stamps.
    const Mat4x4& HeldWorldTransform(std::uint64_t* stamp);
    // The world matrix of a curve key (kind CP: rotated by rotation at its knot when given, at its
    // value) or of one of its tangent handles (kind Tangent: at tanOut when tangentOut is set, else
    // at tanIn when tangentIn is set): GetWorldTransform's answer for keys and handles.
    static Mat4x4 KeyWorldTransform(int kind, const Math::ControlPoint<Vec3>& key, bool tangentIn, bool tangentOut,
                                    Animation::InterpBezierAC<Math::Quaternion>* rotation);

private:
    bool IsHandle() const { return tangentIn || tangentOut; }
    // Whether node is a sketch spline or trajectory, asked of the node only when another node, a
    // registry change or a change of the node's body may have changed the answer.
    bool IsCurve(SG::SGBaseNode& node);
    // The new value of a flag the instance records copy, noting a change.
    template <class T>
    static T Noted(T now, T next)
    {
        if (now != next)
            NoteRenderableStateChange();
        return next;
    }

    std::string nodeId;
    HollowRenderObject pickBox;
    bool markA = false;
    bool markB = false;
    float depthFactor = 0.0f;
    int keyIndex = -1;
    bool tangentIn = false;
    bool tangentOut = false;
    HollowRenderable* ownerKey = nullptr; // a handle's key renderable, not owned
    // What a joint or transform reads every frame.
    HeldValue<Mat4x4> worldValue{"WorldTransform"};
    HeldValue<bool> selectedOut{"SelectedOut"};
    // The last IsCurve answer and what it was asked of.
    SG::SGBaseNode* kindAskedOf = nullptr;
    std::uint64_t kindAskedIn = 0, kindAskedBody = 0;
    bool curve = false;
    // The world stamp the pick box was placed at; 0 (never a stamp) when placed otherwise.
    std::uint64_t pickBoxStamp = 0;
};

} // namespace TAVO::Renderer
