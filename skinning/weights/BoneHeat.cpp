/*
 * Turns a skeleton and a mesh into joint weights per vertex. One pass over the vertices finds bone
 * distances and visibility; a second assembles a sparse matrix that balances the heat a vertex
 * exchanges with its bones against what flows along mesh edges. The matrix is factored once, then
 * solved for each bone that has a parent, and the results are normalised per vertex. Finally bones
 * are translated to joint names and short lists are padded. The steps share BoneHeatResult, whose
 * rows follow the mesh's vertex order, so building must come before solving and solving before the
 * lists.
 */
#include "skinning/weights/BoneHeat.h"

#include "skinning/mesh/BoneGraph.h"
#include "skinning/mesh/SkinMesh.h"
#include "skinning/solver/SparseLLT.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Skinning {

namespace {

// Must not be smaller than HeatTolerance: a bone near enough to give heat has then always had its
// visibility tested.
constexpr double VisibilityTolerance = 1.0001;
constexpr double HeatTolerance = 1.00001;
// Keeps the heat finite for a vertex lying exactly on a bone.
constexpr double DistanceOffset = 1e-8;
// Keeps some heat in the diagonal of a vertex whose surrounding triangles have no area.
constexpr double AreaOffset = 1e-10;
constexpr double CotangentOffset = 1e-6;
constexpr double ConeThreshold = 0.5;
constexpr double WeightThreshold = 1e-8;
constexpr double FillerWeight = 0.0001;
constexpr std::size_t MinimumListLength = 4;
constexpr double SearchStart = 1e37;

// Beyond the parent or child end the distance is to that end, otherwise it follows from
// Pythagoras. Child (0,0,0), parent (0,0,10) and p (3,0,4) give along = 40 and sqrt(25 - 1600 /
// 100) = 3. A bone of zero length has along = 0 and returns before the division.
double SegmentDistance(const Math::Vec3& p, const Math::Vec3& child, const Math::Vec3& parent)
{
    const Math::Vec3 dir = parent.Subtract(child);
    if (dir.Dot(parent.Subtract(p)) < 0.0)
        return parent.Subtract(p).Length();
    const Math::Vec3 fromChild = p.Subtract(child);
    const double along = fromChild.Dot(dir);
    if (along <= 0.0)
        return fromChild.Length();
    // Rounding can make the difference slightly negative for a point on the bone's line, hence the
    // clamp before the root.
    return std::sqrt(std::max(0.0, fromChild.LengthSquared() - along * along / dir.LengthSquared()));
}

Math::Vec3 Normalised(Math::Vec3 v)
{
    const double length = v.Length();
    // A zero vector is returned unchanged, so a triangle without area adds nothing to a sum of
    // normals.
    return length > 0.0 ? v.Scale(1.0 / length) : v;
}

// The neighbours of every vertex in rotational order.
std::vector<std::vector<int>> OneRings(const SkinMesh& mesh)
{
    const auto& edges = mesh.HalfEdges;
    std::vector<std::vector<int>> rings(mesh.Vertices.size());
    for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
        const int first = mesh.Vertices[i].edge;
        int h = first;
        do {
            rings[i].push_back(edges[static_cast<std::size_t>(h)].vertex);
            // Stepping to the twin of the previous half-edge turns around the vertex. The edge,
            // prev and twin values are used as indexes directly, so each must name a half-edge;
            // the size test ends a walk that never returns to its first edge.
            h = edges[static_cast<std::size_t>(edges[static_cast<std::size_t>(h)].prev)].twin;
        } while (h != first && rings[i].size() <= edges.size());
    }
    return rings;
}

double Cotangent(const Math::Vec3& x, const Math::Vec3& y)
{
    // Dot over cross length is cosine over sine. The offset avoids dividing by zero when the
    // vectors are parallel, which gives a large but finite value.
    return x.Dot(y) / (x.Cross(y).Length() + CotangentOffset);
}

} // namespace

// Uses the same cases as SegmentDistance, so the point returned is the one that distance was
// measured to. In the example there t = 40 and the squared length is 100, giving (0,0,4).
Math::Vec3 ProjectOntoSegment(const Math::Vec3& p, const Math::Vec3& child, const Math::Vec3& parent)
{
    const Math::Vec3 dir = parent.Subtract(child);
    if (parent.Subtract(p).Dot(dir) < 0.0)
        return parent;
    const double t = p.Subtract(child).Dot(dir);
    if (t <= 0.0)
        return child;
    return child.Add(dir.Scale(t / dir.LengthSquared()));
}

bool VectorInCone(const Math::Vec3& v, const std::vector<Math::Vec3>& normals)
{
    Math::Vec3 sum;
    for (const Math::Vec3& n : normals)
        sum = sum.Add(n);
    // If the normals cancel out, or v is zero because the vertex lies on the bone, the product is
    // 0 and the answer is false.
    return Normalised(v).Dot(Normalised(sum)) > ConeThreshold;
}

double VertexHeat(const std::vector<double>& distances, double c)
{
    double nearest = SearchStart;
    for (const double d : distances)
        nearest = std::min(nearest, d);
    double heat = 0.0;
    for (const double d : distances) {
        // Each bone that counts adds the same amount, based on the nearest distance and not its
        // own. Distances {2, 2.00001, 3} with c = 1 count two bones and give about 2 / 4 = 0.5.
        if (d <= HeatTolerance * nearest)
            heat += c / ((nearest + DistanceOffset) * (nearest + DistanceOffset));
    }
    return heat;
}

// Needs one sparse row per value. Calling it with rising bone numbers is what keeps each row in
// bone order; negative and NaN values fail the comparison and are dropped.
void KeepSolvedValues(int bone, const std::vector<double>& values, BoneHeatResult& result)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = std::min(values[i], 1.0);
        if (value > WeightThreshold)
            result.sparseWeights[i].emplace_back(bone, value);
    }
}

BoneHeatSystem BuildBoneHeatSystem(BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                                   const std::vector<Math::Vec3>& bonePositions, double heatWeight)
{
    const std::size_t n = mesh.Vertices.size();
    const int bones = graph.BoneCount();
    const std::vector<int>& parents = graph.Parents();
    const std::vector<std::vector<int>> rings = OneRings(mesh);
    auto position = [&mesh](int v) -> const Math::Vec3& { return mesh.Vertices[static_cast<std::size_t>(v)].position; };

    // A distance of -1 marks a bone without a parent, which has no segment. Code that looks for a
    // minimum has to pass over these.
    result.boneDistances.assign(n, std::vector<double>(static_cast<std::size_t>(bones), -1.0));
    result.boneVisibility.assign(n, std::vector<bool>(static_cast<std::size_t>(bones), false));
    result.sparseWeights.assign(n, {});

    std::vector<Math::Vec3> normals;
    for (std::size_t i = 0; i < n; ++i) {
        const Math::Vec3& p = mesh.Vertices[i].position;
        const std::vector<int>& ring = rings[i];
        normals.clear();
        for (std::size_t j = 0; j < ring.size(); ++j) {
            const int next = ring[(j + 1) % ring.size()];
            // One normal per pair of consecutive neighbours, with the modulo closing the ring. Its
            // direction depends on the rotation order of the ring.
            normals.push_back(Normalised(position(ring[j]).Subtract(p).Cross(position(next).Subtract(p))));
        }
        auto& distances = result.boneDistances[i];
        double nearest = SearchStart;
        for (int b = 0; b < bones; ++b) {
            const int parent = parents[static_cast<std::size_t>(b) + 1];
            if (parent < 0)
                continue;
            distances[static_cast<std::size_t>(b)] = SegmentDistance(p, bonePositions[static_cast<std::size_t>(b) + 1],
                                                                     bonePositions[static_cast<std::size_t>(parent)]);
            nearest = std::min(nearest, distances[static_cast<std::size_t>(b)]);
        }
        // A second loop is needed because the nearest distance is known only after all bones were
        // measured. Bones beyond the tolerance stay marked as not visible without a test.
        for (int b = 0; b < bones; ++b) {
            const int parent = parents[static_cast<std::size_t>(b) + 1];
            if (parent < 0 || distances[static_cast<std::size_t>(b)] > VisibilityTolerance * nearest)
                continue;
            const Math::Vec3 projected = ProjectOntoSegment(p, bonePositions[static_cast<std::size_t>(b) + 1],
                                                            bonePositions[static_cast<std::size_t>(parent)]);
            // The vector runs from the bone to the vertex, so the bone counts as seen when it lies
            // behind the surface as given by the ring normals.
            result.boneVisibility[i][static_cast<std::size_t>(b)] = VectorInCone(p.Subtract(projected), normals);
        }
    }

    BoneHeatSystem system;
    SparseRows& rows = system.rows;
    rows.resize(n);
    std::vector<double>& heatTerm = system.heatTerm;
    heatTerm.assign(n, 0.0);
    std::vector<double>& nearestDistance = system.nearestDistance;
    nearestDistance.assign(n, SearchStart);
    for (std::size_t i = 0; i < n; ++i) {
        const Math::Vec3& p = mesh.Vertices[i].position;
        const std::vector<int>& ring = rings[i];
        const std::size_t k = ring.size();
        double area = 0.0;
        // Sums the cross product lengths, which is twice the triangles' area: a right triangle
        // with legs of 1 adds 1, not 0.5.
        for (std::size_t j = 0; j < k; ++j)
            area += position(ring[j]).Subtract(p).Cross(position(ring[(j + 1) % k]).Subtract(p)).Length();
        std::vector<double> distances;
        distances.reserve(static_cast<std::size_t>(bones));
        for (int b = 0; b < bones; ++b) {
            if (parents[static_cast<std::size_t>(b) + 1] >= 0)
                distances.push_back(result.boneDistances[i][static_cast<std::size_t>(b)]);
        }
        for (const double d : distances)
            nearestDistance[i] = std::min(nearestDistance[i], d);
        heatTerm[i] = VertexHeat(distances, heatWeight) * (area + AreaOffset);
        double cotangentSum = 0.0;
        auto& row = rows[i];
        for (std::size_t j = 0; j < k; ++j) {
            // The two ring vertices beside neighbour j are the corners opposite the edge from p to
            // it; the cotangents of their angles weigh that edge. Adding k before subtracting 1
            // keeps the unsigned index from wrapping.
            const Math::Vec3& previous = position(ring[(j + k - 1) % k]);
            const Math::Vec3& next = position(ring[(j + 1) % k]);
            const Math::Vec3& neighbour = position(ring[j]);
            const double cot1 = Cotangent(p.Subtract(previous), neighbour.Subtract(previous));
            const double cot2 = Cotangent(p.Subtract(next), neighbour.Subtract(next));
            cotangentSum += cot1 + cot2;
            // Only neighbours with a smaller index are stored, so each edge enters the matrix
            // once, while cotangentSum takes in the whole ring.
            if (ring[j] <= static_cast<int>(i))
                row.emplace_back(ring[j], -cot1 - cot2);
        }
        // The cotangents cancel over a full matrix row, leaving heatTerm as its sum: a uniform
        // temperature causes no flow between vertices.
        row.emplace_back(static_cast<int>(i), heatTerm[i] + cotangentSum);
        std::sort(row.begin(), row.end());
    }

    return system;
}

// Expects the distances and visibility left by BuildBoneHeatSystem for the same mesh, and a factor
// of that system's rows.
void SolveBoneHeat(BoneHeatResult& result, const BoneHeatSystem& system, const LLTMatrix& factor, const BoneGraph& graph)
{
    const std::size_t n = system.heatTerm.size();
    const int bones = graph.BoneCount();
    const std::vector<int>& parents = graph.Parents();
    const std::vector<double>& heatTerm = system.heatTerm;
    const std::vector<double>& nearestDistance = system.nearestDistance;
    std::vector<double> values(n);
    for (int b = 0; b < bones; ++b) {
        if (parents[static_cast<std::size_t>(b) + 1] < 0)
            continue;
        // Solve overwrites its argument with the solution, so the right-hand side is rebuilt from
        // zero for every bone.
        std::fill(values.begin(), values.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            // The distance test matches the one in VertexHeat. Tied bones that are visible each
            // receive the full heat term here; the division by the total below shares it out.
            if (result.boneVisibility[i][static_cast<std::size_t>(b)]
                && result.boneDistances[i][static_cast<std::size_t>(b)] <= HeatTolerance * nearestDistance[i])
                values[i] = heatTerm[i];
        }
        factor.Solve(values);
        KeepSolvedValues(b, values, result);
    }
    for (auto& sparse : result.sparseWeights) {
        double total = 0.0;
        for (const auto& [bone, value] : sparse)
            total += value;
        // Values 0.9 and 0.6 become 0.6 and 0.4. A vertex with no kept value stays empty and gets
        // its joints from the padding in BuildJointWeightLists.
        if (total > 0.0) {
            for (auto& entry : sparse)
                entry.second /= total;
        }
    }
}

bool ComputeBoneHeat(BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                     const std::vector<Math::Vec3>& bonePositions, double heatWeight)
{
    BoneHeatSystem system = BuildBoneHeatSystem(result, mesh, graph, bonePositions, heatWeight);
    // Only the rows are moved away; heatTerm and nearestDistance are still needed by
    // SolveBoneHeat.
    const std::unique_ptr<LLTMatrix> factor = FactorSparseLLT(std::move(system.rows));
    if (factor->Size() != static_cast<int>(mesh.Vertices.size()))
        return false;
    SolveBoneHeat(result, system, *factor, graph);
    return true;
}

void BuildJointWeightLists(const BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                           std::vector<JointWeightList>& weights, std::vector<JointWeightList>& companions)
{
    weights.clear();
    companions.clear();
    weights.reserve(mesh.Vertices.size());
    companions.reserve(mesh.Vertices.size());
    const std::string rootName = graph.GetVertexName(0);
    std::vector<std::pair<double, std::string>> candidates;
    for (std::size_t i = 0; i < mesh.Vertices.size() && i < result.sparseWeights.size(); ++i) {
        const Math::Vec3& p = mesh.Vertices[i].position;
        std::vector<std::pair<int, double>> sparse = result.sparseWeights[i];
        // The strongest bones come first because the list stops at four; equal weights stay in
        // bone order.
        std::stable_sort(sparse.begin(), sparse.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        JointWeightList listA;
        JointWeightList listB;
        for (const auto& [bone, weight] : sparse) {
            if (listA.size() == MinimumListLength)
                break;
            const int parent = graph.Parents()[static_cast<std::size_t>(bone) + 1];
            const std::string name = graph.GetVertexJoint(parent);
            // A skipped bone takes no place in the list, and its weight is spread over the others
            // by the final normalisation.
            if (name.empty() || name.front() == 'Q')
                continue;
            listA.push_back({static_cast<float>(weight), name});
            listB.push_back({0.0f, name});
        }
        if (listA.size() < MinimumListLength) {
            candidates.clear();
            for (int v = 0; v < graph.VertexCount(); ++v)
                candidates.emplace_back(p.Subtract(graph.GetVertexJointPosition(v)).Length(), graph.GetVertexJoint(v));
            std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            // Adds the nearest joints not yet listed. Once the candidates run out, each pass
            // appends the root name without the duplicate check, so the loop ends even for a
            // skeleton with fewer than four joints.
            for (std::size_t k = 0; listA.size() < MinimumListLength; ++k) {
                if (k >= candidates.size()) {
                    listA.push_back({static_cast<float>(FillerWeight), rootName});
                    continue;
                }
                const std::string& joint = candidates[k].second;
                const bool held = std::any_of(listA.begin(), listA.end(), [&joint](const JointWeight& w) { return w.joint == joint; });
                if (!listA.empty() && held)
                    continue;
                listA.push_back({static_cast<float>(FillerWeight), joint});
            }
        }
        while (listB.size() < MinimumListLength)
            listB.push_back({static_cast<float>(FillerWeight), rootName});
        float sum = 0.0f;
        for (const JointWeight& w : listA)
            sum += w.weight;
        // Padding raises the sum above 1, so it is divided out last: 0.7 and 0.3 with two fillers
        // sum to 1.0002, and 0.7 becomes about 0.69986.
        if (sum > 0.0f) {
            for (JointWeight& w : listA)
                w.weight /= sum;
        }
        weights.push_back(std::move(listA));
        companions.push_back(std::move(listB));
    }
}

// The order of the checks decides what the caller receives. Positions are filled before the mesh
// is judged, so they are present for an invalid mesh but untouched for an unusable skeleton. The
// weight lists are first written in the last step.
BoneHeatOutcome ComputeBoneHeatWeights(const SkinningProblem& problem, double heatWeight,
                                       std::vector<JointWeightList>& weights, std::vector<JointWeightList>& companions,
                                       std::vector<Math::Vec3>& positions)
{
    const BoneGraph graph(problem.joints);
    if (!graph.Usable())
        return BoneHeatOutcome::UnusableSkeleton;
    const SkinMesh mesh(problem.soup);
    positions.clear();
    positions.reserve(mesh.Vertices.size());
    for (const SkinMeshVertex& vertex : mesh.Vertices)
        positions.push_back(vertex.position);
    if (!mesh.IsValid() || mesh.Vertices.empty())
        return BoneHeatOutcome::InvalidMesh;
    BoneHeatResult result;
    if (!ComputeBoneHeat(result, mesh, graph, graph.Positions(), heatWeight))
        return BoneHeatOutcome::FactorFailed;
    BuildJointWeightLists(result, mesh, graph, weights, companions);
    return BoneHeatOutcome::Weighted;
}

} // namespace TAVO::Skinning
