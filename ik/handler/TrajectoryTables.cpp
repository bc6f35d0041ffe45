#include "ik/handler/TrajectoryTables.h"

#include "core/tasks/TaskPool.h"

#include <algorithm>
#include <map>
#include <set>

namespace TAVO::IKSolver {

TrajectoryTables::JointOrder::JointOrder(const GhostProblem& problem, const posture& pose)
{
    for (const auto& [uuid, world] : pose.matrices) {
        uuids.push_back(uuid);
        joints.push_back(problem.JointOf(uuid));
        if (joints.back())
            byJoint.push_back(joints.size() - 1);
        namedBothWays = namedBothWays && joints.back() && problem.UUIDOf(joints.back()) == uuid;
    }
    std::sort(byJoint.begin(), byJoint.end(), [&](size_t a, size_t b) { return joints[a] < joints[b]; });
    for (size_t k = 1; k < byJoint.size(); ++k)
        unique = unique && joints[byJoint[k - 1]] != joints[byJoint[k]];
}

bool TrajectoryTables::JointOrder::Fits(const posture& pose) const
{
    if (!unique || pose.matrices.size() != uuids.size())
        return false;
    size_t k = 0;
    for (const auto& [uuid, world] : pose.matrices)
        if (uuid != uuids[k++])
            return false;
    return true;
}

namespace {

using JointOrder = TrajectoryTables::JointOrder;

// One frame's values in key order, per thread and reused from frame to frame.
struct FrameValues {
    std::vector<Math::Mat4x4> worlds;
    std::vector<Math::Quaternion> rotations;
    std::vector<Math::Vec3> translations;
    std::vector<Math::Vec3> scales;
};

// The values of map at the keys of order, in order: walked side by side when map holds exactly
// those keys (the sampled postures' maps do; keysKnown: the caller has compared them), else
// looked up, fallback(k) where missing. Returns whether map held exactly those keys.
template <class Value, class Fallback>
bool ValuesInKeyOrder(const std::map<std::string, Value>& map, const JointOrder& order, std::vector<Value>& out, Fallback&& fallback,
                      bool keysKnown = false)
{
    out.clear();
    size_t k = 0;
    if (keysKnown
        || (map.size() == order.uuids.size()
            && std::all_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == order.uuids[k++]; }))) {
        for (const auto& [uuid, value] : map)
            out.push_back(value);
        return true;
    }
    for (k = 0; k < order.uuids.size(); ++k) {
        const auto found = map.find(order.uuids[k]);
        out.push_back(found == map.end() ? fallback(k) : found->second);
    }
    return false;
}

// Writes values (in key order) into map as its whole content: in place when map holds exactly
// the order's joints, else rebuilt. With entries, also the address of each key's entry, in key
// order.
template <class Value>
void WriteFrameMap(std::map<JointPtr, Value>& map, const JointOrder& order, const std::vector<Value>& values,
                   std::vector<const Value*>* entries = nullptr)
{
    if (entries)
        entries->assign(order.joints.size(), nullptr);
    if (map.size() == order.byJoint.size()) {
        auto entry = map.begin();
        size_t k = 0;
        for (; k < order.byJoint.size() && entry->first == order.joints[order.byJoint[k]]; ++k, ++entry) {
            entry->second = values[order.byJoint[k]];
            if (entries)
                (*entries)[order.byJoint[k]] = &entry->second;
        }
        if (k == order.byJoint.size())
            return;
    }
    map.clear();
    for (const size_t at : order.byJoint) {
        const auto entry = map.emplace_hint(map.end(), order.joints[at], values[at]);
        if (entries)
            (*entries)[at] = &entry->second;
    }
}

// Keeps exactly the given frames in table, each present.
template <class Table>
void KeepFrames(Table& table, const std::set<double>& frames)
{
    for (auto it = table.begin(); it != table.end();)
        it = frames.count(it->first) ? std::next(it) : table.erase(it);
    for (const double frame : frames)
        table[frame];
}

} // namespace

void TrajectoryTables::Clear()
{
    order = {};
    filled.clear();
    worlds.clear();
    rotations.clear();
    translations.clear();
    scales.clear();
}

void TrajectoryTables::Fill(const GhostProblem& problem, const std::vector<std::pair<double, const posture*>>& frames, Tasks::TaskPool* pool)
{
    std::set<double> given;
    for (const auto& [frame, pose] : frames)
        given.insert(frame);
    KeepFrames(worlds, given);
    KeepFrames(rotations, given);
    KeepFrames(translations, given);
    KeepFrames(scales, given);
    filled.assign(frames.size(), FilledFrame());
    if (frames.empty())
        return;
    order = JointOrder(problem, *frames.front().second);
    (pool ? *pool : Tasks::TaskPool::Instance()).ForEachIndex(static_cast<int>(frames.size()), [&](int f, int) {
        const auto& [frame, pose] = frames[static_cast<size_t>(f)];
        JointMatrixMap& frameWorlds = worlds.find(frame)->second;
        JointRotationMap& frameRotations = rotations.find(frame)->second;
        JointVectorMap& frameTranslations = translations.find(frame)->second;
        JointVectorMap& frameScales = scales.find(frame)->second;
        if (!order.Fits(*pose)) {
            frameWorlds.clear();
            frameRotations.clear();
            frameTranslations.clear();
            frameScales.clear();
            for (const auto& [uuid, world] : pose->matrices) {
                const JointPtr joint = problem.JointOf(uuid);
                if (!joint)
                    continue;
                frameWorlds[joint] = world;
                frameRotations[joint] = LookupOr(&pose->rotations, uuid, Math::Quaternion());
                frameTranslations[joint] = LookupOr(&pose->translations, uuid, joint->GetTranslation());
                frameScales[joint] = LookupOr(&pose->scales, uuid, Math::Vec3(1.0, 1.0, 1.0));
            }
            return;
        }
        thread_local FrameValues values;
        ValuesInKeyOrder(pose->matrices, order, values.worlds, [](size_t) { return Math::Mat4x4(); }, true);
        const bool rotationsInOrder = ValuesInKeyOrder(pose->rotations, order, values.rotations, [](size_t) { return Math::Quaternion(); });
        // A missing translation keeps the joint's own and a missing scale is one, so that bones
        // neither collapse onto their parents nor shrink to nothing.
        const bool translationsInOrder = ValuesInKeyOrder(pose->translations, order, values.translations, [&](size_t k) {
            return order.joints[k] ? order.joints[k]->GetTranslation() : Math::Vec3();
        });
        ValuesInKeyOrder(pose->scales, order, values.scales, [](size_t) { return Math::Vec3(1.0, 1.0, 1.0); });
        // The solved values are read back in the posture's key order: where its three maps
        // share the order's keys, the entries are resolved here, once.
        FilledFrame& resolved = filled[static_cast<size_t>(f)];
        resolved.inKeyOrder = order.namedBothWays && rotationsInOrder && translationsInOrder;
        SolvedEntries* entries = resolved.inKeyOrder ? &resolved.entries : nullptr;
        WriteFrameMap(frameWorlds, order, values.worlds, entries ? &entries->worlds : nullptr);
        WriteFrameMap(frameRotations, order, values.rotations, entries ? &entries->rotations : nullptr);
        WriteFrameMap(frameTranslations, order, values.translations, entries ? &entries->translations : nullptr);
        WriteFrameMap(frameScales, order, values.scales);
        resolved.pose = pose;
        resolved.matrixCount = pose->matrices.size();
        resolved.rotationCount = pose->rotations.size();
        resolved.translationCount = pose->translations.size();
        resolved.worlds = &frameWorlds;
    });
}

} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {

const TrajectoryTables::SolvedEntries* TrajectoryTables::SolvedInKeyOrder(size_t at, const posture& pose) const
{
    if (at >= filled.size())
        return nullptr;
    const FilledFrame& frame = filled[at];
    const bool same = frame.inKeyOrder && frame.pose == &pose && pose.matrices.size() == frame.matrixCount
                      && pose.rotations.size() == frame.rotationCount && pose.translations.size() == frame.translationCount
                      && frame.worlds->size() == order.byJoint.size();
    return same ? &frame.entries : nullptr;
}

} // namespace TAVO::IKSolver
