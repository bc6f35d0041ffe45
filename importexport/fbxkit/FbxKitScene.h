#pragma once
// The FBX kit's scene objects: our own thin layer that the FBX loader reads (and, later, the FBX
// exporter writes). A Scene owns its nodes; nodes carry attributes (null, skeleton, mesh, light, ...),
// materials and their local transform properties; meshes carry control points, polygons, layer
// elements and skins; animation stacks hold layers of curves keyed by (node, property, channel).
//
// Matrices are Math::Mat4x4 in the program's row-vector form (translation in row 3). Where the kit's
// own convention writes a product "A × B" (B applies first), the code here computes B.Multiply(A).
// Rotations are Euler angles in degrees applied X, then Y, then Z.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace TAVO::FbxKit {

class Node;
class Scene;

// The kit's public attribute type numbers; the loader uses 1, 3, 4 and 10.
enum class AttributeType : int { Unknown = 0, Null = 1, Marker = 2, Skeleton = 3, Mesh = 4, Camera = 7, Light = 10 };

class NodeAttribute {
public:
    NodeAttribute(AttributeType type, std::string name) : Type(type), Name(std::move(name)) {}
    virtual ~NodeAttribute() = default;
    AttributeType GetAttributeType() const { return Type; }
    const std::string& GetName() const { return Name; }
    // The node the attribute hangs on (the first one when shared); null while unattached.
    Node* GetNode() const { return Owner; }

private:
    friend class Node;
    AttributeType Type;
    std::string Name;
    Node* Owner = nullptr;
};

// How a layer element's values map onto the mesh, and whether an index array stands between.
enum class MappingMode { None, ByControlPoint, ByPolygonVertex, ByPolygon, ByEdge, AllSame };
enum class ReferenceMode { Direct, Index, IndexToDirect };

template <class T>
struct LayerElement {
    MappingMode mapping = MappingMode::ByControlPoint;
    ReferenceMode reference = ReferenceMode::Direct;
    std::vector<T> directArray;
    std::vector<int> indexArray;
};

using UV = std::array<double, 2>;

// Layer 0 is the one the loader reads; any element may be absent. A material element has no direct
// array: its index array (or the polygon number with a direct reference) names the node's material.
struct Layer {
    std::shared_ptr<LayerElement<Math::Vec3>> normals;
    std::shared_ptr<LayerElement<UV>> uvs;
    std::shared_ptr<LayerElement<int>> materials;
};

class Cluster {
public:
    Node* link = nullptr;                // the joint node the cluster binds to
    std::vector<int> indices;            // control point indices, parallel to weights
    std::vector<double> weights;
    Math::Mat4x4 transformMatrix;        // the mesh's global matrix at bind time
    Math::Mat4x4 transformLinkMatrix;    // the link's global matrix at bind time
};

struct Skin {
    std::vector<std::shared_ptr<Cluster>> clusters;
};

class Mesh : public NodeAttribute {
public:
    explicit Mesh(std::string name) : NodeAttribute(AttributeType::Mesh, std::move(name)) {}

    std::vector<Math::Vec3> controlPoints;
    // Polygon i covers polygonVertices[polygonStarts[i] .. polygonStarts[i + 1]) (the last one to the end).
    std::vector<int> polygonStarts;
    std::vector<int> polygonVertices;
    std::vector<Layer> layers;
    std::vector<std::shared_ptr<Skin>> skins;

    int GetPolygonCount() const { return static_cast<int>(polygonStarts.size()); }
    int GetPolygonSize(int polygon) const;
    // The control point index of corner j of polygon i as stored (the caller checks its range).
    int GetPolygonVertex(int polygon, int corner) const;
    int GetControlPointsCount() const { return static_cast<int>(controlPoints.size()); }
    void AddPolygon(const std::vector<int>& corners);
    const Layer* GetLayer(int index) const;
    Layer& LayerAt(int index); // made when missing
};

enum class LightKind { Point = 0, Directional = 1, Spot = 2, Area = 3, Volume = 4 };

class Light : public NodeAttribute {
public:
    explicit Light(std::string name) : NodeAttribute(AttributeType::Light, std::move(name)) {}
    LightKind lightType = LightKind::Point;
    Math::Vec3 color{1.0, 1.0, 1.0};
    double intensity = 100.0;
    bool castShadows = true;
    bool castLightOnObject = true;
};

class FileTexture {
public:
    std::string fileName;
    std::string content; // the image file's bytes when the file carries them ("Embed Media")
    double uScale = 1.0;
    double vScale = 1.0;
    bool swapUV = false;
};

// One property of a surface material: its value (one or three numbers) and what hangs on it.
struct MaterialProperty {
    std::vector<double> value;
    std::vector<std::shared_ptr<FileTexture>> textures;
    int layeredTextures = 0; // layered textures hung on it (the loader does not convert them)
};

class SurfaceMaterial {
public:
    explicit SurfaceMaterial(std::string name) : Name(std::move(name)) {}
    const std::string& GetName() const { return Name; }
    // Null when the material has no property of that name.
    const MaterialProperty* FindProperty(const std::string& name) const;
    MaterialProperty& SetProperty(const std::string& name, std::vector<double> value);

private:
    std::string Name;
    std::map<std::string, MaterialProperty> Properties;
};

// The kit's default time mode: 30 frames per second.
constexpr double DefaultFramesPerSecond = 30.0;

struct AnimKey {
    double seconds = 0.0;
    float value = 0.0f;
    double GetFrameCountPrecise() const { return seconds * DefaultFramesPerSecond; }
};

struct AnimCurve {
    std::vector<AnimKey> keys;
    int KeyGetCount() const { return static_cast<int>(keys.size()); }
};

// Channel 0, 1, 2 are "X", "Y", "Z" of the properties "Lcl Translation", "Lcl Rotation" and
// "Lcl Scaling" (named by the enum below).
enum class TransformProperty { Translation = 0, Scaling = 1, Rotation = 2 };

class AnimLayer {
public:
    explicit AnimLayer(std::string name) : Name(std::move(name)) {}
    const std::string& GetName() const { return Name; }
    // Looks the curve up; never creates one.
    AnimCurve* GetCurve(const Node* node, TransformProperty property, int channel) const;
    AnimCurve& CreateCurve(const Node* node, TransformProperty property, int channel);
    // Calls visit with every curve of the layer, in (node, property, channel) order.
    template <class Visit>
    void ForEachCurve(Visit&& visit) const
    {
        for (const auto& [key, curve] : Curves)
            visit(*curve);
    }
    // Every curve with its node, property and channel.
    template <class Visit>
    void ForEachKeyedChannel(Visit&& visit) const
    {
        for (const auto& [key, curve] : Curves)
            visit(std::get<0>(key), static_cast<TransformProperty>(std::get<1>(key)), std::get<2>(key), *curve);
    }

private:
    std::string Name;
    std::map<std::tuple<const Node*, int, int>, std::shared_ptr<AnimCurve>> Curves;
};

struct AnimStack {
    std::string name;
    std::vector<std::shared_ptr<AnimLayer>> layers;
    // The stack's own time range in seconds ("LocalStart"/"LocalStop"; the reference range is the same).
    double localStart = 0.0;
    double localStop = 0.0;
};

// Axis system: which axis (0 X, 1 Y, 2 Z) points up, forward and to the side, with signs. Two systems
// are equal when all six agree.
struct AxisSystem {
    int upAxis = 1, upSign = 1;
    int frontAxis = 2, frontSign = 1;
    int coordAxis = 0, coordSign = 1;
    static AxisSystem OpenGL() { return {}; }
    friend bool operator==(const AxisSystem&, const AxisSystem&) = default;
    // True when side × up points along front (the OpenGL system is).
    bool IsRightHanded() const;
    // Makes the scene read in this system and records this system in the scene's settings. A change
    // of handedness first mirrors the whole scene in the file's Z axis (positions, normals and
    // winding, rotations, cluster matrices and every curve); what is left is a turn, which the top
    // nodes (the root's children) take in their pre-rotation and their translation and its curves.
    void ConvertScene(Scene& scene) const;
};

struct SystemUnit {
    double centimetres = 1.0; // centimetres per unit
    static SystemUnit Metre() { return {100.0}; }
    double GetConversionFactorTo(const SystemUnit& target) const { return centimetres / target.centimetres; }
};

struct GlobalSettings {
    AxisSystem axisSystem;
    SystemUnit systemUnit;
    std::array<double, 4> ambientColor{0.0, 0.0, 0.0, 1.0};
    // The file's frame rate ("TimeMode", or "CustomFrameRate" for a custom mode) and the scene's time
    // span in seconds ("TimeSpanStart"/"TimeSpanStop").
    double framesPerSecond = DefaultFramesPerSecond;
    double timeSpanStart = 0.0;
    double timeSpanStop = 0.0;
};

class Node {
public:
    explicit Node(std::string name) : Name(std::move(name)) {}
    const std::string& GetName() const { return Name; }
    void SetName(std::string name) { Name = std::move(name); }
    Node* GetParent() const { return Parent; }
    int GetChildCount() const { return static_cast<int>(Children.size()); }
    Node* GetChild(int index) const { return Children[static_cast<std::size_t>(index)]; }

    // The first attribute, or null.
    NodeAttribute* GetNodeAttribute() const { return Attributes.empty() ? nullptr : Attributes.front().get(); }
    int GetNodeAttributeCount() const { return static_cast<int>(Attributes.size()); }
    NodeAttribute* GetNodeAttributeByIndex(int index) const { return Attributes[static_cast<std::size_t>(index)].get(); }
    void AddNodeAttribute(std::shared_ptr<NodeAttribute> attribute);
    // Removes attribute (used by the geometry converter when it replaces a mesh).
    void RemoveNodeAttribute(const NodeAttribute* attribute);

    int GetMaterialCount() const { return static_cast<int>(materials.size()); }
    // Null outside the list.
    SurfaceMaterial* GetMaterial(int index) const;
    std::vector<std::shared_ptr<SurfaceMaterial>> materials;

    // Properties "Lcl Translation", "Lcl Rotation" (degrees), "Lcl Scaling".
    Math::Vec3 lclTranslation{0.0, 0.0, 0.0};
    Math::Vec3 lclRotation{0.0, 0.0, 0.0};
    Math::Vec3 lclScaling{1.0, 1.0, 1.0};
    // Rotations around the local one (degrees): local = S · post⁻¹ · R · pre · T (row form).
    Math::Vec3 preRotation{0.0, 0.0, 0.0};
    Math::Vec3 postRotation{0.0, 0.0, 0.0};
    // Geometric offset: moves the node's own geometry only (the loader passes it on to children).
    Math::Vec3 geometricTranslation{0.0, 0.0, 0.0};
    Math::Vec3 geometricRotation{0.0, 0.0, 0.0};
    Math::Vec3 geometricScaling{1.0, 1.0, 1.0};

    // The local matrix from the properties above (the kit's infinite time, source pivot set).
    Math::Mat4x4 EvaluateLocalTransform() const;
    // Geometric scaling, rotation, translation.
    Math::Mat4x4 GeometricOffset() const;
    // Folds pre- and post-rotation into "Lcl Rotation" and its curves in every layer of scene, so
    // the node's local matrix comes from its three properties alone; the curves keep their key
    // times (frameRate is the rate keys are sampled at when the channels' key times differ).
    void ResetPivotSetAndConvertAnimation(Scene& scene, double frameRate);

private:
    friend class Scene;
    std::string Name;
    Node* Parent = nullptr;
    std::vector<Node*> Children;
    std::vector<std::shared_ptr<NodeAttribute>> Attributes;
};

class Scene {
public:
    explicit Scene(std::string name) : Name(std::move(name)) { NodesOwned.push_back(std::make_unique<Node>("RootNode")); }
    const std::string& GetName() const { return Name; }
    void SetName(const std::string& name) { Name = name; }
    Node* GetRootNode() const { return NodesOwned.front().get(); }
    // Every node including the root.
    int GetNodeCount() const { return static_cast<int>(NodesOwned.size()); }
    Node* GetNode(int index) const { return NodesOwned[static_cast<std::size_t>(index)].get(); }
    // A new node under parent (the root when null), after its other children.
    Node& CreateNode(const std::string& name, Node* parent = nullptr);

    // Every mesh attribute of the scene's nodes, in node order.
    std::vector<Mesh*> GetGeometries() const;

    GlobalSettings& GetGlobalSettings() { return Settings; }
    const GlobalSettings& GetGlobalSettings() const { return Settings; }

    std::vector<std::shared_ptr<AnimStack>> animStacks;
    int GetSrcAnimStackCount() const { return static_cast<int>(animStacks.size()); }
    void SetCurrentAnimationStack(const AnimStack* stack) { CurrentStack = stack; }
    const AnimStack* GetCurrentAnimationStack() const { return CurrentStack; }

    // What the reader found in the file but could not use (a damaged file), one item each, such as
    // "2 connection(s) to objects the file does not hold"; empty when everything was read.
    std::vector<std::string> unread;

private:
    std::string Name;
    std::vector<std::unique_ptr<Node>> NodesOwned;
    GlobalSettings Settings;
    const AnimStack* CurrentStack = nullptr;
};

// Rotation matrix (row form) of Euler angles in degrees, X first.
Math::Mat4x4 EulerMatrix(const Math::Vec3& degrees);
// Euler angles in degrees (X first) of a rotation matrix in row form.
Math::Vec3 MatrixToEuler(const Math::Mat4x4& rotation);

} // namespace TAVO::FbxKit
