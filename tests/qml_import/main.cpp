// Runs the import dialog's Qt Quick Test (tst_*.qml in this folder); the dialog is loaded from the
// source tree, named to the tests as IMPORT_DIALOG_URL.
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
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_import, Setup)

#include "main.moc"
