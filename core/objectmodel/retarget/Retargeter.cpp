/*
 * Stores the joints chosen for each side and reports the choice to the GUI log. Neither setter
 * touches the mapping or the chains.
 */
#include "core/objectmodel/retarget/Retargeter.h"

#include "core/log/TAVOLogger.h"

namespace TAVO::Retarget {

void Retargeter::SetSources(const std::vector<std::string>& joints)
{
    if (joints.empty())
        LogToGUI("<br><span style='color:orange'>Select joints to add to source</span>", true);
    else
        LogToGUI("<br><span style='color:grey'>Selected joints added to source</span>", false);
    // An empty list is stored too, so it clears the side besides logging the prompt.
    Sources = joints;
}

void Retargeter::SetTargets(const std::vector<std::string>& joints)
{
    if (joints.empty())
        LogToGUI("<br><span style='color:orange'>Select joints to add to target</span>", true);
    else
        LogToGUI("<br><span style='color:grey'>Selected joints added to target</span>", false);
    Targets = joints;
}

} // namespace TAVO::Retarget
