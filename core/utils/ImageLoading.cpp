/*
 * Tries Qt's decoders first and reopens the file for the TGA reader only if they fail.
 */
#include "core/utils/ImageLoading.h"

#include "core/utils/TgaReader.h"

#include <QFile>
#include <QString>

namespace TAVO::Common {

QImage LoadImageWithTGAFallback(const std::string& path, bool& ok)
{
    const QString fileName = QString::fromStdString(path);
    QImage image;
    if (image.load(fileName)) {
        ok = true;
        return image;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ok = false;
        return TgaFailureImage();
    }
    // From here ReadTga alone decides ok, since the Qt failure left it unset.
    return ReadTga(file, ok);
}

} // namespace TAVO::Common
