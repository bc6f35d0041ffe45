/*
 * Keeps a copy of a camera node's Eye, Center and Up and writes it back on request. ReadInputs
 * finds the camera by CameraUUID and refreshes the copy while StoredSplineUpdated is true;
 * RestoreCameraView goes the other way through the same table of attribute names.
 */
#include "scenegraph/nodes/SGCamStore.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using namespace NodeInputs;

namespace {
// Each row pairs an attribute of this node with its counterpart on the camera, so saving and
// restoring agree on which vector goes where.
const char* const ViewPairs[3][2] = {{"CamEye", "Eye"}, {"CamCenter", "Center"}, {"CamUp", "Up"}};
} // namespace

SGCamStore::SGCamStore(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddBoolAttribute("StoredSplineUpdated", Input, FromInputs, true, false);
    AddStringAttribute("CameraUUID", Input, NeverDirty, true, "");
    AddVec3Attribute("CamEye", Input, FromInputs, true, Math::Vec3(0.0, 0.0, 0.0));
    AddVec3Attribute("CamCenter", Input, FromInputs, true, Math::Vec3(0.0, 0.0, 0.0));
    AddVec3Attribute("CamUp", Input, FromInputs, true, Math::Vec3(0.0, 0.0, 0.0));
}

int SGCamStore::GetType()
{
    return ToInt(NodeType::CamStore);
}

void SGCamStore::ReadInputs()
{
    if (Read<bool>(*this, "StoredSplineUpdated")) {
        // When no node has this UUID, the vectors copied last stay as they are.
        const SGBaseNode* camera = SceneGraph::GetInstance()->GetSGNode(Read<std::string>(*this, "CameraUUID"));
        if (camera) {
            for (const auto& [stored, live] : ViewPairs)
                Write(*this, stored, Read<Math::Vec3>(*camera, live));
        }
    }
    (void)Read<std::string>(*this, "Parent");
    (void)Read<std::string>(*this, "CameraUUID");
}

bool SGCamStore::RestoreCameraView()
{
    if (!Read<bool>(*this, "StoredSplineUpdated"))
        return false;
    Math::Vec3 view[3];
    for (int i = 0; i < 3; ++i)
        view[i] = Read<Math::Vec3>(*this, ViewPairs[i][0]);
    const std::string cameraUUID = Read<std::string>(*this, "CameraUUID");
    const SGBaseNode* camera = SceneGraph::GetInstance()->GetSGNode(cameraUUID);
    if (!camera) {
        spdlog::critical("RestoreCameraView: camera node {} does not exist", cameraUUID);
        return false;
    }
    const Math::Vec3 zero(0.0, 0.0, 0.0);
    for (int i = 0; i < 3; ++i) {
        auto* attribute = camera->GetAttributeAs<Math::Vec3>(ViewPairs[i][1]);
        // Zero is what the constructor puts in, so a vector that was never filled does not
        // overwrite the camera's.
        if (!attribute || !view[i].NotEquals(zero))
            continue;
        attribute->SetValue(view[i]);
        // SGCamera::ReadInputs calls LookAt only if one of the three was dirty before its read, so
        // the mark makes sure the restored value takes effect.
        attribute->MarkDirty();
    }
    spdlog::info("-------------------------Values Restored");
    return true;
}

} // namespace TAVO::SG
