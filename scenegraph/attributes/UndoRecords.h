#pragma once
// Value types that let the undo history keep its records in ordinary attributes.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace TAVO::SG {

// Kind of one store-point record.
enum DiffOperationType : std::int32_t {
    Modify = 0, // an attribute whose value changed; payload: the attribute's archive bytes
    Create = 1, // a node that was created
    Delete = 2, // a node that was deleted; payload: the node's archive bytes
    Conn = 3,   // an attribute whose connections changed; payload: the attribute's archive bytes
};

// One record of a store point.
class UndoRedoOp {
public:
    std::int32_t diffop = Modify; // a DiffOperationType value
    std::string uuid;             // node or attribute UUID text
    std::int32_t type = 0;        // NodeType of a created or deleted node
    std::string payload;          // archive bytes
};

// Compressed JSON snapshots kept on the settings node, by key. Each byte array is a JSON object turned
// into CBOR and compressed with qCompress. Iteration order carries no meaning.
class LastNodeRedoState : public std::unordered_map<std::string, QByteArray> {
public:
    using std::unordered_map<std::string, QByteArray>::unordered_map;
};

bool UndoRedoOpEqual(const UndoRedoOp& lhs, const UndoRedoOp& rhs);
bool UndoRedoOpVectorEqual(const std::vector<UndoRedoOp>& lhs, const std::vector<UndoRedoOp>& rhs);

} // namespace TAVO::SG
