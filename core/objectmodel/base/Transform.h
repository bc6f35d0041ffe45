#pragma once
// A node with translation, rotation and scale. LocalTransform is always
// scale x rotation x translation (row vectors) after a set; WorldTransform changes only
// through UpdateWorld (a world-matrix walk) or SetWorld.
//
// The local revision grows with every change of the local state: translation, rotation,
// scale, the local matrix, the selection flag, and whatever a subclass counts as its own
// (NoteLocalChange). The world matrix and the stash are not counted: an evaluation writes the
// world on every pass. A node that set the local state can so tell whether anything changed
// the object since, without comparing (Revision.h).
#include "core/archive/ArchiveAccess.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Revision.h"

#include <cstdint>

namespace TAVO::Base {

class Transform : public BaseNode {
public:
    Transform(std::string name, int typeId);
    Transform(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Transform() override;

    // WorldTransform := LocalTransform x parentWorld, then the children in list order.
    void UpdateWorld(Math::Mat4x4 parentWorld) override;

    Math::Vec3 GetTranslation() const { return Translation; }
    Math::Quaternion GetRotation() const { return Rotation; }
    Math::Vec3 GetScale() const { return Scale; }
    Math::Mat4x4 GetLocalTransform() const { return LocalTransform; }
    Math::Mat4x4 GetWorldTransform() const { return WorldTransform; }
    Math::Vec3 GetStashedTranslation() const { return StashedTranslation; }
    Math::Quaternion GetStashedRotation() const { return StashedRotation; }
    Math::Vec3 GetStashedScale() const { return StashedScale; }
    bool GetSelected() const { return Selected; }
    std::uint64_t GetLocalRevision() const { return LocalRevision; }

    void SetTranslation(const Math::Vec3& translation);
    // Normalised on the way in (a quaternion too short to normalise is kept as given).
    void SetRotation(const Math::Quaternion& rotation);
    void SetScale(const Math::Vec3& scale);
    void SetSelected(bool selected)
    {
        if (selected != Selected) {
            Selected = selected;
            NoteLocalChange();
        }
    }
    void SetWorld(const Math::Mat4x4& world) { WorldTransform = world; }

    // LocalTransform := ComposeSRT(Scale, rotation matrix, Translation).
    void RebuildLocal();
    // Reads Rotation, Scale and Translation back from LocalTransform. The scale is the
    // length of each row, which is the scale RebuildLocal applied, so a rebuild followed
    // by a decomposition keeps a non-uniform scale exactly.
    void DecomposeLocal();
    // Copies the current state into the stash block that drags are applied against.
    void StorePreviousState();

protected:
    // Every write of the local state calls it, the archive's too (members written directly).
    void NoteLocalChange() { ++LocalRevision; }

    Math::Vec3 Translation;
    Math::Quaternion Rotation;
    Math::Vec3 Scale{1.0, 1.0, 1.0};

private:
    // Beside the local matrix, which every evaluation that asks for the revision reads too.
    std::uint64_t LocalRevision = FirstRevisionOfNewObject();

protected:
    Math::Mat4x4 LocalTransform;
    Math::Mat4x4 WorldTransform;
    int32_t AuxiliaryCode = 5;
    Math::Vec3 AuxiliaryVector;
    Math::Vec3 StashedTranslation;
    Math::Quaternion StashedRotation;
    Math::Vec3 StashedScale;
    Math::Mat4x4 StashedLocalTransform;
    Math::Mat4x4 AuxiliaryMatrix;
    Math::Mat4x4 StashedWorldTransform;
    bool Selected = false;
};

} // namespace TAVO::Base
