#pragma once
// A renderable without drawables for the picking and hover tests: it reports a fixed hit distance (or
// a miss) and keeps its own selection, so a test sets exactly what the weighing sees.
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/BaseRenderable.h"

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
    Renderer::BaseRenderObject* GetRenderObject() override { return nullptr; }
    bool IsSelected() override { return selected; }
    void SetSelection(bool on, int) override { selected = on; }
    void Update(Vec3, Vec3, Vec3, bool, bool) override {}
    Mat4x4 GetWorldTransform() override { return {}; }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double* d, double, double) override
    {
        if (distance < 0)
            return false;
        *d = distance;
        return true;
    }

    double distance; // negative: a miss
    std::string id;
    bool selected = false;
};

} // namespace TAVO::Testing
