// A model of the program's DOS memory block, which the shell run shrinks before it starts a child
// and grows back afterwards. There is no such block on a modern system; the model answers as DOS
// would, and tests replace it to reach the refusals.
#ifndef ZAVO_DOS_MEMORY_BLOCK_H_
#define ZAVO_DOS_MEMORY_BLOCK_H_

#include <cstdint>

namespace zavo::dos {

// A segment:offset address; its linear address is segment * 16 + offset.
struct SegmentedAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

class MemoryBlock {
 public:
  virtual ~MemoryBlock() = default;
  // The block's size in paragraphs (the word at offset 3 of its memory control block).
  virtual std::uint16_t BlockParagraphs() = 0;
  // The first byte above all heap memory in use, and the end of the heap.
  virtual SegmentedAddress HeapTop() = 0;
  virtual SegmentedAddress HeapEnd() = 0;
  virtual void SetHeapEnd(SegmentedAddress end) = 0;
  // Asks for the block to be resized to `paragraphs`. On success returns true; on failure returns
  // false and `paragraphs` receives the largest size that could be granted.
  virtual bool Resize(std::uint16_t& paragraphs) = 0;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_MEMORY_BLOCK_H_
