// SceneGraph: making and breaking connections, with the undo bookkeeping of the changed ends.
#include "scenegraph/core/SceneGraph.h"

#include "core/log/TAVOLogger.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/WiringLog.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

namespace TAVO::SG {

namespace {
constexpr const char* TemporaryEffectorName = "TmpEffector";

std::string OwnerObjectName(const SGBaseAttribute& attribute)
{
    const SGBaseNode* owner = attribute.GetOwnerNode();
    return owner ? ObjectModel::NameOf(owner->GetObject().get()) : std::string();
}

// Asked on both ends of every connection made or broken: the name is compared where it lies.
bool BelongsToTemporaryEffector(const SGBaseAttribute& attribute)
{
    const SGBaseNode* owner = attribute.GetOwnerNode();
    return owner && ObjectModel::IsNamed(owner->GetObjectRef().get(), TemporaryEffectorName);
}
} // namespace

bool SceneGraph::IsTemporaryConnection(const SGBaseAttribute& a, const SGBaseAttribute& b) const
{
    return BelongsToTemporaryEffector(a) || BelongsToTemporaryEffector(b);
}

namespace {
// One end of the cycle search: the nodes reached, in the order met; those from Next on are still to
// be expanded. Small searches (nearly all of them) check by scanning and allocate nothing once the
// thread's lists have grown; large ones keep a set.
class SearchSide {
public:
    void Start(const SGBaseNode* node)
    {
        Reached.clear();
        Seen.clear();
        Next = 0;
        Reached.push_back(node);
    }
    bool Exhausted() const { return Next == Reached.size(); }
    // Reached but not yet expanded.
    std::size_t Pending() const { return Reached.size() - Next; }
    const SGBaseNode* Take() { return Reached[Next++]; }
    void Reach(const SGBaseNode* node)
    {
        if (!node)
            return;
        if (Reached.size() < ScannedAtMost) {
            if (std::find(Reached.begin(), Reached.end(), node) != Reached.end())
                return;
        } else {
            if (Seen.empty())
                Seen.insert(Reached.begin(), Reached.end());
            if (!Seen.insert(node).second)
                return;
        }
        Reached.push_back(node);
    }

private:
    static constexpr std::size_t ScannedAtMost = 32;
    std::vector<const SGBaseNode*> Reached;
    std::unordered_set<const SGBaseNode*> Seen;
    std::size_t Next = 0;
};
} // namespace

namespace {
// The owners of the sources of node's inputs: one step upstream, for the cycle search and UpstreamOf.
template <class Reach>
void ForEachSourceNode(const SGBaseNode& node, Reach&& reach)
{
    for (const auto& [name, attribute] : node.GetAttributes()) {
        const SGBaseAttribute* from = attribute->GetDirection() == Output ? nullptr : attribute->GetSourcePointer();
        if (from && from->GetDirection() == Output)
            reach(from->GetOwnerNode());
    }
}
} // namespace

std::vector<const SGBaseNode*> SceneGraph::UpstreamOf(std::initializer_list<const SGBaseNode*> nodes) const
{
    std::vector<const SGBaseNode*> reached;
    const auto reach = [&](const SGBaseNode* node) {
        if (node && std::find(reached.begin(), reached.end(), node) == reached.end())
            reached.push_back(node);
    };
    for (const SGBaseNode* node : nodes)
        reach(node);
    for (std::size_t next = 0; next < reached.size(); ++next)
        ForEachSourceNode(*reached[next], reach);
    return reached;
}

bool SceneGraph::ClosesCycle(const SGBaseAttribute& source, const SGBaseAttribute& destination) const
{
    const SGBaseNode* sourceNode = source.GetOwnerNode();
    const SGBaseNode* destinationNode = destination.GetOwnerNode();
    if (!sourceNode || !destinationNode)
        return false; // an attribute without node propagates nothing further
    // A node's update reads all its inputs, so any path of connections from the destination's node
    // back to the source's node would make a read come back to an attribute whose lock it holds.
    // The path is searched from both ends at once, and the search ends as soon as either side has
    // nothing left: a new curve has nothing downstream yet and a handful of nodes upstream, while the
    // joint it drives can have a whole skeleton and its meshes downstream. Each side looks only for
    // the other's start, so the order of expansion does not change the answer; after the first step
    // downstream, the side with fewer nodes pending goes next, so the small side is used up before
    // the large one is walked far.
    thread_local SearchSide downstream; // along outputs to their destinations
    thread_local SearchSide upstream;   // along inputs to their sources
    downstream.Start(destinationNode);
    upstream.Start(sourceNode);
    bool downNext = true;
    while (true) {
        if (downNext) {
            const SGBaseNode* down = downstream.Take();
            if (down == sourceNode)
                return true;
            // The resolved lists (what the dirty walk and the reads use too) hold the same attributes
            // as the UUID texts, without a look-up by text per visit.
            for (SGBaseAttribute* output : down->GetOutputs()) {
                for (const auto& next : output->GetDestinations())
                    downstream.Reach(next->GetOwnerNode());
            }
            if (downstream.Exhausted())
                return false;
        } else {
            const SGBaseNode* up = upstream.Take();
            if (up == destinationNode)
                return true;
            ForEachSourceNode(*up, [](const SGBaseNode* node) { upstream.Reach(node); });
            if (upstream.Exhausted())
                return false;
        }
        downNext = downstream.Pending() < upstream.Pending();
    }
}

namespace {
// The log lines of a connection refused for a missing end; the texts are those the caller asked for.
void ReportMissingEnds(const SGBaseAttribute* source, const SGBaseAttribute* destination,
                       const std::string& sourceUUID, const std::string& destinationUUID)
{
    if (source)
        spdlog::critical("AttA Node: {0} ({1})", OwnerObjectName(*source), source->GetName());
    if (destination)
        spdlog::critical("AttB Node: {0} ({1})", OwnerObjectName(*destination), destination->GetName());
    spdlog::critical("Error: Either source or destination Attribute does not exist");
    if (!source)
        spdlog::critical("attributeA does not Exist: {0}", sourceUUID);
    if (!destination)
        spdlog::critical("attributeB does not Exist: {0}", destinationUUID);
}

// Whether feeding destination from source would close a cycle, by the source's upstream nodes the
// caller found: its own node, or one upstream of the source, owns the destination. The search of
// the list is kept for the last destination node asked: a batch feeds one new node from a few others.
class KnownCycleCheck {
public:
    explicit KnownCycleCheck(const std::vector<const SGBaseNode*>& sourceUpstream)
        : Upstream(sourceUpstream)
    {
    }
    bool Closes(const SGBaseAttribute& source, const SGBaseAttribute& destination)
    {
        const SGBaseNode* sourceNode = source.GetOwnerNode();
        const SGBaseNode* destinationNode = destination.GetOwnerNode();
        if (!sourceNode || !destinationNode)
            return false;
        if (destinationNode == sourceNode)
            return true;
        if (destinationNode != Asked) {
            Asked = destinationNode;
            AskedIsUpstream = std::find(Upstream.begin(), Upstream.end(), destinationNode) != Upstream.end();
        }
        return AskedIsUpstream;
    }

private:
    const std::vector<const SGBaseNode*>& Upstream;
    const SGBaseNode* Asked = nullptr;
    bool AskedIsUpstream = false;
};

bool ClosesKnownCycle(const SGBaseAttribute& source, const SGBaseAttribute& destination,
                      const std::vector<const SGBaseNode*>& sourceUpstream)
{
    return KnownCycleCheck(sourceUpstream).Closes(source, destination);
}

// The link itself, once the connection is accepted: both ends are the registry's (the contract), so
// the new source needs no look-up by its text; the destination is marked and pulls its new value.
void LinkRegisteredEnds(const std::shared_ptr<SGBaseAttribute>& source, const std::shared_ptr<SGBaseAttribute>& destination,
                        bool pull = true)
{
    source->AddDestination(destination);
    destination->SetRegisteredSource(source);
    destination->MarkDirty();
    if (pull)
        destination->Update();
}
} // namespace

bool SceneGraph::Connect(const std::string& sourceUUID, const std::string& destinationUUID, bool quiet)
{
    const auto source = GetAttributeByUUID(sourceUUID);
    const auto destination = GetAttributeByUUID(destinationUUID);
    if (!source || !destination) {
        ReportMissingEnds(source.get(), destination.get(), sourceUUID, destinationUUID);
        return false;
    }
    return ConnectAttributes(source, destination, quiet);
}

bool SceneGraph::ConnectAttributes(const std::shared_ptr<SGBaseAttribute>& source,
                                   const std::shared_ptr<SGBaseAttribute>& destination, bool quiet,
                                   const std::vector<const SGBaseNode*>* sourceUpstream)
{
    return ConnectAttributesPulling(source, destination, quiet, sourceUpstream, true);
}

bool SceneGraph::ConnectAttributesPulling(const std::shared_ptr<SGBaseAttribute>& source,
                                          const std::shared_ptr<SGBaseAttribute>& destination, bool quiet,
                                          const std::vector<const SGBaseNode*>* sourceUpstream, bool pull)
{
    if (source->GetDirection() != Output) {
        spdlog::critical("Error: Trying to Connect Input Attribute as a Output");
        return false;
    }
    if (destination->GetDirection() != Input) {
        spdlog::critical("Error: Trying to Connect Output Attribute as a Input");
        return false;
    }
    if (sourceUpstream ? ClosesKnownCycle(*source, *destination, *sourceUpstream) : ClosesCycle(*source, *destination)) {
        spdlog::critical("Error: Connecting {0} ({1}) to {2} ({3}) would close a cycle", OwnerObjectName(*source),
                         source->GetName(), OwnerObjectName(*destination), destination->GetName());
        return false;
    }
    const bool temporary = IsTemporaryConnection(*source, *destination);

    // The destination leaves its old source's list, so that both ends keep agreeing.
    const UuidText& oldSourceUUID = destination->GetInfo().SourceUUID;
    if (const auto oldSource = oldSourceUUID.empty() ? nullptr : GetAttributeByUUID(oldSourceUUID.view())) {
        oldSource->Commit(false);
        oldSource->RemoveDestination(destination);
        if (!temporary && !BelongsToTemporaryEffector(*oldSource))
            History.RecordConnectionChange(*oldSource);
    }

    AdvanceConnectionGeneration();
    NoteWiringChange(GetConnectionGeneration(), destination.get());
    LinkRegisteredEnds(source, destination, pull);
    if (!temporary)
        History.RecordConnectionChange(*source, *destination);
    return true;
}

std::size_t SceneGraph::ConnectAttributeBatch(const ConnectionEnds* pairs, std::size_t count, bool quiet,
                                              const std::vector<const SGBaseNode*>& sourceUpstream)
{
    // Whether each pair is one ConnectAttributes would make without a refusal, a previous source or
    // a temporary end. The owners' names are asked once per node: a batch feeds one new node from
    // a few others.
    struct OwnerAnswer {
        const SGBaseNode* owner;
        bool temporary;
    };
    std::array<OwnerAnswer, 2 * MaxConnectionBatch> answers;
    std::size_t answered = 0;
    const auto temporaryEnd = [&](const SGBaseAttribute& attribute) {
        const SGBaseNode* owner = attribute.GetOwnerNode();
        if (!owner)
            return false;
        for (std::size_t k = 0; k < answered; ++k) {
            if (answers[k].owner == owner)
                return answers[k].temporary;
        }
        const bool temporary = BelongsToTemporaryEffector(attribute);
        answers[answered++] = {owner, temporary};
        return temporary;
    };
    KnownCycleCheck cycles(sourceUpstream);
    bool plain = count <= MaxConnectionBatch;
    for (std::size_t k = 0; plain && k < count; ++k) {
        const SGBaseAttribute& source = **pairs[k].Source;
        SGBaseAttribute& destination = **pairs[k].Destination;
        plain = source.GetDirection() == Output && destination.GetDirection() == Input
            && destination.GetInfo().SourceUUID.empty() && !temporaryEnd(source) && !temporaryEnd(destination)
            && !cycles.Closes(source, destination);
        for (std::size_t j = 0; plain && j < k; ++j)
            plain = pairs[j].Destination->get() != &destination;
    }
    if (!plain) {
        std::size_t connected = 0;
        for (std::size_t k = 0; k < count; ++k)
            connected += ConnectAttributes(*pairs[k].Source, *pairs[k].Destination, quiet, &sourceUpstream) ? 1 : 0;
        return connected;
    }

    // What ConnectAttributes does for each, in the same order, with the log and the undo records
    // written once at the end (nothing reads them in between).
    std::array<WiringChange, MaxConnectionBatch> changes;
    std::array<std::pair<SGBaseAttribute*, SGBaseAttribute*>, MaxConnectionBatch> ends;
    for (std::size_t k = 0; k < count; ++k) {
        const std::shared_ptr<SGBaseAttribute>& source = *pairs[k].Source;
        const std::shared_ptr<SGBaseAttribute>& destination = *pairs[k].Destination;
        AdvanceConnectionGeneration();
        changes[k] = {GetConnectionGeneration(), destination.get()};
        LinkRegisteredEnds(source, destination);
        ends[k] = {source.get(), destination.get()};
    }
    NoteWiringChanges(changes.data(), count);
    History.RecordConnectionChanges(ends.data(), count);
    return count;
}

bool SceneGraph::DisConnect(const std::string& sourceUUID, const std::string& destinationUUID, bool quiet)
{
    const auto source = GetAttributeByUUID(sourceUUID);
    const auto destination = GetAttributeByUUID(destinationUUID);
    if (!source || !destination) {
        if (!source) {
            spdlog::critical("DisConnect: Attrib A UUID not Found: {0} --> {1}", sourceUUID,
                             destination ? destination->GetName() : destinationUUID);
            LogToGUI("<br><span style='color:gray'>Undo/Redo :  </span> <span style='color:red'>Attrib A does not "
                     "exist, reinitializing</span>",
                     true);
        } else {
            spdlog::critical("DisConnect: {0} --> Attrib B UUID not Found: {1}", source->GetName(), destinationUUID);
            LogToGUI("<br><span style='color:gray'>Undo/Redo :  </span> <span style='color:red'>Attrib B does not "
                     "exist, reinitializing</span>",
                     true);
        }
        InitStorePoints();
        return false;
    }
    const bool temporary = IsTemporaryConnection(*source, *destination);
    const bool record = !temporary && !quiet;

    AdvanceConnectionGeneration();
    NoteWiringChange(GetConnectionGeneration(), destination.get());
    if (destination->GetInfo().SourceUUID != sourceUUID) {
        // Not connected: only a stale entry in the source's list can be mended; the destination's
        // own source is left alone.
        if (source->RemoveDestination(destination) && record)
            History.RecordConnectionChange(*source);
        return false;
    }

    source->RemoveDestination(destination);
    destination->MarkDirty();
    destination->ClearSource();
    if (record)
        History.RecordConnectionChange(*source, *destination);
    return true;
}

namespace {
// The attribute `name` of the node `nodeUUID`, or null with a log line naming what is missing.
const SGBaseAttribute* FindNamedAttribute(const SceneGraph& graph, const char* operation, const std::string& nodeUUID,
                                          const std::string& name)
{
    const SGBaseNode* node = graph.GetSGNode(nodeUUID);
    if (!node) {
        spdlog::critical("{0}: Node not Found: {1}", operation, nodeUUID);
        return nullptr;
    }
    const SGBaseAttribute* attribute = node->GetAttribute(name);
    if (!attribute)
        spdlog::critical("{0}: Attribute not Found: {1} ({2})", operation, name, nodeUUID);
    return attribute;
}

// Both attributes, or nothing when a node or an attribute is missing.
std::optional<std::pair<const SGBaseAttribute*, const SGBaseAttribute*>>
FindNamedPair(const SceneGraph& graph, const char* operation, const std::string& sourceNodeUUID,
              const std::string& sourceName, const std::string& destinationNodeUUID, const std::string& destinationName)
{
    const SGBaseAttribute* source = FindNamedAttribute(graph, operation, sourceNodeUUID, sourceName);
    const SGBaseAttribute* destination = FindNamedAttribute(graph, operation, destinationNodeUUID, destinationName);
    if (!source || !destination)
        return std::nullopt;
    return std::make_pair(source, destination);
}
} // namespace

std::shared_ptr<SGBaseAttribute> SceneGraph::RegisteredAttribute(const SGBaseAttribute& attribute) const
{
    const auto found = Attributes.find(attribute.GetUUID());
    return found == Attributes.end() ? nullptr : found->second;
}

bool SceneGraph::ConnectRegisteredEnds(const SGBaseAttribute& source, const SGBaseAttribute& destination, bool quiet,
                                       const std::vector<const SGBaseNode*>* sourceUpstream)
{
    return ConnectRegisteredEndsPulling(source, destination, quiet, sourceUpstream, true);
}

bool SceneGraph::ConnectRegisteredEndsPulling(const SGBaseAttribute& source, const SGBaseAttribute& destination,
                                              bool quiet, const std::vector<const SGBaseNode*>* sourceUpstream,
                                              bool pull)
{
    // The registry's attributes under the two UUIDs, as Connect finds them by text.
    const auto registeredSource = RegisteredAttribute(source);
    const auto registeredDestination = RegisteredAttribute(destination);
    if (!registeredSource || !registeredDestination) {
        ReportMissingEnds(registeredSource.get(), registeredDestination.get(), source.GetUUIDString(),
                          destination.GetUUIDString());
        return false;
    }
    return ConnectAttributesPulling(registeredSource, registeredDestination, quiet, sourceUpstream, pull);
}

bool SceneGraph::ConnectByName(const std::string& sourceNodeUUID, const std::string& sourceName,
                               const std::string& destinationNodeUUID, const std::string& destinationName,
                               bool quiet)
{
    const auto pair =
        FindNamedPair(*this, "ConnectByName", sourceNodeUUID, sourceName, destinationNodeUUID, destinationName);
    return pair && ConnectRegisteredEnds(*pair->first, *pair->second, quiet, nullptr);
}

namespace {
// The two ends of ConnectNodesByName, or null for a missing one (with its line).
template <class Name>
std::pair<const SGBaseAttribute*, const SGBaseAttribute*> NamedEnds(const SGBaseNode& sourceNode, const Name& sourceName,
                                                                   const SGBaseNode& destinationNode,
                                                                   const Name& destinationName)
{
    const SGBaseAttribute* source = sourceNode.GetAttribute(sourceName);
    if (!source)
        spdlog::critical("ConnectByName: Attribute not Found: {0} ({1})", sourceName, sourceNode.GetUUID());
    const SGBaseAttribute* destination = destinationNode.GetAttribute(destinationName);
    if (!destination)
        spdlog::critical("ConnectByName: Attribute not Found: {0} ({1})", destinationName, destinationNode.GetUUID());
    return {source, destination};
}
} // namespace

bool SceneGraph::ConnectNodesByName(const SGBaseNode& sourceNode, const std::string& sourceName,
                                    const SGBaseNode& destinationNode, const std::string& destinationName, bool quiet,
                                    const std::vector<const SGBaseNode*>* sourceUpstream)
{
    const auto [source, destination] = NamedEnds(sourceNode, sourceName, destinationNode, destinationName);
    return source && destination && ConnectRegisteredEnds(*source, *destination, quiet, sourceUpstream);
}

bool SceneGraph::ConnectNodesByName(const SGBaseNode& sourceNode, const char* sourceName,
                                    const SGBaseNode& destinationNode, const char* destinationName, bool quiet,
                                    const std::vector<const SGBaseNode*>* sourceUpstream)
{
    const auto [source, destination] = NamedEnds(sourceNode, sourceName, destinationNode, destinationName);
    return source && destination && ConnectRegisteredEnds(*source, *destination, quiet, sourceUpstream);
}

bool SceneGraph::ConnectWithoutPull(const SGBaseAttribute& source, const SGBaseAttribute& destination, bool quiet,
                                    const std::vector<const SGBaseNode*>* sourceUpstream)
{
    return ConnectRegisteredEndsPulling(source, destination, quiet, sourceUpstream, false);
}

bool SceneGraph::DisConnectByName(const std::string& sourceNodeUUID, const std::string& sourceName,
                                  const std::string& destinationNodeUUID, const std::string& destinationName,
                                  bool quiet)
{
    const auto pair =
        FindNamedPair(*this, "DisConnectByName", sourceNodeUUID, sourceName, destinationNodeUUID, destinationName);
    return pair && DisConnect(pair->first->GetUUIDString(), pair->second->GetUUIDString(), quiet);
}

} // namespace TAVO::SG
