#pragma once
// An image kept as encoded bytes: Base64 text of the image file (a JPG for overlays).
#include <QByteArray>

#include <string>

namespace TAVO::SceneObj {

struct QPixmapByteArray {
    std::string name;
    QByteArray data;

    friend bool operator==(const QPixmapByteArray& a, const QPixmapByteArray& b) { return a.data == b.data && a.name == b.name; }
};

} // namespace TAVO::SceneObj
