#include "platform/common/keyed_lines.h"

namespace plat {

std::optional<std::string_view> keyedLineValue(std::string_view text, std::string_view key, char separator) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == separator)
      return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

}  // namespace plat
