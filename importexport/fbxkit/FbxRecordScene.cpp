// The kit scene from an FBX document's records (binary or ASCII alike):
// - "GlobalSettings": axes, "UnitScaleFactor", "TimeMode"/"CustomFrameRate", "TimeSpanStart/Stop",
//   "AmbientColor";
// - "Objects", joined by "Connections" ("OO" object to object, "OP" object to a property):
//   models with their local, pre/post (when "RotationActive") and geometric properties, each with
//   the attribute its node attribute (or, without one, its own class) names: LimbNode, Limb and Root
//   are skeleton nodes, Null a null, Light and Camera those; a model with a mesh geometry carries it;
//   geometry with its control points, polygons and layer 0's normal, UV and material elements; skin
//   and cluster deformers with their indexes, weights and bind matrices; materials with their numeric
//   properties and file textures (with the image bytes a video carries, when media are embedded);
//   animation stacks, their layers, curve nodes and curves.
// The model tree follows the parent connections from the root; a model whose parent chain never
// reaches the root (none given, or a loop) hangs under the root, so no file can make the tree loop.
#include "importexport/fbxkit/FbxKit.h"
#include "importexport/fbxkit/FbxDocument.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace TAVO::FbxKit {

namespace {

using Id = std::int64_t;

std::string NamePart(const std::string& objectName)
{
    // The length 2 is needed: built from the plain literal, the view would stop at the leading
    // zero byte, be empty and match at position 0, making each name empty. "Hips", the two bytes,
    // then "Model" gives "Hips".
    const auto split = objectName.find(std::string_view("\x00\x01", 2));
    return split == std::string::npos ? objectName : objectName.substr(0, split);
}

// Reads a scalar from whichever field its type code fills: F and D from number, the integer codes
// from integer. Other types, such as strings and arrays, count as 0.
double Number(const FbxProperty& p)
{
    switch (p.type) {
    case 'F':
    case 'D': return p.number;
    case 'C':
    case 'Y':
    case 'I':
    case 'L': return static_cast<double>(p.integer);
    default: return 0.0;
    }
}

// Accepts null, so the result of FindChild can be passed straight in; a missing record or property
// reads as an empty string.
std::string Text(const FbxRecord* record, std::size_t index = 0)
{
    return record && record->properties.size() > index ? record->properties[index].bytes : std::string();
}

// The "P" records of a Properties70 block by name: the values after the four descriptive entries.
class Properties {
public:
    explicit Properties(const FbxRecord& record)
    {
        if (const FbxRecord* block = record.FindChild("Properties70")) {
            for (const FbxRecord& p : block->children) {
                // Five entries guarantee that index 4, the first value, exists for Get and
                // Integer. When a name occurs twice, emplace keeps the first record.
                if (p.name == "P" && p.properties.size() >= 5)
                    Values.emplace(p.properties[0].bytes, &p);
            }
        }
    }

    const FbxRecord* Find(const std::string& name) const
    {
        const auto found = Values.find(name);
        return found == Values.end() ? nullptr : found->second;
    }
    // The fallback stands in only for an absent name; a property that is present but not numeric
    // reads as 0 through Number.
    double Get(const std::string& name, double fallback) const
    {
        const FbxRecord* p = Find(name);
        return p ? Number(p->properties[4]) : fallback;
    }
    std::int64_t Integer(const std::string& name, std::int64_t fallback) const
    {
        const FbxRecord* p = Find(name);
        // Integers are taken directly because a double holds whole numbers exactly only up to
        // 2^53, and file times can be larger: 9007199254740993 would come back as
        // 9007199254740992.
        return p ? (p->properties[4].type == 'L' || p->properties[4].type == 'I' ? p->properties[4].integer
                                                                                  : static_cast<std::int64_t>(Number(p->properties[4])))
                 : fallback;
    }
    Math::Vec3 Vector(const std::string& name, const Math::Vec3& fallback) const
    {
        const FbxRecord* p = Find(name);
        // Four descriptive entries and three components make seven; a shorter record yields the
        // fallback as a whole, never a partly filled vector.
        if (!p || p->properties.size() < 7)
            return fallback;
        return {Number(p->properties[4]), Number(p->properties[5]), Number(p->properties[6])};
    }
    // Every numeric value (one or three numbers), for materials.
    template <class Visit>
    void ForEachNumeric(Visit&& visit) const
    {
        for (const auto& [name, p] : Values) {
            std::vector<double> values;
            for (std::size_t i = 4; i < p->properties.size(); ++i) {
                if (p->properties[i].type == 'S' || p->properties[i].type == 'R')
                    return;
                values.push_back(Number(p->properties[i]));
            }
            visit(name, std::move(values));
        }
    }

private:
    // Points into the document's records, so a Properties object must not outlive the document it
    // was made from.
    std::map<std::string, const FbxRecord*> Values;
};

// The child's first property if that is an array. Null covers a missing child, a child without
// properties and a scalar, so callers need one test.
const FbxProperty* Array(const FbxRecord& record, std::string_view child)
{
    const FbxRecord* found = record.FindChild(child);
    if (!found || found->properties.empty() || !found->properties[0].IsArray())
        return nullptr;
    return &found->properties[0];
}

std::vector<double> Numbers(const FbxRecord& record, std::string_view child)
{
    const FbxProperty* p = Array(record, child);
    if (!p)
        return {};
    // Floating-point arrays arrive in numbers and integer ones in integers; the latter are
    // converted, so callers need not care how the file typed the array.
    if (!p->numbers.empty())
        return p->numbers;
    return std::vector<double>(p->integers.begin(), p->integers.end());
}

std::vector<int> Integers(const FbxRecord& record, std::string_view child)
{
    const FbxProperty* p = Array(record, child);
    std::vector<int> out;
    if (!p)
        return out;
    out.reserve(p->integers.size());
    // A value that does not fit an int becomes -1 instead of being dropped, so later entries keep
    // their positions: {5, 3000000000, 7} gives {5, -1, 7}.
    for (std::int64_t v : p->integers)
        out.push_back(v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() ? -1 : static_cast<int>(v));
    return out;
}

Math::Mat4x4 Matrix(const FbxRecord& record, std::string_view child)
{
    Math::Mat4x4 m;
    const std::vector<double> values = Numbers(record, child);
    // Any other count leaves the default matrix, the same one OrderedRotation starts its product
    // from. The sixteen values are copied in file order, without transposing.
    if (values.size() == 16) {
        for (std::size_t i = 0; i < 16; ++i)
            m.m[i] = values[i];
    }
    return m;
}

// Several spellings mean one value per control point. An unknown or missing text gives None, not
// the ByControlPoint that a new LayerElement starts with.
MappingMode MappingOf(const std::string& text)
{
    if (text == "ByVertice" || text == "ByVertex" || text == "ByControlPoint")
        return MappingMode::ByControlPoint;
    if (text == "ByPolygonVertex")
        return MappingMode::ByPolygonVertex;
    if (text == "ByPolygon")
        return MappingMode::ByPolygon;
    if (text == "ByEdge")
        return MappingMode::ByEdge;
    if (text == "AllSame")
        return MappingMode::AllSame;
    return MappingMode::None;
}

// An unknown or missing text reads as Direct, meaning that no index array stands between.
ReferenceMode ReferenceOf(const std::string& text)
{
    if (text == "IndexToDirect")
        return ReferenceMode::IndexToDirect;
    if (text == "Index")
        return ReferenceMode::Index;
    return ReferenceMode::Direct;
}

template <class T>
void ReadElementModes(const FbxRecord& element, LayerElement<T>& out)
{
    out.mapping = MappingOf(Text(element.FindChild("MappingInformationType")));
    out.reference = ReferenceOf(Text(element.FindChild("ReferenceInformationType")));
}

// Layer 0's element of that kind: the first one whose index is 0 (or the first at all).
const FbxRecord* FirstElement(const FbxRecord& geometry, std::string_view kind)
{
    // Remembers the first element of the kind as a fallback while the search goes on for one
    // numbered 0. Elements numbered 1 then 0 give the second; elements numbered 1 and 2 give the
    // first.
    const FbxRecord* first = nullptr;
    for (const FbxRecord& child : geometry.children) {
        if (child.name != kind)
            continue;
        if (!child.properties.empty() && Number(child.properties[0]) == 0.0)
            return &child;
        if (!first)
            first = &child;
    }
    return first;
}

// The parts of a model's transform beyond translation, rotation (X first) and scaling.
struct PivotSet {
    int rotationOrder = 0; // 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX, 6 spheric (read as XYZ)
    Math::Vec3 rotationOffset{0.0, 0.0, 0.0};
    Math::Vec3 rotationPivot{0.0, 0.0, 0.0};
    Math::Vec3 scalingOffset{0.0, 0.0, 0.0};
    Math::Vec3 scalingPivot{0.0, 0.0, 0.0};

    static bool Zero(const Math::Vec3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
    bool NoTranslation() const
    {
        return Zero(rotationOffset) && Zero(rotationPivot) && Zero(scalingOffset) && Zero(scalingPivot);
    }
    // True when the node needs no FoldPivots: its rotation reads as X first and nothing shifts the
    // translation. MakeNode records only nodes for which this is false.
    bool Plain() const { return (rotationOrder <= 0 || rotationOrder >= 6) && NoTranslation(); }
};

// Turns the document's records into nodes, meshes, materials, skins and animation in the target
// scene. Run first indexes objects by id and connections by both ends; the later steps find their
// way through Sources and ParentsOf. The steps depend on each other: the tree supplies the nodes
// that attributes, skins and curves refer to, Attach supplies the meshes that AttachSkins looks
// up, and pivots are folded last because that rewrites curves already read. Records that cannot be
// used are counted and skipped, so a damaged file still gives a scene.
class Builder {
public:
    Builder(const FbxDocument& document, Scene& scene) : Document(document), Target(scene) {}

    void Run()
    {
        ReadSettings();
        if (const FbxRecord* objects = Document.FindRecord("Objects")) {
            for (const FbxRecord& object : objects->children) {
                // Counted before the id test, so that objects swallowed by a record that is itself
                // rejected are reported too.
                Unread.objects += CountSwallowedObjects(object);
                // Connections refer to objects by integer id, so an object without one could never
                // be reached.
                if (object.properties.empty() || (object.properties[0].type != 'L' && object.properties[0].type != 'I')) {
                    ++Unread.objects;
                    continue;
                }
                if (!Objects.emplace(object.properties[0].integer, &object).second) {
                    ++Unread.objects; // a second object under an id already taken
                    continue;
                }
                // Objects is unordered; this list keeps file order, which decides the order of
                // models and animation stacks.
                Order.push_back(object.properties[0].integer);
            }
        }
        const FbxRecord* connections = Document.FindRecord("Connections");
        // Without its connections every object of a file stands alone: no tree, skin or animation.
        Unread.noConnections = !connections && Order.size() > 1;
        if (connections) {
            for (const FbxRecord& c : connections->children) {
                // A damaged length can make a record swallow the ones after it as its children.
                Unread.connections += CountNested(c);
                // A usable connection holds its kind, the child id and the parent id, with a
                // property name as an optional fourth entry. The kind itself is not read.
                if (c.name != "C" || c.properties.size() < 3) {
                    ++Unread.connections;
                    continue;
                }
                const Id child = c.properties[1].integer;
                const Id parent = c.properties[2].integer;
                // Parent 0 is the scene root, which has no record of its own, so it is accepted
                // without a lookup.
                if (!Object(child) || (parent != 0 && !Object(parent))) {
                    ++Unread.connections;
                    continue;
                }
                // Empty for a plain object-to-object link; the texture and curve code relies on
                // the name to tell what the child drives.
                const std::string property = c.properties.size() > 3 ? c.properties[3].bytes : std::string();
                Links.push_back({child, parent, property});
                // Positions are stored, not pointers, because Links is still growing and may move
                // its elements.
                ChildrenOf[parent].push_back(Links.size() - 1);
                ParentsOf[child].push_back(Links.size() - 1);
            }
        }
        // Fills Nodes, which the following loops and ReadAnimation need.
        BuildTree();
        for (const auto& [id, node] : Nodes)
            Attach(id, *node);
        // A second pass, since it looks up in Meshes what Attach stored there.
        for (const auto& [id, node] : Nodes)
            AttachSkins(id, *node);
        ReadAnimation();
        // Must follow ReadAnimation: folding resamples the curves, and curves read afterwards
        // would still be in the file's pivot form.
        for (const auto& [node, pivots] : Pivots)
            FoldPivots(*node, pivots);
        ReportUnread();
    }

private:
    // What was passed over, counted as the records are read.
    struct UnreadCounts {
        std::size_t objects = 0, connections = 0, clusters = 0, curveNodes = 0, curves = 0;
        bool noConnections = false;
    };

    // Every record below this one.
    static std::size_t CountNested(const FbxRecord& record)
    {
        std::size_t count = 0;
        // Each child counts as one plus whatever lies below it: two children, one with a child of
        // its own, give 3.
        for (const FbxRecord& child : record.children)
            count += 1 + CountNested(child);
        return count;
    }

    // Records below an object that are objects themselves: the object's length was damaged.
    static std::size_t CountSwallowedObjects(const FbxRecord& object)
    {
        static const std::set<std::string_view> ObjectKinds{
            "Model", "Geometry", "NodeAttribute", "Material", "Texture", "Video", "Deformer", "Pose",
            "AnimationStack", "AnimationLayer", "AnimationCurveNode", "AnimationCurve", "LayeredTexture"};
        std::size_t count = 0;
        // Descends through records of other kinds as well, so an object buried several levels down
        // is still counted. The record passed in is not counted itself.
        for (const FbxRecord& child : object.children)
            count += (ObjectKinds.count(child.name) ? 1 : 0) + CountSwallowedObjects(child);
        return count;
    }

    void ReportUnread()
    {
        // Each text starts with a space because the count is put in front of it.
        const std::pair<std::size_t, const char*> items[] = {
            {Unread.objects, " object(s) without a usable id"},
            {Unread.connections, " connection(s) to objects the file does not hold"},
            {Unread.clusters, " skin cluster(s) without a joint"},
            {Unread.curveNodes, " animation curve node(s) connected to no property"},
            {Unread.curves, " animation curve(s) whose keys could not be read"},
        };
        if (Unread.noConnections)
            Target.unread.push_back("the connections between its " + std::to_string(Order.size()) + " objects");
        // Counts of zero add nothing, so a file that was read in full leaves the list as it was.
        for (const auto& [count, what] : items) {
            if (count > 0)
                Target.unread.push_back(std::to_string(count) + what);
        }
    }

    // One accepted connection; its ends are known to exist, except that parent may be 0 for the
    // root.
    struct Link {
        Id child;
        Id parent;
        std::string property;
    };

    const FbxRecord* Object(Id id) const
    {
        const auto found = Objects.find(id);
        return found == Objects.end() ? nullptr : found->second;
    }

    // The objects connected below id whose record is named kind, in connection order.
    std::vector<std::pair<Id, const Link*>> Sources(Id id, std::string_view kind) const
    {
        // The pairs point into Links, which is safe to hold because Run has finished filling it
        // before the first call. Links to objects of another kind are passed over, and an object
        // linked twice appears twice.
        std::vector<std::pair<Id, const Link*>> out;
        const auto found = ChildrenOf.find(id);
        if (found == ChildrenOf.end())
            return out;
        for (std::size_t l : found->second) {
            const FbxRecord* object = Object(Links[l].child);
            if (object && object->name == kind)
                out.emplace_back(Links[l].child, &Links[l]);
        }
        return out;
    }

    void ReadSettings()
    {
        const FbxRecord* settings = Document.FindRecord("GlobalSettings");
        // Without the record the scene keeps the defaults of GlobalSettings.
        if (!settings)
            return;
        const Properties p(*settings);
        GlobalSettings& out = Target.GetGlobalSettings();
        AxisSystem axes;
        // The fallbacks repeat AxisSystem's defaults: Y up, Z to the front, X to the side.
        axes.upAxis = static_cast<int>(p.Integer("UpAxis", 1));
        axes.upSign = p.Integer("UpAxisSign", 1) < 0 ? -1 : 1;
        axes.frontAxis = static_cast<int>(p.Integer("FrontAxis", 2));
        axes.frontSign = p.Integer("FrontAxisSign", 1) < 0 ? -1 : 1;
        axes.coordAxis = static_cast<int>(p.Integer("CoordAxis", 0));
        axes.coordSign = p.Integer("CoordAxisSign", 1) < 0 ? -1 : 1;
        // Three distinct numbers with least 0 and greatest 2 can only be 0, 1 and 2. Axes 1, 2, 1
        // fail on the size and 0, 1, 3 on the greatest; either way the whole system falls back to
        // OpenGL, signs included.
        const std::set<int> named{axes.upAxis, axes.frontAxis, axes.coordAxis};
        const bool valid = named.size() == 3 && *named.begin() == 0 && *named.rbegin() == 2;
        out.axisSystem = valid ? axes : AxisSystem::OpenGL();
        const double unit = p.Get("UnitScaleFactor", 1.0);
        // GetConversionFactorTo divides by this number, so zero, negative and non-finite factors
        // are replaced by 1.
        out.systemUnit.centimetres = std::isfinite(unit) && unit > 0.0 ? unit : 1.0;
        double rate = FramesPerSecondOf(static_cast<int>(p.Integer("TimeMode", 0)));
        // Written as a negation so that a NaN also counts as no usable rate. The custom rate is
        // consulted only here, when the time mode gives none.
        if (!(rate > 0.0)) {
            const double custom = p.Get("CustomFrameRate", DefaultFramesPerSecond);
            rate = std::isfinite(custom) && custom > 0.0 ? custom : DefaultFramesPerSecond;
        }
        out.framesPerSecond = rate;
        out.timeSpanStart = FromKTime(p.Integer("TimeSpanStart", 0));
        out.timeSpanStop = FromKTime(p.Integer("TimeSpanStop", 0));
        const Math::Vec3 ambient = p.Vector("AmbientColor", {0.0, 0.0, 0.0});
        out.ambientColor = {ambient.x, ambient.y, ambient.z, 1.0};
    }

    // Creates the nodes in two stages: it first chooses one parent per model, then walks down from
    // the root breadth first, so a parent's node exists before its children ask for it. Models the
    // walk cannot reach are started under the root one at a time, each with its own subtree.
    void BuildTree()
    {
        // Each model's parent: the first model (or the root, id 0) it is connected to.
        std::map<Id, std::vector<Id>> children;
        std::vector<Id> models;
        for (Id id : Order) {
            if (Object(id)->name != "Model")
                continue;
            models.push_back(id);
            // Stays 0, the root, when no connection names a usable parent.
            Id parent = 0;
            const auto found = ParentsOf.find(id);
            for (std::size_t l : found == ParentsOf.end() ? std::vector<std::size_t>{} : found->second) {
                const Id candidate = Links[l].parent;
                // Links to objects other than models, such as a cluster that uses the model as its
                // joint, are no parents. A link from a model to itself is skipped as well.
                if (candidate == 0 || (Object(candidate) && Object(candidate)->name == "Model" && candidate != id)) {
                    parent = candidate;
                    break;
                }
            }
            children[parent].push_back(id);
        }
        // Id 0 stands for the root from here on, so Attach must skip it and ReadAnimation must not
        // animate it.
        Nodes[0] = Target.GetRootNode();
        std::deque<Id> open{0};
        std::size_t next = 0;
        while (true) {
            while (!open.empty()) {
                const Id at = open.front();
                open.pop_front();
                for (Id child : children[at]) {
                    // Stops a walk that comes back to a model already made. If A and B name each
                    // other as parent and A comes first in the file, A goes under the root, B
                    // under A, and B's child A is skipped here.
                    if (Nodes.count(child))
                        continue;
                    Nodes[child] = &MakeNode(child, Nodes[at]);
                    open.push_back(child);
                }
            }
            // A model whose chain never reaches the root (a loop) hangs under the root.
            while (next < models.size() && Nodes.count(models[next]))
                ++next;
            if (next == models.size())
                break;
            Nodes[models[next]] = &MakeNode(models[next], Target.GetRootNode());
            // Queued so that the walk resumes and places this model's descendants below it before
            // the next unreached model is sought.
            open.push_back(models[next]);
        }
    }

    // Creates the node for a model and copies its transform; the id must belong to a record in
    // Objects. Absent properties leave the neutral value: 0 for translations and rotations, 1 for
    // scalings.
    Node& MakeNode(Id id, Node* parent)
    {
        const FbxRecord& model = *Object(id);
        Node& node = Target.CreateNode(NamePart(Text(&model, 1)), parent);
        const Properties p(model);
        node.lclTranslation = p.Vector("Lcl Translation", {0.0, 0.0, 0.0});
        node.lclRotation = p.Vector("Lcl Rotation", {0.0, 0.0, 0.0});
        node.lclScaling = p.Vector("Lcl Scaling", {1.0, 1.0, 1.0});
        PivotSet pivots;
        // Pre-rotation, post-rotation and rotation order count only when the file switches them
        // on; the offsets and pivots below are read either way.
        if (p.Integer("RotationActive", 0) != 0) {
            node.preRotation = p.Vector("PreRotation", {0.0, 0.0, 0.0});
            node.postRotation = p.Vector("PostRotation", {0.0, 0.0, 0.0});
            pivots.rotationOrder = static_cast<int>(p.Integer("RotationOrder", 0));
        }
        pivots.rotationOffset = p.Vector("RotationOffset", {0.0, 0.0, 0.0});
        pivots.rotationPivot = p.Vector("RotationPivot", {0.0, 0.0, 0.0});
        pivots.scalingOffset = p.Vector("ScalingOffset", {0.0, 0.0, 0.0});
        pivots.scalingPivot = p.Vector("ScalingPivot", {0.0, 0.0, 0.0});
        // Most of the folding work is avoided by recording only nodes that need it. The address is
        // a sound key because the scene holds each node through its own pointer.
        if (!pivots.Plain())
            Pivots[&node] = pivots;
        node.geometricTranslation = p.Vector("GeometricTranslation", {0.0, 0.0, 0.0});
        node.geometricRotation = p.Vector("GeometricRotation", {0.0, 0.0, 0.0});
        node.geometricScaling = p.Vector("GeometricScaling", {1.0, 1.0, 1.0});
        return node;
    }

    // The node's attribute (node attribute, else geometry, else its class) and its materials.
    void Attach(Id id, Node& node)
    {
        // The root has no model record to read from.
        if (id == 0)
            return;
        const FbxRecord& model = *Object(id);
        const std::string modelClass = Text(&model, 2);
        for (const auto& [geometryId, link] : Sources(id, "Geometry")) {
            const FbxRecord& geometry = *Object(geometryId);
            // A geometry record may be of another class, which has no polygons to read here; it
            // also stays out of Meshes, so AttachSkins passes it over.
            if (Text(&geometry, 2) != "Mesh")
                continue;
            auto mesh = MakeMesh(geometry, node.GetName());
            // Lets AttachSkins find the mesh by its geometry id. The pointer does not own the
            // mesh; the node does.
            Meshes[geometryId] = mesh.get();
            node.AddNodeAttribute(mesh);
        }
        // Connection order is kept because a mesh's material element refers to the node's
        // materials by position in this list.
        for (const auto& [materialId, link] : Sources(id, "Material"))
            node.materials.push_back(MaterialOf(materialId));
        // A node that carries a mesh gets no further attribute, whatever class its model or node
        // attribute names.
        if (node.GetNodeAttributeCount() > 0)
            return;
        std::string kind = modelClass;
        const FbxRecord* attribute = nullptr;
        const auto attributes = Sources(id, "NodeAttribute");
        // A connected node attribute overrides the model's own class, and only the first is
        // considered. For a model classed Null with a LimbNode attribute, kind becomes LimbNode
        // and the node a skeleton node.
        if (!attributes.empty()) {
            attribute = Object(attributes.front().first);
            kind = Text(attribute, 2);
        }
        const std::string name = node.GetName();
        if (kind == "LimbNode" || kind == "Limb" || kind == "Root")
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Skeleton, name));
        else if (kind == "Light")
            node.AddNodeAttribute(MakeLight(attribute, name));
        else if (kind == "Camera")
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Camera, name));
        else
            node.AddNodeAttribute(std::make_shared<NodeAttribute>(AttributeType::Null, name));
    }

    static std::shared_ptr<Light> MakeLight(const FbxRecord* attribute, const std::string& name)
    {
        auto light = std::make_shared<Light>(name);
        // A model that is a light by its class alone has no attribute record, so it gets the
        // defaults of Light.
        if (!attribute)
            return light;
        const Properties p(*attribute);
        // A missing or unknown number gives a point light.
        switch (p.Integer("LightType", 0)) {
        case 1: light->lightType = LightKind::Directional; break;
        case 2: light->lightType = LightKind::Spot; break;
        case 3: light->lightType = LightKind::Area; break;
        case 4: light->lightType = LightKind::Volume; break;
        default: light->lightType = LightKind::Point; break;
        }
        light->color = p.Vector("Color", {1.0, 1.0, 1.0});
        light->intensity = p.Get("Intensity", 100.0);
        light->castShadows = p.Integer("CastShadows", 1) != 0;
        light->castLightOnObject = p.Integer("CastLightOnObject", 1) != 0;
        return light;
    }

    // Reads control points, polygons and one element each of normals, UVs and materials. Elements
    // the geometry lacks stay null in layer 0.
    static std::shared_ptr<Mesh> MakeMesh(const FbxRecord& geometry, const std::string& name)
    {
        auto mesh = std::make_shared<Mesh>(name);
        const std::vector<double> vertices = Numbers(geometry, "Vertices");
        mesh->controlPoints.reserve(vertices.size() / 3);
        // Testing i + 2 drops an incomplete last triple: 7 values give 2 points, and the seventh
        // is ignored.
        for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
            mesh->controlPoints.push_back({vertices[i], vertices[i + 1], vertices[i + 2]});
        const std::vector<int> corners = Integers(geometry, "PolygonVertexIndex");
        mesh->polygonVertices.reserve(corners.size());
        bool open = false;
        for (int corner : corners) {
            // A start is recorded only when a corner follows, so no empty polygon arises. The list
            // 0, 1, 2, -4, 4, 5, -7 gives starts {0, 4} and vertices 0, 1, 2, 3, 4, 5, 6, as ~-4
            // is 3 and ~-7 is 6. A last polygon that is never closed is kept and runs to the end
            // of the list.
            if (!open) {
                mesh->polygonStarts.push_back(static_cast<int>(mesh->polygonVertices.size()));
                open = true;
            }
            // A negative index closes its polygon and stands for the bitwise complement.
            mesh->polygonVertices.push_back(corner < 0 ? ~corner : corner);
            if (corner < 0)
                open = false;
        }
        // Made even when the geometry has no elements, so GetLayer(0) is not null on a mesh from
        // here. The reference stays valid because no further layer is added below.
        Layer& layer = mesh->LayerAt(0);
        if (const FbxRecord* normals = FirstElement(geometry, "LayerElementNormal")) {
            layer.normals = std::make_shared<LayerElement<Math::Vec3>>();
            ReadElementModes(*normals, *layer.normals);
            const std::vector<double> values = Numbers(*normals, "Normals");
            for (std::size_t i = 0; i + 2 < values.size(); i += 3)
                layer.normals->directArray.push_back({values[i], values[i + 1], values[i + 2]});
            layer.normals->indexArray = Integers(*normals, "NormalsIndex");
        }
        if (const FbxRecord* uvs = FirstElement(geometry, "LayerElementUV")) {
            layer.uvs = std::make_shared<LayerElement<UV>>();
            ReadElementModes(*uvs, *layer.uvs);
            const std::vector<double> values = Numbers(*uvs, "UV");
            // UVs come in pairs, and an odd last value is dropped.
            for (std::size_t i = 0; i + 1 < values.size(); i += 2)
                layer.uvs->directArray.push_back({values[i], values[i + 1]});
            layer.uvs->indexArray = Integers(*uvs, "UVIndex");
        }
        if (const FbxRecord* materials = FirstElement(geometry, "LayerElementMaterial")) {
            layer.materials = std::make_shared<LayerElement<int>>();
            ReadElementModes(*materials, *layer.materials);
            // Replaces the mode just read from the file: the array holds material numbers and is
            // stored as the index array, so the element must be treated as indexed.
            layer.materials->reference = ReferenceMode::IndexToDirect;
            layer.materials->indexArray = Integers(*materials, "Materials");
        }
        return mesh;
    }

    // Makes each material once and returns the same object to every model that uses it.
    std::shared_ptr<SurfaceMaterial> MaterialOf(Id id)
    {
        // A reference into the map, so assigning made below also fills the cache.
        auto& made = Materials[id];
        if (made)
            return made;
        const FbxRecord& record = *Object(id);
        made = std::make_shared<SurfaceMaterial>(NamePart(Text(&record, 1)));
        // Numeric properties are stored before textures are hung on them, since SetProperty would
        // otherwise be setting values on entries made only for a texture.
        Properties(record).ForEachNumeric([&](const std::string& name, std::vector<double> values) {
            made->SetProperty(name, std::move(values));
        });
        for (const auto& [textureId, link] : Sources(id, "Texture")) {
            const FbxRecord& texture = *Object(textureId);
            auto file = std::make_shared<FileTexture>();
            file->fileName = Text(texture.FindChild("FileName"));
            // The relative name is used only when the main one is missing or empty.
            if (file->fileName.empty())
                file->fileName = Text(texture.FindChild("RelativeFilename"));
            const Properties p(texture);
            // Only the first two components matter for a flat image; without the property both
            // scales are 1.
            const Math::Vec3 scaling = p.Vector("Scaling", {1.0, 1.0, 1.0});
            file->uScale = scaling.x;
            file->vScale = scaling.y;
            file->swapUV = p.Integer("UVSwap", 0) != 0;
            for (const auto& [videoId, videoLink] : Sources(textureId, "Video")) {
                const FbxRecord* content = Object(videoId)->FindChild("Content");
                // Embedded image bytes must be a non-empty raw block. A video without one is
                // passed over, and the first that has one ends the search.
                if (content && !content->properties.empty() && content->properties[0].type == 'R' && !content->properties[0].bytes.empty()) {
                    file->content = content->properties[0].bytes;
                    break;
                }
            }
            // The connection's property name tells what the texture drives, such as a colour. An
            // existing property is changed in place, because SetProperty would wipe its value; a
            // missing one is made with no value. The cast is valid as made points to a non-const
            // material.
            const MaterialProperty* held = made->FindProperty(link->property);
            MaterialProperty& property = held ? const_cast<MaterialProperty&>(*held) : made->SetProperty(link->property, {});
            property.textures.push_back(file);
        }
        for (const auto& [layeredId, link] : Sources(id, "LayeredTexture")) {
            const MaterialProperty* held = made->FindProperty(link->property);
            MaterialProperty& property = held ? const_cast<MaterialProperty&>(*held) : made->SetProperty(link->property, {});
            // Only the number is kept; the images inside a layered texture are not followed.
            ++property.layeredTextures;
        }
        return made;
    }

    // Follows the connections from model to geometry, to skin, to cluster, to joint, and hangs the
    // skins on the mesh Attach made. It needs every node in place, as a joint may be any model of
    // the file.
    void AttachSkins(Id id, Node& node)
    {
        (void)node;
        for (const auto& [geometryId, link] : Sources(id, "Geometry")) {
            const auto mesh = Meshes.find(geometryId);
            if (mesh == Meshes.end())
                continue;
            for (const auto& [skinId, skinLink] : Sources(geometryId, "Deformer")) {
                if (Text(Object(skinId), 2) != "Skin")
                    continue;
                auto skin = std::make_shared<Skin>();
                for (const auto& [clusterId, clusterLink] : Sources(skinId, "Deformer")) {
                    const FbxRecord& record = *Object(clusterId);
                    // Skins and clusters are both Deformer records, told apart only by their class
                    // text, so both levels test it.
                    if (Text(&record, 2) != "Cluster")
                        continue;
                    auto cluster = std::make_shared<Cluster>();
                    for (const auto& [modelId, modelLink] : Sources(clusterId, "Model")) {
                        const auto linked = Nodes.find(modelId);
                        cluster->link = linked == Nodes.end() ? nullptr : linked->second;
                        // A cluster binds to one joint, so the first connected model is taken.
                        break;
                    }
                    // The cluster is kept without its joint and merely counted, so users of the
                    // skin must expect a null link.
                    if (!cluster->link)
                        ++Unread.clusters;
                    cluster->indices = Integers(record, "Indexes");
                    cluster->weights = Numbers(record, "Weights");
                    // The file holds the mesh in the link's bind space: the mesh's own bind
                    // matrix is TransformLink × Transform.
                    cluster->transformLinkMatrix = Matrix(record, "TransformLink");
                    // In row form Transform acts first. If it holds the mesh matrix times the
                    // inverse of the link matrix, multiplying by the link matrix cancels the
                    // inverse and leaves the mesh matrix. The link matrix must therefore be read
                    // before this line.
                    cluster->transformMatrix = Matrix(record, "Transform").Multiply(cluster->transformLinkMatrix);
                    skin->clusters.push_back(cluster);
                }
                mesh->second->skins.push_back(skin);
            }
        }
    }

    // Walks each stack through its layers and curve nodes to the curves, and stores the keys under
    // the driven node, property and channel. Only the three local transform properties are read.
    void ReadAnimation()
    {
        static const std::map<std::string, TransformProperty> Kinds{{"Lcl Translation", TransformProperty::Translation},
                                                                    {"Lcl Rotation", TransformProperty::Rotation},
                                                                    {"Lcl Scaling", TransformProperty::Scaling}};
        // The channel name may come with or without the "d|" prefix; both spellings lead to the
        // same channel.
        static const std::map<std::string, int> Channels{{"d|X", 0}, {"d|Y", 1}, {"d|Z", 2}, {"X", 0}, {"Y", 1}, {"Z", 2}};
        for (Id id : Order) {
            const FbxRecord& record = *Object(id);
            if (record.name != "AnimationStack")
                continue;
            auto stack = std::make_shared<AnimStack>();
            stack->name = NamePart(Text(&record, 1));
            const Properties p(record);
            stack->localStart = FromKTime(p.Integer("LocalStart", 0));
            stack->localStop = FromKTime(p.Integer("LocalStop", 0));
            // Layers keep their connection order within the stack, and a layer that yields no
            // curves is still added.
            for (const auto& [layerId, layerLink] : Sources(id, "AnimationLayer")) {
                auto layer = std::make_shared<AnimLayer>(NamePart(Text(Object(layerId), 1)));
                for (const auto& [curveNodeId, curveNodeLink] : Sources(layerId, "AnimationCurveNode")) {
                    // The model and property the curve node drives.
                    const Node* target = nullptr;
                    TransformProperty kind = TransformProperty::Translation;
                    // A curve node's parents include its layer, linked without a property, as well
                    // as what it drives, so all links are searched for the one that fits.
                    const auto parents = ParentsOf.find(curveNodeId);
                    bool drivesAProperty = false; // of any object: other properties than these are not read
                    for (std::size_t l : parents == ParentsOf.end() ? std::vector<std::size_t>{} : parents->second) {
                        // A link with any property name shows that the curve node is properly
                        // connected, even if it drives something not read here, such as a light's
                        // intensity.
                        drivesAProperty = drivesAProperty || !Links[l].property.empty();
                        const auto property = Kinds.find(Links[l].property);
                        const auto node = Nodes.find(Links[l].parent);
                        // All three tests must hold: a known property, a model with a node, and
                        // not the root.
                        if (property != Kinds.end() && node != Nodes.end() && Links[l].parent != 0) {
                            target = node->second;
                            kind = property->second;
                            break;
                        }
                    }
                    if (!target) {
                        // Only a curve node with no property link at all is reported as unread;
                        // one that drives another property is skipped silently.
                        Unread.curveNodes += drivesAProperty ? 0 : 1;
                        continue;
                    }
                    // A channel link to an object that is no curve: the curve's record was damaged.
                    if (const auto below = ChildrenOf.find(curveNodeId); below != ChildrenOf.end()) {
                        for (std::size_t l : below->second) {
                            const FbxRecord* object = Object(Links[l].child);
                            // Only links named as a channel are tested, so other objects below the
                            // curve node raise no count.
                            if (Channels.count(Links[l].property) && object && object->name != "AnimationCurve")
                                ++Unread.curves;
                        }
                    }
                    for (const auto& [curveId, curveLink] : Sources(curveNodeId, "AnimationCurve")) {
                        const auto channel = Channels.find(curveLink->property);
                        if (channel == Channels.end())
                            continue;
                        const FbxRecord& curve = *Object(curveId);
                        const FbxProperty* times = Array(curve, "KeyTime");
                        const std::vector<double> values = Numbers(curve, "KeyValueFloat");
                        // Times and values pair up by position, so differing lengths mean damage.
                        // The curve is counted, but the keys that do pair up are still used as
                        // long as there are times.
                        if (!times || times->integers.size() != values.size())
                            ++Unread.curves;
                        if (!times)
                            continue;
                        AnimCurve& out = layer->CreateCurve(target, kind, channel->second);
                        // Five times with three values give three keys.
                        const std::size_t keys = std::min(times->integers.size(), values.size());
                        out.keys.reserve(keys);
                        // Key times are converted from the file's ticks to seconds here, so the
                        // rest of the program never sees ticks.
                        for (std::size_t k = 0; k < keys; ++k)
                            out.keys.push_back({FromKTime(times->integers[k]), static_cast<float>(values[k])});
                    }
                }
                stack->layers.push_back(layer);
            }
            Target.animStacks.push_back(stack);
        }
    }

    // --- Rotation order, pivots and offsets ---
    // The file's local transform is T · Roff · Rp · Rpre · R · Rpost⁻¹ · Rp⁻¹ · Soff · Sp · S · Sp⁻¹
    // (column form), R in the node's rotation order. The rest of the program knows S, R (X first)
    // and T with pre- and post-rotation, so a node that uses the others is brought to that form
    // here, its curves with it: R in its order becomes the same turn X first, and the pivots and
    // offsets move into the translation, which then depends on R and S too.
    static Math::Mat4x4 OrderedRotation(const Math::Vec3& degrees, int order)
    {
        // The axes in the order they turn a vector (the first one first).
        static constexpr int Axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
        if (order <= 0 || order >= 6) // XYZ, and the spheric order, which reads as XYZ
            return EulerMatrix(degrees);
        // Starts from the default matrix and takes in one single-axis turn per step. Order 2 has
        // the axes {1, 2, 0}, so the product is the turn about Y, then Z, then X.
        Math::Mat4x4 rotation;
        for (int axis : Axes[order]) {
            Math::Vec3 single{0.0, 0.0, 0.0};
            single.At(axis) = degrees.At(axis);
            rotation = rotation.Multiply(EulerMatrix(single)); // row form: the first turn on the left
        }
        return rotation;
    }

    // Built with unit scale and no turn, so the factors in FoldedTranslation can each be a plain
    // matrix.
    static Math::Mat4x4 Translation(const Math::Vec3& t)
    {
        return Math::Mat4x4::ComposeSRT({1.0, 1.0, 1.0}, Math::Mat4x4(), t);
    }

    // The translation of the standard form for the file's T, R (in its order) and S.
    static Math::Vec3 FoldedTranslation(const Node& node, const PivotSet& pivots, const Math::Vec3& t,
                                        const Math::Vec3& r, const Math::Vec3& s)
    {
        // The product of Node::EvaluateLocalTransform, but with the local rotation in the node's
        // own order. The angles passed in must therefore still be the file's, not yet converted.
        const Math::Mat4x4 turn = EulerMatrix(node.postRotation)
                                      .Transpose()
                                      .Multiply(OrderedRotation(r, pivots.rotationOrder))
                                      .Multiply(EulerMatrix(node.preRotation));
        const Math::Vec3& sp = pivots.scalingPivot;
        const Math::Vec3& so = pivots.scalingOffset;
        const Math::Vec3& rp = pivots.rotationPivot;
        const Math::Vec3& ro = pivots.rotationOffset;
        // Row form, first step on the left: Sp⁻¹, S, Sp · Soff · Rp⁻¹, the turn, Rp · Roff · T.
        const Math::Mat4x4 local = Translation({-sp.x, -sp.y, -sp.z})
                                       .Multiply(Math::Mat4x4::ComposeSRT(s, Math::Mat4x4(), {0.0, 0.0, 0.0}))
                                       .Multiply(Translation({sp.x + so.x - rp.x, sp.y + so.y - rp.y, sp.z + so.z - rp.z}))
                                       .Multiply(turn)
                                       .Multiply(Translation({rp.x + ro.x + t.x, rp.y + ro.y + t.y, rp.z + ro.z + t.z}));
        // Only the translation is needed, since shifts do not alter the turn and scale. With unit
        // scale, a rotation pivot of (1, 0, 0), a turn of 90 degrees about Z and all else 0, the
        // origin goes to (-1, 0, 0), then (0, -1, 0), then (1, -1, 0), which is the result.
        return local.GetTranslation();
    }

    // The curve's value at a time: held before the first key and after the last, linear between.
    static double ValueAt(const AnimCurve* curve, double seconds, double fallback)
    {
        // A channel without keys takes the node's own value, which the caller passes as fallback.
        if (!curve || curve->keys.empty())
            return fallback;
        const auto& keys = curve->keys;
        if (seconds <= keys.front().seconds)
            return keys.front().value;
        for (std::size_t k = 1; k < keys.size(); ++k) {
            if (seconds <= keys[k].seconds) {
                const double span = keys[k].seconds - keys[k - 1].seconds;
                // Between keys at 1 s with value 10 and 3 s with value 30, the time 2.5 s gives f
                // = 0.75 and the value 25.
                const double f = span > 0.0 ? (seconds - keys[k - 1].seconds) / span : 1.0;
                return keys[k - 1].value + f * (keys[k].value - keys[k - 1].value);
            }
        }
        return keys.back().value;
    }

    // Brings one node and its curves to the standard form, layer by layer. Each layer is sampled
    // in full from the file's curves before any is replaced, and the node's own values change only
    // after the last layer, because they are the fallbacks for channels without curves. Pre- and
    // post-rotation stay on the node.
    void FoldPivots(Node& node, const PivotSet& pivots)
    {
        // The same range test as in Plain, so the spheric order counts as not reordered.
        const bool reordered = pivots.rotationOrder > 0 && pivots.rotationOrder < 6;
        const bool moved = !pivots.NoTranslation();
        // Returns the angles unchanged when the order is already X first, which avoids a needless
        // trip through a matrix that could change their values.
        const auto xyz = [&](const Math::Vec3& r) { return reordered ? MatrixToEuler(OrderedRotation(r, pivots.rotationOrder)) : r; };
        constexpr TransformProperty Kinds[3] = {TransformProperty::Translation, TransformProperty::Rotation,
                                                TransformProperty::Scaling};
        for (const auto& stack : Target.animStacks) {
            for (const auto& layer : stack->layers) {
                // The file's curves, read before any is replaced.
                std::array<std::array<const AnimCurve*, 3>, 3> curves{};
                // The index follows the Kinds array above: 0 translation, 1 rotation, 2 scaling.
                // That differs from the numbers of TransformProperty, where scaling is 1 and
                // rotation 2.
                std::array<std::set<double>, 3> times; // by kind
                for (int k = 0; k < 3; ++k) {
                    for (int c = 0; c < 3; ++c) {
                        curves[k][c] = layer->GetCurve(&node, Kinds[k], c);
                        for (const AnimKey& key : curves[k][c] ? curves[k][c]->keys : std::vector<AnimKey>{})
                            times[k].insert(key.seconds);
                    }
                }
                const auto sample = [&](int kind, double seconds, const Math::Vec3& fallback) {
                    return Math::Vec3{ValueAt(curves[kind][0], seconds, fallback.x), ValueAt(curves[kind][1], seconds, fallback.y),
                                      ValueAt(curves[kind][2], seconds, fallback.z)};
                };
                // New keys are gathered apart because curves still points at the layer's own
                // curves, which sample reads.
                std::array<std::vector<AnimKey>, 3> translation, rotation;
                if (moved) {
                    // The translation follows every channel that moves it.
                    std::set<double> all = times[0];
                    all.insert(times[1].begin(), times[1].end());
                    all.insert(times[2].begin(), times[2].end());
                    // A layer that does not animate the node gets no new curves.
                    if (!all.empty()) {
                        // With translation keys at 0 and 2 s and a rotation key at 1 s, the
                        // translation gets keys at 0, 1 and 2 s. Between keys it is interpolated
                        // linearly.
                        for (double t : all) {
                            const Math::Vec3 v = FoldedTranslation(node, pivots, sample(0, t, node.lclTranslation),
                                                                   sample(1, t, node.lclRotation), sample(2, t, node.lclScaling));
                            for (int c = 0; c < 3; ++c)
                                translation[c].push_back({t, static_cast<float>(v.At(c))});
                        }
                    }
                }
                // Only the rotation's own key times are used, as the converted angles depend on no
                // other property.
                if (reordered) {
                    Math::Vec3 previous;
                    bool first = true;
                    for (double t : times[1]) {
                        // The conversion can give an equal angle a full turn away, so each one is
                        // moved next to the key before it. After 170, an angle of -170 differs by
                        // -340; the remainder by 360 is 20, so 190 is stored and the joint turns
                        // 20 degrees onward, not 340 back.
                        Math::Vec3 v = xyz(sample(1, t, node.lclRotation));
                        // Consecutive keys never jump by more than half a turn.
                        for (int c = 0; c < 3 && !first; ++c)
                            v.At(c) = previous.At(c) + std::remainder(v.At(c) - previous.At(c), 360.0);
                        // Keeps the adjusted angles, so a motion of several turns goes on counting
                        // past 360.
                        previous = v;
                        first = false;
                        for (int c = 0; c < 3; ++c)
                            rotation[c].push_back({t, static_cast<float>(v.At(c))});
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    // An empty list means that this property was not resampled in the layer, and
                    // its curve stays as it was. Otherwise all three channels hold keys, so a
                    // channel that had no curve gets one, because folding can make it move.
                    if (!translation[c].empty())
                        layer->CreateCurve(&node, TransformProperty::Translation, c).keys = std::move(translation[c]);
                    if (!rotation[c].empty())
                        layer->CreateCurve(&node, TransformProperty::Rotation, c).keys = std::move(rotation[c]);
                }
            }
        }
        // Must come before the rotation is converted: FoldedTranslation reads lclRotation in the
        // file's order.
        if (moved)
            node.lclTranslation = FoldedTranslation(node, pivots, node.lclTranslation, node.lclRotation, node.lclScaling);
        node.lclRotation = xyz(node.lclRotation);
    }

    // Held by reference, and Objects points at its records, so the document must live as long as
    // the builder.
    const FbxDocument& Document;
    Scene& Target;
    std::unordered_map<Id, const FbxRecord*> Objects;
    std::vector<Id> Order;
    std::vector<Link> Links;
    // Positions in Links by parent id, and in ParentsOf by child id, each in the order the
    // connections stand in the file.
    std::unordered_map<Id, std::vector<std::size_t>> ChildrenOf;
    std::unordered_map<Id, std::vector<std::size_t>> ParentsOf;
    // Node of each model by id, with the scene's root under 0. The scene owns the nodes.
    std::map<Id, Node*> Nodes;
    std::map<Id, Mesh*> Meshes;
    std::map<Id, std::shared_ptr<SurfaceMaterial>> Materials;
    std::map<Node*, PivotSet> Pivots; // the nodes whose transform uses more than S, R (X first), T
    UnreadCounts Unread;
};

// FBX files, binary or ASCII, through the kit's own readers.
class RecordReader : public Reader {
public:
    // Accepts a file by its extension, in upper or lower case, and checks that it can be opened.
    // Nothing is parsed and the file is not kept open; Read opens it again through Path, so Open
    // must succeed first.
    bool Open(const std::string& path) override
    {
        if (QFileInfo(QString::fromStdString(path)).suffix().toUpper() != "FBX")
            return false;
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        Path = path;
        return true;
    }

    bool Read(Scene& scene) override
    {
        QFile file(QString::fromStdString(Path));
        if (!file.open(QIODevice::ReadOnly))
            return Refuse("it could not be opened");
        // The view on the next line points into these bytes, so they must stay alive while the
        // document is parsed.
        const QByteArray bytes = file.readAll();
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::string error;
        // The content decides between binary and ASCII, as both use the same extension.
        std::optional<FbxDocument> document = IsFbxBinary(view) ? ParseFbxBinary(view, &error) : ParseFbxAscii(view, &error);
        if (!document)
            return Refuse(error);
        // On failure BuildScene has already put its reason in LastError; Refuse then only supplies
        // the false result.
        return BuildScene(*document, scene, &LastError) || Refuse(LastError);
    }

    std::string Error() const override { return LastError; }

private:
    // Records the reason and returns false, so that a failing step in Read can be left with a
    // single return.
    bool Refuse(const std::string& reason)
    {
        LastError = reason;
        return false;
    }

    std::string Path;
    std::string LastError;
};

} // namespace

bool BuildScene(const FbxDocument& document, Scene& scene, std::string* error)
{
    // Either record is enough, so a document with a header but no objects succeeds and leaves a
    // scene with only its root. The scene is not touched on failure.
    if (!document.FindRecord("Objects") && !document.FindRecord("FBXHeaderExtension")) {
        if (error)
            *error = "it holds no FBX objects";
        return false;
    }
    // Damage inside the records does not make the build fail; what was passed over is listed in
    // the scene's unread, which the caller should look at even when the result is true.
    Builder(document, scene).Run();
    return true;
}

std::unique_ptr<Reader> MakeRecordReader()
{
    return std::make_unique<RecordReader>();
}

} // namespace TAVO::FbxKit
