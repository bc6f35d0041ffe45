#pragma once
// The running main window as the window tests drive it: its controller, QML run in the window's
// context, frames waited for, nodes found by name, the default camera aimed, and pictures kept in
// <build>/screenshots.
#include "app_gl/MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace TAVO::Testing {

class RunningWindowTest : public MainWindowFixture {
protected:
    Central::TAVOCentral* Controller() const { return Window->findChild<Central::TAVOCentral*>(); }
    QVariant Run(const QString& script)
    {
        QQmlExpression expression(qmlContext(Window), Window, script);
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << script.toStdString();
        return result;
    }
    // A few window frames, so the renderer has drawn what the GUI thread asked for.
    void Frames(int count = 4) { (void)WaitForFrames(Window, count); }
    // The node of that kind and name, or null. The caller holds the scene mutex.
    static SG::SGBaseNode* NodeNamedLocked(const std::string& name, int type)
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        for (const std::string& uuid : graph.GetUUIDsOfType(type))
            if (SG::SGBaseNode* node = graph.GetSGNode(uuid); node && node->StoredValueOf<std::string>("Name") == name)
                return node;
        return nullptr;
    }
    // The default camera at eye, looking at center. The caller holds the scene mutex.
    static void AimCameraLocked(const Math::Vec3& eye, const Math::Vec3& center)
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera());
        for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", center}}) {
            camera->SetValueOf(name, value);
            camera->GetAttribute(name)->MarkDirty();
        }
        (void)camera->ValueOf<bool>("ForceUpdate");
    }
    // The window as drawn now, also kept as <build>/screenshots/<name>.png.
    QImage Shot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR));
        const QImage image = Window->grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
        return image;
    }
};

} // namespace TAVO::Testing
