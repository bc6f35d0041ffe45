/*
 * Draws the scene in two ways. DrawSceneRenderables walks the renderable list and updates one
 * object at a time, after ComputeDepthFactors has given joints and bones their depth; the other
 * draw methods render many copies of a shared shape in one call, reading per-instance data from
 * buffer textures. Each instanced draw runs between BeginInstancedPass, which binds the textures
 * and turns on one shader switch, and EndInstancedPass, which clears both. The passes share the
 * instance counts and packed buffers, so DrawJoints goes before DrawBones and DrawTransforms
 * before DrawTransformLines. ReInitAllInstancedRenderObjects rebuilds the shapes when the display
 * scale changes.
 */
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HeldValue.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOpenGLShaderProgram>
#include <QVector3D>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Qt sets a uniform on the bound program, hence the bind. The release leaves no program bound, so
// a caller that had one bound must bind it again afterwards.
void SetFloatUniform(QOpenGLShaderProgram* program, const char* name, float value)
{
    program->bind();
    program->setUniformValue(name, value);
    program->release();
}

// The resting value of "closeDepth" is -1. The uniform lives in the program and outlasts a draw,
// so callers put -1 back after drawing or the next object would inherit their value.
void SetCloseDepth(QOpenGLShaderProgram* program, float value)
{
    SetFloatUniform(program, "closeDepth", value);
}

// Shader switches that choose the kind of instance to draw. BeginInstancedPass and
// EndInstancedPass loop over this table, so a switch left out of it would stay on from one pass to
// the next.
const char* const PassSwitches[] = {"renderJoint", "renderRJoint", "renderRTJoint", "renderCP",       "renderTangentPoint",
                                    "renderTangentLine", "renderBone", "renderTransLine", "renderAxis"};

} // namespace

// ---- Gather ----

namespace {

// Each renderable's distance from the eye along the view axis, normalised to 0 ... 0.4 over them.
void ViewDepths(const std::vector<BaseRenderable*>& renderables, const Vec3& eye, const Vec3& target,
                std::vector<double>& depths)
{
    // The result runs parallel to the input: depths[i] belongs to renderables[i]. The pointers are
    // used without a test, so callers pass no nulls.
    depths.resize(renderables.size());
    const Vec3 axis = eye.Subtract(target);
    const double length = axis.Length();
    // Start values lie outside the expected distances, so the first renderable replaces both. With
    // an empty list they stay as they are, but then no depth is left to divide.
    double largest = -1000000.0, smallest = 1000000.0;
    for (std::size_t i = 0; i < renderables.size(); ++i) {
        const Vec3 p = renderables[i]->GetWorldTransform().GetTranslation();
        // An eye on its target has no axis: everything at depth 0.
        const double d = length > 0.0 ? eye.Subtract(p).Dot(axis) / length : 0.0;
        depths[i] = d;
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    // The factor 2.5 caps the result at 1 / 2.5 = 0.4. Distances 2, 4 and 6 give a range of 4 *
    // 2.5 = 10, and so depths of 0, 0.2 and 0.4.
    double range = (largest - smallest) * 2.5;
    // One renderable, or several at equal distance, give a range of 0. Dividing by 1 instead makes
    // their depth 0 rather than NaN.
    if (range == 0.0)
        range = 1.0;
    for (double& depth : depths)
        depth = (depth - smallest) / range;
}

} // namespace

// Results of walking the renderable list, kept between frames so that type tests and casts are
// repeated only when the list changes. HeldFrameReads fills it and decides when it is stale.
struct TAVORenderer::FrameReads {
    // The value is tied to the renderable it was read for, so a reader can tell whether the slot
    // still matches the list.
    struct Visible {
        BaseRenderable* renderable = nullptr;
        HeldValue<bool> value{"Visible", true};
    };
    // The _RenderablesVersion these reads were built from.
    std::uint64_t renderables = 0;
    // The joints and bones in list order, with their pick boxes (null for another class).
    std::vector<BaseRenderable*> depthRenderables;
    // Same length and order as depthRenderables, since ComputeDepthFactors uses one index for
    // both.
    std::vector<HollowRenderable*> depthBoxes;
    // Scratch space for ViewDepths. Holding it here saves an allocation in each frame.
    std::vector<double> depths;
    // One per place in the renderable list.
    std::vector<Visible> visible;
};

// FrameReads is defined in this source file, so the delete has to be here, where the type is
// complete.
void TAVORenderer::FrameReadsDeleter::operator()(FrameReads* reads) const
{
    delete reads;
}

// Returns the cached reads, rebuilding them first if the renderable list has changed. The object
// itself is created once and reused, so the reference stays good over later calls, but its vectors
// are refilled by a rebuild.
TAVORenderer::FrameReads& TAVORenderer::HeldFrameReads()
{
    if (!_FrameReads)
        _FrameReads.reset(new FrameReads);
    FrameReads& reads = *_FrameReads;
    // Both tests must pass: the size check also catches a list whose length changed while the
    // version did not.
    if (reads.renderables == _RenderablesVersion && reads.visible.size() == _Renderables.size())
        return reads;
    reads.renderables = _RenderablesVersion;
    reads.depthRenderables.clear();
    reads.depthBoxes.clear();
    // Cleared before the resize so that each slot starts with a new HeldValue. A resize alone
    // would keep values read for whatever renderable used to be in that place.
    reads.visible.clear();
    reads.visible.resize(_Renderables.size());
    for (std::size_t i = 0; i < _Renderables.size(); ++i) {
        BaseRenderable* r = _Renderables[i];
        reads.visible[i].renderable = r;
        // Null entries get a slot in visible but are kept out of the depth lists, because
        // ViewDepths dereferences what it is given.
        if (r && (r->GetObjectTypeId() == Kind::Joint || r->GetObjectTypeId() == Kind::Bone)) {
            reads.depthRenderables.push_back(r);
            reads.depthBoxes.push_back(dynamic_cast<HollowRenderable*>(r));
        }
    }
    return reads;
}

// Joints and bones are normalised together, so their factors compare with each other but not with
// those of trajectories, which are scaled in a separate call.
void TAVORenderer::ComputeDepthFactors(const Vec3& eye, const Vec3& target)
{
    FrameReads& reads = HeldFrameReads();
    ViewDepths(reads.depthRenderables, eye, target, reads.depths);
    for (std::size_t i = 0; i < reads.depthBoxes.size(); ++i)
        if (HollowRenderable* box = reads.depthBoxes[i])
            box->SetCPScalar(static_cast<float>(reads.depths[i]));
}

// Same depths as ViewDepths, keyed by pointer for callers that look up a renderable without
// knowing its index. An empty list gives an empty map.
std::map<BaseRenderable*, double> TAVORenderer::ComputeViewDepths(const std::vector<BaseRenderable*>& renderables,
                                                                  const Vec3& eye, const Vec3& target)
{
    std::vector<double> depths;
    ViewDepths(renderables, eye, target, depths);
    std::map<BaseRenderable*, double> byRenderable;
    for (std::size_t i = 0; i < renderables.size(); ++i)
        byRenderable[renderables[i]] = depths[i];
    return byRenderable;
}

void TAVORenderer::DrawSceneRenderables()
{
    const FrameCamera cam = ReadFrameCamera();
    const Vec3 zero(0, 0, 0);
    SceneGraph* graph = SceneGraph::GetInstance();
    const bool transformVisible = ViewSetting("TransformVisible"), jointVisible = ViewSetting("JointVisible"),
               effectorVisible = ViewSetting("IKEffectorVisible"), lightVisible = ViewSetting("LightVisible"),
               splineVisible = ViewSetting("SplineVisible"), postureVisible = ViewSetting("PreffPostureVisible");
    // Runs before the loop so that joints already hold this frame's factor when their Update is
    // called.
    ComputeDepthFactors(cam.eye, cam.center);
    // Trajectories are dimmed by their own depths, among the trajectories.
    std::vector<BaseRenderable*> trajectories;
    for (BaseRenderable* r : _Renderables)
        if (r->GetObjectTypeId() == Kind::Trajectory)
            trajectories.push_back(r);
    const std::map<BaseRenderable*, double> trajectoryDepths =
        trajectories.empty() ? std::map<BaseRenderable*, double>{} : ComputeViewDepths(trajectories, cam.eye, cam.center);
    // ComputeDepthFactors has just refreshed these reads, so this normally returns them without a
    // rebuild.
    FrameReads& reads = HeldFrameReads();
    for (std::size_t i = 0; i < _Renderables.size(); ++i) {
        BaseRenderable* r = _Renderables[i];
        SGBaseNode* node = r->Node();
        // Uses the cached "Visible" value when the slot still belongs to this renderable, and
        // otherwise reads the node directly. In that direct read, a renderable without a node
        // counts as visible.
        auto nodeVisible = [node, &reads, i, r] {
            if (i >= reads.visible.size() || reads.visible[i].renderable != r)
                return !node || node->ValueOf<bool>("Visible", true);
            HeldValue<bool>& visible = reads.visible[i].value;
            visible.Refresh(node);
            return visible.Get();
        };
        switch (r->GetObjectTypeId()) {
        case Kind::Transform:
            // The view setting is tested first, so the node is not read at all while this kind is
            // switched off.
            r->SetVisible(transformVisible && nodeVisible());
            r->Update(zero, zero, zero, false, false);
            break;
        case Kind::Joint:
            r->SetVisible(jointVisible && nodeVisible());
            r->Update(cam.eye, cam.center, cam.up, false, true);
            break;
        case Kind::Effector: {
            r->SetVisible(effectorVisible);
            // Both programs get a value because an effector may draw with either. They are reset
            // after Update so that later renderables are not affected.
            SetCloseDepth(_MainProgram, 0.25f);
            SetCloseDepth(_ThickLineProgram, 0.05f);
            if (auto* line = dynamic_cast<SimpleLineRenderable*>(r); line && node) {
                const int type = static_cast<int>(node->ValueOf<IKSolver::EffectorType>("EffectorType"));
                // Types 1, 2 and 3 map to textures 2, 1 and 0. Other types leave the line's
                // current texture alone.
                if (type >= 1 && type <= 3)
                    line->SetHeadTextureIndex(3 - type);
            }
            r->Update(cam.eye, cam.center, cam.up, false, true);
            SetCloseDepth(_MainProgram, -1.0f);
            SetCloseDepth(_ThickLineProgram, -1.0f);
            break;
        }
        case Kind::Light:
            r->SetVisible(lightVisible);
            r->Update(cam.eye, cam.center, cam.up, false, true);
            break;
        case Kind::Spline:
            r->SetVisible(splineVisible);
            SetCloseDepth(_MainProgram, 0.18f);
            SetCloseDepth(_ThickLineProgram, 0.18f);
            r->Update(zero, zero, zero, false, false);
            SetCloseDepth(_MainProgram, -1.0f);
            SetCloseDepth(_ThickLineProgram, -1.0f);
            break;
        case Kind::Tangent:
        case Kind::CP:
            r->Update(cam.eye, cam.center, cam.up, false, true);
            break;
        case Kind::Pin: {
            auto* pin = dynamic_cast<SimpleRenderable*>(r);
            // The joint that pins: a deleted temporary effector may still be named by its "Effector".
            SGBaseNode* joint = pin ? graph->GetSGNode(pin->GetSecondName()) : nullptr;
            // A failed cast or an unknown joint name also gives mode 0. The break below therefore
            // guarantees that pin and joint are both non-null in the rest of this case.
            const int mode = joint ? static_cast<int>(joint->ValueOf<IKSolver::EffectorType>("PinningMode")) : 0;
            // An unpinned joint skips Update as well as SetVisible, so its pin is not drawn from
            // here.
            if (mode == 0)
                break;
            const bool hasEffector = graph->GetSGNode(joint->ValueOf<std::string>("Effector")) != nullptr;
            // The pin shows while its joint is selected or while the effector named by the joint
            // still exists in the graph.
            r->SetVisible(joint->ValueOf<bool>("SelectedOut") || hasEffector);
            // The same reversed order as for effectors: mode 1 takes texture 2 and mode 3 takes
            // texture 0.
            if (mode >= 1 && mode <= 3)
                pin->SetSpriteTextureIndex(3 - mode);
            SetCloseDepth(_MainProgram, 0.15f);
            r->Update(cam.eye, cam.center, cam.up, false, true);
            SetCloseDepth(_MainProgram, -1.0f);
            break;
        }
        case Kind::Overlay:
            if (node && node->ValueOf<bool>("IsInViewport")) {
                // Blending is on for this one draw only and is turned off after it, so the
                // renderables that follow are drawn without it.
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                auto* overlay = dynamic_cast<ImageOverlayRenderable*>(r);
                // The image has to be updated before the render object is refreshed from it, and
                // both come before the draw. The flag is only read here, so several overlays can
                // react to the same change.
                if (overlay && _OverlaysChanged) {
                    overlay->UpdateImage();
                    overlay->RefreshRenderObject();
                }
                r->Update(zero, zero, zero, false, false);
                glDisable(GL_BLEND);
            }
            break;
        case Kind::RefPos:
            if (postureVisible) {
                SetCloseDepth(_MainProgram, 0.1f);
                r->Update(cam.eye, cam.center, cam.up, false, true);
                SetCloseDepth(_MainProgram, -1.0f);
            }
            break;
        case Kind::Trajectory: {
            r->SetVisible(true);
            SetCloseDepth(_MainProgram, -1.0f);
            const auto depth = trajectoryDepths.find(r);
            // "camdistance" carries this trajectory's depth, from 0 to 0.4, during its own draw.
            // It goes back to 0 afterwards because other lines share the thick line program.
            if (depth != trajectoryDepths.end())
                SetFloatUniform(_ThickLineProgram, "camdistance", static_cast<float>(depth->second));
            r->Update(zero, zero, zero, false, false);
            SetCloseDepth(_MainProgram, -1.0f);
            if (depth != trajectoryDepths.end())
                SetFloatUniform(_ThickLineProgram, "camdistance", 0.0f);
            break;
        }
        case Kind::Retargeter:
        case Kind::RetargetLine:
        case Kind::RetargetStart:
        case Kind::RetargetEnd:
            SetCloseDepth(_MainProgram, 0.18f);
            SetCloseDepth(_ThickLineProgram, 0.18f);
            r->Update(cam.eye, cam.center, cam.up, false, true);
            SetCloseDepth(_MainProgram, -1.0f);
            SetCloseDepth(_ThickLineProgram, -1.0f);
            break;
        case Kind::Mirroring:
            r->Update(cam.eye, cam.center, cam.up, true, true);
            break;
        default:
            break; // bones, meshes and the rest are drawn by the instanced and mesh passes
        }
    }
}

// ---- Instanced passes ----

void TAVORenderer::BeginInstancedPass(const PassBuffers& buffers, const char* switchName, float closeDepth)
{
    const FrameCamera cam = ReadFrameCamera();
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    _InstancedProgram->bind();
    // The order fixes both sampler and unit: entry i goes with samplers[i] on unit maxUnits - 1 -
    // i. With 16 units, the four use 15, 14, 13 and 12, which keeps them away from the low units.
    const GLuint textures[4] = {buffers.wt, buffers.data, buffers.line, buffers.tanWT};
    const char* samplers[4] = {"WTTex", "dataTex", "boneOrLineTex", "TanWTTex"};
    for (int i = 0; i < 4; ++i) {
        // A pass that needs fewer buffers leaves the others at 0. Their samplers are not touched
        // and keep the unit set earlier.
        if (!textures[i])
            continue;
        glActiveTexture(GL_TEXTURE0 + maxUnits - 1 - i);
        glBindTexture(GL_TEXTURE_BUFFER, textures[i]);
        _InstancedProgram->setUniformValue(samplers[i], maxUnits - 1 - i);
    }
    // Back to unit 0, so that later texture calls do not land on a buffer texture's unit.
    glActiveTexture(GL_TEXTURE0);
    _InstancedProgram->setUniformValue("dataSize", 2);
    // One name is matched and the other switches are written as 0, so a pass does not depend on
    // what was on before. A name missing from PassSwitches would turn on none of them.
    for (const char* name : PassSwitches)
        _InstancedProgram->setUniformValue(name, std::strcmp(name, switchName) == 0 ? 1 : 0);
    _InstancedProgram->setUniformValue("faceCamera", 1);
    _InstancedProgram->setUniformValue("camEye", QVector3D(cam.eye.x, cam.eye.y, cam.eye.z));
    _InstancedProgram->setUniformValue("camUp", QVector3D(cam.up.x, cam.up.y, cam.up.z));
    _InstancedProgram->setUniformValue("textureStensil", 0);
    _InstancedProgram->setUniformValue("closeDepth", closeDepth);
    _InstancedProgram->setUniformValue("currentSize", static_cast<float>(RenderableDisplayScale));
    _InstancedProgram->release();
}

// Undoes what BeginInstancedPass and the callers switched on. It clears the whole switch table, so
// extra switches such as "renderRJoint" need no cleanup of their own.
void TAVORenderer::EndInstancedPass()
{
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    _InstancedProgram->bind();
    for (const char* name : PassSwitches)
        _InstancedProgram->setUniformValue(name, 0);
    _InstancedProgram->setUniformValue("faceCamera", 0);
    _InstancedProgram->setUniformValue("closeDepth", -1.0f);
    // Unbinds the four units whether or not this pass used them, counting down from the top
    // exactly as BeginInstancedPass does.
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(GL_TEXTURE0 + maxUnits - 1 - i);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    _InstancedProgram->release();
}

// Packs before reading the count, since the count describes the packed data. When control points
// are hidden it returns first, and nothing is packed.
void TAVORenderer::DrawControlPoints(bool trajectories)
{
    if (!ViewSetting("ControlPointVisible"))
        return;
    PackControlPointData(trajectories);
    // _InstanceCounts has one block per family, starting at 0 for trajectories and 4 for splines.
    // Within a block, the offsets are 0 for control points, 1 for handles, and 2 and 3 for the two
    // sets of tangent lines.
    const int count = _InstanceCounts[trajectories ? 0 : 4];
    if (count == 0)
        return;
    if (trajectories) {
        BeginInstancedPass({_TextureBuffers[TrajCPWT].texture, _TextureBuffers[TrajCPData].texture}, "renderCP", 0.15f);
        shapes.effectorSprite.DrawInstanced(count);
    } else {
        BeginInstancedPass({_TextureBuffers[SplineCPWT].texture, _TextureBuffers[SplineCPData].texture}, "renderCP",
                           0.15f);
        shapes.cpSphere.DrawInstanced(count);
        shapes.tangentTorus.DrawInstanced(count);
    }
    EndInstancedPass();
}

// Packs nothing itself: counts and buffers are used as they stand, so PackControlPointData must
// already have run for the same family. It draws the two sets of handles first, then the two sets
// of lines.
void TAVORenderer::DrawTangents(bool trajectories)
{
    const int base = trajectories ? 0 : 4;
    if (!ViewSetting("ControlPointVisible") || _InstanceCounts[base] == 0)
        return;
    const int handles = _InstanceCounts[base + 1];
    const TB cpWT = trajectories ? TrajCPWT : SplineCPWT, cpData = trajectories ? TrajCPData : SplineCPData;
    const TB tanWT[2] = {trajectories ? TrajTan1WT : SplineTan1WT, trajectories ? TrajTan2WT : SplineTan2WT};
    const TB tanData[2] = {trajectories ? TrajTan1Data : SplineTan1Data, trajectories ? TrajTan2Data : SplineTan2Data};
    const TB tanLine[2] = {trajectories ? TrajTan1Line : SplineTan1Line, trajectories ? TrajTan2Line : SplineTan2Line};
    Torus& handle = trajectories ? shapes.cpTorus : shapes.tangentTorus;
    Cube& lineBox = trajectories ? shapes.tangentCubeA : shapes.tangentCubeB;
    const double handleColours[2][4] = {{0.9, 0.5, 0.5, 1}, {0.5, 0.5, 0.9, 1}};
    for (int k = 0; k < 2; ++k) {
        BeginInstancedPass({_TextureBuffers[tanWT[k]].texture, _TextureBuffers[tanData[k]].texture},
                           "renderTangentPoint", 0.15f);
        // The handle shape is shared, so its colour is saved and put back. For splines it is the
        // same torus that DrawControlPoints draws in its own colour.
        const ColourRecord own = handle.GetColor();
        handle.SetColor(handleColours[k][0], handleColours[k][1], handleColours[k][2], handleColours[k][3]);
        handle.DrawInstanced(handles);
        handle.SetColor(own.r, own.g, own.b, own.a);
        EndInstancedPass();
    }
    for (int k = 0; k < 2; ++k) {
        // Lines take all four buffers: the control points, the line data and the transforms of the
        // handles at the other end. The order must match the samplers in BeginInstancedPass.
        BeginInstancedPass({_TextureBuffers[cpWT].texture, _TextureBuffers[cpData].texture,
                            _TextureBuffers[tanLine[k]].texture, _TextureBuffers[tanWT[k]].texture},
                           "renderTangentLine", 0.15f);
        // Has to be set for each pass that needs it, because BeginInstancedPass does not write
        // "spriteLen" and the bone passes use a different length.
        WithSpriteLength(_TangentSize);
        // k picks the line count at offset 2 or 3 of the block. It is separate from the handle
        // count, which both sets share.
        lineBox.DrawInstanced(_InstanceCounts[base + 2 + k]);
        EndInstancedPass();
    }
}

// Tells the shader how long the shape was built, so the length given should be the one passed to
// its Build. Binds and releases the program itself, so it may be called between BeginInstancedPass
// and the draw.
void TAVORenderer::WithSpriteLength(float length)
{
    _InstancedProgram->bind();
    _InstancedProgram->setUniformValue("spriteLen", length);
    _InstancedProgram->setUniformValue("currentSize", static_cast<float>(RenderableDisplayScale));
    _InstancedProgram->release();
}

void TAVORenderer::DrawJoints()
{
    // With nothing packed and no creation pending, a scan of the list decides whether packing is
    // worthwhile. This lets the first joint get through although the count is still 0.
    if (_JointCount == 0 && !_CreateJoints) {
        // The count is refreshed by the packers: look again when joints exist.
        bool any = false;
        for (BaseRenderable* r : _Renderables)
            any = any || r->GetObjectTypeId() == Kind::Joint;
        if (!any)
            return;
    }
    // Packing comes before the visibility test, so the buffers and the count are kept up to date
    // while joints are hidden.
    PackJointTransforms();
    PackJointData();
    if (_JointCount == 0 || !ViewSetting("JointVisible"))
        return;
    const PassBuffers buffers{_TextureBuffers[JointWT].texture, _TextureBuffers[JointData].texture};
    BeginInstancedPass(buffers, "renderJoint", 0.2f);
    // BeginInstancedPass has released the program, so it is bound again to add a second switch
    // beside "renderJoint". The torus draws with "renderRJoint" and the two cubes with
    // "renderRTJoint"; the first is turned off before the second goes on.
    _InstancedProgram->bind();
    _InstancedProgram->setUniformValue("renderRJoint", 1);
    _InstancedProgram->release();
    shapes.jointTorus.DrawInstanced(_JointCount);
    _InstancedProgram->bind();
    _InstancedProgram->setUniformValue("renderRJoint", 0);
    _InstancedProgram->setUniformValue("renderRTJoint", 1);
    _InstancedProgram->release();
    shapes.jointCubeA.DrawInstanced(_JointCount);
    shapes.jointCubeB.DrawInstanced(_JointCount);
    EndInstancedPass();
}

// Reads the transforms and data that DrawJoints packed and adds the line buffer, so it belongs
// after DrawJoints. Bones have no view setting of their own and hide together with the joints.
void TAVORenderer::DrawBones()
{
    if (!ViewSetting("JointVisible") || _BoneCount == 0)
        return;
    BeginInstancedPass({_TextureBuffers[JointWT].texture, _TextureBuffers[JointData].texture,
                        _TextureBuffers[BoneLine].texture},
                       "renderBone", 0.2f);
    WithSpriteLength(_BoneSpriteLen);
    shapes.boneSprite.DrawInstanced(_BoneCount);
    EndInstancedPass();
}

void TAVORenderer::DrawTransforms()
{
    bool any = false;
    for (BaseRenderable* r : _Renderables)
        any = any || r->GetObjectTypeId() == Kind::Transform;
    // Returns only if there is no transform in the list, none left in the packed count and none
    // waiting to be created. A leftover count still goes on to the packers, which can then bring
    // it up to date.
    if (!any && _TransformCount == 0 && !_CreateTrans)
        return;
    PackTransformTransforms();
    PackTransformData();
    if (_TransformCount == 0 || !ViewSetting("TransformVisible"))
        return;
    // Transforms go through the joint path of the shader, with the same two switches as the joint
    // torus but a sprite as the shape.
    BeginInstancedPass({_TextureBuffers[TransformWT].texture, _TextureBuffers[TransformData].texture}, "renderJoint",
                       0.2f);
    _InstancedProgram->bind();
    _InstancedProgram->setUniformValue("renderRJoint", 1);
    _InstancedProgram->release();
    shapes.transformSprite.DrawInstanced(_TransformCount);
    EndInstancedPass();
}

// Relies on the buffers packed by DrawTransforms, so it has to run after it.
void TAVORenderer::DrawTransformLines()
{
    if (!ViewSetting("TransformVisible") || _TransLineCount == 0)
        return;
    BeginInstancedPass({_TextureBuffers[TransformWT].texture, _TextureBuffers[TransformData].texture,
                        _TextureBuffers[TransLineData].texture},
                       "renderTransLine", 0.2f);
    WithSpriteLength(_BoneSpriteLen);
    shapes.transLineSprite.DrawInstanced(_TransLineCount);
    EndInstancedPass();
}

// Rebuilds the shared shapes, but only when the display scale differs from the one last applied.
// It creates and releases GL objects, so a GL context must be current. Each shape is released
// before its Build, which would otherwise start on top of the old GL objects.
void TAVORenderer::ReInitAllInstancedRenderObjects()
{
    if (AppliedDisplayScale == RenderableDisplayScale)
        return;
    auto colour = [](BaseRenderObject& o, const Color& c) { o.SetColor(c.r, c.g, c.b, c.a); };
    auto icon = [](Sprite& s, const std::vector<QOpenGLTexture*>& list, int index) {
        s.SetTextures(list);
        s.SetTextureIndex(index);
    };
    shapes.jointTorus.ReleaseGL();
    // 10 segments around the tube (sides), 20 around the ring (rings): a round ring, not a decagon.
    shapes.jointTorus.Build(_InstancedProgram, 0.015, 0.005, 0.005, 10, 20, false);
    colour(shapes.jointTorus, _JointColor);
    shapes.jointCubeA.ReleaseGL();
    shapes.jointCubeA.Build(_InstancedProgram, 0.03, 0.01, 0.01);
    colour(shapes.jointCubeA, _JointColor);
    shapes.jointCubeB.ReleaseGL();
    shapes.jointCubeB.Build(_InstancedProgram, 0.01, 0.03, 0.01);
    colour(shapes.jointCubeB, _JointColor);
    // The same member goes to the shader as "spriteLen" for bones and for transform lines. A new
    // length must be set here and again before transLineSprite below, or one of the two shapes
    // will not match the uniform.
    _BoneSpriteLen = 0.12f;
    shapes.boneSprite.ReleaseGL();
    // Width is a sixth of the length: 0.12 / 6 = 0.02.
    shapes.boneSprite.Build(_InstancedProgram, _BoneSpriteLen / 6.0, _BoneSpriteLen);
    icon(shapes.boneSprite, _BoneQTextures, 0);
    colour(shapes.boneSprite, _BoneColor);
    shapes.hitMarkerSphere.ReleaseGL();
    // Built for the main program, unlike the other shapes here, so it is not meant for the
    // instanced passes.
    shapes.hitMarkerSphere.Build(_MainProgram, 0.02, 10, 10);
    shapes.hitMarkerSphere.SetColor(0.7, 0.7, 1, 0.9);
    shapes.effectorSprite.ReleaseGL();
    shapes.effectorSprite.Build(_InstancedProgram, 0.05, 0.05);
    icon(shapes.effectorSprite, _EffectorQTextures, 0);
    shapes.effectorSprite.SetColor(0.5, 0, 0, 1);
    shapes.cpTorus.ReleaseGL();
    shapes.cpTorus.Build(_InstancedProgram, 0.02, 0.004, 0.004, 10, 10, false);
    shapes.cpTorus.SetColor(1, 0, 0, 1);
    shapes.cpSphere.ReleaseGL();
    shapes.cpSphere.Build(_InstancedProgram, 0.012, 10, 10);
    shapes.cpSphere.SetColor(0.5, 0.25, 0, 1);
    shapes.tangentTorus.ReleaseGL();
    shapes.tangentTorus.Build(_InstancedProgram, 0.017, 0.0034, 0.0034, 10, 10, false);
    shapes.tangentTorus.SetColor(1, 0.5, 0, 1);
    _TangentSize = 0.01f;
    for (Cube* box : {&shapes.tangentCubeA, &shapes.tangentCubeB}) {
        box->ReleaseGL();
        // Long along the second axis and a fifth as thick on the others: 0.01 against 0.002.
        // DrawTangents passes the same _TangentSize as the sprite length.
        box->Build(_InstancedProgram, _TangentSize / 5.0, _TangentSize, _TangentSize / 5.0);
        box->SetColor(1, 1, 1, 0.5);
    }
    shapes.transformSprite.ReleaseGL();
    shapes.transformSprite.Build(_InstancedProgram, 0.04, 0.04);
    icon(shapes.transformSprite, _JointQTextures, 2);
    colour(shapes.transformSprite, _TransformColor);
    _BoneSpriteLen = 0.12f;
    shapes.transLineSprite.ReleaseGL();
    shapes.transLineSprite.Build(_InstancedProgram, _BoneSpriteLen / 6.0, _BoneSpriteLen);
    icon(shapes.transLineSprite, _TransLineQTextures, 0);
    colour(shapes.transLineSprite, _TransLineColor);
    // Recorded once the shapes are built, so further calls return early until the scale changes
    // again.
    AppliedDisplayScale = RenderableDisplayScale;
    std::cout << "ReInitAllInstancedRenderObjects()" << std::string(47, '.') << "\n";
}

} // namespace TAVO::Renderer
