// Runs the import and export dialogs' Qt Quick Tests (tst_*.qml in this folder); the dialogs are
// loaded from the source tree, named to the tests as IMPORT_DIALOG_URL and EXPORT_DIALOG_URL.
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty("IMPORT_DIALOG_URL", QUrl::fromLocalFile(POSEWRIGHT_IMPORT_DIALOG));
        engine->rootContext()->setContextProperty("EXPORT_DIALOG_URL", QUrl::fromLocalFile(POSEWRIGHT_EXPORT_DIALOG));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_import, Setup)

#include "main.moc"
