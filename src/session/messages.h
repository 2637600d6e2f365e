// Fixed texts and names shared by the driver and the operations.
#ifndef ZAVO_SESSION_MESSAGES_H_
#define ZAVO_SESSION_MESSAGES_H_

#include <string_view>

namespace zavo::session {

inline constexpr std::string_view kErrorPrefix = "Error: ";
inline constexpr std::string_view kWarningPrefix = "Warning: ";
inline constexpr std::string_view kNotePrefix = "Note: ";
inline constexpr std::string_view kDryRunPrefix = "Dry run: ";

// The temporary files: bare names, so they live in the current directory.
inline constexpr std::string_view kRewrittenLogName = "ZAVOLOG.TMP";
inline constexpr std::string_view kMovedLinesName = "MOVELOG.TMP";

// The process exit codes the program sets itself; a fatal I/O failure exits with its DOS number.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// The usage text shown because no operation was given or none was recognised.
inline constexpr int kExitUsage = 1;

}  // namespace zavo::session

#endif  // ZAVO_SESSION_MESSAGES_H_
