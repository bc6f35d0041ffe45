// Axis-system conversion of a kit scene. Two axis systems differ by a signed permutation of the
// axes; when it keeps the handedness it is a turn, which only the top nodes need to take. When it
// changes the handedness no rotation can express it, so the whole scene is mirrored in the file's Z
// axis first and the rest is again a turn.
#include "importexport/fbxkit/FbxKitScene.h"

#include <algorithm>
#include <array>
#include <set>

namespace TAVO::FbxKit {

namespace {

using Axes3 = std::array<std::array<int, 3>, 3>;

// The unit vector of axis (0 X, 1 Y, 2 Z) times sign.
std::array<int, 3> AxisVector(int axis, int sign)
{
    std::array<int, 3> v{0, 0, 0};
    v[static_cast<std::size_t>(std::clamp(axis, 0, 2))] = sign < 0 ? -1 : 1;
    return v;
}

// Rows side, up, front.
Axes3 Basis(const AxisSystem& axes)
{
    return {AxisVector(axes.coordAxis, axes.coordSign), AxisVector(axes.upAxis, axes.upSign),
            AxisVector(axes.frontAxis, axes.frontSign)};
}

int Determinant(const Axes3& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Z → −Z: rotations about X and Y turn the other way, rotations about Z keep their sense.
Math::Vec3 MirrorAngles(const Math::Vec3& degrees)
{
    return {-degrees.x, -degrees.y, degrees.z};
}

// M · m · M with M = diag(1, 1, −1, 1).
void MirrorMatrix(Math::Mat4x4& m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if ((r == 2) != (c == 2))
                m.m[r * 4 + c] = -m.m[r * 4 + c];
        }
    }
}

// Reverses the corner order of each polygon after its first corner, and with it every element
// stored per polygon vertex, so faces keep pointing outwards after the mirror.
void ReverseWinding(Mesh& mesh)
{
    std::vector<int> order; // new corner position → old corner position, over all polygon vertices
    order.reserve(mesh.polygonVertices.size());
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int start = mesh.polygonStarts[static_cast<std::size_t>(p)];
        const int size = mesh.GetPolygonSize(p);
        for (int c = 0; c < size; ++c)
            order.push_back(start + (c == 0 ? 0 : size - c));
    }
    if (order.size() != mesh.polygonVertices.size())
        return; // starts out of order: a damaged mesh the loader's own checks refuse
    const auto reorder = [&order](auto& values) {
        if (values.size() != order.size())
            return;
        auto copy = values;
        for (std::size_t i = 0; i < order.size(); ++i)
            values[i] = copy[static_cast<std::size_t>(order[i])];
    };
    const auto reorderElement = [&](auto& element) {
        if (!element || element->mapping != MappingMode::ByPolygonVertex)
            return;
        if (element->reference == ReferenceMode::Direct)
            reorder(element->directArray);
        else
            reorder(element->indexArray);
    };
    reorder(mesh.polygonVertices);
    for (Layer& layer : mesh.layers) {
        reorderElement(layer.normals);
        reorderElement(layer.uvs);
    }
}

void MirrorMesh(Mesh& mesh)
{
    for (Math::Vec3& point : mesh.controlPoints)
        point.z = -point.z;
    for (Layer& layer : mesh.layers) {
        if (layer.normals) {
            for (Math::Vec3& normal : layer.normals->directArray)
                normal.z = -normal.z;
        }
    }
    ReverseWinding(mesh);
    for (const auto& skin : mesh.skins) {
        for (const auto& cluster : skin ? skin->clusters : std::vector<std::shared_ptr<Cluster>>{}) {
            if (cluster) {
                MirrorMatrix(cluster->transformMatrix);
                MirrorMatrix(cluster->transformLinkMatrix);
            }
        }
    }
}

void Negate(AnimCurve* curve)
{
    if (!curve)
        return;
    for (AnimKey& key : curve->keys)
        key.value = -key.value;
}

void MirrorScene(Scene& scene)
{
    std::set<Mesh*> meshes; // a mesh shared by several nodes is mirrored once
    for (int n = 0; n < scene.GetNodeCount(); ++n) {
        Node* node = scene.GetNode(n);
        node->lclTranslation.z = -node->lclTranslation.z;
        node->lclRotation = MirrorAngles(node->lclRotation);
        node->preRotation = MirrorAngles(node->preRotation);
        node->postRotation = MirrorAngles(node->postRotation);
        node->geometricTranslation.z = -node->geometricTranslation.z;
        node->geometricRotation = MirrorAngles(node->geometricRotation);
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            if (auto* mesh = dynamic_cast<Mesh*>(node->GetNodeAttributeByIndex(a)))
                meshes.insert(mesh);
        }
        for (const auto& stack : scene.animStacks) {
            for (const auto& layer : stack ? stack->layers : std::vector<std::shared_ptr<AnimLayer>>{}) {
                if (!layer)
                    continue;
                Negate(layer->GetCurve(node, TransformProperty::Translation, 2));
                Negate(layer->GetCurve(node, TransformProperty::Rotation, 0));
                Negate(layer->GetCurve(node, TransformProperty::Rotation, 1));
            }
        }
    }
    for (Mesh* mesh : meshes)
        MirrorMesh(*mesh);
}

// The top node's translation curves after the turn: each target channel is one source channel,
// perhaps negated. A channel whose source has no curve is left without keys.
void TurnTranslationCurves(Scene& scene, const Node* top, const Axes3& turn)
{
    for (const auto& stack : scene.animStacks) {
        for (const auto& layer : stack ? stack->layers : std::vector<std::shared_ptr<AnimLayer>>{}) {
            if (!layer)
                continue;
            std::array<std::vector<AnimKey>, 3> before;
            std::array<bool, 3> keyed{};
            for (int r = 0; r < 3; ++r) {
                if (const AnimCurve* curve = layer->GetCurve(top, TransformProperty::Translation, r)) {
                    before[static_cast<std::size_t>(r)] = curve->keys;
                    keyed[static_cast<std::size_t>(r)] = true;
                }
            }
            if (!keyed[0] && !keyed[1] && !keyed[2])
                continue;
            for (int c = 0; c < 3; ++c) {
                int source = 0;
                while (source < 2 && turn[static_cast<std::size_t>(source)][static_cast<std::size_t>(c)] == 0)
                    ++source;
                const int sign = turn[static_cast<std::size_t>(source)][static_cast<std::size_t>(c)];
                AnimCurve* target = layer->GetCurve(top, TransformProperty::Translation, c);
                if (!keyed[static_cast<std::size_t>(source)]) {
                    if (target)
                        target->keys.clear();
                    continue;
                }
                auto keys = before[static_cast<std::size_t>(source)];
                for (AnimKey& key : keys)
                    key.value = static_cast<float>(sign) * key.value;
                layer->CreateCurve(top, TransformProperty::Translation, c).keys = std::move(keys);
            }
        }
    }
}

} // namespace

bool AxisSystem::IsRightHanded() const
{
    return Determinant(Basis(*this)) > 0;
}

void AxisSystem::ConvertScene(Scene& scene) const
{
    AxisSystem& source = scene.GetGlobalSettings().axisSystem;
    if (source == *this)
        return;
    // turn[r][c]: how much of source axis r goes to target axis c (row form: v' = v · turn).
    const Axes3 from = Basis(source);
    const Axes3 to = Basis(*this);
    Axes3 turn{};
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c)
                turn[r][c] += from[k][r] * to[k][c];
        }
    }
    if (Determinant(turn) < 0) {
        MirrorScene(scene);
        // v · turn = (v · Mz) · (Mz · turn): what the mirror did is taken out of the turn.
        for (int& entry : turn[2])
            entry = -entry;
    }
    Math::Mat4x4 turnMatrix;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            turnMatrix.m[r * 4 + c] = turn[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
    Node* root = scene.GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i) {
        Node* top = root->GetChild(i);
        const Math::Vec3 t = top->lclTranslation;
        Math::Vec3 turned{0.0, 0.0, 0.0};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r)
                turned.At(c) += t.At(r) * turn[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        }
        top->lclTranslation = turned;
        TurnTranslationCurves(scene, top, turn);
        // The turn applies after the node's own rotation: it becomes part of the pre-rotation, which
        // ResetPivotSetAndConvertAnimation folds into the rotation and its curves.
        top->preRotation = MatrixToEuler(EulerMatrix(top->preRotation).Multiply(turnMatrix));
    }
    source = *this;
}

} // namespace TAVO::FbxKit
