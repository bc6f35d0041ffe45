#include "scenegraph/attributes/ValueEquality.h"

namespace TAVO::SG {

bool StringVectorEqual(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs)
{
    return lhs == rhs;
}

} // namespace TAVO::SG
