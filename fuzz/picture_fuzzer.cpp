// Fuzzes date and time pictures: reading a text through any picture, formatting any day number,
// time or date parts through it, and the round trip of a valid day number through "mm-dd-yyyy".
//
// Input: the numbers first (day number, seconds, three date parts), then a picture of up to 32
// characters (longer than a picture holds, so the cut is exercised) and the text to read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "datetime/calendar.h"
#include "datetime/picture.h"
#include "fuzz_check.h"

namespace zavo::fuzzing {
namespace {

constexpr std::size_t kLongestPictureInput = 32;
// A missing month or year reads as January 1980.
constexpr datetime::DateDefaults kDefaults;

// Formatting replaces characters one for one.
void RequireFormatted(const datetime::PictureString& result, std::size_t picture_size) {
  Require(result.Size() <= datetime::PictureString::kCapacity, "a result holds at most 20");
  Require(result.Size() == picture_size, "formatting keeps the cut picture's length");
}

}  // namespace
}  // namespace zavo::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo;
  using namespace zavo::fuzzing;
  FuzzedDataProvider input(data, size);
  const auto day_number = input.ConsumeIntegral<datetime::DayNumber>();
  const auto seconds = input.ConsumeIntegral<datetime::DaySeconds>();
  const auto day = input.ConsumeIntegral<std::int16_t>();
  const auto month = input.ConsumeIntegral<std::int16_t>();
  const auto year = input.ConsumeIntegral<std::int16_t>();
  const std::string picture_bytes = input.ConsumeRandomLengthString(kLongestPictureInput);
  const std::string text_bytes = input.ConsumeRemainingBytesAsString();
  const datetime::PictureString picture(picture_bytes);
  const datetime::PictureString text(text_bytes);
  const std::size_t cut_size = picture.Size();
  Require(cut_size == std::min(picture_bytes.size(), datetime::PictureString::kCapacity),
          "a picture is cut to 20 characters");

  const datetime::DayNumber read = datetime::PictureToDayNumber(picture, text, kDefaults);
  Require(read == datetime::BadDate || (read >= 0 && read <= datetime::LatestDayNumber),
          "a date read is BadDate or a day from 1600 to 3999");
  std::int16_t read_day = 0;
  std::int16_t read_month = 0;
  std::int16_t read_year = 0;
  const bool parts_valid =
      datetime::PictureToParts(picture, text, kDefaults, read_day, read_month, read_year);
  Require(parts_valid == (read != datetime::BadDate),
          "the parts read form a valid date exactly when the day number read does");

  RequireFormatted(datetime::DayNumberToPicture(picture, day_number), cut_size);
  RequireFormatted(datetime::DayNumberToPicture(picture, datetime::BadDate), cut_size);
  RequireFormatted(datetime::SecondsToPicture(picture, seconds), cut_size);
  RequireFormatted(datetime::PartsToPicture(picture, day, month, year), cut_size);

  if (day_number >= 0 && day_number <= datetime::LatestDayNumber) {
    const datetime::PictureString full_date = "mm-dd-yyyy";
    const datetime::PictureString written = datetime::DayNumberToPicture(full_date, day_number);
    Require(datetime::PictureToDayNumber(full_date, written, kDefaults) == day_number,
            "a valid day number written through mm-dd-yyyy reads back the same");
  }
  return 0;
}
