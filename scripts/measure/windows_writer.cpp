// A BBS node for the measurement under wine: appends numbered records to a caller log until the
// file "stop" appears, each record by opening the log for appending (created when missing),
// writing it in one write and closing it again, as a board does; then writes the number of its
// next record into "written" and the number of opens that failed into "refused" (it tries the
// same record again 1 ms later, so a failed open costs no record, but a board that does not
// retry would have lost one). Records are those of common.sh.
//
// Usage: windows_writer.exe LOG KIND WIDTH PER_DAY
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const char* log = argv[1];
  const std::string kind = argv[2];
  const int width = std::atoi(argv[3]);
  const int per_day = std::atoi(argv[4]);
  long n = 0;
  long refused = 0;
  while (GetFileAttributesA("stop") == INVALID_FILE_ATTRIBUTES) {
    const long d = n / per_day;
    char record[128];
    const int size =
        std::snprintf(record, sizeof record, "%02ld-%02ld-%02ld (10:00) (1) REC %06ld %-*s.\r\n",
                      1 + d / 28 % 12, 1 + d % 28, 90 + d / 336, n, width - 33, kind.c_str());
    HANDLE file = INVALID_HANDLE_VALUE;
    for (;;) {
      file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) break;
      ++refused;
      Sleep(1);
    }
    DWORD written = 0;
    WriteFile(file, record, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    ++n;
    if (n % 4 != 0) Sleep(static_cast<DWORD>(n % 4));
  }
  FILE* out = std::fopen("written", "w");
  std::fprintf(out, "%ld\n", n);
  std::fclose(out);
  out = std::fopen("refused", "w");
  std::fprintf(out, "%ld\n", refused);
  std::fclose(out);
  return 0;
}
