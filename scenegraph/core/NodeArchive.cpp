/*
 * Turns a whole node into a cereal binary byte string and back. Saving and loading must keep the
 * same field order and types, since the binary form carries no field names to match by. Loading
 * fills a free-standing NodeBody and throws on bad data, so a failed read leaves the existing
 * nodes untouched. Adopting is the separate last step that moves such a body into a node.
 */
#include <cereal/archives/binary.hpp>

#include "scenegraph/core/NodeArchive.h"

#include "core/archive/ObjectArchive.h"
#include "core/archive/StringStreams.h"
#include "scenegraph/attributes/AttributeArchive.h"

#include <cereal/types/string.hpp>

#include <istream>
#include <ostream>
#include <vector>

namespace TAVO::SG {

std::string SaveNodeArchive(SGBaseNode& node)
{
    std::string bytes;
    {
        Persist::StringSink sink(bytes);
        std::ostream stream(&sink);
        cereal::BinaryOutputArchive ar(stream);
        SaveUuid(ar, QUuidFromString(node.GetUUID()));
        ar(node.IsDirty(), node.IsUndoable(), node.GetObject());
        const auto& attributes = node.GetAttributes();
        ar(cereal::make_size_tag(static_cast<cereal::size_type>(attributes.size())));
        for (const auto& [name, attribute] : attributes)
            ar(name, attribute);
    }
    // The inner block has ended, so the archive, stream and sink writing into bytes are destroyed
    // before it is returned.
    return bytes;
}

NodeBody LoadNodeArchive(const std::string& bytes)
{
    Persist::StringSource source(bytes);
    std::istream stream(&source);
    cereal::BinaryInputArchive ar(stream);
    NodeBody body;
    LoadUuid(ar, body.UUID);
    if (body.UUID.isNull())
        throw cereal::Exception("node archive: the UUID is not a UUID");
    ar(body.Dirty, body.Undoable, body.Object);
    // The count is not trusted for any allocation: a count beyond the data ends in a short read.
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    std::vector<SGBaseNode::AttributeMap::value_type> entries;
    for (cereal::size_type i = 0; i < count; ++i) {
        std::string name;
        std::shared_ptr<SGBaseAttribute> attribute;
        ar(name, attribute);
        // The name is stored twice, as the map key and inside the attribute; both must agree or
        // look-ups by name would find the wrong attribute.
        if (!attribute || attribute->GetName() != name)
            throw cereal::Exception("node archive: attribute '" + name + "' is missing or misfiled");
        entries.emplace_back(std::move(name), std::move(attribute));
    }
    body.Attributes = SGBaseNode::AttributeMap::FromEntries(std::move(entries));
    return body;
}

void NodeArchiveAccess::Adopt(SGBaseNode& node, NodeBody body)
{
    // The old attributes let go of their marks and look-ups while the node still holds them; the
    // assignment of the new map below drops them.
    node.DetachInputMarks();
    for (const auto& [name, attribute] : node.Attributes)
        attribute->ReleaseLookups();
    node.SetUUID(body.UUID);
    node.Dirty = body.Dirty;
    node.Undoable = body.Undoable;
    node.Object = std::move(body.Object);
    node.Attributes = std::move(body.Attributes);
    node.AttributesReplaced();
}

} // namespace TAVO::SG
