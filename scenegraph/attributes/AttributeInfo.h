#pragma once
// The info block of a scene-graph attribute and the two small enumerations it carries.
#include <QUuid>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::SG {

// Where an attribute's value comes from. Stored as a 32-bit integer; archives and JSON carry the number.
enum AttributeDirection : std::int32_t {
    Input = 0,  // taken from the connected source, or set directly
    Output = 1, // computed by the owner node's update
};

// How an attribute's dirty flag behaves. Any value other than AlwaysDirty and NeverDirty acts as FromInputs.
enum DirtyPolicy : std::int32_t {
    FromInputs = 0,
    AlwaysDirty = 1,
    NeverDirty = 2,
};

// Everything about an attribute except its value. Held twice (current and committed);
// a plain value type: copying copies every field deeply.
// The flags every read and dirty walk tests come first, so that they share a cache line with the
// attribute's value guard.
struct AttributeInfo {
    AttributeDirection Direction = Input;
    DirtyPolicy Policy = FromInputs;
    bool Dirty = true;
    bool IsUndoable = false;
    bool IsHubGenerated = false;
    std::int32_t HubCount = 0;
    std::string Name;
    QUuid UUID;
    std::string SourceUUID;                    // empty when unconnected
    std::vector<std::string> DestinationUUIDs; // in the order added; duplicates allowed
    std::vector<std::string> AuxTexts;         // carried with the block, never read by the attribute core
    std::string attachednodeuuid;              // owner node's UUID text, empty without owner
    QUuid HubUUID;

    bool operator==(const AttributeInfo&) const = default;
};

// The 36-character, upper-case, brace-less text of a UUID used for every node and attribute.
std::string QUuidToString(const QUuid& uuid);
// Reads such a text back; anything that is not a UUID gives a null QUuid.
QUuid QUuidFromString(const std::string& text);
// Reads back only the exact text QUuidToString makes (36 characters, upper-case digits, dashes in
// their four places), so that a text names a UUID here exactly when it equals that UUID's text.
// False, with uuid untouched, for any other text.
bool ParseExactUuidText(std::string_view text, QUuid& uuid);

// A hash of the 16 bytes of a UUID, for tables keyed by UUID.
struct UuidHash {
    std::size_t operator()(const QUuid& uuid) const noexcept;
};

} // namespace TAVO::SG
