/*
 * Builds and edits the scene objects that a loader fills: polygon lists, layers, material
 * properties, curves, and the node tree with its transforms. Polygon queries rest on polygonStarts
 * and polygonVertices, which AddPolygon extends together. Node transforms go through EulerMatrix,
 * and ResetPivotSetAndConvertAnimation returns to angles through MatrixToEuler, so the two must
 * agree on rotation order. That method rewrites the node's rotation curves in the scene's stacks
 * first and the node's own angles afterwards, because the angles still serve as fallback while
 * curves are sampled.
 */
#include "importexport/fbxkit/FbxKitScene.h"

#include "core/math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace TAVO::FbxKit {

Math::Mat4x4 EulerMatrix(const Math::Vec3& degrees)
{
    return Math::Quaternion::FromEulerDegrees(degrees.x, degrees.y, degrees.z).ToMat4x4();
}

// Only the rotation part of the decomposition is used; the scale and translation it also yields
// are dropped.
Math::Vec3 MatrixToEuler(const Math::Mat4x4& rotation)
{
    Math::Quaternion q;
    Math::Vec3 scale;
    Math::Vec3 translation;
    rotation.DecomposeRows(q, scale, translation);
    return q.ToEuler(Math::EulerRotationSequence::zyx);
}

int Mesh::GetPolygonSize(int polygon) const
{
    if (polygon < 0 || polygon >= GetPolygonCount())
        return 0;
    const auto i = static_cast<std::size_t>(polygon);
    // With starts {0, 4} and 7 stored vertices, polygon 0 has 4 - 0 = 4 corners and polygon 1, the
    // last, has 7 - 4 = 3.
    const int end = i + 1 < polygonStarts.size() ? polygonStarts[i + 1] : static_cast<int>(polygonVertices.size());
    // Starts that run backwards would give a negative size, which becomes 0.
    return std::max(0, end - polygonStarts[i]);
}

int Mesh::GetPolygonVertex(int polygon, int corner) const
{
    // The polygon number must be valid here; only the summed position is checked against the
    // vertex list.
    const int at = polygonStarts[static_cast<std::size_t>(polygon)] + corner;
    if (at < 0 || at >= static_cast<int>(polygonVertices.size()))
        return -1;
    return polygonVertices[static_cast<std::size_t>(at)];
}

void Mesh::AddPolygon(const std::vector<int>& corners)
{
    // The start must be taken before the corners are appended, while the list's length is still
    // the index of the first new corner.
    polygonStarts.push_back(static_cast<int>(polygonVertices.size()));
    polygonVertices.insert(polygonVertices.end(), corners.begin(), corners.end());
}

const Layer* Mesh::GetLayer(int index) const
{
    if (index < 0 || index >= static_cast<int>(layers.size()))
        return nullptr;
    return &layers[static_cast<std::size_t>(index)];
}

Layer& Mesh::LayerAt(int index)
{
    // Growing may move the layers, so references and GetLayer pointers taken earlier can dangle.
    // The index must not be negative.
    if (static_cast<int>(layers.size()) <= index)
        layers.resize(static_cast<std::size_t>(index) + 1);
    return layers[static_cast<std::size_t>(index)];
}

const MaterialProperty* SurfaceMaterial::FindProperty(const std::string& name) const
{
    const auto found = Properties.find(name);
    return found == Properties.end() ? nullptr : &found->second;
}

MaterialProperty& SurfaceMaterial::SetProperty(const std::string& name, std::vector<double> value)
{
    // An existing property keeps its textures and layered count; only its value is replaced.
    MaterialProperty& property = Properties[name];
    property.value = std::move(value);
    return property;
}

AnimCurve* AnimLayer::GetCurve(const Node* node, TransformProperty property, int channel) const
{
    const auto found = Curves.find({node, static_cast<int>(property), channel});
    return found == Curves.end() ? nullptr : found->second.get();
}

AnimCurve& AnimLayer::CreateCurve(const Node* node, TransformProperty property, int channel)
{
    // A curve already held under the key is returned with its keys intact.
    auto& curve = Curves[{node, static_cast<int>(property), channel}];
    if (!curve)
        curve = std::make_shared<AnimCurve>();
    return *curve;
}

void Node::AddNodeAttribute(std::shared_ptr<NodeAttribute> attribute)
{
    if (!attribute)
        return;
    // A shared attribute keeps the first node it was added to as its owner.
    if (!attribute->Owner)
        attribute->Owner = this;
    Attributes.push_back(std::move(attribute));
}

void Node::RemoveNodeAttribute(const NodeAttribute* attribute)
{
    std::erase_if(Attributes, [attribute](const auto& held) { return held.get() == attribute; });
}

SurfaceMaterial* Node::GetMaterial(int index) const
{
    if (index < 0 || index >= GetMaterialCount())
        return nullptr;
    return materials[static_cast<std::size_t>(index)].get();
}

Math::Mat4x4 Node::EvaluateLocalTransform() const
{
    // The transpose serves as the inverse because a rotation matrix is orthogonal. In row form the
    // leftmost factor, the inverse post-rotation, acts first.
    const Math::Mat4x4 rotation =
        EulerMatrix(postRotation).Transpose().Multiply(EulerMatrix(lclRotation)).Multiply(EulerMatrix(preRotation));
    return Math::Mat4x4::ComposeSRT(lclScaling, rotation, lclTranslation);
}

Math::Mat4x4 Node::GeometricOffset() const
{
    return Math::Mat4x4::ComposeSRT(geometricScaling, EulerMatrix(geometricRotation), geometricTranslation);
}

namespace {

bool IsZero(const Math::Vec3& v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// The curve's value at frame (keys held before the first and after the last, linear between).
double ValueAt(const AnimCurve& curve, double frame)
{
    const auto& keys = curve.keys;
    if (keys.empty())
        return 0.0;
    if (frame <= keys.front().GetFrameCountPrecise())
        return keys.front().value;
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const double t1 = keys[k].GetFrameCountPrecise();
        if (frame <= t1) {
            const double t0 = keys[k - 1].GetFrameCountPrecise();
            // Between keys at frames 0 and 10 with values 0 and 20, frame 5 gives f = 0.5 and the
            // value 10.
            const double f = t1 > t0 ? (frame - t0) / (t1 - t0) : 1.0;
            return keys[k - 1].value + f * (keys[k].value - keys[k - 1].value);
        }
    }
    return keys.back().value;
}

} // namespace

void Node::ResetPivotSetAndConvertAnimation(Scene& scene, double frameRate)
{
    (void)frameRate; // keys keep their own times; the three channels are sampled at their union
    if (IsZero(preRotation) && IsZero(postRotation))
        return;
    const Math::Mat4x4 pre = EulerMatrix(preRotation);
    const Math::Mat4x4 postInverse = EulerMatrix(postRotation).Transpose();
    // The same product as in EvaluateLocalTransform, so the folded angles describe the same turn.
    const auto fold = [&](const Math::Vec3& degrees) {
        return MatrixToEuler(postInverse.Multiply(EulerMatrix(degrees)).Multiply(pre));
    };
    for (const auto& stack : scene.animStacks) {
        for (const auto& layer : stack ? stack->layers : std::vector<std::shared_ptr<AnimLayer>>{}) {
            std::array<AnimCurve*, 3> curves{};
            std::set<double> seconds;
            for (int c = 0; c < 3; ++c) {
                curves[static_cast<std::size_t>(c)] = layer->GetCurve(this, TransformProperty::Rotation, c);
                if (curves[static_cast<std::size_t>(c)]) {
                    for (const AnimKey& key : curves[static_cast<std::size_t>(c)]->keys)
                        seconds.insert(key.seconds);
                }
            }
            if (seconds.empty())
                continue;
            std::array<std::vector<AnimKey>, 3> folded;
            for (double s : seconds) {
                // A channel without a curve takes its angle from lclRotation.
                Math::Vec3 angles = lclRotation;
                for (int c = 0; c < 3; ++c) {
                    if (const AnimCurve* curve = curves[static_cast<std::size_t>(c)])
                        angles.At(c) = ValueAt(*curve, s * DefaultFramesPerSecond);
                }
                const Math::Vec3 result = fold(angles);
                for (int c = 0; c < 3; ++c)
                    folded[static_cast<std::size_t>(c)].push_back({s, static_cast<float>(result.At(c))});
            }
            // Written only after all samples are taken, since curves points at these same objects.
            // All three channels are written because folding can spread a turn about one axis over
            // the others.
            for (int c = 0; c < 3; ++c)
                layer->CreateCurve(this, TransformProperty::Rotation, c).keys = std::move(folded[static_cast<std::size_t>(c)]);
        }
    }
    lclRotation = fold(lclRotation);
    // Cleared because lclRotation now contains both; otherwise EvaluateLocalTransform would apply
    // them twice.
    preRotation = postRotation = {0.0, 0.0, 0.0};
}

Node& Scene::CreateNode(const std::string& name, Node* parent)
{
    NodesOwned.push_back(std::make_unique<Node>(name));
    // The node lives behind a unique_ptr, so its address stays valid when NodesOwned grows.
    Node& node = *NodesOwned.back();
    node.Parent = parent ? parent : GetRootNode();
    node.Parent->Children.push_back(&node);
    return node;
}

std::vector<Mesh*> Scene::GetGeometries() const
{
    std::vector<Mesh*> meshes;
    for (const auto& node : NodesOwned) {
        // A mesh shared by several nodes is listed once for each of them.
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            if (auto* mesh = dynamic_cast<Mesh*>(node->GetNodeAttributeByIndex(a)))
                meshes.push_back(mesh);
        }
    }
    return meshes;
}

} // namespace TAVO::FbxKit
