#pragma once
// The node kinds renderables carry (BaseRenderable::GetObjectTypeId), as ints for switches and
// comparisons in the renderer's passes: one list instead of local copies of the numbers.
#include "core/objectmodel/NodeType.h"

namespace TAVO::Renderer::Kind {

inline constexpr int Transform = ToInt(NodeType::Transform), Joint = ToInt(NodeType::Joint),
                     Skeleton = ToInt(NodeType::Skeleton), IKHandler = ToInt(NodeType::IKHandler),
                     Effector = ToInt(NodeType::IKEffector), Light = ToInt(NodeType::Light),
                     Diff = ToInt(NodeType::Diff), Spline = ToInt(NodeType::SketchSpline),
                     Bone = ToInt(NodeType::Bone), Tangent = ToInt(NodeType::Tangent), Pin = ToInt(NodeType::Pin),
                     Layer = ToInt(NodeType::AnimationLayer), Overlay = ToInt(NodeType::ImageOverlay),
                     RefPos = ToInt(NodeType::RefPos), CP = ToInt(NodeType::CP),
                     Trajectory = ToInt(NodeType::Trajectory), Stack = ToInt(NodeType::AnimationStack),
                     Retargeter = ToInt(NodeType::Retargeter), RetargetLine = ToInt(NodeType::RetargetLine),
                     RetargetStart = ToInt(NodeType::RetargetLineStart),
                     RetargetEnd = ToInt(NodeType::RetargetLineEnd), Mirroring = ToInt(NodeType::Mirroring);

} // namespace TAVO::Renderer::Kind
