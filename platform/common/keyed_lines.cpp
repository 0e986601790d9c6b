/*
 * Returns a view into text after the first line that starts with key then the separator,
 * untrimmed: "MemTotal:  16 kB" gives "  16 kB".
 */
#include "platform/common/keyed_lines.h"

#include "platform/common/text.h"

namespace plat {

std::optional<std::string_view> keyedLineValue(std::string_view text, std::string_view key, char separator) {
  for (std::string_view line : eachLine(text))
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == separator)
      return line.substr(key.size() + 1);
  return std::nullopt;
}

}  // namespace plat
