#pragma once
// Archive bodies of the object-model classes: one routine per class lists its members in archive
// order and serves saving and loading alike. A class derived from BaseNode starts with its type id
// and name; shared pointers go through cereal's polymorphic pointer records, so an object reached
// twice is written once and restored as one object. The bodies check nothing and take no lock.
//
// Include only where objects are archived: this header pulls in cereal, and forces the type
// registry (ObjectRegistry.cpp) into every program that does.
#include "core/archive/ArchiveAccess.h"
#include "core/archive/ValueArchive.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/animation/Trajectory.h"
#include "core/curves/InterpBezierAC.h"
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "core/objectmodel/ik/RefPos.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/retarget/Retargeter.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "core/objectmodel/skeleton/AnatomicalJoint.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/objectmodel/skinning/TAVOSkinning.h"

#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

namespace TAVO::Persist {

struct Access {
    template <class A>
    static void BaseNodeMembers(A& ar, Base::BaseNode& n)
    {
        ar(n.TypeId, n.Name);
    }

    template <class A>
    static void TransformMembers(A& ar, Base::Transform& t)
    {
        ar(t.Translation, t.Rotation, t.Scale, t.LocalTransform, t.WorldTransform, t.AuxiliaryCode,
           t.AuxiliaryVector, t.StashedTranslation, t.StashedRotation, t.StashedScale, t.StashedLocalTransform,
           t.AuxiliaryMatrix, t.StashedWorldTransform);
        // A load writes the members directly (a save counts too, harmlessly).
        t.NoteLocalChange();
    }

    // Node-only bodies: BaseNode itself, Node, the curves and the nodes whose state is rebuilt elsewhere.
    template <class A>
    static void Body(A& ar, Base::BaseNode& n)
    {
        BaseNodeMembers(ar, n);
    }

    template <class A>
    static void Body(A& ar, Base::Transform& t)
    {
        BaseNodeMembers(ar, t);
        TransformMembers(ar, t);
    }

    template <class A>
    static void Body(A& ar, Skeleton::Joint& j)
    {
        Body(ar, static_cast<Base::Transform&>(j));
        ar(j.RecruitmentLevel, j.AuxiliaryValue, j.ChainDOFIndex, j.SkelDOFIndex, j.Constraint, j.IKRotWeight,
           j.IKTransWeight, j.Skeleton, j.AnatomicalTypeValue, j.Name, j.JointSelected);
    }

    template <class A>
    static void AnatomicalMembers(A& ar, Skeleton::AnatomicalJoint& a)
    {
        ar(a.LocalAxisOfRotation, a.OrientMatrix, a.AnatomicalType, a.DOFCount);
        ++a.FrameRevision; // the load writes the frame directly
    }

    template <class A>
    static void Body(A& ar, Skeleton::BallAndSocket& b)
    {
        AnatomicalMembers(ar, b);
        ar(b.Rotation, b.Scale);
    }

    template <class A>
    static void Body(A& ar, Skeleton::SixDOF& s)
    {
        AnatomicalMembers(ar, s);
        ar(s.Rotation, s.Scale, s.Translation);
    }

    template <class A>
    static void Body(A& ar, Skeleton::Skel& s)
    {
        BaseNodeMembers(ar, s);
        ar(s.Root, s.Joints, s.ParentWorldTransform, s.SkelID);
    }

    template <class A>
    static void EffectorMembers(A& ar, IKSolver::Effector& e)
    {
        ar(e.BlockOffset, e.BlockSize, e.Priority, e.SkelID, e.Weight, e.EffectorJoint, e.OwnerNode, e.ErrorNorm);
    }

    template <class A>
    static void Body(A& ar, IKSolver::PositionEffector& e)
    {
        EffectorMembers(ar, e);
        ar(e.GoalPosition, e.EndPosition);
    }

    template <class A>
    static void Body(A& ar, IKSolver::OrientationEffector& e)
    {
        EffectorMembers(ar, e);
        ar(e.GoalRotation);
    }

    template <class A>
    static void Body(A& ar, IKSolver::IKEffector& e)
    {
        BaseNodeMembers(ar, e);
        ar(e.Type, e.ActivePositionEffector, e.ParkedPositionEffector, e.ActiveOrientationEffector,
           e.ParkedOrientationEffector, e.EndJoint, e.JointChain, e.Selected, e.NonSticky, e.Enabled, e.AuxiliaryFlag,
           e.TrajectoryUUID);
    }

    template <class A>
    static void Body(A& ar, IKSolver::RefPos& r)
    {
        BaseNodeMembers(ar, r);
        ar(r.Postures, r.Selected, r.KnotValue, r.Type, r.AlwaysActive);
    }

    template <class A>
    static void Body(A& ar, Animation::Euler2QuatNode& e)
    {
        BaseNodeMembers(ar, e);
        ar(e.EulerAngles, e.Quat, e.QuatCurve, e.E2QType);
    }

    template <class A>
    static void Body(A& ar, Animation::Trajectory& t)
    {
        BaseNodeMembers(ar, t);
        ar(t.TCurve, t.RCurve);
    }

    template <class A>
    static void Body(A& ar, Sketch::SketchSpline& s)
    {
        BaseNodeMembers(ar, s);
        ar(s.StrokePoints, s.Curvature, s.InternalCurve, s.Inverted);
    }

    // The target pair is archived after the members that every camera archive carries, so a
    // camera restored by undo still looks where it looked.
    template <class A>
    static void Body(A& ar, SceneObj::Camera& c)
    {
        BaseNodeMembers(ar, c);
        ar(c.Projection, c.ModelView, c.Eye, c.StashedEye, c.Up, c.StashedUp, c.RightAxis, c.UpAxis, c.BackAxis);
        ar(c.Fov, c.Aspect, c.Znear, c.Zfar, c.FrustumBottom, c.FrustumLeft, c.FrustumTop, c.FrustumRight);
        ar(c.PickDirection, c.PickOrigin, c.MouseX, c.MouseY, c.UseOrtho);
        ar(c.Center, c.StashedCenter);
    }

    // The transform is left out: the light's node copies it back on its next evaluation.
    template <class A>
    static void Body(A& ar, SceneObj::Light& l)
    {
        BaseNodeMembers(ar, l);
        ar(l.LightType, l.LightColor, l.AuxiliaryColor1, l.AuxiliaryColor2, l.AuxiliaryColor3, l.IsCastingShadows,
           l.Enabled, l.LightIntensity);
    }

    template <class A>
    static void Body(A& ar, SceneObj::Mirroring& m)
    {
        Body(ar, static_cast<Base::Transform&>(m));
        for (double& value : m.AuxiliaryNumbers)
            ar(value);
    }

    template <class A>
    static void Body(A& ar, SceneObj::Material& m)
    {
        BaseNodeMembers(ar, m);
        ar(m.Ambient, m.Diffuse, m.Specular, m.Emissive, m.Transparency, m.Reflectivity, m.Shininess, m.STiling,
           m.TTiling, m.TexInfo, m.HasTransparency, m.ShadingType);
    }

    template <class A>
    static void Body(A& ar, SceneObj::Mesh& m)
    {
        BaseNodeMembers(ar, m);
        ar(m.Materials, m.BindMatrices, m.StashedInterimBindMatTrans, m.InterimBindMatTrans, m.VertexInfos,
           m.PrimitiveInfos, m.WeightInfos, m.ExtraInfos, m.JointWorldTransforms, m.BindJointIndices,
           m.IsSkinable, m.Selected);
    }

    template <class A>
    static void Body(A& ar, SceneObj::ImageOverlay& o)
    {
        BaseNodeMembers(ar, o);
        ar(o.Image, o.Width, o.Height, o.Opacity, o.Selected, o.PencilColor, o.TransColor, o.BrushSize);
        ar(o.PosX, o.PosY, o.ScaleX, o.ScaleY, o.Aspect);
        ar(o.StashedPosX, o.StashedPosY, o.StashedScaleX, o.StashedScaleY, o.StashedAspect);
        ar(o.IsBackground, o.Enabled, o.IsActive, o.IsInViewport, o.VideoFileName);
    }

    // The one body that carries the BaseNode links.
    template <class A>
    static void Body(A& ar, SceneObj::Scene& s)
    {
        BaseNodeMembers(ar, s);
        ar(s.Parent, s.Children, s.CurrentAnimStack);
    }

    template <class A>
    static void Body(A& ar, Animation::AnimationLayer& l)
    {
        BaseNodeMembers(ar, l);
        ar(l.LayerType, l.Weight, l.Mute, l.LayerIndex, l.LayerColor);
    }

    template <class A>
    static void Body(A& ar, Animation::AnimationStack& s)
    {
        BaseNodeMembers(ar, s);
        ar(s.StartTime, s.EndTime, s.StackNumber);
    }

    template <class A>
    static void Body(A& ar, Animation::TimeLine& t)
    {
        BaseNodeMembers(ar, t);
        ar(t.StartFrame, t.PlaybackStartFrame, t.EndFrame, t.PlaybackEndFrame, t.CurrentFrame, t.Snapping, t.FPS,
           t.PlaybackSpeedFactor);
    }
};

} // namespace TAVO::Persist

// cereal finds the bodies by argument-dependent look-up in each class's namespace.
#define POSEWRIGHT_ARCHIVE_BODY(Class)                        \
    template <class A>                                        \
    void serialize(A& ar, Class& object)                      \
    {                                                         \
        ::TAVO::Persist::Access::Body(ar, object);            \
    }

namespace TAVO::Base {
POSEWRIGHT_ARCHIVE_BODY(BaseNode)
POSEWRIGHT_ARCHIVE_BODY(Node)
POSEWRIGHT_ARCHIVE_BODY(Transform)
} // namespace TAVO::Base

namespace TAVO::Skeleton {
POSEWRIGHT_ARCHIVE_BODY(Joint)
POSEWRIGHT_ARCHIVE_BODY(BallAndSocket)
POSEWRIGHT_ARCHIVE_BODY(SixDOF)
POSEWRIGHT_ARCHIVE_BODY(Skel)
} // namespace TAVO::Skeleton

namespace TAVO::IKSolver {
POSEWRIGHT_ARCHIVE_BODY(PositionEffector)
POSEWRIGHT_ARCHIVE_BODY(OrientationEffector)
POSEWRIGHT_ARCHIVE_BODY(IKEffector)
POSEWRIGHT_ARCHIVE_BODY(RefPos)
} // namespace TAVO::IKSolver

namespace TAVO::Sketch {
POSEWRIGHT_ARCHIVE_BODY(SketchSpline)
} // namespace TAVO::Sketch

namespace TAVO::Retarget {
POSEWRIGHT_ARCHIVE_BODY(Retargeter)
} // namespace TAVO::Retarget

namespace TAVO::Skinning {
POSEWRIGHT_ARCHIVE_BODY(TAVOSkinning)
} // namespace TAVO::Skinning

namespace TAVO::SceneObj {
POSEWRIGHT_ARCHIVE_BODY(Light)
POSEWRIGHT_ARCHIVE_BODY(Mirroring)
POSEWRIGHT_ARCHIVE_BODY(Material)
POSEWRIGHT_ARCHIVE_BODY(Mesh)
POSEWRIGHT_ARCHIVE_BODY(ImageOverlay)
POSEWRIGHT_ARCHIVE_BODY(Scene)
POSEWRIGHT_ARCHIVE_BODY(Camera)
} // namespace TAVO::SceneObj

namespace TAVO::Animation {
POSEWRIGHT_ARCHIVE_BODY(AnimationLayer)
POSEWRIGHT_ARCHIVE_BODY(AnimationStack)
POSEWRIGHT_ARCHIVE_BODY(TimeLine)
POSEWRIGHT_ARCHIVE_BODY(Euler2QuatNode)
POSEWRIGHT_ARCHIVE_BODY(Trajectory)
template <class A, class T>
void serialize(A& ar, InterpBezierAC<T>& curve)
{
    ::TAVO::Persist::Access::Body(ar, static_cast<Base::BaseNode&>(curve));
}
} // namespace TAVO::Animation

#undef POSEWRIGHT_ARCHIVE_BODY

CEREAL_FORCE_DYNAMIC_INIT(posewright_objects)
