#pragma once
// SGDiff: one store point of the undo history. Its DosCereal output holds the change records of the
// step; its Parent input is fed from the Self of the store point before it (or of the root for the
// first), so the store points form a chain below the root. The node is never undoable and never
// written to the scene file. The store-point logic lives in SceneGraph (StorePoints.cpp).
#include "scenegraph/core/SGBaseNode.h"

#include <QJsonObject>

namespace TAVO::SG {

class SGDiff : public SGBaseNode {
public:
    explicit SGDiff(std::shared_ptr<Base::BaseNode> object);
    ~SGDiff() override;

    int GetType() override; // 11, without asking the object
    void Compute() override {}
    // Pulls Parent, then copies Redos and Undos into the two JSON members.
    void ReadInputs() override;
    // Writes the two JSON members back to Redos and Undos.
    void WriteOutputs() override;

private:
    QJsonObject UndoObject;
    QJsonObject RedoObject;
};

} // namespace TAVO::SG
