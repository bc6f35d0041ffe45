#pragma once
// A directory a file dialog starts in, filled on first use from its configuration key (GUI thread).
#include "app/central/TAVOCentral.h"

#include <QFileInfo>
#include <QString>

namespace TAVO::Central {

struct RememberedDirectory {
    explicit RememberedDirectory(const char* configKey) : key(configKey) {}

    const char* key;
    QString path;
    bool loaded = false;

    // The directory to show: "./" unless the remembered one exists and is writable.
    QString ForDialog(TAVOCentral& central)
    {
        if (!loaded) {
            const QString stored = central.GetConfig(QString::fromLatin1(key));
            path = stored == QLatin1String("NULL") ? QString() : stored;
            loaded = true;
        }
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isDir() || !info.isWritable())
            path = QStringLiteral("./");
        return path;
    }
    // After the user chose fileName: its directory is remembered and stored under the key.
    void Remember(TAVOCentral& central, const QString& fileName)
    {
        const QString directory = QFileInfo(fileName).absolutePath();
        path = directory + "/";
        central.SetConfig(QString::fromLatin1(key), directory);
    }
};

} // namespace TAVO::Central
