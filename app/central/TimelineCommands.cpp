// The timeline's start, end and resolution, and the key-time queries behind the timeline's key
// buttons and the frame slider's snapping.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace TAVO::Central {

namespace {

// Results that mean no key was found, far outside an ordinary frame range so that callers can tell
// them from a key time. GetClosestKnot answers with NoLaterKey whichever side it searched.
constexpr double NoLaterKey = 1e6;
constexpr double NoEarlierKey = -1e6;

// The caller holds GlobalSceneMutex and keeps it for as long as it uses the returned node. The
// result can be null, which each caller checks first.
SG::SGBaseNode* TimelineLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    return graph.GetSGNode(graph.GetDefaultTimeline());
}

void SetTimelineBound(const char* name, double frame)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* timeline = TimelineLocked();
    // An unchanged bound ends here, so setting the same frame again does not ask the renderer for
    // another IK run.
    if (!timeline || timeline->ValueOf<double>(name) == frame)
        return;
    timeline->SetValueOf<double>(name, frame);
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().RequestIKRun();
}

// The distinct key times of every curve of the scene, ascending; the caller holds GlobalSceneMutex.
std::vector<double> KeyTimesLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::vector<double> knots;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)))
        if (const SG::SGBaseNode* curve = graph.GetSGNode(uuid))
            for (const auto& key : curve->ValueOf<Math::CPs<double>>("ControlPoints").cps)
                knots.push_back(key.knot);
    std::sort(knots.begin(), knots.end());
    // std::unique drops only neighbours, hence the sort before it. It compares exactly: 5, 5, 10
    // becomes 5, 10, while two times that differ by rounding both stay.
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    return knots;
}

} // namespace

void TAVOCentral::setStartFrame(double frame)
{
    SetTimelineBound("StartFrame", frame);
}

void TAVOCentral::setEndFrame(double frame)
{
    SetTimelineBound("EndFrame", frame);
}

void TAVOCentral::SetTimeLineSnap(double val)
{
    // A resolution of 0 would divide the tick count and the time-to-pixel mapping.
    if (!(val > 0.0)) {
        LogToGUI("<br><span style='color:orange'>The timeline resolution must be above 0</span>", true);
        return;
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* timeline = TimelineLocked();
        if (!timeline)
            return;
        timeline->SetValueOf<double>("Snapping", val);
        UpdateGhostsLocked();
    }
    // Logged after the inner block has closed, so the scene mutex is no longer held while the
    // message goes out.
    LogToGUI(QString::asprintf("<br><span style='color:gray'>Timeline resolution set to : %.2f</span>", val)
                 .toStdString(),
             false);
}

double TAVOCentral::GetNextKeyKnot()
{
    std::scoped_lock lock(GlobalSceneMutex);
    const SG::SGBaseNode* timeline = TimelineLocked();
    if (!timeline)
        return NoLaterKey;
    const double current = timeline->ValueOf<double>("CurrentFrameOut");
    // The times ascend, so the first one past the current frame is the nearest later key. The
    // margin of 1e-6 keeps a frame that sits on a key from finding that key again: with keys 5,
    // 10, 20 and the frame at 10, the answer is 20.
    for (const double knot : KeyTimesLocked())
        if (knot > current + 1e-6)
            return knot;
    return NoLaterKey;
}

double TAVOCentral::GetPreviousKeyKnot()
{
    std::scoped_lock lock(GlobalSceneMutex);
    const SG::SGBaseNode* timeline = TimelineLocked();
    if (!timeline)
        return NoEarlierKey;
    const double current = timeline->ValueOf<double>("CurrentFrameOut");
    const std::vector<double> knots = KeyTimesLocked();
    // Walks the same list from its end, so the first hit is the nearest earlier key: with keys 5,
    // 10, 20 and the frame at 10, the answer is 5.
    for (auto it = knots.rbegin(); it != knots.rend(); ++it)
        if (*it < current - 1e-6)
            return *it;
    return NoEarlierKey;
}

double TAVOCentral::GetClosestKnot(double curval, bool ignorethes)
{
    std::scoped_lock lock(GlobalSceneMutex);
    const SG::SGBaseNode* timeline = TimelineLocked();
    if (!timeline)
        return NoLaterKey;
    const std::vector<double> knots = KeyTimesLocked();
    if (!ignorethes) {
        // A snapping value of 1 gives a tolerance of 0.001 frames, so only a time practically on a
        // key matches. The first key inside the tolerance is returned, which is the earliest one.
        const double tolerance = timeline->ValueOf<double>("SnappingOut") * 0.001;
        for (const double knot : knots)
            if (std::abs(knot - curval) < tolerance)
                return knot;
        return NoLaterKey;
    }
    if (knots.empty())
        return NoLaterKey;
    // The nearest key; the earlier one of two at equal distance.
    const auto after = std::lower_bound(knots.begin(), knots.end(), curval);
    // The two end checks also guard the step back below, which needs a key on either side of
    // curval. With keys 10 and 20, 14 gives 10 because 4 <= 6, 15 gives 10 on the tie, and 16
    // gives 20.
    if (after == knots.begin())
        return knots.front();
    if (after == knots.end())
        return knots.back();
    const double before = *(after - 1);
    return curval - before <= *after - curval ? before : *after;
}

} // namespace TAVO::Central
