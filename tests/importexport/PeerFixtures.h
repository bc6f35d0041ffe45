#pragma once
// Files another tool wrote (tests/fixtures/peer, a copy kept with the tests so a clean clone has them) and what that tool's own
// importer reads from them (reading/<file>.json).
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <string>

namespace TAVO::Testing {

inline std::string PeerFixture(const std::string& name)
{
    return std::string(POSEWRIGHT_PEER_FIXTURES "/") + name;
}

inline bool PeerFixturesPresent()
{
    return QFileInfo::exists(QString::fromStdString(PeerFixture("arm_30fps.fbx")));
}

// reading/<file>.json as an object (empty when missing).
inline QJsonObject PeerReading(const std::string& file)
{
    QFile in(QString::fromStdString(PeerFixture("reading/" + file + ".json")));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

} // namespace TAVO::Testing
