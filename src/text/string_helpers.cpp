// The short-string helpers: runs of one character, padding, trimming, and a file name given a
// new extension (a dot with a directory separator after it starts no extension).
#include "text/string_helpers.h"

#include <cstddef>

namespace zavo::text {
namespace {

constexpr unsigned char kBlank = ' ';
// How far after the last dot a directory separator is looked for.
constexpr std::size_t kExtensionSearchLength = 64;

bool IsBlankOrControl(unsigned char code) { return code <= kBlank; }

bool IsDirectorySeparator(char c) { return c == '\\' || c == '/'; }

// True when `name` has an extension; then `dot_position` is the 1-based index of its dot,
// which is the last dot of the name.
bool FindExtensionDot(const Text& name, std::size_t& dot_position) {
  const std::size_t dot_index = name.View().rfind('.');
  if (dot_index == std::string_view::npos) return false;
  dot_position = dot_index + 1;
  const std::string_view after_dot = name.View().substr(dot_position, kExtensionSearchLength);
  for (const char c : after_dot) {
    if (IsDirectorySeparator(c)) return false;
  }
  return true;
}

}  // namespace

Text RepeatChar(char c, std::uint8_t count) {
  Text result;
  for (std::uint8_t i = 0; i < count; ++i) result.Append(c);
  return result;
}

Text PadRightWith(const Text& text, char fill, std::uint8_t width) {
  Text result = text;
  while (result.Size() < width) result.Append(fill);
  return result;
}

Text PadRight(const Text& text, std::uint8_t width) { return PadRightWith(text, ' ', width); }

Text TrimBlanks(const Text& text) {
  std::size_t end = text.Size();
  while (end > 0 && IsBlankOrControl(text.Code(end - 1))) --end;
  std::size_t begin = 0;
  while (begin < end && IsBlankOrControl(text.Code(begin))) ++begin;
  return Text(text.View().substr(begin, end - begin));
}

std::size_t ReplacedExtensionSize(const Text& name, std::string_view extension) {
  std::size_t dot_position = 0;
  const std::size_t kept = FindExtensionDot(name, dot_position) ? dot_position : name.Size() + 1;
  return kept + extension.size();
}

Text ReplaceExtension(const Text& name, std::string_view extension) {
  std::size_t dot_position = 0;
  Text result = name;
  if (FindExtensionDot(name, dot_position)) {
    result.Truncate(dot_position);
  } else {
    result.Append('.');
  }
  result.Append(extension);
  return result;
}

std::string_view DirectoryPart(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : name.substr(0, separator + 1);
}

std::string_view FileNamePart(std::string_view name) {
  return name.substr(DirectoryPart(name).size());
}

}  // namespace zavo::text
