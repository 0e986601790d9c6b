#pragma once
// The operating system's own description, /etc/os-release.
#include <string>
#include <string_view>

namespace plat {

// The value of one key of an os-release text, its quotes and escapes
// removed; "" when missing.
std::string osReleaseValue(std::string_view text, std::string_view key);
// The product name: PRETTY_NAME, else NAME and VERSION, else "Linux".
std::string osProductName(std::string_view osRelease);

}  // namespace plat
