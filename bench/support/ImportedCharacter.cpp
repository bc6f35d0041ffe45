/*
 * Generates a skinned body as GLB bytes, brings it into the scene through the asset loader, and
 * aims the default camera at a set of points. One table of limbs drives everything: it fixes the
 * joint chains first, and the tubes built afterwards refer to those joints by their place in the
 * skin's list. The import goes by way of a temporary file, then searches the scene graph for the
 * armature and the mesh. The mesh's triangles can then be handed on as the points to frame.
 */
#include "bench/support/ImportedCharacter.h"

#include "core/Globals.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "importexport/assimp/AssimpLoader.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/GltfWriter.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace TAVO::Bench {
namespace {

using Testing::GltfWriter;
using Point = std::array<float, 3>;

// A straight limb: its chain runs from start to end, its tube's radius along it (t from 0 at the start
// to 1 at the end) follows the profile's knots, linearly between them.
struct Limb {
    Point start, end;
    std::vector<std::pair<float, float>> profile; // (t, radius), t ascending from 0 to 1
    // At -1 the chain starts without a parent. Otherwise the parent chain must stand earlier in
    // the list, because its joints have to be placed before this chain's first joint looks for the
    // nearest one.
    int parentChain = -1;                          // the chain whose joint nearest start is the parent
    int joints = 0;                                // filled from the character's joint count

    float Length() const
    {
        return std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
    }
    Point At(float t) const
    {
        return {start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1]), start[2] + t * (end[2] - start[2])};
    }
    // Interpolates between the first knot at or beyond t and the one before it. On the torso, t =
    // 0.1 lies halfway between the radii 0.14 and 0.12 and gives 0.13. Two knots must not share
    // the same t, or the division would be by zero; beyond the last knot its radius holds.
    float ProfileAt(float t) const
    {
        for (std::size_t k = 1; k < profile.size(); ++k)
            if (t <= profile[k].first) {
                const auto [t0, r0] = profile[k - 1];
                const auto [t1, r1] = profile[k];
                return r0 + (r1 - r0) * (t - t0) / (t1 - t0);
            }
        return profile.back().second;
    }
    // The profile rounded off towards both poles over the length of its end radius, so the tube closes
    // as a cap rather than a flat disc.
    float RadiusAt(float t) const
    {
        // The cap follows a quarter circle. With an end radius of 0.03, a point 0.015 from the end
        // has inside = 0.5 and keeps sqrt(0.75), about 0.87, of its profile radius; at the end
        // itself the radius is 0, and from 0.03 inwards the profile is unchanged. The floor of
        // 1e-3 keeps the division defined for a profile that ends in radius 0.
        const float length = Length();
        const float fromEnd = std::min(t, 1.0f - t) * length;
        const float cap = std::max(ProfileAt(t < 0.5f ? 0.0f : 1.0f), 1e-3f);
        const float inside = std::max(0.0f, 1.0f - fromEnd / cap);
        return ProfileAt(t) * std::sqrt(std::max(0.0f, 1.0f - inside * inside));
    }
    // Averages 64 samples taken at the middles of equal intervals, so the narrowing caps count as
    // well. Multiplied by the length, it is proportional to the tube's side area.
    float MeanRadius() const
    {
        float sum = 0.0f;
        for (int k = 0; k < 64; ++k)
            sum += RadiusAt((static_cast<float>(k) + 0.5f) / 64.0f);
        return sum / 64.0f;
    }
};

// The body in its T pose: the torso with the neck and the head first (its chain's first joint is the
// root), then the arms from the shoulders and the legs from the hips.
std::vector<Limb> Body(int jointCount)
{
    // The torso has to stay at index 0: the other limbs name it as their parent chain, and it
    // takes the joints left over from the even split below.
    std::vector<Limb> limbs{
        {{0.0f, 0.95f, 0.0f}, {0.0f, 1.8f, 0.0f},
         {{0.0f, 0.14f}, {0.2f, 0.12f}, {0.45f, 0.15f}, {0.6f, 0.13f}, {0.68f, 0.05f}, {0.74f, 0.06f}, {0.85f, 0.1f}, {1.0f, 0.08f}}},
        {{0.15f, 1.44f, 0.0f}, {0.85f, 1.44f, 0.0f}, {{0.0f, 0.055f}, {0.45f, 0.04f}, {0.8f, 0.03f}, {0.9f, 0.04f}, {1.0f, 0.03f}}, 0},
        {{-0.15f, 1.44f, 0.0f}, {-0.85f, 1.44f, 0.0f}, {{0.0f, 0.055f}, {0.45f, 0.04f}, {0.8f, 0.03f}, {0.9f, 0.04f}, {1.0f, 0.03f}}, 0},
        {{0.1f, 0.92f, 0.0f}, {0.1f, 0.0f, 0.0f}, {{0.0f, 0.08f}, {0.5f, 0.05f}, {0.9f, 0.04f}, {1.0f, 0.045f}}, 0},
        {{-0.1f, 0.92f, 0.0f}, {-0.1f, 0.0f, 0.0f}, {{0.0f, 0.08f}, {0.5f, 0.05f}, {0.9f, 0.04f}, {1.0f, 0.045f}}, 0},
    };
    // The division rounds down and the torso gets the remainder: 52 joints make 10 for each arm
    // and leg and 12 for the torso. Every chain gets at least two, since joint spacing divides by
    // joints - 1 and each vertex is bound to a pair, so a count below 10 still yields 10 joints.
    const int perLimb = std::max(2, jointCount / static_cast<int>(limbs.size()));
    for (std::size_t c = 1; c < limbs.size(); ++c)
        limbs[c].joints = perLimb;
    limbs[0].joints = std::max(2, jointCount - perLimb * static_cast<int>(limbs.size() - 1));
    return limbs;
}

Point Joint(const Limb& limb, int j) { return limb.At(static_cast<float>(j) / static_cast<float>(limb.joints - 1)); }

float DistanceSquared(const Point& a, const Point& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

} // namespace

QByteArray SkinnedBodyGlb(int jointCount, int vertexCount)
{
    const std::vector<Limb> limbs = Body(jointCount);
    GltfWriter gltf;

    // Joints: chain by chain, each joint translated from its parent; the inverse bind matrices undo
    // each joint's place (column-major).
    std::vector<int> jointNodes;
    // Places are in body space and share their index with jointNodes. That index is the joint's
    // number in the skin, which is not the same thing as its glTF node number.
    std::vector<Point> jointPlaces;
    // The skin index at which each chain begins; adding a joint's position within its chain gives
    // its skin index.
    std::vector<int> firstJoint;
    std::vector<float> inverseBinds;
    for (std::size_t c = 0; c < limbs.size(); ++c) {
        const Limb& limb = limbs[c];
        firstJoint.push_back(static_cast<int>(jointNodes.size()));
        for (int j = 0; j < limb.joints; ++j) {
            const Point place = Joint(limb, j);
            int parent = -1;
            if (j > 0) {
                parent = static_cast<int>(jointNodes.size()) - 1;
            } else if (limb.parentChain >= 0) {
                const Limb& on = limbs[static_cast<std::size_t>(limb.parentChain)];
                // With 12 torso joints about 0.077 apart, an arm starting at height 1.44 hangs
                // from torso joint 6, at about 1.41; the legs start below the torso and hang from
                // its joint 0. On a tie the lower joint stays.
                int nearest = 0;
                for (int k = 1; k < on.joints; ++k)
                    if (DistanceSquared(Joint(on, k), place) < DistanceSquared(Joint(on, nearest), place))
                        nearest = k;
                parent = firstJoint[static_cast<std::size_t>(limb.parentChain)] + nearest;
            }
            // No joint is rotated or scaled, so subtracting the parent's place is enough to get
            // the local translation, and the plain negated place is enough for the inverse bind
            // matrix.
            const Point from = parent >= 0 ? jointPlaces[static_cast<std::size_t>(parent)] : Point{0.0f, 0.0f, 0.0f};
            const int node = gltf.AddNode({{"name", QString("Joint%1").arg(jointNodes.size())},
                                           {"translation", QJsonArray{place[0] - from[0], place[1] - from[1], place[2] - from[2]}}});
            if (parent >= 0)
                gltf.AddChild(jointNodes[static_cast<std::size_t>(parent)], node);
            jointNodes.push_back(node);
            jointPlaces.push_back(place);
            inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -place[0], -place[1], -place[2], 1});
        }
    }
    // Mesh 0 and skin 0 are added further down; the numbers hold because exactly one of each is
    // written.
    const int body = gltf.AddNode({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    // ImportSkinnedBody finds the imported root by this name, so the two must change together.
    const int armature = gltf.AddNode({{"name", "Armature"}});
    gltf.AddChild(armature, jointNodes.front());
    gltf.AddChild(armature, body);
    gltf.SetSceneNodes({armature});

    // The vertices go to the limbs by their tubes' areas; each tube's rings are about as far apart as
    // its vertices around, so its quads are near square.
    float area = 0.0f;
    // The factor 2π is left out because only the ratio of a limb's area to the total is used.
    for (const Limb& limb : limbs)
        area += limb.MeanRadius() * limb.Length();
    std::vector<float> positions, normals, weights;
    std::vector<unsigned short> jointIndices;
    std::vector<unsigned> indices;
    for (std::size_t c = 0; c < limbs.size(); ++c) {
        const Limb& limb = limbs[c];
        const float length = limb.Length();
        const float share = static_cast<float>(vertexCount) * limb.MeanRadius() * length / area;
        // Solves around × rings = share together with equal spacing both ways. For a share of
        // 1000, a mean radius of 0.04 and a length of 0.7, this gives 19 vertices around and 53
        // rings, both spaced about 0.013. Rounding and the lower limits make the final vertex
        // count approximate.
        const int around = std::max(8, static_cast<int>(std::lround(std::sqrt(share * 2.0f * 3.14159265f * limb.MeanRadius() / length))));
        const int rings = std::max(2, static_cast<int>(std::lround((share - 2.0f) / static_cast<float>(around))));
        // The chain's axis and two directions across it (u × v = axis).
        const Point axis{(limb.end[0] - limb.start[0]) / length, (limb.end[1] - limb.start[1]) / length,
                         (limb.end[2] - limb.start[2]) / length};
        // The helper direction must not be nearly parallel to the axis, or the cross product would
        // shrink towards zero and could not be normalized. The limbs here run along x or y, so
        // they use z.
        const Point u = std::fabs(axis[2]) < 0.9f ? Point{0.0f, 0.0f, 1.0f} : Point{1.0f, 0.0f, 0.0f};
        Point v{axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0]};
        const float across = std::hypot(v[0], v[1], v[2]);
        v = {v[0] / across, v[1] / across, v[2] / across};
        // Replaces u with a direction exactly perpendicular to both axis and v. Since w × v =
        // axis, angles growing from w towards v turn counter-clockwise about the axis, which the
        // triangle winding relies on.
        const Point w{v[1] * axis[2] - v[2] * axis[1], v[2] * axis[0] - v[0] * axis[2], v[0] * axis[1] - v[1] * axis[0]};
        const auto vertex = [&](const Point& p, const Point& n, float t) {
            // Splits the weight linearly between the two joints around t. With 10 joints, t = 0.25
            // gives along = 2.25, so joint 2 gets 0.75 and joint 3 gets 0.25. At t = 1 the clamp
            // picks the last pair with the full weight on its second joint; without it, first + 1
            // would point past the chain.
            const float along = t * static_cast<float>(limb.joints - 1);
            const int lower = std::min(static_cast<int>(along), limb.joints - 2);
            const float upper = along - static_cast<float>(lower);
            const int first = firstJoint[c] + lower;
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
            jointIndices.insert(jointIndices.end(), {static_cast<unsigned short>(first), static_cast<unsigned short>(first + 1), 0, 0});
            weights.insert(weights.end(), {1.0f - upper, upper, 0.0f, 0.0f});
        };
        // Each limb's vertices lie in one block: the start pole at base, then the rings one after
        // another, then the end pole. The index arithmetic below depends on this order.
        const auto base = static_cast<unsigned>(positions.size() / 3);
        vertex(limb.start, {-axis[0], -axis[1], -axis[2]}, 0.0f);
        for (int r = 0; r < rings; ++r) {
            // Rings sit at the middles of equal intervals, for instance 0.125, 0.375, 0.625 and
            // 0.875 for four, so none falls on a pole, where the radius is 0 and its triangles
            // would collapse.
            const float t = (static_cast<float>(r) + 0.5f) / static_cast<float>(rings);
            const float radius = limb.RadiusAt(t);
            // The surface's slope along the axis tilts its normal towards the narrower side.
            const float step = 0.5f / static_cast<float>(rings);
            // Change of radius per unit of length, measured from half a ring before to half a ring
            // after. These points reach exactly 0 and 1 at the outer rings, so the clamps only
            // absorb rounding.
            const float slope = (limb.RadiusAt(std::min(1.0f, t + step)) - limb.RadiusAt(std::max(0.0f, t - step))) / (2.0f * step * length);
            const Point centre = limb.At(t);
            for (int k = 0; k < around; ++k) {
                const float angle = 2.0f * 3.14159265f * static_cast<float>(k) / static_cast<float>(around);
                const float cu = std::cos(angle), sv = std::sin(angle);
                const Point out{cu * w[0] + sv * v[0], cu * w[1] + sv * v[1], cu * w[2] + sv * v[2]};
                Point n{out[0] - slope * axis[0], out[1] - slope * axis[1], out[2] - slope * axis[2]};
                // As out is a unit vector perpendicular to the axis, this length is sqrt(1 +
                // slope²), at least 1, and the division is always defined.
                const float size = std::hypot(n[0], n[1], n[2]);
                n = {n[0] / size, n[1] / size, n[2] / size};
                vertex({centre[0] + radius * out[0], centre[1] + radius * out[1], centre[2] + radius * out[2]}, n, t);
            }
        }
        vertex(limb.end, axis, 1.0f);
        // Counter-clockwise seen from outside: the rings go along the axis, each ring turns about it.
        const auto ring = [&](int r, int k) { return base + 1u + static_cast<unsigned>(r * around + (k % around)); };
        const unsigned last = base + 1u + static_cast<unsigned>(rings * around);
        for (int k = 0; k < around; ++k) {
            // The start fan runs backwards around its ring and the end fan forwards, because the
            // two poles face opposite ways. Fans and quads together make 2 × around × rings
            // triangles.
            indices.insert(indices.end(), {base, ring(0, k + 1), ring(0, k)});
            for (int r = 0; r + 1 < rings; ++r)
                indices.insert(indices.end(), {ring(r, k), ring(r, k + 1), ring(r + 1, k), ring(r, k + 1), ring(r + 1, k + 1), ring(r + 1, k)});
            indices.insert(indices.end(), {last, ring(rings - 1, k), ring(rings - 1, k + 1)});
        }
    }
    const int position = gltf.AddFloats(positions, "VEC3", true);
    const int normal = gltf.AddFloats(normals, "VEC3");
    const int joint = gltf.AddJoints(jointIndices);
    const int weight = gltf.AddFloats(weights, "VEC4");
    const int index = gltf.AddIndices(indices);
    gltf.AddMaterial({{"name", "Skin"},
                      {"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", QJsonArray{0.8, 0.62, 0.5, 1.0}},
                                                           {"metallicFactor", 0.0},
                                                           {"roughnessFactor", 0.7}}}});
    gltf.AddMesh({{"name", "BodyMesh"},
                  {"primitives", QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", position},
                                                                                   {"NORMAL", normal},
                                                                                   {"JOINTS_0", joint},
                                                                                   {"WEIGHTS_0", weight}}},
                                                        {"indices", index},
                                                        {"material", 0}}}}});
    // The order must be that of jointNodes, since both the vertices' joint indices and the inverse
    // bind matrices count in it.
    QJsonArray skinJoints;
    for (const int node : jointNodes)
        skinJoints.append(node);
    gltf.AddSkin({{"joints", skinJoints}, {"inverseBindMatrices", gltf.AddFloats(inverseBinds, "MAT4")}});
    return gltf.Glb();
}

// Writes one point for each index, in order, so a vertex shared by several triangles is repeated
// for each of them. The positions are the stored ones, with no skinning applied; without a mesh
// the result is empty.
std::vector<float> ImportedCharacter::Triangles() const
{
    std::vector<float> positions;
    if (!mesh)
        return positions;
    const SceneObj::VertexInfo& vertices = mesh->GetVertexInfos();
    for (const SceneObj::PrimitiveRecord& primitive : mesh->GetPrimitiveInfos())
        for (const int32_t index : primitive.indices) {
            const float* p = vertices[static_cast<std::size_t>(index)].position;
            positions.insert(positions.end(), {p[0], p[1], p[2]});
        }
    return positions;
}

bool ImportSkinnedBody(int jointCount, int vertexCount, ImportedCharacter& character, std::string& error)
{
    // Deletes the folder and the file when it goes out of scope, so it has to outlive the call to
    // Load.
    QTemporaryDir folder;
    const std::string path = folder.filePath("body.glb").toStdString();
    if (!folder.isValid() || !Testing::WriteFile(path, SkinnedBodyGlb(jointCount, vertexCount))) {
        error = "could not write " + path;
        return false;
    }
    ImportExport::AssimpLoader loader;
    loader.SetFileName(path);
    loader.SetImportParams(true, true, true, true, false, false, 1.0);
    if (!loader.Load()) {
        error = "could not import " + path;
        return false;
    }
    // Locked only after Load has returned, as the loader takes this mutex itself; the walk over
    // the node map below needs it.
    std::scoped_lock lock(GlobalSceneMutex);
    // Drops the result of an earlier call, whose mesh would otherwise compete in the size
    // comparison. The two failures above leave the caller's character untouched, while the one
    // below may leave it partly filled.
    character = {};
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
        if (!node || !node->GetObject())
            continue;
        if (node->GetObject()->GetName() == "Armature")
            character.root = uuid;
        // The body's mesh is the largest in the scene (the default scene brings none of its own).
        auto mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(node->GetObject());
        if (mesh && (!character.mesh || mesh->GetVertexInfos().size() > character.mesh->GetVertexInfos().size()))
            character.mesh = std::move(mesh);
    }
    if (character.root.empty() || !character.mesh) {
        error = "the import of " + path + " made no armature or no mesh";
        return false;
    }
    return true;
}

void FrameInDefaultCamera(const std::vector<float>& points)
{
    // The box starts inside out, so the first point sets both corners.
    Math::Vec3 low(1e30, 1e30, 1e30), high(-1e30, -1e30, -1e30);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        low = Math::Vec3(std::min<double>(low.x, points[i]), std::min<double>(low.y, points[i + 1]), std::min<double>(low.z, points[i + 2]));
        high = Math::Vec3(std::max<double>(high.x, points[i]), std::max<double>(high.y, points[i + 1]), std::max<double>(high.z, points[i + 2]));
    }
    // With no points the box shrinks to the origin, which the camera then looks at with the
    // minimum radius.
    if (points.empty())
        low = high = Math::Vec3(0.0, 0.0, 0.0);
    const Math::Vec3 center = low.Add(high).Scale(0.5);
    // Half the diagonal is the radius of a sphere around the whole box. The minimum of 0.5 keeps
    // the eye away from the centre when the box is tiny or a single point.
    const double radius = std::max(high.Subtract(low).Length() * 0.5, 0.5);
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
    const auto* object = dynamic_cast<const SceneObj::Camera*>(camera->GetObject().get());
    const double halfFov = 0.5 * object->GetFieldOfView() * 3.14159265358979 / 180.0;
    Math::Vec3 direction(0.35, 0.25, 1.0);
    direction.Normalize();
    // Dividing by the sine makes the edges of the view touch the sphere, where the tangent would
    // fit only a flat disc through the centre. With a radius of 1 and a 60 degree field of view,
    // the eye stands 2 units away.
    const Math::Vec3 eye = center.Add(direction.Scale(radius / std::sin(halfFov)));
    // Both values are set and marked dirty before ForceUpdate is read. That read discards its
    // value and is made only for its effect, so it has to stay last.
    for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", center}}) {
        camera->SetValueOf(name, value);
        camera->GetAttribute(name)->MarkDirty();
    }
    (void)camera->ValueOf<bool>("ForceUpdate");
}

} // namespace TAVO::Bench
