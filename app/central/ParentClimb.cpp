/*
 * Follows stored "Parent" ids from node to node through the graph, counting steps against a limit,
 * and writes one warning to the GUI log when the count betrays a loop.
 */
#include "app/central/ParentClimb.h"

#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"

#include <string>

namespace TAVO::Central {

SG::SGBaseNode* ParentClimb::Up(const SG::SGBaseNode& node)
{
    // In a graph of 3 nodes, calls one to three look up a parent; the fourth reports and returns
    // null.
    if (++Steps > Limit) {
        ReportLoopAbove(node);
        return nullptr;
    }
    return Graph.GetSGNode(node.StoredValueOf<std::string>("Parent"));
}

void ParentClimb::ReportLoopAbove(const SG::SGBaseNode& node)
{
    if (!Reported) {
        const std::string name = node.GetObject() ? node.GetObject()->GetName() : node.GetUUIDText();
        LogToGUI("<br><span style='color:orange'>The parent links above " + Logger::EscapeHtml(name)
                     + " form a loop (a damaged scene file?); the walk up the hierarchy stopped</span>",
                 true);
    }
    Reported = true;
    LoopFound = true;
}

} // namespace TAVO::Central
