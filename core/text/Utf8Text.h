#pragma once
// Text that comes from files into the scene: every name and text a reader hands on must be valid
// UTF-8, or the scene file that later holds it could not be read back. Readers decode by their
// format's rule here, in one place.
#include <cstddef>
#include <string>
#include <string_view>

namespace TAVO::Text {

// Whether text is well-formed UTF-8: no stray continuation byte, no cut or overlong sequence, no
// surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Offset of the first byte of text that is not part of a well-formed sequence; text.size() when valid.
std::size_t FirstInvalidUtf8(std::string_view text);

// How a format stores its names.
enum class NameEncoding {
    Utf8,         // the format says UTF-8 (glTF, FBX, Collada by default): ill-formed bytes become U+FFFD
    Utf8OrLatin1, // no rule (OBJ, MTL, BVH, STL): UTF-8 when the bytes are valid UTF-8, else Latin-1
};

// text decoded by the rule; valid UTF-8 comes back unchanged under both rules.
std::string DecodeName(std::string_view text, NameEncoding encoding);
// text with each ill-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);
// Each byte as the Latin-1 character of its value.
std::string Latin1ToUtf8(std::string_view text);

// The longest prefix of valid UTF-8 text that fits in maxBytes without cutting a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace TAVO::Text
