#pragma once
// Escaping of text that goes into a rich-text message line.
#include <string>
#include <string_view>

namespace TAVO::Logger {

// Returns text with &, <, >, " and ' replaced by their HTML entities, so a name or
// path from a file shows as written and cannot open tags in a LogToGUI line.
// Other bytes (UTF-8 included) are copied unchanged.
std::string EscapeHtml(std::string_view text);

} // namespace TAVO::Logger
