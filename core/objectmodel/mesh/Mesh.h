#pragma once
// The geometry of one mesh exactly as the renderer uploads it: vertices, primitives,
// per-vertex joint weights, the skin's bind matrices and the current world matrices of
// the bound joints, and its materials.
#include "core/archive/ArchiveAccess.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::SceneObj {

class Mesh : public Base::BaseNode {
public:
    explicit Mesh(std::string name);
    Mesh(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    bindMatrices& GetBindMatrices() { return BindMatrices; }
    bindMatrices& GetInterimBindMatTrans() { return InterimBindMatTrans; }
    VertexInfo& GetVertexInfos() { return VertexInfos; }
    PrimitiveInfo& GetPrimitiveInfos() { return PrimitiveInfos; }
    WeightInfo& GetWeightInfos() { return WeightInfos; }
    WeightInfo& GetExtraInfos() { return ExtraInfos; }
    std::vector<Math::Mat4x4>& GetJointWorldTransforms() { return JointWorldTransforms; }
    std::vector<std::shared_ptr<Material>> GetMaterials() const { return Materials; }
    std::vector<int> GetBindJointIndices() const { return BindJointIndices; }
    bindMatrices GetStashedInterimBindMatTrans() const { return StashedInterimBindMatTrans; }
    bool GetIsSkinable() const { return IsSkinable; }
    bool GetSelected() const { return Selected; }

    void SetBindMatrices(const bindMatrices& value) { AssignUnlessSelf(BindMatrices, value); }
    void SetInterimBindMatTrans(const bindMatrices& value) { AssignUnlessSelf(InterimBindMatTrans, value); }
    void SetVertexInfos(const VertexInfo& value) { AssignUnlessSelf(VertexInfos, value); }
    void SetPrimitiveInfos(const PrimitiveInfo& value) { AssignUnlessSelf(PrimitiveInfos, value); }
    void SetWeightInfos(const WeightInfo& value) { AssignUnlessSelf(WeightInfos, value); }
    void SetExtraInfos(const WeightInfo& value) { AssignUnlessSelf(ExtraInfos, value); }
    void SetMaterials(const std::vector<std::shared_ptr<Material>>& materials);
    void SetIsSkinable(bool skinable) { IsSkinable = skinable; }
    void SetSelected(bool selected) { Selected = selected; }

    void StashInterimBindMatTrans() { StashedInterimBindMatTrans = InterimBindMatTrans; }
    // Replaces the geometry: the vertices, four weight records and four extra records
    // (joint, 0) per vertex from the vertex joint words, the primitives; the bind-matrix
    // entry lists are emptied (their pose maps stay).
    void SetGeometry(const VertexInfo& vertices, const PrimitiveInfo& primitives);
    // For each bind entry, its position in jointUUIDs (first match) or -1. Without bind
    // entries the old indices stay.
    void ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs);

private:
    template <class T>
    static void AssignUnlessSelf(T& target, const T& value)
    {
        if (&target != &value)
            target = value;
    }

    std::vector<std::shared_ptr<Material>> Materials;
    bindMatrices BindMatrices;
    bindMatrices StashedInterimBindMatTrans;
    bindMatrices InterimBindMatTrans;
    VertexInfo VertexInfos;
    PrimitiveInfo PrimitiveInfos;
    WeightInfo WeightInfos;
    WeightInfo ExtraInfos;
    std::vector<Math::Mat4x4> JointWorldTransforms;
    std::vector<int32_t> BindJointIndices;
    bool IsSkinable = false;
    bool Selected = false;
};

} // namespace TAVO::SceneObj
