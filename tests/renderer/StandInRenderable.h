#pragma once
// A renderable without drawables for the picking and hover tests: it reports a fixed hit distance (or
// a miss) and keeps its own selection, so a test sets exactly what the weighing sees. The hover asks
// the render object instead: PlaceSphere gives the stand-in a sphere for that ray test.
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/Sphere.h"
#include "renderer/renderables/BaseRenderable.h"

#include <memory>
#include <string>

namespace TAVO::Testing {

using Math::Mat4x4;
using Math::Vec3;

class StandIn : public Renderer::BaseRenderable {
public:
    StandIn(NodeType kind, double distance, std::string id) : BaseRenderable(3), distance(distance), id(std::move(id))
    {
        SetType(ToInt(kind));
    }
    std::string GetNodeID() override { return id; }
    void ReleaseRenderObjects() override {}
    Renderer::BaseRenderObject* GetRenderObject() override { return sphere.get(); }
    bool IsSelected() override { return selected; }
    void SetSelection(bool on, int) override { selected = on; }
    void Update(Vec3, Vec3, Vec3, bool, bool) override {}
    Mat4x4 GetWorldTransform() override { return world; }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double* d, double, double) override
    {
        if (distance < 0)
            return false;
        *d = hitsBehind ? -distance : distance;
        return true;
    }

    // 1 screen-plane gizmo, 2 3D gizmos, 3 none (the default).
    void SetGizmoDimension(int dimension) { gizmoKind = dimension; }

    // A sphere of that radius centred at the point, with its geometry only (hit tests need no GL).
    void PlaceSphere(const Vec3& centre, double radius)
    {
        sphere = std::make_unique<Renderer::Sphere>();
        sphere->Shape(radius, 8, 8);
        Mat4x4 at;
        at.m[12] = centre.x, at.m[13] = centre.y, at.m[14] = centre.z;
        sphere->SetLocalTransform(at);
    }

    double distance; // negative: a miss
    bool hitsBehind = false; // reports the hit at -distance (behind the ray's origin)
    Mat4x4 world; // what GetWorldTransform reports (gizmo placement)
    std::string id;
    bool selected = false;
    std::unique_ptr<Renderer::Sphere> sphere;
};

// A joint stand-in a gizmo can be made for, placed at the point.
inline std::unique_ptr<StandIn> GizmoOwner(const Vec3& at = {})
{
    auto owner = std::make_unique<StandIn>(NodeType::Joint, 1.0, "owner");
    owner->world.m[12] = at.x;
    owner->world.m[13] = at.y;
    owner->world.m[14] = at.z;
    return owner;
}

} // namespace TAVO::Testing
