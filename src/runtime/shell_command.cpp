// The shell run: release the top of the memory block, run the interpreter, take the memory back.
//
// Nothing else is saved or restored around the run: the child is a separate process and cannot
// change the program's disk transfer address or its interrupt handlers.
#include "runtime/shell_command.h"

#include "runtime/environment.h"

namespace zavo::dos {

namespace {

constexpr std::int32_t kParagraphBytes = 16;

// The paragraphs that can be given back: every whole paragraph between the heap's top and its
// end except one, which stays with the program. Less than a whole paragraph there gives 0, as a
// single spare paragraph does: the block ends at the heap's top, the program holds nothing back
// from the child, and a count of 0 skips the minimum test and leaves the block at its size.
std::uint16_t SpareParagraphs(MemoryBlock& block) {
  const std::int32_t distance = PointerDistance(block.HeapEnd(), block.HeapTop());
  if (distance < kParagraphBytes) return 0;
  return static_cast<std::uint16_t>((distance >> 4) - 1);
}

}  // namespace

std::int16_t RunShellCommand(Platform& platform, const Text& command, std::uint16_t memory_minimum,
                             std::uint32_t new_file_modes, std::uint32_t& completion) {
  completion = 0;
  MemoryBlock& block = platform.Memory();
  const std::uint16_t block_paragraphs = block.BlockParagraphs();
  const std::uint16_t spare = SpareParagraphs(block);
  if (spare != 0 && spare < memory_minimum / kParagraphBytes) return kShellMemoryShort;

  std::uint16_t shrunk = static_cast<std::uint16_t>(block_paragraphs - spare);
  if (!ResizeMemoryBlock(block, shrunk)) return kShellShrinkRefused;
  const SegmentedAddress heap_end = block.HeapEnd();
  block.SetHeapEnd(block.HeapTop());

  // An unset or empty COMSPEC gives the empty path: the platform's standard shell.
  const Text interpreter = LookupEnvironment(platform, "COMSPEC");
  const Status run =
      platform.RunCommand(interpreter.View(), command.View(), new_file_modes, &completion);
  if (!run.ok()) completion = 0;

  std::uint16_t restored = block_paragraphs;
  if (!ResizeMemoryBlock(block, restored)) return kShellGiveBackRefused;
  block.SetHeapEnd(heap_end);
  if (!run.ok()) {
    return static_cast<std::int16_t>(DosErrorNumber(run, IoDirection::kOther));
  }
  return 0;
}

bool ResizeMemoryBlock(MemoryBlock& block, std::uint16_t& paragraphs) {
  return block.Resize(paragraphs);
}

std::int32_t PointerDistance(SegmentedAddress a, SegmentedAddress b) {
  const auto linear = [](SegmentedAddress address) {
    return static_cast<std::int32_t>(address.segment) * kParagraphBytes + address.offset;
  };
  return linear(a) - linear(b);
}

}  // namespace zavo::dos
