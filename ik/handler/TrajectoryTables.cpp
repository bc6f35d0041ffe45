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
// those keys (the sampled postures' maps do), else looked up, fallback(k) where missing.
template <class Value, class Fallback>
void ValuesInKeyOrder(const std::map<std::string, Value>& map, const JointOrder& order, std::vector<Value>& out, Fallback&& fallback)
{
    out.clear();
    size_t k = 0;
    if (map.size() == order.uuids.size()
        && std::all_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == order.uuids[k++]; })) {
        for (const auto& [uuid, value] : map)
            out.push_back(value);
        return;
    }
    for (k = 0; k < order.uuids.size(); ++k) {
        const auto found = map.find(order.uuids[k]);
        out.push_back(found == map.end() ? fallback(k) : found->second);
    }
}

// Writes values (in key order) into map as its whole content: in place when map holds exactly
// the order's joints, else rebuilt.
template <class Value>
void WriteFrameMap(std::map<JointPtr, Value>& map, const JointOrder& order, const std::vector<Value>& values)
{
    if (map.size() == order.byJoint.size()) {
        auto entry = map.begin();
        size_t k = 0;
        for (; k < order.byJoint.size() && entry->first == order.joints[order.byJoint[k]]; ++k, ++entry)
            entry->second = values[order.byJoint[k]];
        if (k == order.byJoint.size())
            return;
    }
    map.clear();
    for (const size_t at : order.byJoint)
        map.emplace_hint(map.end(), order.joints[at], values[at]);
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
    worlds.clear();
    rotations.clear();
    translations.clear();
    scales.clear();
}

void TrajectoryTables::Fill(const GhostProblem& problem, const std::vector<std::pair<double, const posture*>>& frames)
{
    std::set<double> given;
    for (const auto& [frame, pose] : frames)
        given.insert(frame);
    KeepFrames(worlds, given);
    KeepFrames(rotations, given);
    KeepFrames(translations, given);
    KeepFrames(scales, given);
    if (frames.empty())
        return;
    order = JointOrder(problem, *frames.front().second);
    Tasks::ForEachIndex(static_cast<int>(frames.size()), [&](int f, int) {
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
        ValuesInKeyOrder(pose->matrices, order, values.worlds, [](size_t) { return Math::Mat4x4(); });
        ValuesInKeyOrder(pose->rotations, order, values.rotations, [](size_t) { return Math::Quaternion(); });
        // A missing translation keeps the joint's own and a missing scale is one, so that bones
        // neither collapse onto their parents nor shrink to nothing.
        ValuesInKeyOrder(pose->translations, order, values.translations, [&](size_t k) {
            return order.joints[k] ? order.joints[k]->GetTranslation() : Math::Vec3();
        });
        ValuesInKeyOrder(pose->scales, order, values.scales, [](size_t) { return Math::Vec3(1.0, 1.0, 1.0); });
        WriteFrameMap(frameWorlds, order, values.worlds);
        WriteFrameMap(frameRotations, order, values.rotations);
        WriteFrameMap(frameTranslations, order, values.translations);
        WriteFrameMap(frameScales, order, values.scales);
    });
}

} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {

bool TrajectoryTables::SolvedInKeyOrder(double frame, const posture& pose, std::vector<const Math::Mat4x4*>& solvedWorlds,
                                        std::vector<const Math::Quaternion*>& solvedRotations,
                                        std::vector<const Math::Vec3*>& solvedTranslations) const
{
    const JointMatrixMap* frameWorlds = MapsAtFrame(&worlds, frame);
    if (!order.namedBothWays || !frameWorlds || frameWorlds->size() != order.byJoint.size() || !order.Fits(pose))
        return false;
    solvedWorlds.assign(order.joints.size(), nullptr);
    auto entry = frameWorlds->begin();
    for (const size_t at : order.byJoint) {
        if (entry->first != order.joints[at])
            return false;
        solvedWorlds[at] = &entry++->second;
    }
    // Each table's entry of every joint, or null: walked when the table holds exactly the order's
    // joints, else looked up.
    const auto entriesOf = [&](const auto* map, auto& out) {
        out.assign(order.joints.size(), nullptr);
        if (!map)
            return;
        if (map->size() == order.byJoint.size()) {
            auto it = map->begin();
            size_t k = 0;
            for (; k < order.byJoint.size() && it->first == order.joints[order.byJoint[k]]; ++k, ++it)
                out[order.byJoint[k]] = &it->second;
            if (k == order.byJoint.size())
                return;
        }
        for (size_t k = 0; k < order.joints.size(); ++k)
            if (const auto found = map->find(order.joints[k]); found != map->end())
                out[k] = &found->second;
    };
    entriesOf(MapsAtFrame(&rotations, frame), solvedRotations);
    entriesOf(MapsAtFrame(&translations, frame), solvedTranslations);
    return true;
}

} // namespace TAVO::IKSolver
