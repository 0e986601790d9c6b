/*
 * Pulls single values out of os-release text, undoing shell-style quoting, and builds the system's
 * product name from those values.
 */
#include "platform/live/os_release.h"

#include "platform/common/keyed_lines.h"
#include "platform/common/text.h"

namespace plat {

std::string osReleaseValue(std::string_view text, std::string_view key) {
  auto value = keyedLineValue(text, key, '=');
  if (!value) return {};
  const std::string_view v = *value;
  std::string out;
  // quote stays 0 for an unquoted value. An opening quote counts only at the first character, and
  // the value ends at the matching closing quote.
  char quote = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    char c = v[k];
    if (k == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == quote) {
      break;
    } else if (c == '\\' && quote == '"' && k + 1 < v.size()) {
      out += v[++k];
    } else {
      out += c;
    }
  }
  return chompLine(out);
}

std::string osProductName(std::string_view osRelease) {
  std::string pretty = trimAnsi(osReleaseValue(osRelease, "PRETTY_NAME"));
  if (!pretty.empty()) return pretty;
  std::string name = trimAnsi(osReleaseValue(osRelease, "NAME"));
  std::string version = trimAnsi(osReleaseValue(osRelease, "VERSION"));
  // NAME=Foo with VERSION=2 gives "Foo 2". NAME alone gives "Foo".
  if (!name.empty()) return version.empty() ? name : name + " " + version;
  return "Linux";
}

}  // namespace plat
