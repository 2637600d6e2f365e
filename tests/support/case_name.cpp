// Test names from the words of a case.
#include "support/case_name.h"

#include <cctype>

namespace zavo::testing {

std::string CaseName(std::string_view words) {
  std::string name;
  bool word_begins = true;
  for (const char c : words) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte)) {
      word_begins = true;
      continue;
    }
    name += word_begins ? static_cast<char>(std::toupper(byte)) : c;
    word_begins = false;
  }
  return name;
}

}  // namespace zavo::testing
