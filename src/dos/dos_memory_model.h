// DosMemoryModel: the program's DOS memory block as DOS would have laid it out.
//
// A modern system has no such block, so this model stands in for it. It holds three numbers: the
// block's size in paragraphs, the heap's top and the heap's end. By default it is the layout DOS
// gives when it grants the program the largest block it asks for: the heap is empty (its top is
// its origin) and 4095 paragraphs lie between its top and its end, so 4094 paragraphs (65504
// bytes) can be given back before a child runs. Resize always succeeds and records the new size.
// Tests build other layouts through the constructor, and derive from the model to refuse a resize.
#ifndef ZAVO_DOS_DOS_MEMORY_MODEL_H_
#define ZAVO_DOS_DOS_MEMORY_MODEL_H_

#include <cstdint>

#include "dos/platform.h"

namespace zavo::dos {

class DosMemoryModel : public MemoryBlock {
 public:
  // Paragraphs between the heap's top and its end when DOS grants the maximum.
  static constexpr std::uint16_t kGrantedHeapParagraphs = 4095;

  // The layout of the maximum grant.
  DosMemoryModel();
  // A block of `heap_paragraphs` paragraphs of empty heap above the program's code, data and
  // stack: the heap's top is its origin and its end lies `heap_paragraphs` paragraphs above. DOS
  // grants at most 4096; far larger figures would wrap the 16-bit segments.
  explicit DosMemoryModel(std::uint16_t heap_paragraphs);
  // Any layout, given by its three numbers.
  DosMemoryModel(std::uint16_t block_paragraphs, SegmentedAddress heap_top,
                 SegmentedAddress heap_end);

  std::uint16_t BlockParagraphs() override { return block_paragraphs_; }
  SegmentedAddress HeapTop() override { return heap_top_; }
  SegmentedAddress HeapEnd() override { return heap_end_; }
  void SetHeapEnd(SegmentedAddress end) override { heap_end_ = end; }
  // Always grants the size asked for.
  bool Resize(std::uint16_t& paragraphs) override;

 private:
  std::uint16_t block_paragraphs_;
  SegmentedAddress heap_top_;
  SegmentedAddress heap_end_;
};

}  // namespace zavo::dos

#endif  // ZAVO_DOS_DOS_MEMORY_MODEL_H_
