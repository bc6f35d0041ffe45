// The named attribute factories, one line each: Add members of SGBaseNode (POSEWRIGHT_ADD_FACTORY,
// POSEWRIGHT_ADD_ENUM_FACTORY) and free Create functions (POSEWRIGHT_CREATE_FACTORY). Included with
// the macros of the wanted kind defined; the others expand to nothing.
// No include guard: expanded once per kind.
#ifndef POSEWRIGHT_ADD_FACTORY
#define POSEWRIGHT_ADD_FACTORY(Function, T)
#define POSEWRIGHT_UNDEF_ADD_FACTORY
#endif
#ifndef POSEWRIGHT_ADD_ENUM_FACTORY
// The marker defined beside each empty default records that the default came from here. The end of
// the list removes only macros whose marker is set, so an includer's own definition survives the
// include and is the includer's to undefine. Without that clean-up, an empty default left from one
// include would still be defined at the next, and an includer defining that kind afterwards would
// redefine the macro.
#define POSEWRIGHT_ADD_ENUM_FACTORY(Function, E)
#define POSEWRIGHT_UNDEF_ADD_ENUM_FACTORY
#endif
#ifndef POSEWRIGHT_CREATE_FACTORY
// For example, an includer that defines only POSEWRIGHT_CREATE_FACTORY gets one expansion for each
// Create line below, while the Add and enum lines vanish together with their arguments. The types
// named in vanished lines need not be declared there; those of the expanded kind must be, as far
// as the includer's definition uses them, because the list includes no headers itself.
#define POSEWRIGHT_CREATE_FACTORY(Function, T)
#define POSEWRIGHT_UNDEF_CREATE_FACTORY
#endif

// The lines end without a semicolon, so the includer's macro has to supply whatever its expansion
// needs. A new line reaches each include that defines its kind. Types are written with their
// namespaces because they are looked up where the list is expanded. A type with a comma outside
// parentheses, such as std::pair<int, float>, would be split into two macro arguments, since angle
// brackets don't group them; give such a type an alias first.
POSEWRIGHT_ADD_FACTORY(AddIntAttribute, int)
POSEWRIGHT_ADD_FACTORY(AddUIntAttribute, unsigned int)
POSEWRIGHT_ADD_FACTORY(AddFloatAttribute, float)
POSEWRIGHT_ADD_FACTORY(AddDoubleAttribute, double)
POSEWRIGHT_ADD_FACTORY(AddBoolAttribute, bool)
POSEWRIGHT_ADD_FACTORY(AddStringAttribute, std::string)
POSEWRIGHT_ADD_FACTORY(AddStringVectorAttribute, std::vector<std::string>)
POSEWRIGHT_ADD_FACTORY(AddVec3Attribute, TAVO::Math::Vec3)
POSEWRIGHT_ADD_FACTORY(AddMat4x4Attribute, TAVO::Math::Mat4x4)
POSEWRIGHT_ADD_FACTORY(AddColorAttribute, TAVO::Color)
POSEWRIGHT_ADD_FACTORY(AddColorVectorAttribute, std::vector<TAVO::Color>)
POSEWRIGHT_ADD_FACTORY(AddCPsDoubleAttribute, TAVO::Math::CPs<double>)
POSEWRIGHT_ADD_FACTORY(AddPtsVec3VectorAttribute, std::vector<TAVO::Math::pts<TAVO::Math::Vec3>>)
POSEWRIGHT_ADD_FACTORY(AddPtsQuaternionVectorAttribute, std::vector<TAVO::Math::pts<TAVO::Math::Quaternion>>)
POSEWRIGHT_ADD_FACTORY(AddSkelRefPosAttribute, TAVO::IKSolver::SkelRefPos)
POSEWRIGHT_ADD_FACTORY(AddPosturesAttribute, TAVO::Skeleton::Postures)
POSEWRIGHT_ADD_FACTORY(AddRetargetMapAttribute, TAVO::Retarget::RetargetMap)
POSEWRIGHT_ADD_FACTORY(AddVertexInfoAttribute, TAVO::SceneObj::VertexInfo)
POSEWRIGHT_ADD_FACTORY(AddPrimitiveInfoAttribute, TAVO::SceneObj::PrimitiveInfo)
POSEWRIGHT_ADD_FACTORY(AddWeightInfoAttribute, TAVO::SceneObj::WeightInfo)
POSEWRIGHT_ADD_FACTORY(AddBindMatricesAttribute, TAVO::SceneObj::bindMatrices)
POSEWRIGHT_ADD_FACTORY(AddPixmapByteArrayAttribute, TAVO::SceneObj::QPixmapByteArray)
POSEWRIGHT_ADD_FACTORY(AddJsonObjectAttribute, QJsonObject)
POSEWRIGHT_ADD_FACTORY(AddUndoRedoOpVectorAttribute, std::vector<TAVO::SG::UndoRedoOp>)
POSEWRIGHT_ADD_FACTORY(AddLastNodeRedoStateAttribute, TAVO::SG::LastNodeRedoState)

POSEWRIGHT_ADD_ENUM_FACTORY(AddInterpolationTypeAttribute, TAVO::Math::InterpolationType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddE2QInterpolationTypeAttribute, TAVO::Math::E2QInterpolationType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddAnimationLayerTypeAttribute, TAVO::Animation::AnimationLayerType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddEffectorTypeAttribute, TAVO::IKSolver::EffectorType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddTrajectoryTypeAttribute, TAVO::IKSolver::TrajectoryType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddIKSolverTypeAttribute, TAVO::IKSolver::IKSolverType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddAnatomicalTypeAttribute, TAVO::Skeleton::AnatomicalType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddRefPosTypeAttribute, TAVO::IKSolver::RefPosType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddShadingTypeAttribute, TAVO::Renderer::ShadingType)
POSEWRIGHT_ADD_ENUM_FACTORY(AddLightTypeAttribute, TAVO::SceneObj::LightType)

POSEWRIGHT_CREATE_FACTORY(CreateVec3Attribute, TAVO::Math::Vec3)
POSEWRIGHT_CREATE_FACTORY(CreateQuaternionAttribute, TAVO::Math::Quaternion)
POSEWRIGHT_CREATE_FACTORY(CreateMat3x3Attribute, TAVO::Math::Mat3x3)
POSEWRIGHT_CREATE_FACTORY(CreateMat4x4Attribute, TAVO::Math::Mat4x4)
POSEWRIGHT_CREATE_FACTORY(CreateCPsVec3Attribute, TAVO::Math::CPs<TAVO::Math::Vec3>)
POSEWRIGHT_CREATE_FACTORY(CreateCPsQuaternionAttribute, TAVO::Math::CPs<TAVO::Math::Quaternion>)
POSEWRIGHT_CREATE_FACTORY(CreateColorAttribute, TAVO::Color)
POSEWRIGHT_CREATE_FACTORY(CreateRefPosturesAttribute, TAVO::IKSolver::RefPostures)
POSEWRIGHT_CREATE_FACTORY(CreateBindMatricesAttribute, TAVO::SceneObj::bindMatrices)
POSEWRIGHT_CREATE_FACTORY(CreateTextureInfoAttribute, TAVO::SceneObj::TextureInfo)
POSEWRIGHT_CREATE_FACTORY(CreateJsonObjectAttribute, QJsonObject)

#ifdef POSEWRIGHT_UNDEF_ADD_FACTORY
#undef POSEWRIGHT_ADD_FACTORY
#undef POSEWRIGHT_UNDEF_ADD_FACTORY
#endif
#ifdef POSEWRIGHT_UNDEF_ADD_ENUM_FACTORY
#undef POSEWRIGHT_ADD_ENUM_FACTORY
#undef POSEWRIGHT_UNDEF_ADD_ENUM_FACTORY
#endif
#ifdef POSEWRIGHT_UNDEF_CREATE_FACTORY
#undef POSEWRIGHT_CREATE_FACTORY
#undef POSEWRIGHT_UNDEF_CREATE_FACTORY
#endif
