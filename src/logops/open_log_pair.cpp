// Opening the log and the file an operation writes.
#include "logops/open_log_pair.h"

#include <string>

#include "driver/messages.h"
#include "text/upper_case.h"

namespace zavo::logops {

dos::FileInfo OpenLogPair(driver::Run& run, std::string_view file_name, dos::TextChannel& source,
                          dos::TextChannel& target) {
  const std::string_view log_path = run.caller_log_path.View();
  if (!source.OpenRead(run.caller_log_file.View()).ok()) {
    run.PrintLine(std::string(driver::kErrorPrefix) + "could not open caller log \"" +
                  std::string(log_path) + "\".");
    run.SetFailed();
    run.FinishRun();
  }
  dos::FileInfo log_info;
  run.Must(run.platform().StatHandle(source.handle(), &log_info), dos::IoDirection::kOther,
           "stat", log_path);
  if (!target.CreateFresh(file_name).ok()) {
    // Shown upper-cased, as every name formed from the log path is.
    run.PrintLine(std::string(driver::kErrorPrefix) + "could not create temporary caller log \"" +
                  text::UpperText(Text(file_name)).Str() + "\".");
    run.SetFailed();
    run.FinishRun();
  }
  return log_info;
}

}  // namespace zavo::logops
