#include "scenegraph/attributes/SGAttribute.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::SG {

namespace {
// Output branch of a dirty read: any direction bit other than bit 1 set (Output is 1).
bool ReadsAsOutput(AttributeDirection direction)
{
    return (static_cast<std::int32_t>(direction) & ~std::int32_t{2}) != 0;
}
} // namespace

template <class T>
SGAttribute<T>::SGAttribute(std::string name, AttributeDirection direction, DirtyPolicy policy, SGBaseNode* owner,
                            bool isUndoable, const T& value)
    : SGBaseAttribute(std::move(name), direction, policy, owner, isUndoable)
{
    ValueTraits<T>::Assign(CurrentValue, value);
    ValueTraits<T>::Assign(CommittedValue, CurrentValue);
    Changed = false;
}

template <class T>
SGAttribute<T>::SGAttribute()
    : SGBaseAttribute("", Input, NeverDirty, nullptr, false)
{
}

template <class T>
SGAttribute<T>::~SGAttribute() = default;

template <class T>
T SGAttribute<T>::GetValue()
{
    std::unique_lock lock(ValueMutex);
    if (!Info.Dirty)
        return CurrentValue;

    if (ReadsAsOutput(Info.Direction)) {
        RefreshDirty();
        SGBaseNode* owner = GetOwnerNode();
        if (!owner) // the node left the graph while this attribute lives on: its stored value is all there is
            return CurrentValue;
        lock.unlock();
        owner->Update();
        lock.lock();
        return CurrentValue;
    }

    RefreshDirty();
    if (auto source = GetSource()) {
        // The source may be of another type only through a caller's error; such a pull is skipped.
        if (auto* typed = dynamic_cast<SGAttribute<T>*>(source.get())) {
            ValueTraits<T>::Assign(CurrentValue, typed->GetValue());
            Changed = true;
            ++ValueVersion;
        }
    }
    return CurrentValue;
}

template <class T>
bool SGAttribute<T>::SetValue(const T& value)
{
    std::lock_guard lock(ValueMutex);
    if (ValueTraits<T>::Equal(CurrentValue, value)) {
        if (Info.Dirty)
            RefreshDirty();
        return false;
    }
    RefreshDirty();
    ValueTraits<T>::Assign(CurrentValue, value);
    Changed = true;
    ++ValueVersion;
    if (Info.Direction == Input) {
        if (SGBaseNode* owner = GetOwnerNode()) {
            SceneGraph::GetInstance()->GetUndoHistory().RecordInputChange(*owner, *this);
            owner->MarkDirty(true);
        }
    }
    return true;
}

template <class T>
T SGAttribute<T>::GetValueNoUpdate()
{
    std::lock_guard lock(ValueMutex);
    return CurrentValue;
}

template <class T>
T* SGAttribute<T>::PullKeysForEditing()
{
    std::lock_guard lock(ValueMutex);
    if (Info.Direction != Input)
        return nullptr;
    if (auto source = GetSource()) {
        if (auto* typed = dynamic_cast<SGAttribute<T>*>(source.get()))
            ValueTraits<T>::Assign(CurrentValue, typed->GetValue());
    }
    Changed = true;
    return &CurrentValue;
}

template <class T>
void SGAttribute<T>::Update()
{
    (void)GetValue();
}

template <class T>
void SGAttribute<T>::Commit(bool force)
{
    CommittedInfo = Info;
    if (Changed || force)
        ValueTraits<T>::Assign(CommittedValue, CurrentValue);
    Changed = false;
    InvalidateLookups();
}

template <class T>
void SGAttribute<T>::Revert()
{
    ValueTraits<T>::Assign(CurrentValue, CommittedValue);
    ++ValueVersion;
    Info = CommittedInfo;
    InvalidateLookups();
}

#define POSEWRIGHT_INSTANTIATE_ATTRIBUTE(T) template class SGAttribute<T>;
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_INSTANTIATE_ATTRIBUTE)
#undef POSEWRIGHT_INSTANTIATE_ATTRIBUTE

} // namespace TAVO::SG
