#pragma once
// Poses of a skeleton over many frames, kept beside the skeleton instead of in it: the
// ghost and trajectory solvers fill these tables and the effectors read them. Every
// lookup is read-only (tasks read the tables in parallel); a missing frame or joint
// reads as the type's neutral value.
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/skeleton/JointWorldMatrices.h"

#include <map>
#include <memory>

namespace TAVO::IKSolver {

using JointPtr = std::shared_ptr<Skeleton::Joint>;
using JointMatrixMap = Common::JointMatrixMap;
using JointRotationMap = std::map<JointPtr, Math::Quaternion>;
using JointVectorMap = std::map<JointPtr, Math::Vec3>;

using FrameWorldTransforms = std::map<double, JointMatrixMap>;
using FrameRotations = std::map<double, JointRotationMap>;
using FrameTranslations = std::map<double, JointVectorMap>;
using FrameScales = std::map<double, JointVectorMap>;

// map[key], or fallback when the map is absent or has no such key.
template <class Map, class Key, class Value>
Value LookupOr(const Map* map, const Key& key, const Value& fallback)
{
    if (!map)
        return fallback;
    const auto it = map->find(key);
    return it == map->end() ? fallback : it->second;
}

// &table[frame], or null when the table is absent or has no such frame.
template <class Table>
const typename Table::mapped_type* MapsAtFrame(const Table* table, double frame)
{
    if (!table)
        return nullptr;
    const auto it = table->find(frame);
    return it == table->end() ? nullptr : &it->second;
}

// table[frame][joint], or fallback.
template <class Table, class Value>
Value LookupAtFrame(const Table* table, double frame, const JointPtr& joint, const Value& fallback)
{
    return LookupOr(MapsAtFrame(table, frame), joint, fallback);
}

} // namespace TAVO::IKSolver
