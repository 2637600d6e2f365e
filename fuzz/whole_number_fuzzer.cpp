// Fuzzes ParseWholeNumber: a value it accepts reads back the same from its decimal rendering,
// and a refusal points at a character of the trimmed text or just past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/short_string.h"
#include "text/whole_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zavo::fuzzing::Require;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::int16_t number = 0;
  if (zavo::text::ParseWholeNumber(input, number)) {
    std::int16_t again = 0;
    Require(zavo::text::ParseWholeNumber(std::to_string(number), again),
            "the decimal rendering of an accepted value is accepted");
    Require(again == number, "the decimal rendering reads back as the same value");
    return 0;
  }
  // Positions count in the first 255 characters with the trailing blanks dropped.
  std::string_view trimmed = input.substr(0, zavo::Text::kCapacity);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  Require(number >= 1 && static_cast<std::size_t>(number) <= trimmed.size() + 1,
          "a refusal's position lies within 1..size+1 of the trimmed text");
  return 0;
}
