// The node shells of the libraries after the IK: made by the factory once their library registered them.
#include "tests/scenegraph/SpatialNodeFixture.h"

#include "core/objectmodel/NodeType.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(SpatialNodeTest, RetargeterAndSkinningShellsComeFromFactory)
{
    for (int type : {ToInt(NodeType::Retargeter), ToInt(NodeType::Skinning)}) {
        SGBaseNode* node = Make(type, "Shell");
        EXPECT_EQ(node->GetType(), type);
        EXPECT_EQ(node->GetAttribute("Parent")->GetDirection(), Input);
    }
}

} // namespace
} // namespace TAVO::Testing
