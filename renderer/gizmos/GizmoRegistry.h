#pragma once
// GizmoRegistry: the gizmos of one kind, each owned and keyed by the renderable it belongs to, in the
// order they were made. That order is the order of every per-gizmo walk (hover, press ties, instance
// index in the drawing), so it must not depend on where the renderables happen to lie in memory.
#include <list>
#include <memory>
#include <unordered_map>

namespace TAVO::Renderer {

class BaseRenderable;

template <class Gizmo>
class GizmoRegistry {
public:
    struct Entry {
        BaseRenderable* owner;
        std::unique_ptr<Gizmo> gizmo;
    };

    bool Empty() const { return entries.empty(); }
    std::size_t Size() const { return entries.size(); }
    typename std::list<Entry>::const_iterator begin() const { return entries.begin(); }
    typename std::list<Entry>::const_iterator end() const { return entries.end(); }

    Gizmo* Find(BaseRenderable* owner) const
    {
        const auto at = index.find(owner);
        return at == index.end() ? nullptr : at->second->gizmo.get();
    }
    // The owner must have no gizmo here yet.
    Gizmo* Add(BaseRenderable* owner, std::unique_ptr<Gizmo> gizmo)
    {
        entries.push_back({owner, std::move(gizmo)});
        index[owner] = std::prev(entries.end());
        return entries.back().gizmo.get();
    }
    // Hands the gizmo to another owner, keeping its place; false (nothing changes) when the gizmo is not
    // here or the new owner already has one here.
    bool Rekey(const void* gizmo, BaseRenderable* newOwner)
    {
        if (index.count(newOwner))
            return false;
        for (auto at = entries.begin(); at != entries.end(); ++at)
            if (at->gizmo.get() == gizmo) {
                index.erase(at->owner);
                at->owner = newOwner;
                index[newOwner] = at;
                return true;
            }
        return false;
    }
    // Removes the entries for which drop(owner) holds, calling gone(gizmo) on each before it is deleted.
    template <class Drop, class Gone>
    void RemoveIf(Drop&& drop, Gone&& gone)
    {
        for (auto at = entries.begin(); at != entries.end();) {
            if (!drop(at->owner)) {
                ++at;
                continue;
            }
            gone(*at->gizmo);
            index.erase(at->owner);
            at = entries.erase(at);
        }
    }

private:
    std::list<Entry> entries;
    std::unordered_map<BaseRenderable*, typename std::list<Entry>::iterator> index;
};

} // namespace TAVO::Renderer
