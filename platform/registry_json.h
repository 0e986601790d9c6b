#pragma once
// The registry's JSON form, shared by fixture computers and the user store:
// an object whose keys are key paths (created in the order given) and whose
// values are
//   {"values": {"Name": "text" | 12 | {"type": "sz|expand_sz|dword|binary|
//     multi_sz|other", "data": "..." | 12 | ["a","b"], "hex": "41 00",
//     "fail": "message"}}, "openable": false, "writable": false}
#include <nlohmann/json_fwd.hpp>

#include "platform/registry.h"

namespace plat {

// Throws std::runtime_error for a value whose type or data is not one of
// the above, and for a key path deeper than kMaxKeyDepth.
void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys);

}  // namespace plat
