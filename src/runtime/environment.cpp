// Environment lookup with DOS's matching rules: upper-cased name, "=" appended, first match wins.
#include "runtime/environment.h"

#include "text/upper_case.h"

namespace zavo::dos {

Text LookupEnvironment(const std::vector<std::string>& environment, std::string_view name) {
  if (name.empty()) return Text();
  Text key;
  for (const char c : name) key.Append(text::UpperChar(c));
  if (key[key.Size() - 1] != '=') key.Append('=');
  for (const std::string& entry : environment) {
    // The whole entry is compared, so an entry longer than 255 characters still gives the first
    // 255 characters of its value.
    if (std::string_view(entry).starts_with(key.View())) {
      return Text(std::string_view(entry).substr(key.Size()));
    }
  }
  return Text();
}

Text LookupEnvironment(Platform& platform, std::string_view name) {
  return LookupEnvironment(platform.EnvironmentBlock(), name);
}

}  // namespace zavo::dos
