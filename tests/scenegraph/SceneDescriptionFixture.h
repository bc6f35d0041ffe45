#pragma once
// The fixture of the tests of the interface's scene description: the records of the description,
// by type, and the names under which animation stacks are listed.
#include "SpatialNodeFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

inline std::string Compact(const QJsonObject& record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

class SceneDescriptionTest : public SpatialNodeTest {
protected:
    void TearDown() override
    {
        Graph->SetIsLoadingFile(false);
        if (!Graph->GetSendGUIData())
            Graph->ToggleSendGUIData();
        SpatialNodeTest::TearDown();
    }

    // The "SGNodes" array of the description; fails the test when the text is not one JSON object.
    QJsonArray Records()
    {
        const std::string text = Graph->GetGUIData();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
        return document.object().value("SGNodes").toArray();
    }
    // Records of one type, in the order written.
    std::vector<QJsonObject> RecordsOfType(int type)
    {
        std::vector<QJsonObject> found;
        for (const QJsonValue& value : Records()) {
            if (value.toObject().value("Type").toInt() == type)
                found.push_back(value.toObject());
        }
        return found;
    }
    QString NameOfStack(const std::string& uuid)
    {
        for (const QJsonObject& record : RecordsOfType(31)) {
            if (record.value("UUID").toString().toStdString() == uuid)
                return record.value("Name").toString();
        }
        return "<not listed with its scene>";
    }
    SGBaseNode* MakeScene(const std::string& name)
    {
        SGBaseNode* scene = Make(32, name);
        ConnectSelfToParent(Graph->GetSGNode(Graph->GetRootUUID()), scene);
        return scene;
    }
    void MakeCurrent(SGBaseNode* scene, const std::string& stack) { Set(scene, "CurrentAnimStack", stack); }
};

} // namespace TAVO::Testing
