// Plain records: the group test and the record-by-record test find the same stretch, whatever
// kind of record breaks it and wherever it stands.
#include "log/plain_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_text.h"

namespace zavo::testing {
namespace {

struct Breaker {
  const char* name;
  std::string record;  // what stands in place of one plain record
};

const std::vector<Breaker>& Breakers() {
  static const std::vector<Breaker> breakers = {
      {"short", "SHORT\r\n"},
      {"long", std::string(63, 'L') + "\r\n"},
      {"bare LF", std::string(62, 'B') + "\n"},
      {"lone CR", std::string(62, 'C') + "\r"},
      {"CR inside", std::string(30, 'c') + "\r" + std::string(31, 'c') + "\r\n"},
      {"LF inside", std::string(30, 'n') + "\n" + std::string(31, 'n') + "\r\n"},
      {"Ctrl-Z inside", std::string(30, 'z') + "\x1A" + std::string(31, 'z') + "\r\n"},
      {"Ctrl-Z at the end", "\x1A"},
      {"LF CR", std::string(62, 'R') + "\n\r"},
      {"tab (a control character that is no line end)",
       std::string(30, 't') + "\t" + std::string(31, 't') + "\r\n"},
      {"characters from 80h", std::string(62, '\x82') + "\r\n"},
  };
  return breakers;
}

std::string PlainLog(int records) {
  std::string log;
  for (int i = 0; i < records; ++i) log += Record("RECORD " + std::to_string(i));
  return log;
}

TEST(PlainRecordsTest, BothFormsFindTheSameStretchWithAnyRecordAnywhere) {
  constexpr int kRecords = 40;  // five groups of eight
  for (const Breaker& breaker : Breakers()) {
    for (int at = 0; at < kRecords; ++at) {
      std::string log = PlainLog(kRecords);
      log.replace(static_cast<std::size_t>(at) * 64, 64, breaker.record);
      for (std::size_t cut : {log.size(), log.size() - 1, log.size() - 63}) {
        const std::string_view data(log.data(), cut);
        const std::size_t one_by_one = logops::PlainRecordBytesOneByOne(data);
        SCOPED_TRACE(std::string(breaker.name) + " at record " + std::to_string(at) + ", data of " +
                     std::to_string(cut) + " bytes");
        EXPECT_EQ(logops::PlainRecordBytes(data), one_by_one);
#if defined(__SSE2__)
        EXPECT_EQ(logops::PlainRecordBytesByGroups(data), one_by_one);
#endif
        // A tab and characters from 80h make a plain record all the same (the groups then
        // look at it one record at a time).
        const bool plain = breaker.record.size() == 64 &&
                           breaker.record.find_first_of("\r\n\x1A") == 62 &&
                           breaker.record.substr(62) == "\r\n";
        if (!plain) {
          EXPECT_EQ(one_by_one, std::min<std::size_t>(at * 64, cut / 64 * 64));
        }
      }
    }
  }
}

TEST(PlainRecordsTest, APlainLogIsOneStretchUpToItsLastWholeRecord) {
  for (int records : {0, 1, 7, 8, 9, 16, 17, 63}) {
    const std::string log = PlainLog(records);
    EXPECT_EQ(logops::PlainRecordBytes(log), log.size()) << records;
    EXPECT_EQ(logops::PlainRecordBytes(std::string_view(log).substr(0, log.size() / 2 + 1)),
              (log.size() / 2 + 1) / 64 * 64)
        << records;
  }
}

}  // namespace
}  // namespace zavo::testing
