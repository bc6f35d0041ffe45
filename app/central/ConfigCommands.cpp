// The configuration commands of the interface and the interface font size.
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"

namespace TAVO::Central {

namespace {

constexpr unsigned kMinFontSize = 7;

unsigned& GUIFontSize()
{
    static unsigned size = 12;
    return size;
}

} // namespace

void TAVOCentral::SetConfigFilePath(const QString& path)
{
    GlobalConfiguration().SetPath(path);
}

QString TAVOCentral::GetConfig(QString configname)
{
    return GlobalConfiguration().Get(configname);
}

void TAVOCentral::SetConfig(QString configname, QString configval)
{
    GlobalConfiguration().Set(configname, configval);
}

void TAVOCentral::SetFontSize(int val)
{
    unsigned size = static_cast<unsigned>(val);
    // A negative size wraps to a huge unsigned one; both it and small sizes end at the minimum.
    if (val <= static_cast<int>(kMinFontSize))
        size = kMinFontSize;
    GUIFontSize() = size;
    SetConfig(QStringLiteral("FontSize"), QString::number(size));
}

void TAVOCentral::IncFontSize()
{
    SetFontSize(static_cast<int>(GUIFontSize()) + 1);
}

void TAVOCentral::DecFontSize()
{
    SetFontSize(static_cast<int>(GUIFontSize()) - 1);
}

int TAVOCentral::GetFontSize()
{
    return static_cast<int>(GUIFontSize());
}

} // namespace TAVO::Central
