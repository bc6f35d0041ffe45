/*
 * Escapes in one pass over the bytes, so the ampersands of the entities it writes are not escaped
 * again, while an entity already in the input is.
 */
#include "core/log/EscapeHtml.h"

namespace TAVO::Logger {

std::string EscapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

} // namespace TAVO::Logger
