#pragma once
// Named equalities of attribute value types that other code calls directly (mesh inputs, loaders,
// renderer). Every one is deep: floating-point fields compare exactly (a NaN is unequal to
// everything), math types within their tolerances (a NaN component is unequal too), lists
// position by position, maps entry by entry.
#include "scenegraph/attributes/ValueTypesFwd.h"

namespace TAVO::SG {

bool StringVectorEqual(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs);
bool Vec3PointsEqual(const std::vector<Math::pts<Math::Vec3>>& lhs, const std::vector<Math::pts<Math::Vec3>>& rhs);
bool QuaternionPointsEqual(const std::vector<Math::pts<Math::Quaternion>>& lhs,
                           const std::vector<Math::pts<Math::Quaternion>>& rhs);
bool DoubleCPsEqual(const Math::CPs<double>& lhs, const Math::CPs<double>& rhs);
bool Vec3CPsEqual(const Math::CPs<Math::Vec3>& lhs, const Math::CPs<Math::Vec3>& rhs);
bool QuaternionCPsEqual(const Math::CPs<Math::Quaternion>& lhs, const Math::CPs<Math::Quaternion>& rhs);
bool DoubleCPsDiffer(const Math::CPs<double>& lhs, const Math::CPs<double>& rhs);
bool Vec3CPsDiffer(const Math::CPs<Math::Vec3>& lhs, const Math::CPs<Math::Vec3>& rhs);
bool QuaternionCPsDiffer(const Math::CPs<Math::Quaternion>& lhs, const Math::CPs<Math::Quaternion>& rhs);
bool ColorVectorEqual(const std::vector<Color>& lhs, const std::vector<Color>& rhs);
bool PosturesEqual(const Skeleton::Postures& lhs, const Skeleton::Postures& rhs);
bool PrimitiveInfoEqual(const SceneObj::PrimitiveInfo& lhs, const SceneObj::PrimitiveInfo& rhs);
bool PixmapByteArrayEqual(const SceneObj::QPixmapByteArray& lhs, const SceneObj::QPixmapByteArray& rhs);
// The four joint maps of two reference-posture records (same keys, values within the math tolerances).
bool SkelRefPosMapsEqual(const IKSolver::posture& lhs, const IKSolver::posture& rhs);
bool SkelRefPosEqual(const IKSolver::SkelRefPos& lhs, const IKSolver::SkelRefPos& rhs);
bool TextureInfoEqual(const SceneObj::TextureInfo& lhs, const SceneObj::TextureInfo& rhs);
bool VertexInfoEqual(const SceneObj::VertexInfo& lhs, const SceneObj::VertexInfo& rhs);
bool VertexInfoDiffers(const SceneObj::VertexInfo& lhs, const SceneObj::VertexInfo& rhs);
bool BindMatricesEqual(const SceneObj::bindMatrices& lhs, const SceneObj::bindMatrices& rhs);
bool NamedRecordVectorDiffers(const SceneObj::bindMatrices& lhs, const SceneObj::bindMatrices& rhs);
bool IndexWeightVectorDiffers(const SceneObj::WeightInfo& lhs, const SceneObj::WeightInfo& rhs);

} // namespace TAVO::SG
