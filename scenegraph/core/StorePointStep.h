#pragma once
// One undo or redo step read in full before any of it is applied: every node archive and every
// attribute archive of the store point decoded and checked, so that applying cannot fail halfway.
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/core/NodeArchive.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TAVO::SG {

struct StagedRecord {
    std::int32_t Kind = Modify; // a DiffOperationType value
    std::string UUID;
    int NodeType = 0;
    std::optional<NodeBody> Body;               // a node to re-create
    std::shared_ptr<SGBaseAttribute> Attribute; // the attribute the payload was read for, if it was found
    std::function<void()> Apply;                // sets that attribute to the payload
};

struct StorePointStep {
    bool Undo = true;
    std::vector<StagedRecord> Records; // in the store point's list order
};

} // namespace TAVO::SG
