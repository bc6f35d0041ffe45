#pragma once
// The trajectory solver: the multi-core search (MultiCoreSearch) run on stored postures,
// many frames of one animation at once. Each solution layer is one frame; its posture is
// read from the caller's posture tables at that frame (SolutionLayer::SetPostureTables),
// each effector's goal is taken at that frame, and every iteration writes the layer's
// result back into the tables. Skeletons are never changed; they give the joint list,
// the root and the joint constraints.
//
// The tables hold, per frame and joint, the components of the joint's local matrix:
// rotation, translation and scale (ComposeSRT), and its world matrix from the layer's
// parentWorld. Frames are independent problems: each frame's iterations (step, measure, commit)
// run one after the other on whichever thread holds the frame, without waiting for the other
// frames between iterations (IndependentRounds); a frame goes on to the next iteration once some
// frame has not converged by this one, which is when the lockstep loop would go on. When the
// candidate rows are too short to be split over tasks (fewer than kMinCandidatesPerTask) they run
// on their frame's own thread anyway, so every pool thread takes frames (T frames at once rather
// than T / the largest count); otherwise LayersAtOnce() frames, their rows split. Either way each
// frame is computed by the same code in the same order, so the tables come out the same for any
// thread count.
//
// Driven by SolveFrames only; the IKBase operations do nothing and Converged is false.
// Every frame layer needs its own effector objects (the task pass stores each effector's
// error norm), and two layers must not share both frame and skeleton.
#include "ik/solvers/MultiCoreSearch.h"

namespace TAVO::IKSolver {

class MultiCorePFIK : public MultiCoreSearch {
public:
    explicit MultiCorePFIK(Tasks::TaskPool& pool = Tasks::TaskPool::Instance());
    ~MultiCorePFIK() override;

    void ComputeStep() override {}
    void SingleStep(bool) override {}
    void Solve() override {}
    void Apply() override {}
    bool Converged() override { return false; }

    // Stored as given. Counts below 1 make that search a no-op; a gain count of 1 tries refGainMin.
    void SetSearchSampleCounts(int dampingSteps, int refGainSteps, int stepScaleSteps);
    void SetSearchRanges(double dampingMin, double dampingMax, double refGainMin, double refGainMax, double stepScaleMin,
                         double stepScaleMax);

    // Init, Reset, then up to maxIterations of step, measure, commit; stops after the first
    // iteration after which FramesConverged. Then afterSolve(i), when given, runs once for every
    // layer i as tasks on the solve's threads (for what the caller does with each frame's result;
    // it must touch nothing of the solver or of another frame). Prints nothing.
    void SolveFrames(const std::function<void(size_t)>& afterSolve = {});
    bool Init();
    void Reset();
    void ComputeFrameStep();
    // Tolerances, then every layer's errors for its frame posture plus its delta.
    void ApplyFrameStep();
    // Writes every layer's posture plus delta into the tables at its frame: rotation,
    // translation and scale of every joint's local matrix, and its world matrix.
    void CommitSteps();
    // The convergence rule with a stall margin of 0.1 x the tolerance.
    bool FramesConverged(int iteration) const;

    // The layer's joint values at its frame (dofCount x 1), read from its tables without
    // changing them: a missing rotation reads as the identity, a missing translation as zero.
    static Math::MatMxN FramePosture(const SolutionLayer& layer);
    // Every joint's local matrix at the layer's frame, the joint-map joints taken from posture.
    static void FrameLocalTransforms(JointMatrixMap& out, const Math::MatMxN& posture, const SolutionLayer& layer);

protected:
    void RefreshLayer(size_t i) override;
    bool GoalsAtFrame() const override { return true; }
    int ConcurrentLayers() const override;

private:
    static constexpr double kStallFactor = 0.1;
    // For the length of the iterations: each frame's Jacobians and tasks come from its model,
    // refreshed from the tables at the start of its step (the posture the tables hold, without
    // looking every chain joint up in them), and a frame's first refresh keeps what Init read
    // (initReadStands). Both cleared on the way out, also when a step throws.
    struct IterationRun {
        explicit IterationRun(MultiCorePFIK& solver);
        ~IterationRun();
        IterationRun(const IterationRun&) = delete;
        IterationRun& operator=(const IterationRun&) = delete;
        MultiCorePFIK& solver;
    };
    // The iterations of SolveFrames after its preparation; returns how many were taken.
    int IterateFrames();
    // One iteration of frame i (step, measure, commit) on lane's buffers; answers whether the
    // frame has converged.
    bool IterateFrame(size_t i, size_t lane);
    // SolveFrames as one pass over the frames: each frame's model build and Init measure, then
    // its part of Reset and its iterations, with IndependentRounds deciding, as Init and the
    // loop do, whether and how long the frames go on. False (nothing done) where the frames'
    // entries cannot be made per frame (a frame missing from a table, two layers on one frame's
    // map), without layers, or with an iteration limit of 0: SolveFrames then runs in passes.
    bool SolveFramesInOnePass(const std::function<void(size_t)>& afterSolve);
    // SolveFrames without afterSolve as passes over all frames: Init, Reset, the iterations.
    void SolveFramesInPasses();
    // Reset's work for layer i, and the entries of its frame that the first commit needs.
    void ResetFrame(size_t i);
    // Whether every layer's frame is in each of its tables and no two layers share a frame of
    // one table.
    bool FramesEnteredApart() const;
    // Enters layer i's joints into its frame's maps (missing ones with the neutral values) and
    // keeps their addresses in its cache; cache is sized.
    void EnterFrameJoints(size_t i);
    // Per layer, from the first commit of a solve on: the addresses of its joints' entries at its
    // frame (null where the layer has no such table), and the values those entries hold as the
    // tables' lookups give them, in model slot order.
    struct FrameCache {
        static constexpr size_t kNoSlot = static_cast<size_t>(-1);
        struct Entries {
            Math::Quaternion* rotation;
            Math::Vec3* translation;
            Math::Vec3* scale;
            Math::Mat4x4* world;
        };
        std::vector<Entries> entries;
        std::vector<Math::Quaternion> rotations;
        std::vector<Math::Vec3> translations;
        std::vector<Math::Vec3> scales;
        std::vector<size_t> mappedSlots; // per joint-map joint, in the map's order: its slot
        // Per slot: the local the last commit decomposed, and its parts.
        struct Decomposed {
            Math::Mat4x4 local;
            Math::Quaternion rotation;
            Math::Vec3 scale, translation;
            bool valid = false;
        };
        std::vector<Decomposed> decomposed;
        std::vector<char> worldChanged; // scratch of a commit, per slot
        // The last commit's locals and worlds per slot; affineWorlds: its worlds all came from the
        // affine products (WorldsFromLocals), so the next commit may recompute only changed ones.
        std::vector<Math::Mat4x4> locals, worlds;
        bool affineWorlds = false;
        bool valid = false;              // the values are those of the last commit
        unsigned builds = 0;             // of the layer's model whose slots these are
    };
    // Enters every joint of every layer's frame into the tables (missing ones with the
    // neutral values) and sizes the caches.
    void EnsureEntries();
    // What commits need before the layers' tasks start (on this thread), and one layer's
    // commit: its posture plus delta written into its frame's entries.
    void PrepareCommits();
    void CommitLayer(size_t i);
    // FramePosture with the joint-map joints' rotations and translations given by
    // rotationOf(joint, position in the map) and translationOf(joint, position).
    template <class RotationOf, class TranslationOf>
    static Math::MatMxN FramePostureFrom(const SolutionLayer& layer, RotationOf&& rotationOf, TranslationOf&& translationOf);
    std::vector<FrameCache> cache;
    // Per layer: its model and base were refreshed since its last commit (tasks write their own
    // entry only; sized on the calling thread).
    std::vector<char> refreshed;
    // Per layer: the build of its model whose last refresh read the tables, 0 when a commit
    // wrote them since (sized by Init, written by the layer's own task).
    std::vector<unsigned> tablesReadBy;
    // Set from Init to the end of SolveFrames' iterations: until a layer's first commit no table
    // entry of its frame was written since Init read them, so its model keeps what it read then
    // (after that commit its cache is what a refresh reads).
    bool initReadStands = false;
    // The tables hold an entry for every joint of every layer's frame: filled by the first
    // commit after Init or Reset (only the commits add entries, so later ones need not look).
    bool entriesEnsured = false;
};

} // namespace TAVO::IKSolver
