#include "scenegraph/attributes/AttributeName.h"

#include <mutex>
#include <ostream>
#include <unordered_set>

namespace TAVO::SG {

const std::string& AttributeName::Intern(const char* text, Met* pair)
{
    // Nodes of the set never move, and the set is never destroyed: its texts outlive every name.
    static std::mutex mutex;
    static auto* texts = new std::unordered_set<std::string>();
    const std::string* shared = nullptr;
    {
        std::lock_guard lock(mutex);
        shared = &*texts->emplace(text).first;
    }
    // The newest first; the other of the pair goes.
    pair[1] = pair[0];
    pair[0] = {text, shared};
    return *shared;
}

const std::string& AttributeName::EmptyText()
{
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& stream, const AttributeName& name)
{
    return stream << name.str();
}

} // namespace TAVO::SG
