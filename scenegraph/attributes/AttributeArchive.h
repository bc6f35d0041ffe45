#pragma once
// Binary archive bodies of attributes: the info block, the undo records, QUuid as its text, and
// SGAttribute<T> as current info, committed info, current value, committed value. Saving sets both
// look-up flags; loading reads into copies of the attribute's own blocks and values and assigns them
// only when every member was read, then sets both look-up flags. No lock is taken.
//
// Include only where attributes are archived: this header pulls in cereal and every value type, and
// forces the attribute type registry (AttributeRegistry.cpp) into every program that does.
#include "core/archive/ValueArchive.h"

#include "scenegraph/attributes/AttributeInfo.h"
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/attributes/UndoRecords.h"

#include <cereal/types/polymorphic.hpp>

#include <utility>

namespace TAVO::SG {

// Raw bytes of a QByteArray as an archive string (length, then the bytes unchanged).
template <class Archive>
void SaveRawBytes(Archive& ar, const QByteArray& bytes)
{
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(bytes.size())));
    ar(cereal::binary_data(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

template <class Archive>
void LoadRawBytes(Archive& ar, QByteArray& bytes)
{
    std::string raw;
    ar(raw);
    bytes = QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
}

template <class Archive>
void SaveUuid(Archive& ar, const QUuid& uuid)
{
    ar(QUuidToString(uuid));
}

template <class Archive>
void LoadUuid(Archive& ar, QUuid& uuid)
{
    std::string text;
    ar(text);
    uuid = QUuidFromString(text);
}

template <class Archive>
void serialize(Archive& ar, UndoRedoOp& op)
{
    ar(op.diffop, op.uuid, op.type, op.payload);
}

template <class Archive>
void save(Archive& ar, const LastNodeRedoState& state)
{
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(state.size())));
    for (const auto& [key, bytes] : state) {
        ar(key);
        SaveRawBytes(ar, bytes);
    }
}

// A key held twice keeps its first bytes.
template <class Archive>
void load(Archive& ar, LastNodeRedoState& state)
{
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    state.clear();
    for (cereal::size_type i = 0; i < count; ++i) {
        std::string key;
        QByteArray bytes;
        ar(key);
        LoadRawBytes(ar, bytes);
        state.emplace(std::move(key), std::move(bytes));
    }
}

// A connection end as an archive string: the same bytes as the std::string it replaced.
template <class Archive>
void save(Archive& ar, const UuidText& text)
{
    Persist::SaveAsString(ar, text);
}

template <class Archive>
void load(Archive& ar, UuidText& text)
{
    Persist::LoadFromString(ar, text);
}

// A name as an archive string: the same bytes as the std::string it replaced.
template <class Archive>
void save(Archive& ar, const AttributeName& name)
{
    ar(name.str());
}

template <class Archive>
void load(Archive& ar, AttributeName& name)
{
    // The name read is nearly always the one the block holds already (often shared): it is then kept.
    Persist::LoadFromString(ar, name);
}

template <class Archive>
void save(Archive& ar, const AttributeInfo& info)
{
    ar(info.Name, info.Direction, info.Policy, info.Dirty, info.attachednodeuuid.str());
    SaveUuid(ar, info.UUID);
    ar(info.SourceUUID, info.DestinationUUIDs, info.IsUndoable, info.IsHubGenerated, info.HubCount);
    SaveUuid(ar, info.HubUUID);
}

template <class Archive>
void load(Archive& ar, AttributeInfo& info)
{
    // Read into a buffer kept for the thread: the owner's text is nearly always the one the block
    // shares already, and then neither the read nor the assignment allocates.
    thread_local std::string owner;
    ar(info.Name, info.Direction, info.Policy, info.Dirty, owner);
    info.attachednodeuuid = owner;
    LoadUuid(ar, info.UUID);
    ar(info.SourceUUID, info.DestinationUUIDs, info.IsUndoable, info.IsHubGenerated, info.HubCount);
    LoadUuid(ar, info.HubUUID);
}

// Everything an attribute archive carries, read but not yet applied.
template <class T>
struct ArchivedAttributeState {
    AttributeInfo Info;
    AttributeInfo CommittedInfo;
    T Current;
    T Committed;
};

struct AttributeArchiveAccess {
    template <class Archive, class T>
    static void Save(Archive& ar, SGAttribute<T>& attribute)
    {
        attribute.PutFlagsIntoInfo();
        ar(attribute.Info, *attribute.CommittedInfo, static_cast<const T&>(attribute.CurrentValue),
           static_cast<const T&>(attribute.CommittedValue));
        attribute.InvalidateLookups();
    }

    // Temporaries start as copies, so what the archive does not carry (AuxTexts, Changed, the
    // caches) keeps its value, and a short read leaves the attribute untouched.
    template <class Archive, class T>
    static ArchivedAttributeState<T> Read(Archive& ar, const SGAttribute<T>& attribute)
    {
        attribute.PutFlagsIntoInfo();
        ArchivedAttributeState<T> state{attribute.Info, *attribute.CommittedInfo, attribute.CurrentValue,
                                        attribute.CommittedValue};
        ar(state.Info, state.CommittedInfo, state.Current, state.Committed);
        return state;
    }

    template <class T>
    static void Apply(SGAttribute<T>& attribute, ArchivedAttributeState<T>&& state)
    {
        attribute.Info = std::move(state.Info);
        attribute.TakeFlagsFromInfo(true);
        *attribute.CommittedInfo = std::move(state.CommittedInfo);
        attribute.CommittedDestinationsAgree = 0; // nothing is known of the two lists read
        attribute.CurrentValue = std::move(state.Current);
        attribute.ReplacedValue();
        attribute.CommittedValue = std::move(state.Committed);
        attribute.InvalidateLookups();
    }

    template <class Archive, class T>
    static void Load(Archive& ar, SGAttribute<T>& attribute)
    {
        Apply(attribute, Read(ar, attribute));
    }
};

// The save only sets the look-up flags of an attribute that the caller holds non-const.
template <class Archive, class T>
void save(Archive& ar, const SGAttribute<T>& attribute)
{
    AttributeArchiveAccess::Save(ar, const_cast<SGAttribute<T>&>(attribute));
}

template <class Archive, class T>
void load(Archive& ar, SGAttribute<T>& attribute)
{
    AttributeArchiveAccess::Load(ar, attribute);
}

} // namespace TAVO::SG

CEREAL_FORCE_DYNAMIC_INIT(posewright_attributes)
