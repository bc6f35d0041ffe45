// SerializeToString / DeserializeFromString of every attribute value type, and the polymorphic
// registry of the attribute classes: each SGAttribute<T> under "TAVO::SG::SGAttribute<T>", spelled as
// the value-type list spells T, archived through SGBaseAttribute pointers. Portable binary archives
// are not bound: nothing creates them.
#include <cereal/archives/binary.hpp>

#include "core/archive/StringStreams.h"
#include "scenegraph/attributes/AttributeArchive.h"

#include <istream>
#include <ostream>

namespace TAVO::SG {

template <class T>
std::string SGAttribute<T>::SerializeToString()
{
    std::string bytes;
    {
        // The inner block ends the archive, stream and sink before the string they write to is
        // returned.
        Persist::StringSink sink(bytes);
        std::ostream stream(&sink);
        cereal::BinaryOutputArchive ar(stream);
        AttributeArchiveAccess::Save(ar, *this);
    }
    return bytes;
}

// Takes over whatever UUID the archive holds, without the comparison that StageDeserialize makes.
template <class T>
void SGAttribute<T>::DeserializeFromString(std::string bytes)
{
    Persist::StringSource source(bytes);
    std::istream stream(&source);
    cereal::BinaryInputArchive ar(stream);
    AttributeArchiveAccess::Load(ar, *this);
}

// Splits loading in two: reading and checking happen now and may throw, while the attribute's
// values change only when the returned function is called.
template <class T>
std::function<void()> SGAttribute<T>::StageDeserialize(const std::string& bytes)
{
    Persist::StringSource source(bytes);
    std::istream stream(&source);
    cereal::BinaryInputArchive ar(stream);
    // Shared because std::function copies its callable; the copies then refer to one state.
    auto state = std::make_shared<ArchivedAttributeState<T>>(AttributeArchiveAccess::Read(ar, *this));
    if (state->Info.UUID != Info.UUID)
        throw cereal::Exception("attribute archive of " + QUuidToString(state->Info.UUID) + " read for " +
                                GetUUIDString());
    // Call it once at most, since it moves the state out, and only while the attribute still
    // exists.
    return [this, state] { AttributeArchiveAccess::Apply(*this, std::move(*state)); };
}

// The template bodies are visible only in this source file, so each value type needs its
// instantiation here.
#define POSEWRIGHT_INSTANTIATE_ATTRIBUTE_ARCHIVE(T)                                 \
    template std::string SGAttribute<T>::SerializeToString();                      \
    template void SGAttribute<T>::DeserializeFromString(std::string);              \
    template std::function<void()> SGAttribute<T>::StageDeserialize(const std::string&);
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_INSTANTIATE_ATTRIBUTE_ARCHIVE)
#undef POSEWRIGHT_INSTANTIATE_ATTRIBUTE_ARCHIVE

} // namespace TAVO::SG

// The name contains the type exactly as the list spells it and is what polymorphic archives store,
// so respelling an entry makes older archives unreadable.
#define POSEWRIGHT_REGISTER_ATTRIBUTE(T)                                                    \
    CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::SG::SGAttribute<T>, "TAVO::SG::SGAttribute<" #T ">") \
    CEREAL_REGISTER_POLYMORPHIC_RELATION(TAVO::SG::SGBaseAttribute, TAVO::SG::SGAttribute<T>)
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_REGISTER_ATTRIBUTE)
#undef POSEWRIGHT_REGISTER_ATTRIBUTE

CEREAL_REGISTER_DYNAMIC_INIT(posewright_attributes)
