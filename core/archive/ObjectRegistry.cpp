// The polymorphic registry of the object-model classes: each class under its fully qualified name,
// related to the base through whose pointers it is archived. Filled before main; only read afterwards.
// Classes that live outside core (the IK handler) register themselves in their own .cpp.
// Portable binary archives are not bound: nothing creates them.
#include <cereal/archives/binary.hpp>

#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"
#include "core/archive/StringStreams.h"

#include <istream>
#include <ostream>

// Name is the string written into the archive and looked up on load, so renaming it makes earlier
// archives unreadable. The relation lets cereal cast between Class and the Base pointer it is
// archived through; without it, saving or loading through that pointer throws. cereal binds a
// class to the archive types whose headers are already included, hence binary.hpp at the top.
#define POSEWRIGHT_REGISTER_OBJECT(Class, Name, Base) \
    CEREAL_REGISTER_TYPE_WITH_NAME(Class, Name)      \
    CEREAL_REGISTER_POLYMORPHIC_RELATION(Base, Class)

using TAVO::Base::BaseNode;
using TAVO::Skeleton::AnatomicalJoint;

// The recorded string is a key of its own and need not follow the C++ namespace: this class lives
// in TAVO::Animation but is recorded under TAVO::Math. Keep each string as it is when a class
// moves.
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::InterpBezierAC<double>, "TAVO::Math::InterpBezierAC<double>", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::InterpBezierAC<TAVO::Math::Quaternion>,
                           "TAVO::Math::InterpBezierAC<TAVO::Math::Quaternion>", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::InterpBezierAC<TAVO::Math::Vec3>, "TAVO::Math::InterpBezierAC<TAVO::Math::Vec3>",
                           BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::AnimationLayer, "TAVO::Animation::AnimationLayer", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::AnimationStack, "TAVO::Animation::AnimationStack", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Skeleton::BallAndSocket, "TAVO::Skeleton::BallAndSocket", AnatomicalJoint)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Camera, "TAVO::Math::Camera", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::Euler2QuatNode, "TAVO::Math::Euler2QuatNode", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::IKSolver::IKEffector, "TAVO::IKSolver::IKEffector", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::ImageOverlay, "TAVO::SceneObj::ImageOverlay", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Skeleton::Joint, "TAVO::Skeleton::Joint", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Light, "TAVO::SceneObj::Light", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Material, "TAVO::SceneObj::Material", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Mesh, "TAVO::SceneObj::Mesh", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Mirroring, "TAVO::SceneObj::Mirroring", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Base::Node, "TAVO::Base::Node", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Skinning::TAVOSkinning, "TAVO::Skinning::TAVOSkinning", BaseNode)
// Effectors are archived only through pointers of their own class.
CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::IKSolver::OrientationEffector, "TAVO::IKSolver::OrientationEffector")
CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::IKSolver::PositionEffector, "TAVO::IKSolver::PositionEffector")
POSEWRIGHT_REGISTER_OBJECT(TAVO::IKSolver::RefPos, "TAVO::IKSolver::RefPos", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Retarget::Retargeter, "TAVO::Retarget::Retargeter", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::SceneObj::Scene, "TAVO::SceneObj::Scene", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Skeleton::SixDOF, "TAVO::Skeleton::SixDOF", AnatomicalJoint)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Skeleton::Skel, "TAVO::Skeleton::Skel", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Sketch::SketchSpline, "TAVO::Sketch::SketchSpline", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::TimeLine, "TAVO::Animation::TimeLine", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Animation::Trajectory, "TAVO::Math::Trajectory", BaseNode)
POSEWRIGHT_REGISTER_OBJECT(TAVO::Base::Transform, "TAVO::Base::Transform", BaseNode)

CEREAL_REGISTER_DYNAMIC_INIT(posewright_objects)

namespace TAVO::Persist {

// Each call uses an archive of its own, so sharing is kept only within one call: two objects saved
// separately that point to the same child come back with a child each. A null pointer is written
// as a null record and loads as null.
std::string SaveObjectArchive(const std::shared_ptr<Base::BaseNode>& object)
{
    std::string bytes;
    {
        // The sink appends straight to bytes and keeps only a reference to it, so the inner block
        // ends the archive, stream and sink before the string is returned.
        StringSink sink(bytes);
        std::ostream stream(&sink);
        cereal::BinaryOutputArchive ar(stream);
        ar(object);
    }
    return bytes;
}

// Builds a new object on each call and leaves the one that was saved untouched.
std::shared_ptr<Base::BaseNode> LoadObjectArchive(const std::string& bytes)
{
    // The source reads the caller's string in place, without a copy. It has no refill, so reading
    // past the end gives a short count, which cereal turns into an exception.
    StringSource source(bytes);
    std::istream stream(&source);
    cereal::BinaryInputArchive ar(stream);
    std::shared_ptr<Base::BaseNode> object;
    // cereal reads the class name, creates the blank object through its default constructor, then
    // runs its archive body. Bytes left over after the record are not looked at.
    ar(object);
    return object;
}

} // namespace TAVO::Persist
