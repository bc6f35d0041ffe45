#include "scenegraph/core/ObjectModelBridge.h"

#if __has_include("core/objectmodel/base/BaseNode.h")
#include "core/objectmodel/base/BaseNode.h"
#define POSEWRIGHT_HAS_OBJECT_MODEL 1
#else
#define POSEWRIGHT_HAS_OBJECT_MODEL 0
#endif

namespace TAVO::SG::ObjectModel {

#if POSEWRIGHT_HAS_OBJECT_MODEL
std::string NameOf(const Base::BaseNode* object)
{
    return object ? object->GetName() : std::string();
}

void Rename(Base::BaseNode* object, const std::string& name)
{
    if (object)
        object->SetName(name);
}

int TypeOf(const Base::BaseNode* object)
{
    return object ? object->GetType() : 0;
}

std::shared_ptr<Base::BaseNode> MakePlainNode(const std::string& name, int typeId)
{
    return std::make_shared<Base::Node>(name, typeId);
}
#else
// Until the object model joins this branch, nodes carry no object.
std::string NameOf(const Base::BaseNode*) { return {}; }
void Rename(Base::BaseNode*, const std::string&) {}
int TypeOf(const Base::BaseNode*) { return 0; }
std::shared_ptr<Base::BaseNode> MakePlainNode(const std::string&, int) { return {}; }
#endif

} // namespace TAVO::SG::ObjectModel
