#pragma once
// The registry's JSON form, shared by fixture computers and the user store:
// an object whose keys are key paths (created in the order given) and whose
// values are
//   {"values": {"Name": "text" | 12 | {"type": "sz|expand_sz|dword|binary|
//     multi_sz|other", "data": "..." | 12 | ["a","b"], "hex": "41 00",
//     "fail": "message"}}, "openable": false, "writable": false}
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "platform/registry.h"

namespace plat {

// The form above nests five levels deep; text that nests deeper than this
// is refused before it is parsed, so that nothing walks a value nested
// without end (as keys nest at most kMaxKeyDepth levels).
constexpr size_t kMaxJsonDepth = 16;

// The registry JSON in `text`; std::runtime_error for text that is not JSON
// or nests deeper than kMaxJsonDepth.
nlohmann::ordered_json parseRegistryJson(std::string_view text);

// Throws std::runtime_error for a value whose type or data is not one of
// the above, and for a key path deeper than kMaxKeyDepth. The message names
// the value and its key and the kind of what was found, never the whole of it.
void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys);

}  // namespace plat
