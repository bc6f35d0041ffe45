#pragma once
// The configuration file: the user's interface preferences as key and value lines, behind one cache.
//
// File: line 1 the number of entries; then one line per entry in byte order of the keys: the key, one
// blank, the value. A key is one word; a value is the rest of its line (at most 499 bytes,
// leading blanks dropped when read).
//
// Get reads the whole file into the cache first (so a later Set, which writes the whole cache, keeps
// the keys of earlier runs) and answers "NULL" for a key that is not stored. Set refuses what would
// corrupt the file (an empty key, a key holding a blank, a value with a line break or over 499
// characters) and leaves cache and file as they were; otherwise it stores the value and rewrites the
// file atomically. Failures reach the user as red message lines. GUI thread only; no lock.
#include <QString>

#include <map>
#include <string>

namespace TAVO::Central {

class Configuration {
public:
    static constexpr int MaxValueLength = 499;

    // The file's path (UTF-8 text is kept as it is).
    void SetPath(const QString& path) { Path = path; }
    QString GetPath() const { return Path; }

    // The stored value, or "NULL" when the key is not stored or the file cannot be read.
    QString Get(const QString& name);
    // False when the entry was refused (nothing changed) or the file could not be written (the cache
    // keeps the value for the rest of the run).
    bool Set(const QString& name, const QString& value);
    // Why Set would refuse the entry; empty when it is acceptable.
    static std::string Refusal(const std::string& key, const std::string& value);

    const std::map<std::string, std::string>& Entries() const { return Cache; }
    void Clear() { Cache.clear(); }

private:
    QString Path;
    std::map<std::string, std::string> Cache;
    // A missing file is read by every start-up step; the red line is shown once until a read succeeds.
    bool ReadFailureShown = false;
};

// The process's configuration (its path is set at start-up).
Configuration& GlobalConfiguration();

} // namespace TAVO::Central
