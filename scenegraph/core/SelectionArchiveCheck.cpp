/*
 * Tests the attribute archive on a live node by saving SelectedIn, clearing it and loading it
 * back. SelectedIn is the side that is written and SelectedOut the side that is printed, so the
 * node is evaluated after each change for the print to follow.
 */
#include "scenegraph/core/SelectionArchiveCheck.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <cereal/details/helpers.hpp>
#include <spdlog/spdlog.h>

#include <iostream>

namespace TAVO::SG {

namespace {
void PrintSelected(const char* label, SGAttribute<bool>& selectedOut)
{
    std::cout << label << (selectedOut.GetValue() ? 1 : 0) << "\n";
}

// A node without ForceUpdate is not evaluated here; its prints rely on GetValue alone.
void Evaluate(SGBaseNode& node)
{
    if (SGBaseAttribute* force = node.GetAttribute("ForceUpdate"))
        force->Update();
}
} // namespace

void SelectionArchiveRoundTrip(std::string uuid)
{
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid);
    auto* selectedOut = node ? node->GetAttributeAs<bool>("SelectedOut") : nullptr;
    auto* selectedIn = node ? node->GetAttributeAs<bool>("SelectedIn") : nullptr;
    if (!selectedOut || !selectedIn) {
        spdlog::critical("SelectionArchiveRoundTrip: no node with SelectedIn and SelectedOut for UUID {}", uuid);
        return;
    }

    PrintSelected("Serializing Node SelectedAtt: ", *selectedOut);
    // Archived before the clearing, so the bytes hold the selection the node came with.
    const std::string bytes = selectedIn->SerializeToString();
    selectedIn->SetValue(false);
    Evaluate(*node);
    PrintSelected("Node Set SelectedAtt: ", *selectedOut);
    // An archive that does not read back ends the check before the last print.
    try {
        selectedIn->DeserializeFromString(bytes);
    } catch (const cereal::Exception& error) {
        spdlog::critical("SelectionArchiveRoundTrip: the archive did not read back: {}", error.what());
        return;
    }
    Evaluate(*node);
    PrintSelected("Deserialized Set SelectedAtt: ", *selectedOut);
}

} // namespace TAVO::SG
