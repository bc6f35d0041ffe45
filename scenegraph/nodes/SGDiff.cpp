#include "scenegraph/nodes/SGDiff.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <vector>

namespace TAVO::SG {

SGDiff::SGDiff(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    SetIsUndoable(false);
    AddStringAttribute("Parent", Input, FromInputs, false, "");
    AddJsonObjectAttribute("Redos", Output, NeverDirty, false, RedoObject);
    AddJsonObjectAttribute("Undos", Output, NeverDirty, false, UndoObject);
    AddUndoRedoOpVectorAttribute("DosCereal", Output, NeverDirty, false, std::vector<UndoRedoOp>());
}

SGDiff::~SGDiff()
{
    UndoObject = QJsonObject();
    RedoObject = QJsonObject();
}

int SGDiff::GetType()
{
    return ToInt(NodeType::Diff);
}

void SGDiff::ReadInputs()
{
    // "Parent" is connected from the previous store point's "Self", whose update would read its own
    // "Parent" in turn: pulling it would recurse down the whole undo history, one stack level per
    // store point, until a long editing session overflows the stack. Its value is not used, so the
    // stored one is read.
    (void)StoredValueOf<std::string>("Parent");
    RedoObject = NodeInputs::Read<QJsonObject>(*this, "Redos");
    UndoObject = NodeInputs::Read<QJsonObject>(*this, "Undos");
}

void SGDiff::WriteOutputs()
{
    NodeInputs::Write(*this, "Redos", RedoObject);
    NodeInputs::Write(*this, "Undos", UndoObject);
}

} // namespace TAVO::SG
