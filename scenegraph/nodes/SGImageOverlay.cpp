/*
 * Feeds an ImageOverlay object from node attributes and passes its selection on to the transform
 * above it. ReadInputs compares each stored input with the overlay and calls the setter only on a
 * difference; changes of selection or viewport state also climb the Parent chain through
 * SelectParentTransform, which writes to another node. Compute takes over the parent's world
 * matrix, and WriteOutputs publishes it with the overlay's selection.
 */
#include "scenegraph/nodes/SGImageOverlay.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/scene/ImageOverlay.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using namespace NodeInputs;
using SceneObj::ImageOverlay;

namespace {
// Null for an empty pointer or an object of another type; callers test for it.
ImageOverlay* AsOverlay(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<ImageOverlay*>(object.get());
}

// Reads the input and stores it through the setter when it differs from the overlay's value
// (exact comparison, so a NaN is always stored).
template <class T, class Getter, class Setter>
void StoreWhenDifferent(const SGBaseNode& node, const char* name, ImageOverlay* overlay, Getter get, Setter set)
{
    // The read comes before the overlay test, so the input is brought up to date even when there
    // is no overlay to store it in.
    const T value = Read<T>(node, name);
    if (overlay && !(value == (overlay->*get)()))
        (overlay->*set)(value);
}
} // namespace

SGImageOverlay::SGImageOverlay(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const ImageOverlay* overlay = AsOverlay(Object);
    // Declared outside the if because overlay points into it until the last attribute below is
    // made. Object stays as it is, so later casts still give null.
    std::unique_ptr<ImageOverlay> defaults;
    if (!overlay) {
        defaults = std::make_unique<ImageOverlay>("");
        overlay = defaults.get();
    }
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddPixmapByteArrayAttribute("Image", Input, FromInputs, true, overlay->GetImage());
    AddIntAttribute("Width", Input, FromInputs, true, overlay->GetWidth());
    AddIntAttribute("Height", Input, FromInputs, true, overlay->GetHeight());
    AddDoubleAttribute("Opacity", Input, FromInputs, true, overlay->GetOpacity());
    // KnotValue, Frame, Left and Right start from constants and not from the overlay, since
    // ReadInputs never stores them there; their values live in the attributes alone.
    AddDoubleAttribute("KnotValue", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("Frame", Input, FromInputs, true, 0.0);
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, overlay->GetSelected());
    AddColorAttribute("PencilColor", Input, FromInputs, true, overlay->GetPencilColor());
    AddColorAttribute("TransColor", Input, FromInputs, true, overlay->GetTransColor());
    AddDoubleAttribute("BrushSize", Input, FromInputs, true, overlay->GetBrushSize());
    AddBoolAttribute("IsBackground", Input, FromInputs, true, overlay->GetIsBackground());
    AddBoolAttribute("Enabled", Input, FromInputs, true, overlay->GetEnabled());
    AddBoolAttribute("IsInViewport", Input, FromInputs, true, overlay->GetIsInViewport());
    AddBoolAttribute("IsActive", Input, FromInputs, true, overlay->GetIsActive());
    AddStringAttribute("VideoFileName", Input, FromInputs, true, overlay->GetVideoFileName());
    AddBoolAttribute("PlayVideo", Input, FromInputs, false, false);
    AddDoubleAttribute("Left", Input, FromInputs, true, 2.0);
    AddDoubleAttribute("Right", Input, FromInputs, true, 2.0);
    AddBoolAttribute("SynWithTimeline", Input, FromInputs, true, false);
    AddDoubleAttribute("PosX", Input, FromInputs, true, overlay->GetPosX());
    AddDoubleAttribute("PosY", Input, FromInputs, true, overlay->GetPosY());
    AddDoubleAttribute("ScaleX", Input, FromInputs, true, overlay->GetScaleX());
    AddDoubleAttribute("ScaleY", Input, FromInputs, true, overlay->GetScaleY());
    AddDoubleAttribute("Aspect", Input, FromInputs, true, overlay->GetAspect());
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, Math::Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, overlay->GetSelected());
    // WriteOutputs does not touch PlaybackPos, SeekPos or Mute, so evaluating the node leaves
    // whatever was set in them.
    AddDoubleAttribute("PlaybackPos", Output, NeverDirty, false, 0.0);
    AddDoubleAttribute("SeekPos", Output, NeverDirty, false, 0.0);
    AddBoolAttribute("Mute", Output, NeverDirty, false, false);
}

SGImageOverlay::~SGImageOverlay() = default;

void SGImageOverlay::StashAttribVal()
{
    if (ImageOverlay* overlay = AsOverlay(Object))
        overlay->StashLocalParams();
}

int SGImageOverlay::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGImageOverlay::ReadInputs()
{
    ImageOverlay* overlay = AsOverlay(Object);
    (void)Read<std::string>(*this, "Parent");
    StoreWhenDifferent<int>(*this, "Width", overlay, &ImageOverlay::GetWidth, &ImageOverlay::SetWidth);
    StoreWhenDifferent<int>(*this, "Height", overlay, &ImageOverlay::GetHeight, &ImageOverlay::SetHeight);
    StoreWhenDifferent<double>(*this, "Opacity", overlay, &ImageOverlay::GetOpacity, &ImageOverlay::SetOpacity);
    for (const char* name : {"KnotValue", "Left", "Right", "Frame"})
        (void)Read<double>(*this, name); // the renderable reads these from the attributes
    StoreWhenDifferent<SceneObj::QPixmapByteArray>(*this, "Image", overlay, &ImageOverlay::GetImage,
                                                   &ImageOverlay::SetImage);

    // Both flags are read before either is compared. Together the two blocks below make the parent
    // transform follow "selected and in the viewport", telling it only when one of the two
    // changes.
    const bool selected = Read<bool>(*this, "SelectedIn");
    const bool inViewport = Read<bool>(*this, "IsInViewport");
    // This block still sees the old selection. If both flags go from true to false, it deselects
    // the transform here, and the next block, finding the overlay out of the viewport, makes no
    // second call.
    if (overlay && inViewport != overlay->GetIsInViewport()) {
        overlay->SetIsInViewport(inViewport);
        if (overlay->GetSelected())
            SelectParentTransform(inViewport);
    }
    // This block sees the new viewport state. If both flags go from false to true, the block above
    // makes no call because the overlay is not yet selected, and this one selects the transform.
    // An overlay selected outside the viewport is only recorded; the transform hears of it when
    // the overlay enters the viewport.
    if (overlay && selected != overlay->GetSelected()) {
        overlay->SetSelected(selected);
        if (overlay->GetIsInViewport())
            SelectParentTransform(selected);
    }

    StoreWhenDifferent<Color>(*this, "PencilColor", overlay, &ImageOverlay::GetPencilColor,
                              &ImageOverlay::SetPencilColor);
    StoreWhenDifferent<Color>(*this, "TransColor", overlay, &ImageOverlay::GetTransColor, &ImageOverlay::SetTransColor);
    StoreWhenDifferent<double>(*this, "BrushSize", overlay, &ImageOverlay::GetBrushSize, &ImageOverlay::SetBrushSize);
    StoreWhenDifferent<bool>(*this, "Enabled", overlay, &ImageOverlay::GetEnabled, &ImageOverlay::SetEnabled);
    StoreWhenDifferent<bool>(*this, "IsBackground", overlay, &ImageOverlay::GetIsBackground,
                             &ImageOverlay::SetIsBackground);
    StoreWhenDifferent<std::string>(*this, "VideoFileName", overlay, &ImageOverlay::GetVideoFileName,
                                    &ImageOverlay::SetVideoFileName);
    (void)Read<bool>(*this, "PlayVideo");
    (void)Read<bool>(*this, "SynWithTimeline");
    StoreWhenDifferent<bool>(*this, "IsActive", overlay, &ImageOverlay::GetIsActive, &ImageOverlay::SetIsActive);
    StoreWhenDifferent<double>(*this, "PosX", overlay, &ImageOverlay::GetPosX, &ImageOverlay::SetPosX);
    StoreWhenDifferent<double>(*this, "PosY", overlay, &ImageOverlay::GetPosY, &ImageOverlay::SetPosY);
    StoreWhenDifferent<double>(*this, "ScaleX", overlay, &ImageOverlay::GetScaleX, &ImageOverlay::SetScaleX);
    StoreWhenDifferent<double>(*this, "ScaleY", overlay, &ImageOverlay::GetScaleY, &ImageOverlay::SetScaleY);
    StoreWhenDifferent<double>(*this, "Aspect", overlay, &ImageOverlay::GetAspect, &ImageOverlay::SetAspect);
    // Kept after the setters so that the stash holds this evaluation's position, scale and aspect;
    // placed earlier, it would take the previous ones.
    if (StashRequested(*this))
        StashAttribVal();
}

void SGImageOverlay::Compute()
{
    // The parent's matrix is taken unchanged: PosX, PosY, ScaleX and ScaleY go to the overlay and
    // are not multiplied in. World holds it until WriteOutputs and needs no overlay.
    World = Read<Math::Mat4x4>(*this, "ParentWorldTransform");
}

void SGImageOverlay::WriteOutputs()
{
    Write(*this, "WorldTransform", World);
    // Taken from the overlay and not from SelectedIn, so it shows the state that was really
    // stored. Without an overlay the output keeps its first value.
    if (const ImageOverlay* overlay = AsOverlay(Object))
        Write(*this, "SelectedOut", overlay->GetSelected());
}

// Finds the nearest transform above this node and gives it the selection flag. Nodes of other
// types on the way are passed over, and transforms further up are not touched.
void SGImageOverlay::SelectParentTransform(bool flag)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // The climb starts from the registered node with this UUID. If the graph does not know it,
    // current is null, the loop is skipped and the error below is logged.
    SGBaseNode* current = graph->GetSGNode(GetUUID());
    SGBaseNode* transform = nullptr;
    // Each step climbs to a registered node; a cycle of Parent values cannot be connected (the graph
    // refuses cycles), but a written value could form one, so the climb is bounded by the node count.
    for (std::size_t steps = graph->GetSGNodeMap().size() + 1; current && steps > 0; --steps) {
        auto* parent = current->GetAttributeAs<std::string>("Parent");
        // Parent holds a UUID. A missing attribute or a UUID that no node has ends the climb
        // without a transform.
        SGBaseNode* next = parent ? graph->GetSGNode(parent->GetValue()) : nullptr;
        if (!next)
            break;
        if (next->GetType() == ToInt(NodeType::Transform)) {
            transform = next;
            break;
        }
        current = next;
    }
    if (!transform) {
        spdlog::critical("ERROR: SGImageOverlay Parent Search Reached the SGRoot without Encountering a parent "
                         "SGTransform.");
        return;
    }
    // The flag is compared with the output, the state the transform reports, and SelectedIn is
    // left alone when they agree. ForceUpdate is read in both cases, so a selection written here
    // is evaluated at once.
    if (flag != Read<bool>(*transform, "SelectedOut"))
        Write(*transform, "SelectedIn", flag);
    (void)Read<bool>(*transform, "ForceUpdate");
}

} // namespace TAVO::SG
