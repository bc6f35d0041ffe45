/*
 * Ties the retargeter node type to two factories, one for its data object and one for its graph
 * node.
 */
#include "retarget/RetargetLibrary.h"

#include "retarget/nodes/SGRetargeter.h"

#include "core/objectmodel/retarget/Retargeter.h"
#include "scenegraph/core/NodeKinds.h"

namespace TAVO::Retarget {

void RegisterRetargetLibrary()
{
    SG::RegisterNodeKind(NodeType::Retargeter, SG::MakeObject<Retargeter>, SG::MakeNode<SG::SGRetargeter>);
}

} // namespace TAVO::Retarget
