// Meshes in whole frames: the renderables the structure pass makes, the three mesh lists, outlines of
// selected meshes, lights, material textures, the data sync and the depth hit tests.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/values/renderer/ShadingType.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/objects/ProgramStageSwitch.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "tests/renderer/MeshScene.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/LogCapture.h"

#include <QBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <algorithm>

#include <gtest/gtest.h>

#include <mutex>

namespace TAVO::Renderer {
namespace {

using SceneObj::VertexInfo;
using SceneObj::VertexRecord;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::AddMaterial;
using Testing::AddSquareMesh;
using Testing::EncodedPng;
using Testing::Plain;
using Testing::RendererGLTest;

class MeshPassesTest : public RendererGLTest {
protected:
    MeshRenderable* RenderableOf(SGBaseNode* node)
    {
        for (BaseRenderable* r : renderer->GetRenderables())
            if (r->GetNodeID() == node->GetUUID())
                if (auto* mesh = dynamic_cast<MeshRenderable*>(r))
                    return mesh;
        return nullptr;
    }
    // Fraction of the viewport (x from the left, y from the top) where the camera shows p.
    static std::pair<double, double> Fraction(const Vec3& p)
    {
        const QPoint at = ScreenPoint(p);
        return {(at.x() + 0.5) / Width, (at.y() + 0.5) / Height};
    }
    void Select(SGBaseNode* node, bool selected)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("SelectedIn", selected);
        (void)node->ValueOf<bool>("ForceUpdate");
    }
    void Frame()
    {
        renderer->FlagStructureChanged();
        renderer->Render();
    }
};

TEST_F(MeshPassesTest, EachPartIsInExactlyOneListChosenByItsTextures)
{
    const QColor half(255, 255, 255, 128), opaque(255, 255, 255, 255);
    struct Case {
        const char* name;
        std::vector<SceneObj::QPixmapByteArray> images;
        std::vector<int32_t> kinds;
        TAVORenderer::MeshList list;
    };
    const std::vector<Case> cases{
        {"NoMaterial", {}, {}, TAVORenderer::OpaqueMeshes},
        {"OpaqueDiffuse", {Plain(opaque)}, {0}, TAVORenderer::OpaqueMeshes},
        {"HalfTransparentDiffuse", {Plain(half)}, {0}, TAVORenderer::TransparentMeshes},
        {"AlphaMapped", {Plain(opaque)}, {4}, TAVORenderer::LateMeshes},
        {"BothTransparentAndAlphaMapped", {Plain(half), Plain(opaque)}, {0, 4}, TAVORenderer::TransparentMeshes},
    };
    renderer->Render();
    std::vector<SGBaseNode*> meshes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SGBaseNode* material = cases[i].images.empty() ? nullptr
                                                       : AddMaterial(std::string(cases[i].name) + "Material",
                                                                     cases[i].images, cases[i].kinds);
        meshes.push_back(AddSquareMesh(cases[i].name, -2.0 + 0.9 * static_cast<double>(i), 0.2, 0.6, 0.0, material));
    }
    Frame();
    Frame(); // a second structure pass makes nothing new
    for (std::size_t i = 0; i < cases.size(); ++i) {
        MeshRenderable* mesh = RenderableOf(meshes[i]);
        ASSERT_TRUE(mesh) << cases[i].name;
        ASSERT_EQ(mesh->GetMeshParts().size(), 1u);
        MeshRenderObject* part = mesh->GetMeshParts()[0];
        int listed = 0;
        for (auto list : {TAVORenderer::OpaqueMeshes, TAVORenderer::TransparentMeshes, TAVORenderer::LateMeshes})
            for (const auto& entry : renderer->GetMeshList(list))
                if (entry.part == part) {
                    ++listed;
                    EXPECT_EQ(list, cases[i].list) << cases[i].name;
                    EXPECT_EQ(entry.renderable, mesh);
                }
        EXPECT_EQ(listed, 1) << cases[i].name;
        // Every image became exactly one texture of the material.
        if (SceneObj::Material* material = part->GetMaterial())
            EXPECT_EQ(material->GetGLTextures().size(), cases[i].images.size()) << cases[i].name;
        // Weights were built from the vertex records, four per vertex.
        EXPECT_EQ(meshes[i]->ValueOf<SceneObj::WeightInfo>("WeightInfos").size(), 16u);
    }
    std::size_t total = 0;
    for (auto list : {TAVORenderer::OpaqueMeshes, TAVORenderer::TransparentMeshes, TAVORenderer::LateMeshes})
        total += renderer->GetMeshList(list).size();
    EXPECT_EQ(total, cases.size());

    // The half-transparent square is blended over the background in the transparent pass.
    const QImage picture = renderer->GrabOffscreenImage();
    const QColor blended = picture.pixelColor(ScreenPoint(Vec3(-2.0 + 0.9 * 2 + 0.3, 0.5, 0)));
    EXPECT_GT(blended.red(), 120);
    EXPECT_LT(blended.red(), 220);
    const QColor solid = picture.pixelColor(ScreenPoint(Vec3(-2.0 + 0.3, 0.5, 0)));
    EXPECT_GT(solid.red(), 240) << "the opaque square is drawn in its vertex colour";
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, SelectedMeshIsOutlinedAndHiddenMeshesAreNotDrawn)
{
    renderer->Render();
    SGBaseNode* mesh = AddSquareMesh("Outlined", -0.5, 0.0, 1.0);
    const QPoint low = ScreenPoint(Vec3(-0.5, 0.0, 0)), high = ScreenPoint(Vec3(0.5, 1.0, 0));
    const QRect area = QRect(low, high).normalized().adjusted(-3, -3, 3, 3);
    auto count = [&](auto&& match) {
        const QImage picture = renderer->GrabOffscreenImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += picture.valid(x, y) && match(picture.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    auto white = [](const QColor& c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    auto red = [](const QColor& c) { return c.red() > 230 && c.green() < 40 && c.blue() < 40; };
    Frame();
    EXPECT_EQ(count(white), 0);
    const int redPixels = count(red);
    EXPECT_GT(redPixels, 100);
    Select(mesh, true);
    renderer->Render();
    const int outline = count(white);
    // The outline samples the 1920 x 1080 depth target two of its texels apart, a fraction of a pixel
    // of this small picture: a few pixels, each on the square's border.
    EXPECT_GE(outline, 4) << "a selected mesh gets outline pixels";
    EXPECT_LT(outline, redPixels / 2) << "only along its edge";
    const QRect square = QRect(low, high).normalized();
    const int offEdge = outline - [&] {
        const QImage picture = renderer->GrabOffscreenImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const bool nearEdge = std::min({std::abs(x - square.left()), std::abs(x - square.right()),
                                                std::abs(y - square.top()), std::abs(y - square.bottom())}) <= 3;
                n += picture.valid(x, y) && nearEdge && white(picture.pixelColor(x, y)) ? 1 : 0;
            }
        return n;
    }();
    EXPECT_EQ(offEdge, 0) << "outline pixels inside the square";
    {
        std::scoped_lock lock(GlobalSceneMutex);
        mesh->SetValueOf("Visible", false);
    }
    renderer->Render();
    EXPECT_EQ(count(red), 0);
    EXPECT_EQ(count(white), 0);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, APassWithNothingToDrawLeavesThePictureAsRunningItWould)
{
    // A transparent pane right behind an opaque square: the transparency pass runs, and the depth test
    // drops every fragment of the pane, so it changes no pixel. Hidden, the pane leaves nothing for the
    // pass: the picture must not change, in weight-paint mode with the brush ring over both as well.
    renderer->Render();
    SGBaseNode* glass = AddMaterial("Glass", {Plain(QColor(255, 255, 255, 128))}, {0});
    SGBaseNode* pane = AddSquareMesh("Pane", -0.4, 0.1, 0.8, 0.0, glass);
    SGBaseNode* front = AddSquareMesh("Front", -0.5, 0.0, 1.0, 0.3);
    auto setVisible = [](SGBaseNode* node, bool visible) {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("Visible", visible);
    };
    Frame();
    ASSERT_EQ(renderer->GetMeshList(TAVORenderer::TransparentMeshes).size(), 1u);
    for (bool painting : {false, true}) {
        SCOPED_TRACE(painting ? "weight painting" : "plain");
        if (painting) {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer->SetWeightPaintMode(true);
            renderer->SetPixelRadius(40.0f);
            const QPoint mouse = ScreenPoint(Vec3(0.0, 0.5, 0.3));
            renderer->SetMouse(mouse.x(), mouse.y());
        }
        setVisible(pane, true);
        renderer->Render();
        const QImage withPane = renderer->GrabOffscreenImage();
        setVisible(pane, false);
        renderer->Render();
        EXPECT_TRUE(renderer->GrabOffscreenImage() == withPane);
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetWeightPaintMode(false);
    }

    // Outlines read the depth of the selected meshes from the pre-pass target. The pane alone selected
    // (drawn in front now) reads a target with no mesh in it; once the square was selected and is not
    // any more, the pane must read a target cleared again, not the square's old depth.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        pane->SetValueOf("Visible", true);
        front->SetValueOf("Visible", false);
    }
    // Two of its edges lie below the pane.
    SGBaseNode* back = AddSquareMesh("Back", -0.5, 0.0, 0.5, -0.3);
    Frame();
    Select(pane, true);
    renderer->Render();
    const QImage paneSelected = renderer->GrabOffscreenImage();
    Select(back, true);
    renderer->Render();
    EXPECT_FALSE(renderer->GrabOffscreenImage() == paneSelected) << "the square's outline shows";
    Select(back, false);
    renderer->Render();
    EXPECT_TRUE(renderer->GrabOffscreenImage() == paneSelected);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, WithoutAWireframeStyleTheMainProgramDrawsTheSameWithoutItsEdgeStage)
{
    // The edge stage gives each triangle's corners their distances to the opposite edges; only the
    // wireframe styles read them. In style 2 a pixel far from every edge keeps the shaded colour, so
    // there the picture with the stage must be the picture without it, to the bit.
    renderer->Render();
    SGBaseNode* material = AddMaterial("Lit", {}, {}, ShadingType::Phong);
    AddSquareMesh("LitSquare", -1.5, -0.5, 3.0, 0.0, material);
    const QPointF corners[4] = {ScreenPoint(Vec3(-1.5, -0.5, 0)), ScreenPoint(Vec3(1.5, -0.5, 0)),
                                ScreenPoint(Vec3(1.5, 2.5, 0)), ScreenPoint(Vec3(-1.5, 2.5, 0))};
    auto distanceToSegment = [](QPointF p, QPointF a, QPointF b) {
        const QPointF ab = b - a, ap = p - a;
        const double t = std::clamp(QPointF::dotProduct(ap, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        const QPointF d = ap - ab * t;
        return std::hypot(d.x(), d.y());
    };
    // Inside the square, 8 pixels or more from its sides and both diagonals.
    auto farInside = [&](int x, int y) {
        const QPointF p(x + 0.5, y + 0.5);
        const QRectF square = QRectF(corners[0], corners[2]).normalized();
        if (!square.contains(p))
            return false;
        double nearest = 1e9;
        for (int k = 0; k < 4; ++k)
            nearest = std::min(nearest, distanceToSegment(p, corners[k], corners[(k + 1) % 4]));
        nearest = std::min({nearest, distanceToSegment(p, corners[0], corners[2]), distanceToSegment(p, corners[1], corners[3])});
        return nearest >= 8.0;
    };
    auto frameInStyle = [&](int style) {
        renderer->SetWireframeStyle(style);
        Frame();
        return renderer->GrabOffscreenImage();
    };
    const QImage plain = frameInStyle(0);
    EXPECT_EQ(renderer->GetMainProgram()->shaders().size(), 2) << "no edge stage without a wireframe style";
    const QImage edges = frameInStyle(2);
    EXPECT_EQ(renderer->GetMainProgram()->shaders().size(), 3);
    const QImage wire = frameInStyle(1);
    int inside = 0, sameInside = 0, wireInside = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (farInside(x, y)) {
                ++inside;
                sameInside += edges.pixel(x, y) == plain.pixel(x, y);
                wireInside += wire.pixel(x, y) == plain.pixel(x, y);
            }
    ASSERT_GT(inside, 200);
    EXPECT_EQ(sameInside, inside) << "the shading inside the triangles does not depend on the stage";
    // (What the default scene draws over the square stays.)
    EXPECT_LT(wireInside, inside / 10) << "wireframe style 1 drops the inside of the triangles";
    EXPECT_FALSE(edges == plain) << "style 2 marks the edges";
    // Every uniform value crosses both relinks: the first picture comes back.
    EXPECT_TRUE(frameInStyle(0) == plain);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, FramesWithoutTheOutlineAndMeshMapPathsDrawWhatTheFullMainProgramDraws)
{
    // The main program's fragment stage leaves out a selected mesh's outline (and with it the depth it
    // writes) and the normal, specular and alpha maps while the last frame drew none; a draw that needs
    // one links it first. The same steps run twice, once with the full program throughout: every
    // picture must be the same to the bit, the first frame after a change (a path linked in the middle
    // of the frame) and the one after it alike.
    const QColor bent(200, 128, 230), glossy(90, 90, 90), holes(0, 0, 0, 0), solid(255, 255, 255, 255);
    renderer->Render();
    SGBaseNode* maps = AddMaterial("Maps", {Plain(bent), Plain(glossy)}, {1, 2}, ShadingType::Phong);
    SGBaseNode* cutOut = AddMaterial("CutOut", {EncodedPng({{solid, holes}, {holes, solid}})}, {4}, ShadingType::Phong);
    SGBaseNode* lit = AddMaterial("Lit", {}, {}, ShadingType::Phong);
    SGBaseNode* mapped = AddSquareMesh("Mapped", -1.2, 0.0, 1.0, 0.0, maps);
    SGBaseNode* cut = AddSquareMesh("Cut", 0.2, 0.0, 1.0, 0.0, cutOut);
    // In front of both, in part: the depth test decides between them.
    SGBaseNode* front = AddSquareMesh("Front", -0.5, 0.5, 1.0, 0.2, lit);
    auto setVisible = [](SGBaseNode* node, bool visible) {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("Visible", visible);
    };
    ProgramStageSwitch& stages = renderer->GetMainStages();
    constexpr unsigned Outline = 1u << 0, MeshMaps = 1u << 1;
    struct Step {
        const char* name;
        bool mapsShown, frontSelected;
        unsigned outAfter; // the paths left out after the step's second frame
    };
    const std::vector<Step> steps{
        {"Plain", false, false, Outline | MeshMaps},    {"Maps", true, false, Outline},
        {"MapsAndOutline", true, true, 0},               {"Outline", false, true, MeshMaps},
        {"PlainAgain", false, false, Outline | MeshMaps},
    };
    auto run = [&](bool variants) {
        SCOPED_TRACE(variants ? "variants" : "full program");
        stages.KeepEveryPath(!variants);
        std::vector<QImage> pictures;
        for (const Step& step : steps) {
            setVisible(mapped, step.mapsShown);
            setVisible(cut, step.mapsShown);
            Select(front, step.frontSelected);
            for (int frame = 0; frame < 2; ++frame) {
                renderer->FlagStructureChanged();
                renderer->Render();
                pictures.push_back(renderer->GrabOffscreenImage());
            }
            EXPECT_EQ(stages.Linked().fragmentPathsOut, variants ? step.outAfter : 0u) << step.name;
        }
        Select(front, false);
        return pictures;
    };
    const std::vector<QImage> full = run(false);
    const std::vector<QImage> variant = run(true);
    ASSERT_EQ(variant.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        EXPECT_TRUE(variant[i] == full[i]) << steps[i / 2].name << " frame " << i % 2
                                           << ": the variant's picture is the full program's";
    // The maps and the outline did show, and went again.
    EXPECT_FALSE(full[2] == full[0]);
    EXPECT_FALSE(full[4] == full[2]);
    EXPECT_FALSE(full[6] == full[0]);
    EXPECT_TRUE(full[8] == full[0]);
    stages.KeepEveryPath(false);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, AtMostFiveEnabledLightsShadeAndADisabledLightChangesNothing)
{
    renderer->Render();
    SGBaseNode* material = AddMaterial("Lit", {}, {}, ShadingType::Phong);
    AddSquareMesh("LitSquare", -0.5, 0.0, 1.0, 0.0, material);
    SceneGraph* graph = SceneGraph::GetInstance();
    // Light renderables for the lights that have none yet (the light renderable class stands apart).
    auto showLights = [&] {
        for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Light))) {
            bool shown = false;
            for (BaseRenderable* r : renderer->GetRenderables())
                shown |= r->GetNodeID() == id && r->GetObjectTypeId() == ToInt(NodeType::Light);
            if (!shown) {
                auto light = std::make_unique<HollowRenderable>(id, 0.1, 2, -1, false, false);
                light->SetType(ToInt(NodeType::Light));
                renderer->AddRenderable(std::move(light));
            }
        }
    };
    auto addLight = [&](const std::string& name, bool enabled) {
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* light = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Light), name, true));
        light->SetValueOf("Enabled", enabled);
        (void)light->ValueOf<bool>("ForceUpdate");
        return light;
    };
    auto uniformCount = [&] {
        QOpenGLShaderProgram* program = renderer->GetMainProgram();
        GLint n = -1;
        program->bind();
        gl->Context().extraFunctions()->glGetUniformiv(program->programId(), program->uniformLocation("nooflights"), &n);
        program->release();
        return n;
    };
    const int existing = static_cast<int>(graph->GetUUIDsOfType(ToInt(NodeType::Light)).size());
    showLights();
    Frame();
    const int before = renderer->GetShadingLightCount();
    EXPECT_EQ(before, std::min(existing, 5));
    const QImage reference = renderer->GrabOffscreenImage();

    // A disabled light, first or last in the list, changes no pixel and counts for nothing.
    addLight("Off", false);
    showLights();
    Frame();
    EXPECT_EQ(renderer->GetShadingLightCount(), before);
    EXPECT_EQ(uniformCount(), before);
    EXPECT_TRUE(renderer->GrabOffscreenImage() == reference);

    for (int i = existing; i < 7; ++i)
        addLight("On" + std::to_string(i), true);
    showLights();
    Frame();
    EXPECT_EQ(renderer->GetShadingLightCount(), 5);
    EXPECT_EQ(uniformCount(), 5);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, ClicksAndBoxesHitTheMeshByItsDepth)
{
    renderer->Render();
    SGBaseNode* node = AddSquareMesh("Picked", -0.5, 0.0, 1.0);
    Frame();
    MeshRenderable* mesh = RenderableOf(node);
    ASSERT_TRUE(mesh);
    struct Click {
        Vec3 at;
        bool hit;
    };
    for (const Click& c : {Click{Vec3(0, 0.5, 0), true}, Click{Vec3(0.4, 0.9, 0), true}, Click{Vec3(1.5, 0.5, 0), false},
                           Click{Vec3(0, 3, 0), false}}) {
        const auto [x, y] = Fraction(c.at);
        double distance = -1;
        EXPECT_EQ(mesh->PickRay(Vec3(), Vec3(), &distance, x, y), c.hit) << c.at.x << ", " << c.at.y;
        if (c.hit) {
            EXPECT_GT(distance, 0.0);
            EXPECT_LT(distance, 1.0);
        }
    }
    // Column 0 never hits, even where the mesh covers it.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("VertexInfos", VertexInfo{}); // the parts keep their data until a sync
    }
    EXPECT_FALSE(mesh->PickRay(Vec3(), Vec3(), nullptr, 0.0, 0.5));

    const auto [cx, cy] = Fraction(Vec3(0, 0.5, 0));
    const float around[4] = {static_cast<float>(cx - 0.05), static_cast<float>(1 - cy - 0.05), 0.1f, 0.1f};
    const float elsewhere[4] = {0.0f, 0.9f, 0.1f, 0.1f};
    double distance = -1;
    EXPECT_TRUE(mesh->IntersectRay(nullptr, nullptr, &distance, const_cast<float*>(around)));
    EXPECT_GT(distance, 0.0);
    EXPECT_FALSE(mesh->IntersectRay(nullptr, nullptr, &distance, const_cast<float*>(elsewhere)));
    {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("Visible", false);
    }
    EXPECT_FALSE(mesh->IntersectRay(nullptr, nullptr, &distance, const_cast<float*>(around)));
    EXPECT_FALSE(mesh->PickRay(Vec3(), Vec3(), &distance, cx, cy));
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, MaterialTexturesLoadOnceFlippedAndAFailedImageKeepsItsPlace)
{
    renderer->Render();
    const QColor top(255, 0, 0), bottom(0, 0, 255);
    SceneObj::QPixmapByteArray broken{"PNG", QByteArray("bm90IGFuIGltYWdl")};
    SGBaseNode* material = AddMaterial("Textured", {broken, EncodedPng({{top, top}, {bottom, bottom}})}, {0, 4});
    SGBaseNode* node = AddSquareMesh("TexturedSquare", -0.5, 0.0, 1.0, 0.0, material);
    Testing::LogCapture log;
    Frame();
    auto nullLines = [&] {
        const auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), "IMAGE WAS NULL");
    };
    EXPECT_EQ(nullLines(), 1);
    MeshRenderObject* part = RenderableOf(node)->GetMeshParts()[0];
    const auto& textures = part->GetMaterial()->GetGLTextures();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], nullptr) << "the failed image keeps its place";
    ASSERT_NE(textures[1], nullptr);
    EXPECT_TRUE(part->HasAlphaMap());
    EXPECT_EQ(part->GetSlot(MeshRenderObject::Alpha).index, 1);

    // Row 0 of the texture (t = 0) is the image's bottom row.
    QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
    GLuint fbo = 0;
    f->glGenFramebuffers(1, &fbo);
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1]->textureId(), 0);
    unsigned char texel[4] = {};
    f->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(texel[2], 255);
    EXPECT_EQ(texel[0], 0);

    // Later structure changes neither decode again nor log again; drawing with the placeholder is fine.
    Frame();
    Frame();
    EXPECT_EQ(nullLines(), 1);
    EXPECT_EQ(part->GetMaterial()->GetGLTextures().size(), 2u);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(MeshPassesTest, MeshDataSyncReachesVisibleMeshesOnly)
{
    renderer->Render();
    SGBaseNode* shown = AddSquareMesh("Shown", -1.0, 0.0, 0.5);
    SGBaseNode* hidden = AddSquareMesh("Hidden", 1.0, 0.0, 0.5);
    Frame();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        hidden->SetValueOf("Visible", false);
        for (SGBaseNode* node : {shown, hidden}) {
            VertexInfo moved = node->ValueOf<VertexInfo>("VertexInfos");
            for (VertexRecord& v : moved)
                v.position[2] = 0.25f;
            node->SetValueOf("VertexInfos", moved);
            SceneObj::WeightInfo weights(16, {0, 0.5f});
            node->SetValueOf("WeightInfos", weights);
        }
    }
    renderer->FlagMeshDataChanged();
    renderer->Render();
    struct Case {
        SGBaseNode* node;
        float z;
        float weight;
    };
    for (const Case& c : {Case{shown, 0.25f, 0.5f}, Case{hidden, 0.0f, 0.0f}}) {
        MeshRenderable* mesh = RenderableOf(c.node);
        ASSERT_TRUE(mesh);
        MeshRenderObject* part = mesh->GetMeshParts()[0];
        ASSERT_TRUE(part);
        EXPECT_EQ(part->GetVertexFloats()[2], c.z) << c.node->GetObject()->GetName();
        EXPECT_EQ(part->GetBlendWeights()[0], c.weight) << c.node->GetObject()->GetName();
    }
    EXPECT_EQ(gl->Error(), 0u);
}


TEST_F(MeshPassesTest, PoseAndBindPoseFlagsRefreshTheSkinningData)
{
    renderer->Render();
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = AddSquareMesh("Skinned", -0.5, 0.0, 1.0);
    SGBaseNode* joint = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        joint = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Joint), "Bone", true));
        SceneObj::bindMatrices bind;
        bind.entries = {{joint->GetUUID(), Mat4x4()}};
        node->SetValueOf("BindMatrices", bind);
        node->SetValueOf("IsSkinableIn", true);
    }
    Frame();
    MeshRenderObject* part = RenderableOf(node)->GetMeshParts()[0];
    EXPECT_TRUE(part->IsSkinning());
    ASSERT_EQ(part->GetMatrixCount(), 1);
    ASSERT_EQ(part->GetBindMatrixCount(), 1);

    struct Step {
        double jointX;
        double bindY;
        bool pose, bindPose;
    };
    double shownX = 0.0, shownY = 0.0;
    for (const Step& step : {Step{0.5, 0.0, false, false}, Step{0.5, 0.0, true, false}, Step{0.5, 2.0, false, false},
                             Step{0.5, 2.0, false, true}, Step{-1.0, 3.0, true, true}}) {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            joint->SetValueOf("TransX", step.jointX);
            SceneObj::bindMatrices bind = node->ValueOf<SceneObj::bindMatrices>("BindMatrices");
            bind.entries[0].matrix.m[13] = step.bindY;
            node->SetValueOf("BindMatrices", bind);
        }
        if (step.pose) {
            renderer->FlagPoseChanged();
            shownX = step.jointX;
        }
        if (step.bindPose) {
            renderer->FlagBindPoseChanged();
            shownY = step.bindY;
        }
        renderer->Render();
        EXPECT_FLOAT_EQ(part->GetJointWorldFloats()[12], static_cast<float>(shownX)) << "joint at " << step.jointX;
        EXPECT_FLOAT_EQ(part->GetBindMatrixFloats()[13], static_cast<float>(shownY)) << "bind at " << step.bindY;
    }
    EXPECT_EQ(gl->Error(), 0u);
}

} // namespace
} // namespace TAVO::Renderer
