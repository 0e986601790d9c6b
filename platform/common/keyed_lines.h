#pragma once
// "Key<separator>value" lines, as /proc/meminfo and os-release hold them.
#include <optional>
#include <string_view>

namespace plat {

// The text after "key" + separator on the first line that starts so;
// nullopt when no line does.
std::optional<std::string_view> keyedLineValue(std::string_view text, std::string_view key, char separator);

}  // namespace plat
