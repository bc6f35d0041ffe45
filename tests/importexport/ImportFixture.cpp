/*
 * Supplies a generated skinned character and the fixture that imports such files into the global
 * scene graph and inspects the result. SkinnedCharacter builds the asset in a GltfWriter, with
 * options that add or break parts of it. A test writes the bytes into the temporary folder with
 * Write, hands the returned path to Import, and then queries the graph by name or uuid. The query
 * helpers take GlobalSceneMutex themselves, so a helper that calls another one must not be holding
 * it. SetUp starts each test with a new scene and collects logged lines in Messages.
 */
#include "tests/importexport/ImportFixture.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <cmath>
#include <mutex>

namespace TAVO::Testing {

namespace {

QJsonArray Vec(std::initializer_list<double> values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

} // namespace

// References are plain indices that are resolved only when the finished file is read, so Body can
// name mesh 0 and skin 0 before they exist. This relies on each being the first of its kind added.
// At rest the translations stack up: Armature at y = 1, Hips at 2, Spine at 2.5.
GltfWriter SkinnedCharacter(const CharacterOptions& options)
{
    GltfWriter gltf;
    // Quaternions hold the half angle, so the sine and cosine of 15 degrees describe a 30 degree
    // turn, used about Z for Spine.
    const double s15 = std::sin(M_PI / 12.0);
    const double c15 = std::cos(M_PI / 12.0);
    const int armature = gltf.AddNode({{"name", "Armature"}, {"translation", Vec({0, 1, 0})}});
    const int hips = gltf.AddNode({{"name", "Hips"}, {"translation", Vec({0, 1, 0})}});
    const int spine = gltf.AddNode({{"name", "Spine"}, {"translation", Vec({0, 0.5, 0})}, {"rotation", Vec({0, 0, s15, c15})}});
    const int body = gltf.AddNode({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    gltf.AddChild(armature, hips);
    gltf.AddChild(hips, spine);
    gltf.AddChild(armature, body);
    gltf.SetSceneNodes({armature});
    // Joint 0 of the skin is Spine, or Ghost when that option is set. Spine stays in the hierarchy
    // either way.
    int firstJoint = spine;
    if (options.ghostJoint)
        firstJoint = gltf.AddNode({{"name", "Ghost"}}); // in no scene

    // Bounds are requested here because glTF requires min and max on POSITION accessors.
    const int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", true);
    const int normals = gltf.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int uvs = gltf.AddFloats({0, 0, 1, 0, 0, 1, 1, 1}, "VEC2");
    // These numbers index the skin's joint list, not the nodes: 0 is firstJoint and 1 is Hips.
    // Together with the weights, vertex 0 follows joint 0 by 0.7 and Hips by 0.3, while the other
    // three follow Hips alone.
    const int joints = gltf.AddJoints({0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const int weights = gltf.AddFloats({0.7f, 0.3f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    std::vector<unsigned> faces = {3, 1, 2, 2, 1, 0};
    // Four vertices make 0 to 3 the valid range, so a larger badIndex points past the data. Zero
    // means no change, and the last index is 0 already.
    if (options.badIndex != 0)
        faces.back() = options.badIndex;
    const int indices = gltf.AddIndices(faces);
    gltf.AddMesh({{"name", "BodyMesh"},
                  {"primitives", QJsonArray{QJsonObject{
                                     {"attributes", QJsonObject{{"POSITION", positions},
                                                                {"NORMAL", normals},
                                                                {"TEXCOORD_0", uvs},
                                                                {"JOINTS_0", joints},
                                                                {"WEIGHTS_0", weights}}},
                                     {"indices", indices},
                                     {"material", 0}}}}});

    // Two 4x4 matrices in joint order. Steps of 5 hit the diagonal, so the ones go to 0, 5, 10, 15
    // and 16, 21, 26, 31, giving two identities.
    std::vector<float> inverseBinds(32, 0.0f);
    for (int m = 0; m < 2; ++m) {
        for (int d = 0; d < 4; ++d)
            inverseBinds[static_cast<std::size_t>(m * 16 + d * 5)] = 1.0f;
    }
    inverseBinds[14] = 10.0f; // Spine: column-major translation (0, 0, 10)
    const int binds = gltf.AddFloats(inverseBinds, "MAT4");
    gltf.AddSkin({{"joints", QJsonArray{firstJoint, hips}}, {"inverseBindMatrices", binds}});

    QJsonObject pbr{{"baseColorFactor", Vec({0.5, 0.25, 1, 1})}};
    if (options.embeddedPng) {
        // The chain runs from buffer view to image 0, to texture 0, to the material. The PNG bytes
        // sit in the same binary buffer as the geometry, so no separate image file is needed.
        const int view = gltf.AddBufferView(PngBytes(2, 2, 0x80FF0000));
        gltf.AddImage({{"bufferView", view}, {"mimeType", "image/png"}});
        gltf.AddTexture({{"source", 0}});
        pbr["baseColorTexture"] = QJsonObject{{"index", 0}};
    }
    gltf.AddMaterial({{"name", QString::fromStdString(options.material)}, {"pbrMetallicRoughness", pbr}});

    if (options.animations) {
        // Both Walk samplers share these key times. Bounds are set because glTF requires them on
        // sampler inputs.
        const int times = gltf.AddFloats({0.0f, 1.0f}, "SCALAR", true);
        // Hips turns from no rotation to 90 degrees about X, as the half angle is 45 degrees,
        // while its y moves from the rest value 1 to 2.
        const int turns = gltf.AddFloats({0, 0, 0, 1, static_cast<float>(std::sin(M_PI / 4)), 0, 0,
                                          static_cast<float>(std::cos(M_PI / 4))},
                                         "VEC4");
        const int moves = gltf.AddFloats({0, 1, 0, 0, 2, 0}, "VEC3");
        gltf.AddAnimation({{"name", "Walk"},
                           {"samplers", QJsonArray{QJsonObject{{"input", times}, {"output", turns}},
                                                   QJsonObject{{"input", times}, {"output", moves}}}},
                           {"channels", QJsonArray{QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", hips}, {"path", "rotation"}}}},
                                                   QJsonObject{{"sampler", 1}, {"target", QJsonObject{{"node", hips}, {"path", "translation"}}}}}}});
        const int waveTimes = gltf.AddFloats({0.0f, 0.5f}, "SCALAR", true);
        // Wave starts at Spine's rest rotation of 30 degrees about Z and returns to none after
        // half a second.
        const int waves = gltf.AddFloats({0, 0, static_cast<float>(s15), static_cast<float>(c15), 0, 0, 0, 1}, "VEC4");
        gltf.AddAnimation({{"name", "Wave"},
                           {"samplers", QJsonArray{QJsonObject{{"input", waveTimes}, {"output", waves}}}},
                           {"channels", QJsonArray{QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", spine}, {"path", "rotation"}}}}}}});
    }
    return gltf;
}

void ImportTest::SetUp()
{
    // A failed assertion leaves SetUp at once, so the members below stay unset and the test body
    // does not run.
    ASSERT_TRUE(Folder.isValid());
    Log = std::make_unique<LogCapture>();
    // Fetching the instance before locking matters: its creation inside the guarded block would
    // ask for a mutex already held. The query helpers call GetInstance under the lock, when the
    // graph exists.
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance(); // created under the lock it takes itself
    SG::SceneGraph::NewScene();
    {
        std::lock_guard lock(GlobalSceneMutex);
        // A fixed rate makes key times predictable in frames: at 24 per second, Walk's one second
        // spans 24 frames and Wave's half second 12.
        if (SG::SGBaseNode* timeline = graph->GetSGNode(graph->GetDefaultTimeline()))
            timeline->SetValueOf("FPS", 24.0);
    }
    Loader = std::make_unique<ImportExport::AssimpLoader>();
    Gui = std::make_unique<Logger::TAVOLogger>();
    // Gui is also the context object, so destroying it drops the connection and the captured this.
    // Lines emitted on another thread are queued until Gui's thread processes events.
    QObject::connect(Gui.get(), &Logger::TAVOLogger::signal2log, Gui.get(),
                     [this](const QString& line, bool) { Messages.push_back(line.toStdString()); });
}

// Releases in the reverse order of creation. It also runs after a failed SetUp, where resetting an
// empty pointer does nothing.
void ImportTest::TearDown()
{
    Gui.reset();
    Loader.reset();
    Log.reset();
}

std::string ImportTest::PathOf(const std::string& name) const
{
    return Folder.filePath(QString::fromStdString(name)).toStdString();
}

std::string ImportTest::Write(const std::string& name, const QByteArray& bytes)
{
    const std::string path = PathOf(name);
    // A failed write marks the test as failed without stopping it, and the path is returned
    // regardless.
    EXPECT_TRUE(WriteFile(path, bytes)) << path;
    return path;
}

// Takes a full path, such as the one Write returns, not a name inside Folder. The file name and
// parameters must be set before Load; setting them on each call lets one test import several times
// with different options.
void ImportTest::Import(const std::string& path, double scale, bool animations, bool textures)
{
    Loader->SetFileName(path);
    Loader->SetImportParams(true, true, animations, textures, false, false, scale);
    Loader->Load();
}

std::size_t ImportTest::NodeCount() const
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetSGNodeMap().size();
}

std::string ImportTest::CurrentScene() const
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetCurrentScene();
}

// Names need not be unique, so this returns the uuid of each match, in the map's order. Null nodes
// and nodes without an object are skipped.
std::vector<std::string> ImportTest::NodesNamed(const std::string& name) const
{
    std::lock_guard lock(GlobalSceneMutex);
    std::vector<std::string> found;
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
        if (node && node->GetObject() && node->GetObject()->GetName() == name)
            found.push_back(uuid);
    }
    return found;
}

std::string ImportTest::NodeNamed(const std::string& name) const
{
    const auto found = NodesNamed(name);
    // No match or several fail the test but let it go on, returning an empty string or the first
    // match.
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? std::string() : found.front();
}

std::vector<std::string> ImportTest::ChildNames(const std::string& uuid) const
{
    std::vector<std::string> children;
    {
        // The lock covers only the child lookup, because NameOf below takes the same mutex for
        // each child.
        std::lock_guard lock(GlobalSceneMutex);
        children = SG::SceneGraph::GetInstance()->GetChildren(uuid);
    }
    std::vector<std::string> names;
    // Names keep the order of the children, and a child that can't be resolved leaves an empty
    // string, so positions and count still match.
    for (const auto& child : children)
        names.push_back(NameOf(child));
    return names;
}

int ImportTest::TypeOf(const std::string& uuid) const
{
    std::lock_guard lock(GlobalSceneMutex);
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
    // Returns -1 when the uuid has no node.
    return node ? node->GetType() : -1;
}

std::string ImportTest::NameOf(const std::string& uuid) const
{
    std::lock_guard lock(GlobalSceneMutex);
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
    return node && node->GetObject() ? node->GetObject()->GetName() : std::string();
}

// Looks at direct children of the scene only. A uuid found here goes to LayerOf, whose result is
// the layer argument CurveOf expects.
std::vector<std::string> ImportTest::StacksOf(const std::string& scene) const
{
    std::vector<std::string> stacks;
    std::lock_guard lock(GlobalSceneMutex);
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    for (const std::string& uuid : graph->GetChildren(scene)) {
        SG::SGBaseNode* node = graph->GetSGNode(uuid);
        if (node && node->GetType() == ToInt(NodeType::AnimationStack))
            stacks.push_back(uuid);
    }
    return stacks;
}

std::string ImportTest::LayerOf(const std::string& stack) const
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetAnimLayerAt(stack, 0);
}

std::string ImportTest::CurveOf(const std::string& node, const std::string& attribute, const std::string& layer) const
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetAnimCurveInLayer(node, attribute, layer);
}

std::vector<std::string> ImportTest::Connected(const std::string& node, const std::string& attribute,
                                               const std::string& other) const
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetConnectedNodes(node, attribute, other);
}

std::vector<std::string> ImportTest::MessageLines() const
{
    // Returns a copy, so lines logged later don't appear in a result already taken.
    return Messages;
}

} // namespace TAVO::Testing

