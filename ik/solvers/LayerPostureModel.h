#pragma once
// A solution layer's skeleton laid out flat for trying postures quickly: its joints in
// depth-first order with the slot of each parent, every joint's local matrix as it stands
// (the base), the joint-map joints with their DOF places, and the layer's effectors with
// their goals. Evaluating a posture over the joint map writes world matrices into a buffer
// the caller owns and measures the effectors against them. Evaluation reads the model only,
// so the candidates of one layer may be evaluated at once, each into its own buffer.
//
// World matrices start from the skeleton's parent world transform (live skeletons) or the
// layer's parentWorld (posture tables): the frame the effectors' goals, Jacobians and task
// errors are given in, so the errors measured here and the live ones agree.
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/solvers/LayerErrors.h"

#include <limits>
#include <span>
#include <vector>

namespace TAVO::IKSolver {

class LayerPostureModel {
public:
    // Lays out the layer's skeleton and takes the layer's goals (SolutionLayer::GoalOf: an
    // effector without one aims at its static goal, or with goalsAtFrame at its goal at the
    // layer's frame). The base locals are read by a Refresh call.
    void Build(const SolutionLayer& layer, bool goalsAtFrame);
    // Whether layer has this model's skeleton and joint map (so BuildLike may copy its layout).
    bool SharesLayoutWith(const SolutionLayer& layer) const;
    // Build for a layer that SharesLayoutWith model (built, its joints laid out as they still
    // are): the layout copied, the layer's own goals taken. Gives what Build gives.
    void BuildLike(const LayerPostureModel& model, const SolutionLayer& layer, bool goalsAtFrame);
    // Whether Build ran for this layer and its skeleton.
    bool IsBuiltFor(const SolutionLayer& layer) const { return source == &layer && skeleton == layer.GetSkeleton().get(); }

    // Base locals, scales and translations from the live joints; the layer's goals re-read
    // (static goals for effectors without one).
    void RefreshFromSkeleton();
    // The same after only the joint-map joints were written (a solver's own commit): their
    // locals are read again and the worlds at and below them recomputed; everything else,
    // goals included, stands. Gives exactly what RefreshFromSkeleton would.
    void RefreshMappedFromSkeleton();
    // Base locals composed (scale, rotation, translation) from the layer's tables at its
    // frame; missing entries read as identity rotation, zero translation and unit scale.
    void RefreshFromTables(const SolutionLayer& layer);
    // The same from the values those lookups give, per slot, kept by the caller (a solver that
    // writes the tables itself): the very same locals without the table lookups.
    void RefreshFromValues(const Math::Mat4x4& parentWorld, const std::vector<Math::Quaternion>& rotations,
                           const std::vector<Math::Vec3>& translations, const std::vector<Math::Vec3>& scales);

    size_t JointCount() const { return joints.size(); }
    const std::vector<JointPtr>& Joints() const { return joints; }
    // The slots in the order of their joints as a table's maps keep them (by address).
    const std::vector<int>& SlotsByJoint() const { return slotsByJoint; }
    // The slot of the joint's parent (slots come parents first), -1 for the root.
    int ParentSlot(size_t slot) const { return parents[slot]; }
    // The local matrix of every joint for posture: the base, with the joint-map joints
    // rebuilt from their values (a joint whose values lie outside posture keeps its base).
    Math::Mat4x4 Local(size_t slot, const Math::MatMxN& posture) const;
    // World matrices of all joints for posture, into worlds (sized here, once).
    void Worlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds) const;
    // Worlds in two halves, for a caller that looks at the locals first and keeps the worlds of
    // the last call. Locals: every slot's Local for posture (sized here); the guard it returns
    // is not finite when a value makes the affine products unfit. WorldsFromLocals: Worlds'
    // results for those locals, computed only at the slots marked in recompute (worlds keeps
    // the others: they must hold what Worlds gives there, as the same locals under the same
    // parent worlds do). False (worlds then undefined) when the affine products do not fit:
    // the caller takes Worlds instead.
    double Locals(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& locals) const;
    bool WorldsFromLocals(const std::vector<Math::Mat4x4>& locals, double guard, const std::vector<char>& recompute,
                          std::vector<Math::Mat4x4>& worlds) const;
    // The effectors' errors for posture: sqrt of the sum of all weighted squared errors, and
    // its position and orientation parts. Only the world matrices that the posture moves and
    // an effector depends on are computed (into worlds); the others are the base ones.
    double Error(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts = nullptr) const;

    // What every candidate of a row shares: the joint-map values that are the same in all of
    // them. For the moved joints whose own values are shared, their locals; for those whose
    // ancestors' are too, their worlds; computed once per row instead of once per candidate.
    struct SharedRow {
        bool usable = false;
        std::vector<char> localShared; // per slot
        std::vector<char> worldShared; // per slot
        std::vector<Math::Mat4x4> locals;
        std::vector<Math::Mat4x4> worlds;
        std::vector<int> ownSlots; // the moved slots each candidate computes, parents first
        std::vector<int> ownLocalSlots; // those whose locals it computes too (not shared)
        std::vector<int> readSlots; // the shared worlds those slots and the goals read
        // For an evaluation that stops early: per goal, whether each candidate computes its
        // world (else the row knows its error term); the candidates' own goals in goal order,
        // each with the own slots it reaches first (ownSlots regrouped, parents first) and
        // those of them whose locals it computes, as ends into the two lists.
        bool cuttable = false; // every goal's term is non-negative (or NaN): its sums only grow
        std::vector<char> goalOwn;
        std::vector<double> goalTerms;
        std::vector<int> ownGoals;
        std::vector<int> groupSlots, groupEnds;
        std::vector<int> groupLocalSlots, groupLocalEnds;
        std::vector<char> grouped; // scratch: per slot
    };
    // Fills row for candidate postures that all hold posture's values at the chain DOF rows
    // where varies is 0 (one entry per row of posture).
    void ShareRow(const Math::MatMxN& posture, const std::vector<char>& varies, SharedRow& row) const;
    // Error for a candidate of row: the very same bits, without recomputing what the row shares.
    // With a bound, for a caller that only needs to know whether the error lies below it: the
    // goals are measured one by one and the measure stops once the ones measured already put
    // the error at or above bound. The result is then a value at or above bound (not the
    // error), and parts and worlds are left undefined; an error below bound is always exact.
    double Error(const Math::MatMxN& posture, const SharedRow& row, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts = nullptr,
                 double bound = std::numeric_limits<double>::infinity()) const;

    // Up to four candidates of a row measured together: where their joints' rotations and the
    // products of their matrices are computed, each of four lanes gets the very operations the
    // scalar measure makes (no fused multiply-add; the sines and cosines are the scalar ones), so
    // every result keeps its bits.
    static constexpr int kLanes = 4;
    // Aligned as a double: kept in vectors whose storage need not be 32-byte aligned.
    using Lanes = double __attribute__((vector_size(32), aligned(8)));
    struct LaneMatrix {
        Lanes m[16];
    };
    struct LaneScratch {
        std::vector<LaneMatrix> worlds;    // per slot
        std::vector<Math::Mat4x4> single; // for a candidate measured alone
    };
    // For l < count (at most kLanes): errors[l] = Error(*postures[l], row, worlds, parts[l], bound)
    // (parts[l] may be null), without its worlds.
    void Errors(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound, LaneScratch& scratch,
                double* errors, LayerErrors* const* parts) const;

    // Takes posture (over the joint map) as the new base: the joint-map joints' locals are
    // rebuilt from it and the worlds at and below them recomputed. When AdvancesLikeTheSkeleton,
    // that is what writing posture into the skeleton and RefreshMappedFromSkeleton would give
    // (up to the last bits of the rotation products), without the skeleton.
    void AdvanceTo(const Math::MatMxN& posture);
    // Whether every joint-map joint has finite frames and an orient matrix without a
    // translation: the skeleton poses a joint whose orient carries one otherwise than Local.
    bool AdvancesLikeTheSkeleton() const;
    // Finds, for every effector of the layer the model was built for, its joint and its
    // constrained chain joints among the model's slots. True when all are joint-map joints of
    // the model (their chain DOF places as laid out at the build) and goals' joints or their
    // ancestors (whose base worlds the model keeps): then WriteEffectorRows serves every
    // effector of the layer.
    bool PrepareEffectorRows();
    // What the last PrepareEffectorRows since the build answered (false before any).
    bool ServesEffectorRows() const { return servesEffectorRows; }
    // Effector e's columns of jacobian and its rows of task toward goal, for the base posture
    // whose joint-map values are posture, written as the effector writes them from a skeleton
    // in that posture (a model built with goals at the frame: as it writes them from the
    // posture tables, whose chain joints' locals leave out their scales); returns the error
    // norm. False when PrepareEffectorRows did not find e. A chain joint's frame (its axes in
    // world coordinates) is kept for the effectors after it whose chains share the joint, until
    // the next refresh: the very bits it would make again. Not to be called for two effectors
    // at once.
    bool WriteEffectorRows(const Effector& e, const EffectorGoal& goal, const Math::MatMxN& posture, Math::MatMxN& jacobian,
                           Math::MatMxN& task, double& errorNorm);
    // The distance from point to the nearest position effector's point in the base posture
    // (UnsetError without position effectors): the distance the position tolerance is taken at.
    double NearestPositionEffector(const Math::Vec3& point) const;

private:
    struct MappedJoint {
        int chainIndex = -1;
        const Skeleton::AnatomicalJoint* constraint = nullptr;
        bool pureOrient = false; // the orient matrix is a rotation only: its 3 x 3 block suffices
        bool identityOrient = false;
        // Finite orient and DOF axes: exact shortcuts for identity ones are safe.
        bool finiteFrames = false;
        bool identityAxes = false;
        Math::Mat3x3 orient;
        Math::Mat3x3 axes; // the constraint's local axes of rotation, read with the base
        bool axesRead = false; // identityAxes and finiteFrames were found for axes
        bool sixDOF = false;
        Math::Vec3 scale{1.0, 1.0, 1.0};
        Math::Vec3 translation; // of a ball-and-socket joint: the stored local translation
    };
    struct Goal {
        const Effector* effector = nullptr;
        int slot = -1; // -1: the joint is not in the skeleton; its world counts as the identity
        bool position = true;
        double weight = 1.0;
        Math::Vec3 offset;
        Math::Vec3 point;
        Math::Mat3x3 rotation;
    };

    void AddJoint(const JointPtr& joint, int parentSlot);
    // The layer's goals, each at the slot slotOf(joint) gives (-1: not in the skeleton), and the
    // moved slots.
    template <class SlotOf>
    void TakeGoals(const SolutionLayer& layer, bool goalsAtFrame, SlotOf&& slotOf);
    // Base locals composed (scale, rotation, translation) from valuesAt(slot, rotation,
    // translation, scale), which fills the three.
    template <class ValuesAt>
    void RefreshComposed(const Math::Mat4x4& parentWorld, ValuesAt&& valuesAt);
    static void ReadAxes(MappedJoint& m);
    void ReadStaticGoals();
    // Marks the joints whose world matrix an effector needs and a posture changes.
    void FindMovedSlots();
    // The base world matrices from the base locals (those of worldRead slots), the DOF axes,
    // and whether the affine products apply.
    void FinishRefresh();
    // The same when only the slots marked in changed have new base locals (the base worlds are
    // those of the old ones): only their worlds and those below them are recomputed.
    void FinishChangedRefresh();
    // renew(slot) gives every joint-map joint a new base local; then FinishChangedRefresh.
    template <class Renew>
    void RenewMappedLocals(Renew&& renew);
    // The joint's base local and, for a joint-map joint, its scale and translation, from the skeleton.
    void ReadJoint(size_t slot);
    // Whether the affine fast paths fit the base, parent world and joint frames (the slots'
    // flags below as the refreshes left them).
    void CheckAffine(bool parentAffine);
    // The local matrix of slot for posture into out, in two stages. StartLocal writes the
    // whole local, or only its translation row and the rotation quaternion (x, y, z, w in
    // out's first row) and returns the joint as pending, whose rotation block FinishLocal
    // then builds. guard is not finite when the local's rotation block is not (a non-finite
    // translation shows in the world's translation row, which the caller checks).
    struct LocalStart {
        const MappedJoint* pending;
        double guard;
    };
    LocalStart StartLocal(size_t slot, const Math::MatMxN& posture, Math::Mat4x4& out) const;
    static void FinishLocal(const MappedJoint& m, Math::Mat4x4& out);
    // FinishLocal for four joints' quaternions q (x, y, z, w) in lanes.
    static void FinishLocalLanes(const MappedJoint& m, const Lanes* q, LaneMatrix& out);
    // The worlds of slots (parents first) with affine products; false when a non-finite
    // value made them unfit, see AffineProduct.h.
    template <class Slots, class ParentWorld>
    bool AffineWorlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, const Slots& slots, ParentWorld&& parentWorldOf) const;
    // The worlds of Worlds (or of Error: movedOnly) with full 4 x 4 products, for inputs
    // the affine products do not fit.
    void FullWorlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, bool movedOnly) const;
    // The effectors' errors from the worlds of Error.
    double GoalErrors(const std::vector<Math::Mat4x4>& worlds, LayerErrors* parts) const;
    // The position and orientation sums of the goals' terms marked known, in GoalErrors' order.
    // A subset of the terms, each non-negative, added in the same order gives at most the full
    // sums (rounding is monotone), so the square root of their total is at most the error.
    void KnownSums(const double* terms, const char* known, double& position, double& orientation) const;
    // Errors' work, compiled into each of the two below.
    void ErrorsInLanes(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound, LaneScratch& scratch,
                       double* errors, LayerErrors* const* parts) const;
    void ErrorsWithAvx2(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound, LaneScratch& scratch,
                        double* errors, LayerErrors* const* parts) const;
    void ErrorsOnBaseline(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound, LaneScratch& scratch,
                          double* errors, LayerErrors* const* parts) const;
    // One goal's weighted squared error for its joint's world; GoalErrors adds these up in goal
    // order, position and orientation goals apart.
    static double GoalTerm(const Goal& goal, const Math::Mat4x4& world);
    // A row candidate's own locals (at localSlots) and then worlds (at slots, parents first)
    // into worlds, with what the row Error checks of them added to check.
    struct RowCheck;
    void RowWorlds(const Math::MatMxN& posture, const SharedRow& row, std::span<const int> localSlots, std::span<const int> slots,
                   std::vector<Math::Mat4x4>& worlds, RowCheck& check) const;
    // Fills row's goal groups and shared goal terms (ShareRow's last part).
    void GroupByGoal(SharedRow& row) const;
    // Error for a candidate of a usable, cuttable row with a finite bound (see Error); for
    // layers of at most kMaxBoundedGoals effectors (their terms are kept on the stack).
    static constexpr size_t kMaxBoundedGoals = 32;
    double BoundedError(const Math::MatMxN& posture, const SharedRow& row, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts,
                        double bound) const;
    const Math::Mat4x4& WorldOf(int slot, const std::vector<Math::Mat4x4>& worlds) const
    {
        return moved[static_cast<size_t>(slot)] ? worlds[static_cast<size_t>(slot)] : baseWorlds[static_cast<size_t>(slot)];
    }

    // What WriteEffectorRows needs of one effector: its slot and, in chain order, the slots
    // of its constrained chain joints.
    struct EffectorRows {
        const Effector* effector = nullptr;
        int slot = -1;
        bool position = true;
        std::vector<int> chainSlots;
    };
    std::vector<EffectorRows> effectorRows;
    // A chain joint's frame for a rotation vector: the constraint axes in world coordinates
    // before its rotation, and (pure, finite orients) the 3 x 3 taking world offsets into the
    // constraint frame; made on the base of refresh number generation (kept by WriteEffectorRows).
    struct ChainFrame {
        unsigned generation = 0;
        Math::Vec3 rotation;
        Math::Mat3x3 axes;
        Math::Mat3x3 toConstraint;
    };
    void MakeChainFrame(size_t slot, const Math::Vec3& rotation, ChainFrame& frame) const;
    std::vector<ChainFrame> chainFrames; // per slot
    unsigned baseGeneration = 1;         // counts the refreshes; 0 marks no frame
    bool servesEffectorRows = false;
    bool frameRows = false; // built with goals at the frame: rows as the posture tables give them

    const SolutionLayer* source = nullptr;
    const Skeleton::Skel* skeleton = nullptr;
    std::vector<JointPtr> joints;
    std::vector<int> parents;     // slot of the parent joint, -1 for the root
    std::vector<int> mappedIndex; // per slot: index into mapped, or -1
    std::vector<MappedJoint> mapped;
    std::vector<Math::Mat4x4> baseLocals;
    std::vector<Math::Mat4x4> baseWorlds;
    std::vector<char> worldRead;   // per slot: a goal's joint or an ancestor of one (only their base worlds are kept)
    std::vector<char> moved;       // per slot: its world matrix depends on the posture and is needed
    std::vector<int> movedSlots;   // those slots, parents first
    std::vector<Goal> goals;
    Math::Mat4x4 parentWorld;
    // The base locals, the kept base worlds, parentWorld and the mapped joints' frames, scales
    // and translations are finite with last column (0, 0, 0, 1): world = local x parent may
    // skip the products with a zero factor (AffineProduct.h). The worlds computed from the
    // locals check their own translation rows, so the unkept base worlds need not count.
    bool affine = false;
    std::vector<char> localAffine; // per slot: its base local is finite and affine
    std::vector<char> worldAffine; // per slot: its base world is (1 where it is not kept)
    std::vector<char> changed; // scratch of the refreshes: per slot, its base local changed
    // The slots in the key order of a table's maps (by joint); and per slot the values
    // RefreshFromTables read, scratch reused from refresh to refresh.
    std::vector<int> slotsByJoint;
    std::vector<Math::Quaternion> tableRotations;
    std::vector<Math::Vec3> tableTranslations;
    std::vector<Math::Vec3> tableScales;
    // The values each base local was last composed from by RefreshComposed; they describe the
    // base locals while composedValid (any other refresh or a build clears it).
    std::vector<Math::Quaternion> composedRotations;
    std::vector<Math::Vec3> composedTranslations;
    std::vector<Math::Vec3> composedScales;
    bool composedValid = false;
};

} // namespace TAVO::IKSolver
