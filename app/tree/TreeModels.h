#pragma once
// The two scene tree models of the process: the item model the controller fills from the scene graph,
// and the flat view model QML shows as "standardItemModel". Made on first use; GUI thread only.
class QStandardItemModel;

namespace TAVO::Central {

class TreeViewModel;

QStandardItemModel& GlobalTreeItemModel();
TreeViewModel& GlobalTreeViewModel();

} // namespace TAVO::Central
