// Qt Quick Test runner of the interface: the program's QML (compiled in) with recording stand-ins in
// place of the controller, the viewport item, the logger and the mouse event spy.
#include "RecordingCentral.h"
#include "StandInViewPort.h"
#include "app/startup/Startup.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardItemModel>
#include <QtQml>
#include <QtQuickTest>

namespace {

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        TAVO::Application::InitResources();
        const QString standins = QStringLiteral(POSEWRIGHT_QML_STANDINS);
        qmlRegisterType<TAVO::Testing::RecordingCentral>("TAVOCentral", 1, 0, "TAVOCentral");
        qmlRegisterType<TAVO::Testing::StandInViewPort>("ViewPort", 1, 0, "ViewPort");
        qmlRegisterType(QUrl::fromLocalFile(standins + "/TAVOLogger.qml"), "TAVOLogger", 1, 0, "TAVOLogger");
        qmlRegisterSingletonType(QUrl::fromLocalFile(standins + "/MouseEventSpy.qml"), "MouseEventSpy", 1, 0,
                                 "MouseEventSpy");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("standardItemModel"), &Tree);
        // Every QML file of the interface, for the test that loads each one.
        QStringList files;
        for (const QString& name : QDir(QStringLiteral(":/qml/Components")).entryList({QStringLiteral("*.qml")}))
            files << QStringLiteral("qrc:/qml/Components/") + name;
        files << QStringLiteral("qrc:/qml/main.qml");
        engine->rootContext()->setContextProperty(QStringLiteral("interfaceFiles"), files);
    }

private:
    QStandardItemModel Tree;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(interface, Setup)

#include "QmlTestMain.moc"
