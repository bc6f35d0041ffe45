#pragma once
// What renderables and passes read every frame, held so that an unchanged value costs a version
// compare: PulledValue (an attribute in hand), HeldValue (an attribute found on a node by name) and
// HeldVersion (only whether a bulk value moved).
//
// Threads: the caller holds GlobalSceneMutex (render thread inside the frame, or the controller).
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"

#include <cstdint>
#include <limits>

namespace TAVO::Renderer {

// The value of an attribute in hand, read again only when its value version moved. A dirty
// attribute is evaluated by the read, as a plain read would evaluate it; a clean one whose version
// stayed costs two loads and no copy.
template <class T>
class PulledValue {
public:
    PulledValue() = default;
    explicit PulledValue(const T& fallback) : value(fallback) {}

    // Reads from this attribute from now on; without one the value is the fallback.
    void Attach(SG::SGAttribute<T>* attribute_, const T& fallback)
    {
        attribute = attribute_;
        readVersion = NotRead;
        if (!attribute) {
            value = fallback;
            ++stamp;
        }
    }
    SG::SGAttribute<T>* Attribute() const { return attribute; }
    // True when the value was read anew and may differ from the last one.
    bool Refresh()
    {
        if (!attribute)
            return false;
        if (attribute->IsDirty()) {
            // One evaluating read, no second look under the lock; the version tells whether it moved.
            attribute->ReadInto(value);
        } else if (attribute->GetValueVersion() == readVersion) {
            return false;
        } else {
            attribute->ReadInto(value);
        }
        const std::uint64_t version = attribute->GetValueVersion();
        if (version == readVersion)
            return false;
        readVersion = version;
        ++stamp;
        return true;
    }
    const T& Get() const { return value; }
    // Grows with every new read: a reader that keeps its own copy of the value compares stamps.
    std::uint64_t Stamp() const { return stamp; }

private:
    static constexpr std::uint64_t NotRead = std::numeric_limits<std::uint64_t>::max();
    SG::SGAttribute<T>* attribute = nullptr;
    std::uint64_t readVersion = NotRead;
    std::uint64_t stamp = 1;
    T value{};
};

// A PulledValue that finds its attribute on a node by name. The attribute is looked up again only
// after the node registry changed (a node created, deleted or re-registered anywhere), the node's
// body changed (an attribute added or replaced) or another node is asked about, so a held attribute
// never outlives its node.
template <class T>
class HeldValue {
public:
    explicit HeldValue(const char* name_, T fallback_ = T{}) : name(name_), fallback(fallback_), pulled(fallback_) {}

    // Brings the value up to date with the node's attribute (the fallback when node is null or has
    // no attribute of that name and type); true when the value was read anew.
    bool Refresh(SG::SGBaseNode* node)
    {
        bool attached = false;
        const std::uint64_t generation = SG::NodeRegistry::Generation();
        if (node != on || generation != foundInGeneration || (node && node->GetBodyVersion() != foundInBody)) {
            // Attached anew even when the address is the same: a freed attribute's place may hold
            // another one now, whose version says nothing about the value held.
            pulled.Attach(node ? node->GetAttributeAs<T>(name) : nullptr, fallback);
            attached = true;
            on = node;
            foundInGeneration = generation;
            foundInBody = node ? node->GetBodyVersion() : 0;
        }
        return pulled.Refresh() || attached;
    }
    const T& Get() const { return pulled.Get(); }
    std::uint64_t Stamp() const { return pulled.Stamp(); }
    // Whether the node has the attribute (as of the last Refresh).
    bool Present() const { return pulled.Attribute() != nullptr; }

private:
    const char* name;
    T fallback;
    PulledValue<T> pulled;
    const SG::SGBaseNode* on = nullptr;
    std::uint64_t foundInGeneration = 0;
    std::uint64_t foundInBody = 0;
};

// The value version of one attribute of a node (evaluated first when dirty), for a reader that only
// needs to know whether a bulk value moved, without copying it. Found again as HeldValue finds it;
// 0 when the node or the attribute is missing.
class HeldVersion {
public:
    explicit HeldVersion(const char* name_) : name(name_) {}

    std::uint64_t Current(SG::SGBaseNode* node)
    {
        if (!node)
            return 0;
        const std::uint64_t generation = SG::NodeRegistry::Generation();
        if (node != on || generation != foundInGeneration || node->GetBodyVersion() != foundInBody) {
            found = node->GetAttribute(name);
            on = node;
            foundInGeneration = generation;
            foundInBody = node->GetBodyVersion();
        }
        if (!found)
            return 0;
        if (found->IsDirty())
            found->Update();
        // Versions start at 0: the first value of an attribute still differs from "missing".
        return found->GetValueVersion() + 1;
    }

private:
    const char* name;
    SG::SGBaseAttribute* found = nullptr;
    const SG::SGBaseNode* on = nullptr;
    std::uint64_t foundInGeneration = 0;
    std::uint64_t foundInBody = 0;
};

} // namespace TAVO::Renderer
