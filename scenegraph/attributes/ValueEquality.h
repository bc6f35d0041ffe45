#pragma once
// Named equalities of attribute value types that other code calls directly (mesh inputs, loaders,
// renderer). Every one is deep and exact: a float or double NaN is unequal to everything.
#include <string>
#include <vector>

namespace TAVO::SG {

bool StringVectorEqual(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs);

} // namespace TAVO::SG
