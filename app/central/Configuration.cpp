/*
 * Keeps named settings in a text file: a line with the entry count, then one line per entry with
 * key, blank and value. Get reads the file anew on each call and merges it into the cache before
 * answering. Set checks the entry, changes the cache and rewrites the whole file from it without
 * reading the file first.
 */
#include "app/central/Configuration.h"

#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/utils/AtomicFileWrite.h"

#include <QFile>

#include <spdlog/spdlog.h>

#include <sstream>

namespace TAVO::Central {

namespace {

// The rest of a line after its key: leading blanks dropped (unless the whole text is blanks), then at
// most 499 characters, so every value Set accepts reads back whole.
std::string ValueOfRest(std::string rest)
{
    // Lines are split at the newline alone, so a file with CRLF endings leaves this character on
    // the value.
    if (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    const size_t start = rest.find_first_not_of(" \t");
    if (start != std::string::npos)
        rest.erase(0, start);
    if (rest.size() > static_cast<size_t>(Configuration::MaxValueLength))
        rest.resize(Configuration::MaxValueLength);
    return rest;
}

} // namespace

QString Configuration::Get(const QString& name)
{
    const std::string key = name.toStdString();
    QFile file(Path);
    if (Path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // Reported once per run of failures; the next successful open arms the message again.
        if (!ReadFailureShown)
            LogToGUI("<br><span style='color:red'>Cannot Open Config File for Reading</span>", true);
        ReadFailureShown = true;
        return QStringLiteral("NULL");
    }
    ReadFailureShown = false;
    std::istringstream in(file.readAll().toStdString());
    long long count = 0;
    if (in >> count) {
        for (long long i = 0; i < count; ++i) {
            std::string entryKey, rest;
            // Stops early when the file holds fewer entries than its count claims.
            if (!(in >> entryKey))
                break;
            // For "FontSize 12" the key read stops at the blank, rest becomes " 12" and "12" is
            // stored.
            std::getline(in, rest);
            Cache[entryKey] = ValueOfRest(rest);
        }
    }
    const auto found = Cache.find(key);
    return found == Cache.end() ? QStringLiteral("NULL") : QString::fromStdString(found->second);
}

std::string Configuration::Refusal(const std::string& key, const std::string& value)
{
    if (key.empty())
        return "the name is empty";
    // Reading ends the key at the first blank, so the remainder would come back as part of the
    // value.
    if (key.find_first_of(" \t\r\n\f\v") != std::string::npos)
        return "the name holds a blank";
    if (value.find_first_of("\r\n") != std::string::npos)
        return "the value holds a line break";
    if (value.size() > static_cast<size_t>(MaxValueLength)) // bytes: what a line of the file holds
        return "the value is longer than 499 characters";
    return {};
}

bool Configuration::Set(const QString& name, const QString& value)
{
    const std::string key = name.toStdString();
    const std::string text = value.toStdString();
    const std::string refusal = Refusal(key, text);
    if (!refusal.empty()) {
        spdlog::warn("Configuration entry refused ({0}): {1}", refusal, key);
        LogToGUI("<br><span style='color:orange'>Setting not stored, " + refusal + ": " +
                     Logger::EscapeHtml(key) + "</span>",
                 true);
        return false;
    }
    // Stays changed even if the write below fails, until a Get reads an older value from the file.
    Cache[key] = text;

    std::string contents = std::to_string(Cache.size()) + "\n";
    for (const auto& [entryKey, entryValue] : Cache)
        contents += entryKey + " " + entryValue + "\n";
    std::string error;
    if (Path.isEmpty() ||
        !Common::WriteFileAtomically(Path.toStdString(), QByteArray::fromStdString(contents), error)) {
        spdlog::critical("Configuration not written: {0}", error);
        LogToGUI("<br><span style='color:red'>Cannot Open Config File for Writing</span>", true);
        return false;
    }
    // Narrows access to the owner after each write; a failure here does not alter the result.
    QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

Configuration& GlobalConfiguration()
{
    static Configuration configuration;
    return configuration;
}

} // namespace TAVO::Central
