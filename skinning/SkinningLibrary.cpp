/*
 * Ties the skinning node type to the factories that make its TAVOSkinning object and its
 * SGSkinning node.
 */
#include "skinning/SkinningLibrary.h"

#include "skinning/nodes/SGSkinning.h"

#include "core/objectmodel/skinning/TAVOSkinning.h"
#include "scenegraph/core/NodeKinds.h"

namespace TAVO::Skinning {

void RegisterSkinningLibrary()
{
    SG::RegisterNodeKind(NodeType::Skinning, SG::MakeObject<TAVOSkinning>, SG::MakeNode<SG::SGSkinning>);
}

} // namespace TAVO::Skinning
