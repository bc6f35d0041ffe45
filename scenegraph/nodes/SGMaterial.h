#pragma once
// SGMaterial: the node of one surface material. Colours, shininess, tiling, shading model and
// textures are inputs copied into the wrapped Material when they differ; "hasTransparency" tells
// whether the material needs the transparent pass. The node is not undoable.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGMaterial : public SGBaseNode {
public:
    explicit SGMaterial(std::shared_ptr<Base::BaseNode> object);

    int GetType() override;
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;
};

} // namespace TAVO::SG
