// Writes the postures that the full-body IK pass solved along the edited trajectories back into the
// animation curves of the joints the trajectories move. One task per joint; the curve writes of the
// tasks are taken one at a time, because keying evaluates the curve chains and marks the nodes
// below them dirty, and joints of one skeleton share those nodes.
#include "app/central/TrajectoryCommands.h"

#include "app/central/CommandHooks.h"
#include "app/central/TAVOCentral.h"

#include "core/Globals.h"
#include "core/curves/BezierFit.h"
#include "core/curves/CurveKeys.h"
#include "core/curves/InterpBezierAC.h"
#include "core/curves/InterpolationType.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TAVO::Central {

using SG::SGBaseNode;

namespace {

// The position in each array is the axis number used with At(axis), so the order must stay X, Y,
// Z. Rotation channels are looked up on the node joined to the joint's "Rotation", translation
// channels on the joint itself.
constexpr const char* RotationChannels[] = {"RotX", "RotY", "RotZ"};
constexpr const char* TranslationChannels[] = {"TransX", "TransY", "TransZ"};

// Serialises the graph side of the rewrite tasks (see the file comment).
std::mutex& CurveWriteMutex()
{
    // A function-local static is created once, on first use, even when several tasks arrive
    // together, so all of them share this one mutex. It is not recursive: a task that holds it
    // must not call anything that takes it again.
    static std::mutex mutex;
    return mutex;
}

SG::SceneGraph& Graph()
{
    return *SG::SceneGraph::GetInstance();
}

bool IsJoint(SGBaseNode* node)
{
    return node && node->GetType() == ToInt(TAVO::NodeType::Joint);
}

// An empty node UUID gives an empty curve UUID, which callers treat as having no curve. That is
// how a joint without an Euler node passes through the rotation steps.
std::string CurveOf(const std::string& node, const char* channel, const std::string& layer)
{
    return node.empty() ? std::string() : Graph().GetAnimCurveInLayer(node, channel, layer);
}

// Adds the knots of the curve's keys within [t0, t1]; false when there is no curve.
bool AddKnotsInRange(const std::string& curve, double t0, double t1, std::set<double>& times)
{
    SGBaseNode* node = curve.empty() ? nullptr : Graph().GetSGNode(curve);
    if (!node)
        return false;
    for (const auto& key : node->ValueOf<Math::CPs<double>>("ControlPoints").cps)
        if (key.knot >= t0 && key.knot <= t1)
            times.insert(key.knot);
    return true;
}

// Writes keys to the curve's "ControlPoints" and lets the curve push its new output at once.
void WriteCurveKeys(SGBaseNode& curve, const Math::CPs<double>& keys)
{
    curve.SetValueOf("ControlPoints", keys);
    if (SG::SGBaseAttribute* written = curve.GetAttribute("ControlPoints"))
        written->MarkDirty();
    // The read that follows is made for its effect and its value is dropped. It has to come after
    // the keys and the flag are written.
    curve.SetValueOf("ForceUpdateOutput", true);
    (void)curve.ValueOf<bool>("ForceUpdate");
}

// The translation keys' handles refit to the solved translations of one axis. Keys sharing their
// nearest sample would get an empty run: only the nearest of them is fitted, the others keep the
// handles keying gave them.
void RefitTranslationHandles(SGBaseNode& curve, const std::vector<Math::ControlPoint<Math::Vec3>>& solved, int axis,
                             double t0, double t1)
{
    // Each sample becomes a point in a plane, with the value as x and the time as y. The fit can
    // then shape both coordinates of a handle, and the results are read back the same way: tanIn.x
    // is a value, tanIn.y a time.
    std::vector<Math::pts<Math::Vec3>> samples;
    samples.reserve(solved.size());
    for (const auto& key : solved)
        samples.push_back({Math::Vec3(key.value.At(axis), key.knot, 0.0), key.knot});

    Math::CPs<double> keys = curve.ValueOf<Math::CPs<double>>("ControlPoints");
    // Ascending order is what lets the duplicate check below look only at the last fitted key: as
    // the keys move forward in time, their nearest sample never moves back.
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<double>);
    std::vector<Math::ControlPoint<Math::Vec3>> fitting;
    std::vector<std::size_t> source; // the key of the sorted copy each fitting key came from
    for (std::size_t k = 0; k < keys.cps.size(); ++k) {
        const double knot = keys.cps[k].knot;
        // Keys outside the ghost range take no part in the fit and keep their handles, as there is
        // no solved motion to fit them to.
        if (knot < t0 || knot > t1)
            continue;
        int nearest = -1;
        double best = 1000000.0;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const double distance = std::abs(samples[s].knot - knot);
            // With <= the later of two equally distant samples wins: for samples at 10 and 11, a
            // key at 10.5 takes 11.
            if (distance <= best) {
                best = distance;
                nearest = static_cast<int>(s);
            }
        }
        if (nearest < 0)
            continue;
        // With samples at 9, 10 and 11, keys at 9.8 and 10.1 both land on sample 10, at distances
        // 0.2 and 0.1. The earlier key is farther off, so it is popped and the key at 10.1 takes
        // its place. At equal distance the earlier key stays. Both lists are popped together,
        // since fitting[p] and source[p] must describe the same key.
        if (!fitting.empty() && fitting.back().index == nearest) {
            // The sample is already taken: the nearer key keeps it.
            if (std::abs(samples[nearest].knot - keys.cps[source.back()].knot) <= best)
                continue;
            fitting.pop_back();
            source.pop_back();
        }
        Math::ControlPoint<Math::Vec3> key;
        key.value = Math::Vec3(keys.cps[k].value, knot, 0.0);
        key.knot = knot;
        key.index = nearest;
        fitting.push_back(key);
        source.push_back(k);
    }
    // A failed fit leaves before anything is written, so the curve keeps its present handles.
    if (!Math::FitVec3CPsToSamples(samples, 10, fitting))
        return;
    const std::size_t n = fitting.size();
    // Only handles are copied back; values and times of the keys stay as they were. The first
    // fitted key has no fitted segment before it and the last has none after it, so their outer
    // handles are left alone. With three keys, the first gets tanOut, the second both and the
    // third tanIn.
    for (std::size_t p = 0; p < n; ++p) {
        Math::ControlPoint<double>& key = keys.cps[source[p]];
        if (p > 0) {
            key.tanIn = fitting[p].tanIn.x;
            key.knotTanIn = fitting[p].tanIn.y;
        }
        if (p + 1 < n) {
            key.tanOut = fitting[p].tanOut.x;
            key.knotTanOut = fitting[p].tanOut.y;
        }
    }
    // Writing marks the curve dirty and pushes its output, so a refit that changed nothing is not
    // written.
    if (!Math::CPsEqual(keys, curve.ValueOf<Math::CPs<double>>("ControlPoints")))
        WriteCurveKeys(curve, keys);
}

} // namespace

void Trajectories::ModifyJointKeys(const IKSolver::ghosts& ghosts, const std::string& jointUUID,
                                   const std::string& trajectoryUUID)
{
    // Solved motion: one key per ghost frame holding the joint.
    Math::CPs<Math::Vec3> translations;
    Math::CPs<Math::Quaternion> rotations;
    // Up to the lock below, this method reads only the ghost frames and fills local objects, so
    // the tasks of several joints can do this part at the same time. A frame counts only if it
    // holds both a rotation and a translation for the joint, which keeps the two lists parallel.
    for (std::size_t i = 0; i < ghosts.postures.size(); ++i) {
        const auto& [time, pose] = ghosts.postures[i];
        const auto rotation = pose.rotations.find(jointUUID);
        const auto translation = pose.translations.find(jointUUID);
        if (rotation == pose.rotations.end() || translation == pose.translations.end())
            continue;
        Math::ControlPoint<Math::Vec3> t;
        // Both handles start on the key itself. The curves built from these keys are only
        // evaluated with slerp and linear interpolation further down.
        t.value = t.tanIn = t.tanOut = translation->second;
        Math::ControlPoint<Math::Quaternion> r;
        r.value = r.tanIn = r.tanOut = rotation->second;
        t.knot = t.knotTanIn = t.knotTanOut = r.knot = r.knotTanIn = r.knotTanOut = time;
        t.index = r.index = static_cast<int32_t>(i);
        translations.cps.push_back(t);
        rotations.cps.push_back(r);
    }
    if (translations.cps.empty())
        return;
    std::stable_sort(translations.cps.begin(), translations.cps.end(), Math::KnotLess<Math::Vec3>);
    std::stable_sort(rotations.cps.begin(), rotations.cps.end(), Math::KnotLess<Math::Quaternion>);
    Animation::InterpBezierAC<Math::Vec3> translationCurve;
    Animation::InterpBezierAC<Math::Quaternion> rotationCurve;
    translationCurve.SetCPs(translations);
    rotationCurve.SetCPs(rotations);
    // Spans all ghost frames, including those without this joint. front() and back() are valid
    // because at least one frame passed the test above. They give the earliest and latest time
    // only if the frames are stored in time order.
    const double t0 = ghosts.postures.front().first;
    const double t1 = ghosts.postures.back().first;

    // Held until the method returns, since everything from here on reads or changes the graph.
    // ModifyJointKeysTF must have let go of the same mutex before calling.
    std::scoped_lock writes(CurveWriteMutex());
    SG::SceneGraph& graph = Graph();
    SGBaseNode* joint = graph.GetSGNode(jointUUID);
    if (!IsJoint(joint))
        return;
    const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(jointUUID), 0);

    const std::vector<std::string> eulers = graph.GetConnectedNodes(jointUUID, "Rotation", "Quat");
    if (eulers.size() > 1)
        spdlog::warn("Multiple Nodes are connected to Rotation Attribute of Joint, which should not be the case");
    const std::string euler = eulers.empty() ? std::string() : eulers.front();
    const auto* jointObject = dynamic_cast<const Skeleton::Joint*>(joint->GetObjectRef().get());
    const bool sixDof = jointObject && jointObject->GetAnatomicalType() == 2;

    // The set merges the sources, drops exact duplicates and yields the times in ascending order.
    // Every channel is then keyed at every time: with RotX keys at 0 and 10, a RotY key at 5 and a
    // control point at 7, all three rotation curves get keys at 0, 5, 7 and 10. It is filled
    // before the first key is written, so new keys do not feed back into it.
    std::set<double> times;
    if (SGBaseNode* trajectory = trajectoryUUID.empty() ? nullptr : graph.GetSGNode(trajectoryUUID))
        for (const auto& key : trajectory->ValueOf<Math::CPs<Math::Vec3>>("ControlPoints").cps)
            if (key.knot >= t0 && key.knot <= t1)
                times.insert(key.knot);
    for (const char* channel : RotationChannels)
        if (!AddKnotsInRange(CurveOf(euler, channel, layer), t0, t1, times))
            spdlog::critical("1) ERROR: ROT We should have atleast one AC connected to SGNode");
    if (sixDof)
        for (const char* channel : TranslationChannels)
            if (!AddKnotsInRange(CurveOf(jointUUID, channel, layer), t0, t1, times))
                spdlog::critical("1) ERROR: TRANS We should have atleast one AC connected to SGNode");

    // The rotation is blended as a quaternion and only then split into angles, so the three axes
    // of one key always belong to the same solved orientation. A channel without a curve is logged
    // and passed over while the other axes are still keyed.
    for (const double k : times) {
        const Math::Vec3 angles = rotationCurve.Evaluate(k, Math::InterpolationType::Slerp, false)
                                      .ToEuler(Math::EulerRotationSequence::zyx);
        for (int axis = 0; axis < 3; ++axis) {
            const std::string curve = CurveOf(euler, RotationChannels[axis], layer);
            if (curve.empty())
                spdlog::critical("2) ERROR: ROT We should have atleast one AC connected to SGNode");
            else
                SG::CreateKeyOnAC(euler, RotationChannels[axis], k, angles.At(axis), true, curve);
        }
        // Joints that are not of type 2 get rotation keys only; the translation part of the solved
        // motion is not written for them.
        if (!sixDof)
            continue;
        const Math::Vec3 position = translationCurve.Evaluate(k, Math::InterpolationType::Linear, false);
        for (int axis = 0; axis < 3; ++axis) {
            const std::string curve = CurveOf(jointUUID, TranslationChannels[axis], layer);
            if (curve.empty())
                spdlog::critical("2) ERROR: TRANS We should have atleast one AC connected to SGNode");
            else
                SG::CreateKeyOnAC(jointUUID, TranslationChannels[axis], k, position.At(axis), false, curve);
        }
    }

    // Keying keeps the keys in knot order, so the rotation curves are rewritten only when a key
    // came out of order; their handles stay as keying laid them out.
    for (const char* channel : RotationChannels) {
        SGBaseNode* curve = graph.GetSGNode(CurveOf(euler, channel, layer));
        if (!curve) {
            spdlog::critical("3) ERROR: ROT We should have atleast one AC connected to SGNode");
            continue;
        }
        Math::CPs<double> keys = curve->ValueOf<Math::CPs<double>>("ControlPoints");
        if (!std::is_sorted(keys.cps.begin(), keys.cps.end(), Math::KnotLess<double>)) {
            std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<double>);
            WriteCurveKeys(*curve, keys);
        }
    }
    if (!sixDof)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        SGBaseNode* curve = graph.GetSGNode(CurveOf(jointUUID, TranslationChannels[axis], layer));
        if (!curve) {
            spdlog::critical("3) ERROR: TRANS We should have atleast one AC connected to SGNode");
            continue;
        }
        // Has to wait until every time is keyed, because the fit runs over the keys the curve
        // holds now; earlier it would shape handles for segments that later keys split.
        RefitTranslationHandles(*curve, translations.cps, axis, t0, t1);
    }
}

void Trajectories::ModifyJointKeysTF(const IKSolver::ghosts& ghosts, const std::string& jointUUID,
                                     const std::string& trajectoryUUID)
{
    std::string trajectory = trajectoryUUID;
    {
        // The checks read the graph that other tasks may be writing, so they need the mutex too.
        // The block ends before ModifyJointKeys is called, because that method locks the same
        // mutex and would otherwise wait for itself.
        std::scoped_lock reads(CurveWriteMutex());
        SGBaseNode* joint = Graph().GetSGNode(jointUUID);
        if (!joint) {
            spdlog::critical("modifyJointKeysTF joint uuid node does not exist");
            return;
        }
        if (!IsJoint(joint)) {
            spdlog::critical("modifyJointKeysTF called with uuid that is not a joint");
            return;
        }
        if (!Graph().GetSGNode(trajectoryUUID)) {
            spdlog::warn("modifyJointKeysTF traj uuid does not exist, continuing without it");
            // Without a trajectory the joint is still rewritten, at the knots of its own curves
            // alone. The empty string tells ModifyJointKeys to leave out the control-point times.
            trajectory.clear();
        }
    }
    ModifyJointKeys(ghosts, jointUUID, trajectory);
}

void Trajectories::ModifyKeysForPFIKLocked()
{
    SG::SceneGraph& graph = Graph();
    const std::vector<std::string> skeletons = graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton));
    std::map<std::string, std::string> trajectoryOfJoint;
    std::map<std::string, std::vector<std::string>> jointsOfSkeleton;
    // Assigning to the map lets the last trajectory win, while the search keeps a joint from
    // entering its skeleton's list twice. If T1 on joint C reaches its parent B, and T2 sits on B
    // and is visited later, B is listed once and keyed with the times of T2.
    auto add = [&](const std::string& skeleton, const std::string& joint, const std::string& trajectory) {
        trajectoryOfJoint[joint] = trajectory;
        std::vector<std::string>& list = jointsOfSkeleton[skeleton];
        if (std::find(list.begin(), list.end(), joint) == list.end())
            list.push_back(joint);
    };
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Trajectory))) {
        SGBaseNode* trajectory = graph.GetSGNode(uuid);
        const std::string jointUUID = trajectory->ValueOf<std::string>("Parent");
        SGBaseNode* joint = graph.GetSGNode(jointUUID);
        // A trajectory whose joint or skeleton is gone moves nothing.
        if (!IsJoint(joint))
            continue;
        const std::string skeleton = joint->ValueOf<std::string>("Skeleton");
        if (!graph.GetSGNode(skeleton))
            continue;
        add(skeleton, jointUUID, uuid);
        // The climb follows the same rule as the chain in ComputeTrajectoryTask: at most as many
        // ancestors as the recruitment level, ending at the first parent that is not a joint.
        // Ancestors are filed under the skeleton of the joint that owns the trajectory.
        const int levels = static_cast<int>(joint->ValueOf<unsigned>("RecruitmentLevel"));
        SGBaseNode* current = joint;
        for (int level = 0; level < levels; ++level) {
            const std::string parent = current->ValueOf<std::string>("Parent");
            SGBaseNode* parentNode = graph.GetSGNode(parent);
            if (!IsJoint(parentNode))
                break;
            add(skeleton, parent, uuid);
            current = parentNode;
        }
    }
    for (const std::string& skeleton : skeletons) {
        const auto list = jointsOfSkeleton.find(skeleton);
        auto* skel = dynamic_cast<SG::SGSkel*>(graph.GetSGNode(skeleton));
        // A skeleton that no trajectory reaches has no entry in the map and takes this path as
        // well.
        if (list == jointsOfSkeleton.end() || !skel) {
            spdlog::warn("modifyKeysForPFIK() : Cannot find skeleton UUID in skelRecruitedUUIDS");
            continue;
        }
        const IKSolver::ghosts& ghosts = skel->GetSkelData();
        const std::vector<std::string>& joints = list->second;
        std::cout << "Calling ModifyTrajPFIKs for Joint UUIDs size: " << joints.size() << "\n";
        // Both maps are complete by now and the tasks only read them; at() is used because
        // operator[] could insert, which is not allowed while other tasks read. Each joint has one
        // task, so no two tasks rewrite the same joint.
        Tasks::RunInBatches(static_cast<int>(joints.size()), [&](int i) {
            ModifyJointKeysTF(ghosts, joints[i], trajectoryOfJoint.at(joints[i]));
        });
    }
}

void Trajectories::RegisterTrajectoryHooks()
{
    CommandHooks::ModifyKeysForPFIKLocked.Register([] { ModifyKeysForPFIKLocked(); });
}

// The order matters: the key rewrite takes its postures from the ghost frames, so these are
// updated first, and the frame is set last so that it is evaluated on the new keys. Takes no lock
// here, while the rewrite needs GlobalSceneMutex held, so the caller has to hold it.
void TAVOCentral::UpdateGhostsAfterIK()
{
    UpdateGhostsLocked();
    Trajectories::ModifyKeysForPFIKLocked();
    SG::SceneGraph& graph = Graph();
    SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    const double current = timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
    // Steps the frame away and back, so that both calls bring a changed value although the
    // timeline ends where it was: 12 goes to 12.00001 and returns to 12.
    setCurrentFrame(current + 1e-5, false);
    setCurrentFrame(current, false);
}

} // namespace TAVO::Central
