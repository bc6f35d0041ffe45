#include "ik/sketch/SketchSolver.h"

#include <cereal/archives/binary.hpp>

#include "core/archive/ObjectArchive.h"
#include "core/math/Mat3x3.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/utils/Geometry.h"
#include "ik/sketch/ViewProjection.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace TAVO::Sketch {

namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

// Below this a radius or a stroke counts as having no length.
constexpr double DegenerateLength = 1e-9;
// Vec3::Normalize gives no direction for anything shorter, so such a bone cannot be turned.
constexpr double ShortestBone = 1e-5;

Vec3 Normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

// W(j) = local(j) x W(j - 1) for the chain, from the joints' current local matrices.
void ComputeChainWorld(const Mat4x4& parentWorld, const std::vector<std::shared_ptr<Skeleton::Joint>>& chain,
                       std::vector<Mat4x4>& world)
{
    world.resize(chain.size());
    const Mat4x4* above = &parentWorld;
    for (size_t j = 0; j < chain.size(); ++j) {
        world[j] = chain[j]->GetLocalTransform().Multiply(*above);
        above = &world[j];
    }
}

// The point where the line through s and o meets the circle, trying the segment as it is, then
// lengthened by half its length at both ends, then by its whole length.
bool IntersectStrokeWithBoneCircle(const Vec3& centre, double radius, const Vec3& s, const Vec3& o, Vec3& w)
{
    const Vec3 along = o.Subtract(s);
    for (double grow : {0.0, 0.5, 1.0}) {
        const Vec3 from = s.Subtract(along.Scale(grow));
        const Vec3 to = o.Add(along.Scale(grow));
        if (Common::LineCircleIntersection(centre, radius, from, to, w))
            return true;
    }
    return false;
}

} // namespace

SketchSolver::SketchSolver(std::string name)
    : BaseNode(std::move(name), NodeTypeId)
{
}

SketchSolver::SketchSolver()
    : BaseNode(std::string(), NodeTypeId)
{
}

SketchSolver::~SketchSolver() = default;

void SketchSolver::SolvePaperMethod(const std::shared_ptr<SceneObj::Camera>& camera, const std::vector<Vec3>& stroke,
                                    const std::vector<std::shared_ptr<Skeleton::Joint>>& chain, const Mat4x4& parentWorld)
{
    if (chain.size() < 2) {
        spdlog::info("SolvePaperMethod(): Joints Size < 2, returning");
        return;
    }
    if (!camera || stroke.empty() || std::any_of(chain.begin(), chain.end(), [](const auto& j) { return !j; })) {
        spdlog::warn("SolvePaperMethod(): no camera, no stroke or a missing joint; nothing posed");
        return;
    }
    const ViewProjection view(*camera);

    ComputeChainWorld(parentWorld, chain, ChainWorld);
    std::vector<Vec3> start(chain.size());
    for (size_t j = 0; j < chain.size(); ++j)
        start[j] = ChainWorld[j].GetTranslation();

    const Vec3 root = start.front();
    double strokeLength = 0.0;
    for (size_t i = 1; i < stroke.size(); ++i)
        strokeLength += view.OntoPlane(stroke[i], root).Subtract(view.OntoPlane(stroke[i - 1], root)).Length();
    if (!(strokeLength > DegenerateLength) || !std::isfinite(strokeLength)) {
        spdlog::info("SolvePaperMethod(): the stroke has no length seen from the camera; nothing posed");
        return;
    }

    double sum = 0.0;
    double e = 0.0;
    Vec3 a;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        ComputeChainWorld(parentWorld, chain, ChainWorld);
        const Vec3 J0 = ChainWorld[k].GetTranslation();
        const Vec3 J1 = ChainWorld[k + 1].GetTranslation();
        const double L = J1.Subtract(J0).Length();
        const double depth = J1.Subtract(J0).Dot(view.Back);
        // Rounding may put depth a hair above L for a bone along the view axis.
        const double radius = std::sqrt(std::max(0.0, L * L - depth * depth));
        const Vec3 centre = J0.Add(view.Back.Scale(depth));

        const double lengthBefore =
            view.OntoPlane(start[k + 1], root).Subtract(view.OntoPlane(start[k], root)).Length();
        const double lengthNow = view.OntoPlane(J1, root).Subtract(view.OntoPlane(J0, root)).Length();
        const double newSum = sum + std::max(lengthBefore, lengthNow);
        const double newE = newSum / strokeLength;

        if (k == 0)
            a = view.OntoPlane(stroke.front(), J1);
        if (e > 1.0)
            break;
        const Vec3 b = view.OntoPlane(Common::PolylinePointAtFraction(stroke, newE), J1);
        sum = newSum;
        e = newE;

        const Vec3 N = view.OntoPlane(a, J1);
        const Vec3 O = view.OntoPlane(b, J1);
        // The basis below is a rotation, so the segment's length is the same in both frames.
        if (O.Subtract(N).Length() < 0.3 * L)
            continue;
        // A bone without length, or one seen end-on, cannot be aimed across the view: skipped as
        // when the stroke misses it.
        if (!(L > ShortestBone) || radius < DegenerateLength) {
            a = b;
            continue;
        }

        const Vec3 p0 = Normalised(view.Eye.Subtract(N));
        const Vec3 q = Normalised(O.Subtract(N));
        const Vec3 r = Normalised(p0.Cross(q));
        const Vec3 p = Normalised(q.Cross(r));
        if (r.LengthSquared() == 0.0 || p.LengthSquared() == 0.0) { // the segment runs along the eye ray
            a = b;
            continue;
        }
        const auto inBasis = [&](const Vec3& v) { return Vec3(q.Dot(v), r.Dot(v), p.Dot(v)); };
        Vec3 w;
        if (!IntersectStrokeWithBoneCircle(inBasis(centre), radius, inBasis(N), inBasis(O), w)) {
            a = b;
            continue;
        }
        const Vec3 X = q.Scale(w.x).Add(r.Scale(w.y)).Add(p.Scale(w.z));

        const Vec3 from = Normalised(J1.Subtract(J0));
        const Vec3 to = Normalised(X.Subtract(J0));
        const Mat4x4& P = k == 0 ? parentWorld : ChainWorld[k - 1];
        const Quaternion turn = Quaternion::FromTwoVectors(from, to);
        const Quaternion c = P.ToMat3x3().Transpose().ToQuaternion();
        const Quaternion delta = c.Multiply(turn).Multiply(c.Conjugate());
        Quaternion rotation = delta.Multiply(chain[k]->GetRotation());
        rotation.Normalize();
        if (rotation.w < 0.0)
            rotation.Negate();
        chain[k]->SetRotation(rotation);

        a = view.OntoPlane(X, root);
    }
}

// The archive holds the node base only.
template <class A>
void serialize(A& ar, SketchSolver& solver)
{
    ::TAVO::Persist::Access::Body(ar, static_cast<Base::BaseNode&>(solver));
}

} // namespace TAVO::Sketch

// Registered here, beside the class, under the name archives already carry.
CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::Sketch::SketchSolver, "TAVO::Sketch::SketchSolver")
CEREAL_REGISTER_POLYMORPHIC_RELATION(TAVO::Base::BaseNode, TAVO::Sketch::SketchSolver)
