/*
 * Compares stored poses by content, going through Values::Equal so that the math types match
 * within their tolerances while keys and names must match exactly.
 */
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"

#include "core/values/ValueEquality.h"

namespace TAVO::IKSolver {

using Values::Equal;

bool PostureMapsEqual(const posture& a, const posture& b)
{
    return Equal(a.rotations, b.rotations) && Equal(a.scales, b.scales) && Equal(a.translations, b.translations)
        && Equal(a.matrices, b.matrices);
}

bool operator==(const SkelRefPos& a, const SkelRefPos& b)
{
    if (a.postures.size() != b.postures.size())
        return false;
    // With equal sizes and both maps sorted by key, one walk in step is enough: the first pair of
    // differing keys proves the key sets differ, and j cannot pass its end.
    for (auto i = a.postures.begin(), j = b.postures.begin(); i != a.postures.end(); ++i, ++j) {
        if (i->first != j->first || i->second.size() != j->second.size())
            return false;
        for (size_t k = 0; k < i->second.size(); ++k)
            if (!PostureMapsEqual(i->second[k], j->second[k]))
                return false;
    }
    return true;
}

bool RefPostures::Equals(const RefPostures& other) const
{
    if (!Equal(postures, other.postures) || namedPostures.size() != other.namedPostures.size())
        return false;
    // Named postures are matched by position, so the same ones in another order count as
    // different.
    for (size_t i = 0; i < namedPostures.size(); ++i) {
        const NamedPosture& a = namedPostures[i];
        const NamedPosture& b = other.namedPostures[i];
        if (a.name != b.name || !Equal(a.rotations, b.rotations) || !Equal(a.translations, b.translations)
            || !Equal(a.scales, b.scales))
            return false;
    }
    return true;
}

} // namespace TAVO::IKSolver
