// The ghost settings the timeline and the settings panel change, each followed by the ghost
// recomputation it needs. Writes and recomputation hold GlobalSceneMutex; lines are shown after it.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/records/Color.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QString>

#include <mutex>
#include <vector>

namespace TAVO::Central {

namespace {

// Writes one setting of the settings node (none: nothing) and, with recompute, the ghosts after it;
// the number of ghost frames made.
template <class T>
int SetGhostSetting(const char* name, const T& value, bool recompute)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    if (SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode()))
        settings->SetValueOf<T>(name, value);
    return recompute ? TAVOCentral::UpdateGhostsLocked() : 0;
}

void ShowGray(const QString& text)
{
    LogToGUI(("<br><span style='color:gray'>" + text + "</span>").toStdString(), false);
}

} // namespace

void TAVOCentral::SetGhostMode(bool val)
{
    SetGhostSetting<int>("GhostMode", val ? 1 : 0, true);
    ShowGray(val ? QStringLiteral("Ghosting changed to show keys") : QStringLiteral("Ghosting changed show time frames"));
}

void TAVOCentral::SetGhostPalatte(QColor col0, QColor col1, QColor col2, QColor col3)
{
    // Ghosts take their opacity from the transparency setting, never from the colours.
    std::vector<Color> palette;
    for (const QColor& colour : {col0, col1, col2, col3})
        palette.emplace_back(static_cast<float>(colour.red() / 255.0), static_cast<float>(colour.green() / 255.0),
                             static_cast<float>(colour.blue() / 255.0), 1.0f);
    SetGhostSetting("GhostPalatte", palette, false);
}

void TAVOCentral::SetGhostSnap(double GhostSnap)
{
    // Any step is stored; a step that is not positive makes no time-frame ghosts.
    SetGhostSetting("GhostSnap", GhostSnap, true);
    ShowGray(QString::asprintf("Ghosting resolution set to : %.2f", GhostSnap));
}

void TAVOCentral::SetGhostStartAndEnd(double start, double end)
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode())) {
            settings->SetValueOf("GhostStart", start);
            settings->SetValueOf("GhostEnd", end);
        }
        UpdateGhostsLocked();
    }
    ShowGray(QString::asprintf("Ghosting range set to : [ %.2f, %.2f ]", start, end));
}

void TAVOCentral::SetGhostTransVal(double GhostTrans)
{
    SetGhostSetting("GhostTransparency", GhostTrans, false);
}

void TAVOCentral::SetGhostsVisible(bool val)
{
    if (!val) {
        SetGhostSetting("GhostsVisible", false, false);
        ShowGray(QStringLiteral("Ghosting disabled"));
        return;
    }
    int count = 0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode()))
            settings->SetValueOf("GhostsVisible", true);
        // The ghost renderable is rebuilt for whatever skeletons the recomputation finds.
        Application::GlobalRenderer().SetGhostSkeletonCount(-1);
        count = UpdateGhostsLocked();
    }
    if (count <= 0)
        LogToGUI("<br><span style='color:orange'>Ghosting : Animation does not exist</span>", true);
    else
        ShowGray(QStringLiteral("Ghosting enabled"));
}

} // namespace TAVO::Central
