#pragma once
// The object an IK node class wraps: the given one when it is of the class, else (logged as a
// mistake) a new one of the same name, so that a node never wraps nothing.
#include "core/objectmodel/base/BaseNode.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace TAVO::SG {

// make(name) builds the replacement object.
template <class T, class Make>
std::shared_ptr<T> WrappedObjectOrNew(const std::shared_ptr<Base::BaseNode>& object, const char* nodeClass, const char* kind,
                                      Make make)
{
    if (auto typed = std::dynamic_pointer_cast<T>(object))
        return typed;
    const std::string name = object ? object->GetName() : std::string(kind);
    spdlog::error("{}: object \"{}\" is not of kind {}; a new one is wrapped", nodeClass, name, kind);
    return std::dynamic_pointer_cast<T>(make(name));
}

} // namespace TAVO::SG
