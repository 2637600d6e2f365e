// The default layout of the program's DOS memory block, and its resizing.
#include "dos/dos_memory_model.h"

namespace zavo::dos {

namespace {

// Where the block begins (its program segment prefix) and how many paragraphs the prefix, code,
// data and stack take below the heap. The figures are those of a typical run; only the heap's
// size matters to anything that asks the model.
constexpr std::uint16_t kProgramSegment = 0x0A00;
constexpr std::uint16_t kProgramParagraphs = 0x0C00;
constexpr std::uint16_t kHeapOriginSegment = kProgramSegment + kProgramParagraphs;

}  // namespace

DosMemoryModel::DosMemoryModel() : DosMemoryModel(kGrantedHeapParagraphs) {}

DosMemoryModel::DosMemoryModel(std::uint16_t heap_paragraphs)
    : DosMemoryModel(
          static_cast<std::uint16_t>(kProgramParagraphs + heap_paragraphs),
          SegmentedAddress{kHeapOriginSegment, 0},
          SegmentedAddress{static_cast<std::uint16_t>(kHeapOriginSegment + heap_paragraphs), 0}) {}

DosMemoryModel::DosMemoryModel(std::uint16_t block_paragraphs, SegmentedAddress heap_top,
                               SegmentedAddress heap_end)
    : block_paragraphs_(block_paragraphs), heap_top_(heap_top), heap_end_(heap_end) {}

bool DosMemoryModel::Resize(std::uint16_t& paragraphs) {
  block_paragraphs_ = paragraphs;
  return true;
}

}  // namespace zavo::dos
