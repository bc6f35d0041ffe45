/*
 * Builds a text's stored form, inline or in a counted heap block, and frees the block with its
 * last holder.
 */
#include "core/objectmodel/records/CompactText.h"

#include <new>
#include <ostream>

namespace TAVO::SceneObj {

void CompactText::Init(std::string_view text)
{
    // Clears without releasing, so Init may run only on an object that holds no block.
    Clear();
    if (text.size() <= InlineCapacity) {
        // An empty view may carry a null pointer, which memcpy must not get.
        if (!text.empty())
            std::memcpy(Bytes, text.data(), text.size());
        Bytes[TagPlace] = static_cast<unsigned char>(text.size());
        return;
    }
    void* memory = ::operator new(sizeof(Block) + text.size());
    Block* block = new (memory) Block{{1}, text.size()};
    // The text starts right behind the Block header, where HeapChars looks.
    std::memcpy(reinterpret_cast<char*>(block + 1), text.data(), text.size());
    std::memcpy(Bytes, &block, sizeof(block));
    Bytes[TagPlace] = HeapTag;
}

void CompactText::ReleaseBlock() noexcept
{
    Block* block = HeapBlock();
    // The last holder frees it; acquire-release so that no other holder's reads follow the free.
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        ::operator delete(block);
    }
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

} // namespace TAVO::SceneObj
