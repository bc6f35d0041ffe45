#pragma once
// Pairs of source and target joints of the retargeter. Each end is a joint node UUID
// with the selection state of its viewport marker; source ends are ordered and found
// by name alone, so a source joint stands in the map at most once.
#include <map>
#include <string>

namespace TAVO::Retarget {

struct RetargetJointEntry {
    std::string Name;
    bool Selected = false;

    friend bool operator==(const RetargetJointEntry&, const RetargetJointEntry&) = default;
};

struct RetargetJointEntryNameLess {
    bool operator()(const RetargetJointEntry& a, const RetargetJointEntry& b) const { return a.Name < b.Name; }
};

// Equality (std::map's) compares, in key order, both ends by name and flag.
using RetargetMap = std::map<RetargetJointEntry, RetargetJointEntry, RetargetJointEntryNameLess>;

} // namespace TAVO::Retarget
