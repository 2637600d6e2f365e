/*
 * Runs the program in this process against the host platform, with a few calls answered from the
 * optional fields of TestPlatform. A field left unset falls through to the host. Console text
 * gathers in `output`, which nothing here clears, so a platform used for a second run returns the
 * text of both.
 */
#include "support/in_process.h"

#include "driver/run_program.h"
#include "support/console_text.h"
#include "support/scratch_dir.h"

namespace zavo::testing {

TestPlatform::TestPlatform() : dos::ForwardingPlatform(dos::HostPlatform()) {}

dos::Status TestPlatform::WriteConsole(std::string_view data) {
  output.append(ConsoleText(std::string(data)));
  return dos::Status::Ok();
}

dos::SystemDateTime TestPlatform::Now() {
  return fixed_now ? *fixed_now : ForwardingPlatform::Now();
}

dos::Status TestPlatform::FreeSpace(std::string_view directory, std::int64_t* bytes) {
  if (!free_space) return ForwardingPlatform::FreeSpace(directory, bytes);
  // A negative figure stands for a failing query; zero or more is reported as the free space.
  if (*free_space < 0) return dos::Status::Error(5);
  *bytes = *free_space;
  return dos::Status::Ok();
}

std::vector<std::string> TestPlatform::EnvironmentBlock() {
  return environment ? *environment : ForwardingPlatform::EnvironmentBlock();
}

RunResult RunInDirectory(const std::filesystem::path& directory, TestPlatform& platform,
                         const std::vector<std::string>& arguments, session::LinePass line_pass) {
  // Must be in place before the run, so that relative names resolve inside `directory`.
  const CurrentDirectory here(directory);
  RunResult result;
  result.exit_code = driver::RunProgram(platform, arguments, line_pass);
  result.output = platform.output;
  return result;
}

dos::SystemDateTime At(int year, int month, int day, int hours, int minutes, int seconds) {
  dos::SystemDateTime when;
  when.year = year;
  when.month = month;
  when.day = day;
  when.hours = hours;
  when.minutes = minutes;
  when.seconds = seconds;
  return when;
}

}  // namespace zavo::testing
