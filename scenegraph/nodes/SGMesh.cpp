/*
 * Carries mesh attributes into a Mesh and publishes its world matrix, skinning flag and selection.
 * ReadInputs does most of the work: it copies small values, compares bind matrices before setting
 * them, resolves material UUIDs through the graph and hands over the large lists as shared
 * snapshots. Compute turns the ParentWorld kept by ReadInputs into World, and WriteOutputs
 * publishes that, so the three must run in this order. The version members remember between
 * evaluations which list values the mesh has already been offered.
 */
#include "scenegraph/nodes/SGMesh.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/mesh/Mesh.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using namespace NodeInputs;
using SceneObj::bindMatrices;

namespace {
SceneObj::Mesh* AsMesh(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<SceneObj::Mesh*>(object.get());
}

// Entry count, UUIDs and matrices (1e-5); the name map does not count.
bool BindEntriesDiffer(const bindMatrices& a, const bindMatrices& b)
{
    // The size test comes first because the loop indexes b with a's count. Entries are compared by
    // position, so the same joints in another order count as different.
    if (a.entries.size() != b.entries.size())
        return true;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].jointUUID != b.entries[i].jointUUID || a.entries[i].matrix.NotEquals(b.entries[i].matrix))
            return true;
    }
    return false;
}
} // namespace

SGMesh::SGMesh(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Supplies start values when the object is no Mesh. The list snapshots taken from it are held
    // by shared pointers, so the attributes can keep them after the constructor ends.
    SceneObj::Mesh defaults("");
    SceneObj::Mesh* mesh = AsMesh(Object);
    if (!mesh)
        mesh = &defaults;
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddStringVectorAttribute("Materials", Input, FromInputs, true, {});
    AddTypedAttribute("BindMatrices", Input, FromInputs, true, mesh->GetBindMatrices());
    AddTypedAttribute("InterimBindMatTrans", Input, FromInputs, true, mesh->GetInterimBindMatTrans());
    // The lists start empty and then share the mesh's snapshots: the node copies none of them.
    AddTypedAttribute("VertexInfos", Input, NeverDirty, true, SceneObj::VertexInfo{});
    AddTypedAttribute("PrimitiveInfos", Input, NeverDirty, true, SceneObj::PrimitiveInfo{});
    AddTypedAttribute("WeightInfos", Input, FromInputs, true, SceneObj::WeightInfo{});
    AddBoolAttribute("IsSkinableIn", Input, FromInputs, true, mesh->GetIsSkinable());
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddTypedAttribute("ExtraInfos", Input, FromInputs, true, SceneObj::WeightInfo{});
    // The version members still hold their start value after this, so the first ReadInputs looks
    // at each list once. It then finds the mesh's own list in the snapshot and adopts nothing,
    // unless the attribute was given another value in between.
    GetAttributeAs<SceneObj::VertexInfo>("VertexInfos")->AdoptInitialSnapshot(mesh->ShareVertexInfos());
    GetAttributeAs<SceneObj::PrimitiveInfo>("PrimitiveInfos")->AdoptInitialSnapshot(mesh->SharePrimitiveInfos());
    GetAttributeAs<SceneObj::WeightInfo>("WeightInfos")->AdoptInitialSnapshot(mesh->ShareWeightInfos());
    GetAttributeAs<SceneObj::WeightInfo>("ExtraInfos")->AdoptInitialSnapshot(mesh->ShareExtraInfos());
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, mesh->GetSelected());
    AddBoolAttribute("Visible", Input, FromInputs, true, true);
    AddBoolAttribute("IsSkinableOut", Output, FromInputs, true, mesh->GetIsSkinable());
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, Math::Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, mesh->GetSelected());
    SetIsUndoable(true);
}

void SGMesh::StashAttribVal()
{
    if (SceneObj::Mesh* mesh = AsMesh(Object))
        mesh->StashInterimBindMatTrans();
}

int SGMesh::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

// Works for any list type through a pointer to the matching adopt method. The object must be a
// Mesh, since the final call uses the cast result unchecked; ReadInputs returns early when it is
// not.
template <class List>
void SGMesh::ShareListIfChanged(const char* name, std::uint64_t& seenVersion, const List& meshList,
                                void (SceneObj::Mesh::*adopt)(std::shared_ptr<const List>))
{
    auto* attribute = GetAttributeAs<List>(name);
    if (!attribute)
        return;
    // A dirty list is pulled even when its version is known: the pull may bring a new value.
    if (!attribute->IsDirty() && attribute->GetValueVersion() == seenVersion)
        return;
    // The snapshot is taken before the version, because the pull may raise it. With 4 seen and a
    // pull that makes it 5, 5 is remembered; reading the version first would keep 4 and repeat the
    // work next time.
    std::shared_ptr<const List> value = attribute->GetSnapshot();
    seenVersion = attribute->GetValueVersion();
    // Compares addresses, not contents, which costs the same for a list of any size. An equal list
    // stored elsewhere is therefore still adopted.
    if (value.get() != &meshList)
        (AsMesh(Object)->*adopt)(std::move(value));
}

void SGMesh::ReadInputs()
{
    SceneObj::Mesh* mesh = AsMesh(Object);
    if (!mesh)
        return;
    const std::string parent = Read<std::string>(*this, "Parent");
    mesh->SetIsSkinable(Read<bool>(*this, "IsSkinableIn"));

    const bindMatrices bind = Read<bindMatrices>(*this, "BindMatrices");
    // A change in the name map alone does not reach the mesh, since the comparison ignores it.
    if (BindEntriesDiffer(bind, mesh->GetBindMatrices()))
        mesh->SetBindMatrices(bind);
    const bindMatrices interim = Read<bindMatrices>(*this, "InterimBindMatTrans");
    if (BindEntriesDiffer(interim, mesh->GetInterimBindMatTrans()))
        mesh->SetInterimBindMatTrans(interim);

    // UUIDs that lead to no Material leave no gap, so later ones move up: for A, unknown, C the
    // mesh gets A at 0 and C at 1. The list is rebuilt and set on each evaluation.
    std::vector<std::shared_ptr<SceneObj::Material>> materials;
    for (const std::string& uuid : Read<std::vector<std::string>>(*this, "Materials")) {
        if (auto material = std::dynamic_pointer_cast<SceneObj::Material>(ObjectOfNode(uuid)))
            materials.push_back(std::move(material));
    }
    mesh->SetMaterials(materials);

    const SceneObj::Mesh& lists = *mesh;
    ShareListIfChanged("VertexInfos", VertexVersion, lists.GetVertexInfos(), &SceneObj::Mesh::AdoptVertexInfos);
    ShareListIfChanged("PrimitiveInfos", PrimitiveVersion, lists.GetPrimitiveInfos(), &SceneObj::Mesh::AdoptPrimitiveInfos);
    ShareListIfChanged("WeightInfos", WeightVersion, lists.GetWeightInfos(), &SceneObj::Mesh::AdoptWeightInfos);
    ShareListIfChanged("ExtraInfos", ExtraVersion, lists.GetExtraInfos(), &SceneObj::Mesh::AdoptExtraInfos);

    ParentWorld = Read<Math::Mat4x4>(*this, "ParentWorldTransform");

    const bool selected = Read<bool>(*this, "SelectedIn");
    // Only a change of the flag gets here, so an evaluation with the same selection records
    // nothing in the undo history. The change is recorded on the parent node, not on this one; if
    // the parent is not found, the mesh keeps the new selection and only the log tells.
    if (selected != mesh->GetSelected()) {
        mesh->SetSelected(selected);
        SceneGraph* graph = SceneGraph::GetInstance();
        if (SGBaseNode* parentNode = graph->GetSGNode(parent))
            graph->GetUndoHistory().RecordNodeChange(*parentNode);
        else
            spdlog::critical("ERROR: SGMesh DOES NOT HAVE A PARENT SGTransform, THIS IS AN ERROR.");
    }
    (void)Read<bool>(*this, "Visible");
    // Comes after the interim matrices were set above, so the stash sees the values of this
    // evaluation and not those of the one before.
    if (StashRequested(*this))
        StashAttribVal();
}

void SGMesh::Compute()
{
    World = ParentWorld;
}

void SGMesh::WriteOutputs()
{
    const SceneObj::Mesh* mesh = AsMesh(Object);
    // Written before the null check, so the world matrix is published even when the object is no
    // Mesh.
    Write(*this, "WorldTransform", World);
    if (!mesh)
        return;
    Write(*this, "IsSkinableOut", mesh->GetIsSkinable());
    Write(*this, "SelectedOut", mesh->GetSelected());
}

void SGMesh::ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs)
{
    if (SceneObj::Mesh* mesh = AsMesh(Object))
        mesh->ResolveBindJointIndices(jointUUIDs);
}

} // namespace TAVO::SG
