#pragma once
// Image loading of the importers, with our own TGA reader behind Qt's loaders.
#include <QImage>

#include <string>

namespace TAVO::Common {

// Loads the image at path (UTF-8) with Qt's loaders; when they fail, reads it as a
// TGA file (ReadTga). ok tells success; a failure gives the 1 × 1 red image.
QImage LoadImageWithTGAFallback(const std::string& path, bool& ok);

} // namespace TAVO::Common
