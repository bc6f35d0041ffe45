// Lights (add one, edit its type, colour and shadows) and the default camera's jumps between forty
// predefined viewing directions around its centre.
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/scene/LightType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <array>
#include <limits>
#include <mutex>

namespace TAVO::Central {

namespace {

// Process-wide: new lights are Light0, Light1, ... also across new scenes.
int LightCounter = 0;

// One light editor: the attribute is written only on a light; the node is re-evaluated and a store
// point taken either way (as the panel expects after any edit). Holds GlobalSceneMutex.
template <class Write>
void EditLight(const QString& uuid, const char* refusal, Write&& write)
{
    // Stays false both for a UUID that names no node and for a node that is not a light, so both
    // end in the refusal below.
    bool edited = false;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
        if (node) {
            // The type is tested before write runs, so the callers' lambdas can set light
            // attributes without checking the node themselves.
            edited = node->GetType() == ToInt(TAVO::NodeType::Light);
            if (edited)
                write(*node);
            node->ValueOf<bool>("ForceUpdate");
            emit graph.UpdateGUISignal(true);
            StorePointUnlessPlayingLocked();
        }
    }
    // Posted after the lock's scope has closed. When the node exists but is no light, it has still
    // been re-evaluated and a store point requested by now.
    if (!edited)
        Show("orange", refusal, true);
}

// One entry of the direction table. The four int fields are indices into that table, with -1
// meaning there is no neighbour that way.
struct CameraLocation {
    int previous = -1;
    int next = -1;
    int ring2 = -1; // the neighbour for direction 2
    int ring3 = -1; // the neighbour for direction 3
    Math::Vec3 direction; // unit, from the centre to the eye
    Math::Vec3 up;
};

// Five rings of eight: elevation 0, -45, +45, -89.8, +89.8 degrees, each at azimuths k x 45 degrees.
std::array<CameraLocation, 40> CameraLocations()
{
    // The outer rings stop at 89.8 because at exactly 90 degrees the eight azimuths would share
    // one direction, and the nearest-entry search could not tell them apart.
    constexpr double Elevations[5] = {0.0, -45.0, 45.0, -89.8, 89.8};
    // Neighbour offsets within the table for directions 2 and 3 of each ring (0 = none).
    constexpr int Ring2[5] = {8, 16, -16, 0, -16};
    // Direction 2 steps to the next lower elevation and direction 3 to the next higher. Entry 3
    // (elevation 0) leads to 3 + 8 = 11 at -45 and 3 + 16 = 19 at +45; entry 11 leads to 27 at
    // -89.8 or back to 3. Reordering Elevations means recomputing both offset tables.
    constexpr int Ring3[5] = {16, -8, 16, -16, 0};
    std::array<CameraLocation, 40> table;
    for (int ring = 0; ring < 5; ++ring) {
        for (int k = 0; k < 8; ++k) {
            const int i = ring * 8 + k;
            // A fresh camera for each entry, so the orbits of one entry do not add to those of the
            // next.
            SceneObj::Camera reference("CameraLocation");
            reference.LookAt(Math::Vec3(0, 0, 0), Math::Vec3(0, 0, -5), Math::Vec3(0, 1, 0));
            reference.Orbit(Math::Vec3(1, 0, 0), Elevations[ring]);
            // The azimuth turn comes after the elevation turn; swapped, the entries of a ring
            // would no longer share one elevation.
            reference.Orbit(Math::Vec3(0, 1, 0), k * 45.0);
            CameraLocation& entry = table[i];
            entry.direction = reference.GetEye().Subtract(reference.GetTarget());
            // Only the direction is kept. JumpToCamLocation scales it by the camera's own
            // distance.
            entry.direction.Normalize();
            entry.up = reference.GetUp();
            // Adding 7 instead of subtracting 1 keeps the operand of % non-negative: k = 0 wraps
            // to 7, and the step stays within the ring.
            entry.previous = ring * 8 + (k + 7) % 8;
            entry.next = ring * 8 + (k + 1) % 8;
            // An offset of 0 becomes -1, so entry 26 in the -89.8 ring has no neighbour for
            // direction 2, while its direction 3 leads to 26 - 16 = 10.
            entry.ring2 = Ring2[ring] ? i + Ring2[ring] : -1;
            entry.ring3 = Ring3[ring] ? i + Ring3[ring] : -1;
        }
    }
    return table;
}

} // namespace

void TAVOCentral::AddLight()
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string light =
            graph.CreateNode(ToInt(TAVO::NodeType::Light), "Light" + std::to_string(LightCounter), false);
        // The new light becomes a child of the current scene: the scene's Self feeds the light's
        // Parent.
        graph.ConnectByName(graph.GetCurrentScene(), "Self", light, "Parent", false);
        if (SG::SGBaseNode* node = graph.GetSGNode(light)) {
            for (const char* name : {"TransX", "TransY", "TransZ"})
                node->SetValueOf<double>(name, 0.0);
        }
        Show("grey", "Created a new Light in the scene", false);
        // The node is registered before the store point is taken, so that the point can include
        // it. While playing, only the registration happens.
        graph.AddNewNodeToStorePoint(light);
        StorePointUnlessPlayingLocked();
    }
    UpdateTreeViewModel();
    Application::GlobalRenderer().FlagStructureChanged();
    Application::GlobalRenderer().FlagEffectorsChanged();
    ++LightCounter;
}

// A value other than 0 or 1 is written as type 0 and gets no confirmation line, because the
// message below tests val and not type.
void TAVOCentral::SetLightType(int val, QString UUID)
{
    const int type = val == 0 || val == 1 ? val : 0;
    // Set inside the lambda, which EditLight runs only on a light; this is how the method learns
    // whether to confirm or leave the refusal as the only message.
    bool light = false;
    EditLight(UUID, "Select a Light to change its type", [&](SG::SGBaseNode& node) {
        node.SetValueOf("LightType", static_cast<SceneObj::LightType>(type));
        light = true;
    });
    if (light && (val == 0 || val == 1))
        Show("gray", std::string("Changed Light(s) type to : ") + (val == 0 ? "Point" : "Directional"), false);
}

void TAVOCentral::SetLightColor(QColor val, QString UUID)
{
    bool light = false;
    EditLight(UUID, "Select a Light to change its color", [&](SG::SGBaseNode& node) {
        // The components go in as Qt's 0.0 to 1.0 fractions, unlike the overlay colours, which are
        // scaled to 255.
        node.SetValueOf("LightColor", Color(static_cast<float>(val.redF()), static_cast<float>(val.greenF()),
                                            static_cast<float>(val.blueF()), static_cast<float>(val.alphaF())));
        light = true;
    });
    if (light)
        Show("gray", "Changed Light(s) color", false);
}

void TAVOCentral::SetCastShadows(bool val, QString UUID)
{
    bool light = false;
    EditLight(UUID, "Select a Light to change its shadowing", [&](SG::SGBaseNode& node) {
        node.SetValueOf("IsCastingShadows", val);
        light = true;
    });
    if (light)
        Show("gray", "Canged shadow casting", false);
}

// Values 0 to 3 move to a neighbour of the entry nearest the current view, and 4 snaps to that
// entry itself. The centre and the eye's distance from it are kept.
void TAVOCentral::JumpToCamLocation(int val)
{
    // Built before the lock is taken, since it needs nothing from the scene.
    const std::array<CameraLocation, 40> table = CameraLocations();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera());
        if (!camera)
            return;
        const Math::Vec3 center = camera->ValueOf<Math::Vec3>("CenterOut");
        Math::Vec3 eye = camera->ValueOf<Math::Vec3>("EyeOut");
        Math::Vec3 up = camera->ValueOf<Math::Vec3>("UpOut");
        Math::Vec3 view = eye.Subtract(center);
        // Must be read before Normalize, which discards the length.
        const double distance = view.Length();
        view.Normalize();

        // The nearest entry; on equal distances the later one.
        int nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 40; ++i) {
            // The distance between two unit vectors grows with the angle between them (about 1.41
            // at 90 degrees, 2 when opposite), so the smallest one marks the closest direction.
            const double d = view.Subtract(table[i].direction).Length();
            if (d <= best) {
                best = d;
                nearest = i;
            }
        }
        const CameraLocation& here = table[nearest];
        // The order is the meaning of val: 0 previous, 1 next, 2 and 3 the ring neighbours, 4 the
        // nearest entry.
        const int targets[5] = {here.previous, here.next, here.ring2, here.ring3, nearest};
        const int target = val >= 0 && val <= 4 ? targets[val] : -1;
        // An unknown val or a missing neighbour gives -1; eye and up then keep the values read
        // above and are written back as they were.
        if (target >= 0) {
            eye = center.Add(table[target].direction.Scale(distance));
            up = table[target].up;
        }
        camera->SetValueOf("Eye", eye);
        camera->SetValueOf("Center", center);
        camera->SetValueOf("Up", up);
        // All three attributes are written and marked before ForceUpdate is read, so the node is
        // not evaluated with a new eye and an old up vector.
        for (const char* name : {"Eye", "Center", "Up"}) {
            if (SG::SGBaseAttribute* attribute = camera->GetAttribute(name))
                attribute->MarkDirty();
        }
        camera->ValueOf<bool>("ForceUpdate");
    }
    Show("gray", "Camera snapped to closest predefined location", false);
    Application::GlobalRenderer().ApplyZoomKeys(0);
    Application::GlobalRenderer().FlagCameraChanged();
}

} // namespace TAVO::Central
