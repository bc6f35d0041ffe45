/*
 * Passes an animation layer's properties through the node: ReadInputs copies the input attributes
 * into the wrapped AnimationLayer, and WriteOutputs publishes the layer's state on the matching
 * "Out" attributes. The layer object is the state the two steps share, so the outputs are current
 * only when the reading step ran first.
 */
#include "scenegraph/nodes/SGAnimationLayer.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/animation/AnimationLayer.h"

namespace TAVO::SG {

using Animation::AnimationLayer;
using Animation::AnimationLayerType;

SGAnimationLayer::SGAnimationLayer(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const AnimationLayer defaults("");
    // Both branches are lvalues, so this binds to the real layer without copying it. When the
    // object is absent or of another class, the defaults supply the starting values.
    const AnimationLayer& layer = AnimIO::ObjectAs<AnimationLayer>(Object) ? *AnimIO::ObjectAs<AnimationLayer>(Object) : defaults;
    AddTypedAttribute<AnimationLayerType>("AnimationLayerType", Input, FromInputs, true, layer.GetAnimationLayerType());
    AddDoubleAttribute("Weight", Input, FromInputs, true, layer.GetWeight());
    AddBoolAttribute("Mute", Input, FromInputs, true, layer.GetMute());
    AddIntAttribute("LayerIndex", Input, FromInputs, true, layer.GetLayerIndex());
    AddTypedAttribute<Color>("Color", Input, FromInputs, true, layer.GetColor());
    // Unlike the inputs above, Parent is declared NeverDirty and has no output twin.
    AddStringAttribute("Parent", Input, NeverDirty, true, "");
    AddTypedAttribute<AnimationLayerType>("AnimationLayerTypeOut", Output, FromInputs, true,
                                          layer.GetAnimationLayerType());
    AddDoubleAttribute("WeightOut", Output, FromInputs, true, layer.GetWeight());
    AddBoolAttribute("MuteOut", Output, FromInputs, true, layer.GetMute());
    AddIntAttribute("LayerIndexOut", Output, FromInputs, true, layer.GetLayerIndex());
    AddTypedAttribute<Color>("ColorOut", Output, FromInputs, true, layer.GetColor());
}

int SGAnimationLayer::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGAnimationLayer::ReadInputs()
{
    // Reading comes before the class test, so the inputs are evaluated even without a layer. A
    // missing attribute reads as T{}: without "Weight" the layer below gets weight 0.0.
    const auto type = AnimIO::Read<AnimationLayerType>(*this, "AnimationLayerType");
    const double weight = AnimIO::Read<double>(*this, "Weight");
    const bool mute = AnimIO::Read<bool>(*this, "Mute");
    const int index = AnimIO::Read<int>(*this, "LayerIndex");
    const Color color = AnimIO::Read<Color>(*this, "Color");
    (void)AnimIO::Read<std::string>(*this, "Parent");
    if (AnimationLayer* layer = AnimIO::ObjectAs<AnimationLayer>(Object)) {
        layer->SetAnimationLayerType(type);
        layer->SetWeight(weight);
        layer->SetMute(mute);
        layer->SetLayerIndex(index);
        layer->SetColor(color);
    }
}

void SGAnimationLayer::WriteOutputs()
{
    const AnimationLayer* layer = AnimIO::ObjectAs<AnimationLayer>(Object);
    // Without a layer the outputs keep the values they hold.
    if (!layer)
        return;
    // Write deduces the attribute type from the getter's result, so it must match the type
    // declared in the constructor; a mismatch finds no attribute and writes nothing.
    AnimIO::Write(*this, "AnimationLayerTypeOut", layer->GetAnimationLayerType());
    AnimIO::Write(*this, "WeightOut", layer->GetWeight());
    AnimIO::Write(*this, "MuteOut", layer->GetMute());
    AnimIO::Write(*this, "LayerIndexOut", layer->GetLayerIndex());
    AnimIO::Write(*this, "ColorOut", layer->GetColor());
}

} // namespace TAVO::SG
