/*
 * Keeps the call list and works out the answers. Record does the writing and the lookup, and the
 * three readers turn the stored calls into lists that QML can index. The readers change nothing,
 * so a test may use them repeatedly between calls.
 */
#include "RecordingCentral.h"

#include <QFont>
#include <QFontMetricsF>

namespace TAVO::Testing {

// Repeated calls stay in the list, so Undo, Undo, Copy gives three names.
QStringList RecordingCentral::names() const
{
    QStringList list;
    for (const Call& call : Calls)
        list << call.name;
    return list;
}

QVariantList RecordingCentral::allCalls() const
{
    QVariantList list;
    for (const Call& call : Calls)
        list << QVariantMap{{QStringLiteral("name"), call.name}, {QStringLiteral("args"), call.args}};
    return list;
}

// Gives one entry per matching call, and a call without arguments gives an empty list, so the
// length is the number of calls.
QVariantList RecordingCentral::callsOf(const QString& name) const
{
    QVariantList found;
    for (const Call& call : Calls)
        if (call.name == name)
            found << QVariant(call.args);
    return found;
}

// Not recorded as a call. The text must be exactly one UTF-16 unit, so an empty string or a
// character stored as a surrogate pair gives false. The family goes through Qt's font matching, so
// the answer is about the font Qt picks for it.
bool RecordingCentral::fontHasGlyph(const QString& family, const QString& character)
{
    const QFont font(family);
    return character.size() == 1 && QFontMetricsF(font).inFont(character.at(0));
}

QVariant RecordingCentral::Record(const QString& name, QVariantList args)
{
    // The unused trailing parameters are not part of the call.
    while (!args.isEmpty() && !args.last().isValid())
        args.removeLast();
    // Stored before the lookup, so a call without a prepared answer is recorded too.
    Calls.append({name, args});
    // Returns ahead of the Answers lookup, so an answer set under GetConfig has no effect; use the
    // config table instead.
    if (name == QLatin1String("GetConfig"))
        return Config.value(args.value(0).toString(), QStringLiteral("NULL"));
    // Goes on to the Answers lookup after storing, so a test can still choose what SetConfig
    // returns.
    if (name == QLatin1String("SetConfig"))
        Config.insert(args.value(0).toString(), args.value(1).toString());
    // A test's answer wins over the defaults below. The check is for the key, so even an invalid
    // value stored there is returned.
    if (Answers.contains(name))
        return Answers.value(name);
    if (name == QLatin1String("GetAppVersion"))
        return QStringLiteral("1.1.9");
    if (name == QLatin1String("GetNewAppVersion"))
        return QStringLiteral("0.0.0");
    if (name == QLatin1String("GetWindowsScaleFactor"))
        return 1.0;
    if (name == QLatin1String("GetArgumentFileName") || name == QLatin1String("selectedObjects"))
        return QString();
    // An invalid QVariant reaches QML as undefined.
    return {};
}

} // namespace TAVO::Testing
