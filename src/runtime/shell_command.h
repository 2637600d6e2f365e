// RunShellCommand: runs one command line through the command interpreter named by COMSPEC and
// waits for it, with the program's DOS memory block shrunk while the child runs.
//
// Before the child starts, the free top of the memory block (everything above the heap's top but
// one paragraph) is given back, and the heap's end is pulled down to its top so that the heap
// cannot grow meanwhile; afterwards the block is grown back and the heap's end restored. On
// POSIX the memory block is the model of Platform::Memory(), and the interpreter receives "-c"
// and the whole command. Nothing is printed; the caller turns the outcome into a message.
#ifndef ZAVO_RUNTIME_SHELL_COMMAND_H_
#define ZAVO_RUNTIME_SHELL_COMMAND_H_

#include <cstdint>

#include "dos/platform.h"
#include "text/short_string.h"

namespace zavo::dos {

// Outcomes of RunShellCommand besides 0 (the child ran) and a positive DOS error number (the
// interpreter could not be started; nothing changed).

// The block could not be shrunk; nothing changed.
inline constexpr std::int16_t kShellShrinkRefused = -2;
// The block could not be grown back after the run: it stays shrunk and the heap's end stays at
// its top for the rest of the run.
inline constexpr std::int16_t kShellGiveBackRefused = -3;
// Fewer bytes than the memory minimum can be released; nothing changed.
inline constexpr std::int16_t kShellMemoryShort = -4;

// Runs `command` as `COMSPEC -c command` and waits for the child to end, when at least
// `memory_minimum` bytes can be released (a block with nothing to release skips that test).
// Returns 0 when the child was started and has ended, a positive DOS error number when the
// interpreter could not be started (2 when COMSPEC names a missing file; an unset or empty
// COMSPEC asks for the platform's standard shell), or one of the negative outcomes above.
//
// The child creates no file with permission bits outside `new_file_modes` (Platform::RunCommand).
// `completion` receives the child's completion code (Platform::RunCommand: on POSIX the exit
// code in the low byte and a non-zero high byte when a signal stopped it; on Windows the whole
// exit code) whenever a child ran, and 0 when none did. It is the one reading of that code: the
// caller reads it right after the run.
std::int16_t RunShellCommand(Platform& platform, const Text& command, std::uint16_t memory_minimum,
                             std::uint32_t new_file_modes, std::uint32_t& completion);

// Asks for `block` to be resized to `paragraphs`. True on success; on failure `paragraphs`
// receives the largest size that could be granted.
bool ResizeMemoryBlock(MemoryBlock& block, std::uint16_t& paragraphs);

// The linear address of `a` minus that of `b`, in bytes.
std::int32_t PointerDistance(SegmentedAddress a, SegmentedAddress b);

}  // namespace zavo::dos

#endif  // ZAVO_RUNTIME_SHELL_COMMAND_H_
