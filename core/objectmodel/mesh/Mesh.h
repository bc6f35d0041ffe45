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
#include "core/values/SharedValue.h"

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
    // The lists for editing in place: a list shared with a snapshot holder is copied first.
    VertexInfo& GetVertexInfos() { return VertexInfos.Lend(); }
    PrimitiveInfo& GetPrimitiveInfos() { return PrimitiveInfos.Lend(); }
    WeightInfo& GetWeightInfos() { return WeightInfos.Lend(); }
    WeightInfo& GetExtraInfos() { return ExtraInfos.Lend(); }
    const VertexInfo& GetVertexInfos() const { return VertexInfos.Get(); }
    const PrimitiveInfo& GetPrimitiveInfos() const { return PrimitiveInfos.Get(); }
    const WeightInfo& GetWeightInfos() const { return WeightInfos.Get(); }
    const WeightInfo& GetExtraInfos() const { return ExtraInfos.Get(); }
    // The lists as immutable snapshots, held without a copy (the scene-graph node shares them).
    std::shared_ptr<const VertexInfo> ShareVertexInfos() const { return VertexInfos.Share(); }
    std::shared_ptr<const PrimitiveInfo> SharePrimitiveInfos() const { return PrimitiveInfos.Share(); }
    std::shared_ptr<const WeightInfo> ShareWeightInfos() const { return WeightInfos.Share(); }
    std::shared_ptr<const WeightInfo> ShareExtraInfos() const { return ExtraInfos.Share(); }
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
    // Takes a snapshot as the list, without a copy.
    void AdoptVertexInfos(std::shared_ptr<const VertexInfo> value) { VertexInfos.Adopt(std::move(value)); }
    void AdoptPrimitiveInfos(std::shared_ptr<const PrimitiveInfo> value) { PrimitiveInfos.Adopt(std::move(value)); }
    void AdoptWeightInfos(std::shared_ptr<const WeightInfo> value) { WeightInfos.Adopt(std::move(value)); }
    void AdoptExtraInfos(std::shared_ptr<const WeightInfo> value) { ExtraInfos.Adopt(std::move(value)); }
    void SetMaterials(const std::vector<std::shared_ptr<Material>>& materials);
    void SetIsSkinable(bool skinable) { IsSkinable = skinable; }
    void SetSelected(bool selected) { Selected = selected; }

    void StashInterimBindMatTrans() { StashedInterimBindMatTrans = InterimBindMatTrans; }
    // Replaces the geometry: the vertices, four weight records and four extra records
    // (joint, 0) per vertex from the vertex joint words, the primitives; the bind-matrix
    // entry lists are emptied (their pose maps stay).
    void SetGeometry(const VertexInfo& vertices, const PrimitiveInfo& primitives);
    // The same taking the two lists over (not the mesh's own), for a reader done with them.
    void SetGeometry(VertexInfo&& vertices, PrimitiveInfo&& primitives);
    // For each bind entry, its position in jointUUIDs (first match) or -1. Without bind
    // entries the old indices stay.
    void ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs);
    // One current world matrix per bind entry, read from the scene graph's joint nodes (through the
    // hooks it installs); for a joint no longer there, the matrix that after its bind matrix gives
    // the mesh's own world matrix, so the vertices it weighs stay where the bind pose put them.
    void UpdateJointWorldTransforms();

private:
    template <class T>
    static void AssignUnlessSelf(T& target, const T& value)
    {
        if (&target != &value)
            target = value;
    }
    template <class T>
    static void AssignUnlessSelf(Values::SharedValue<T>& target, const T& value)
    {
        if (&target.Get() != &value)
            target = value;
    }

    std::vector<std::shared_ptr<Material>> Materials;
    bindMatrices BindMatrices;
    bindMatrices StashedInterimBindMatTrans;
    bindMatrices InterimBindMatTrans;
    // The bulk lists as shared snapshots (a copy of the mesh shares them too).
    Values::SharedValue<VertexInfo> VertexInfos;
    Values::SharedValue<PrimitiveInfo> PrimitiveInfos;
    Values::SharedValue<WeightInfo> WeightInfos;
    Values::SharedValue<WeightInfo> ExtraInfos;
    std::vector<Math::Mat4x4> JointWorldTransforms;
    std::vector<int32_t> BindJointIndices;
    bool IsSkinable = false;
    bool Selected = false;
};

} // namespace TAVO::SceneObj
