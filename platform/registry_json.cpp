/*
 * Turns the registry JSON form into keys and values. parseRegistryJson bounds bracket nesting over
 * the raw text before handing it to the parser. loadRegistryJson walks the parsed object in order,
 * creating each key path, filling values through valueFromJson and setting the access flags.
 * Errors throw std::runtime_error naming the value through quotedName and the kind of data found
 * through kindOf.
 */
#include "platform/registry_json.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/common/text.h"

namespace plat {

namespace {

// Non-hex characters are skipped, so "41 00" and "4100" both give the bytes 0x41, 0x00; a last
// unpaired digit is dropped.
std::string hexToBytes(const std::string& hex) {
  std::string out;
  int nibbles = 0;
  unsigned cur = 0;
  for (char c : hex) {
    const int v = hexDigitValue(c);
    if (v < 0) continue;
    cur = cur * 16 + static_cast<unsigned>(v);
    if (++nibbles == 2) {
      out += static_cast<char>(cur);
      cur = 0;
      nibbles = 0;
    }
  }
  return out;
}

// A name as a message quotes it: its first 64 characters.
std::string quotedName(std::string_view name) {
  const std::string cut = cutChars(name, 64);
  // The trailing dots mark only a name that was cut.
  return "'" + cut + (cut.size() < name.size() ? "...'" : "'");
}

std::string kindOf(const nlohmann::ordered_json& j) {
  switch (j.type()) {
    case nlohmann::ordered_json::value_t::object: return "an object";
    case nlohmann::ordered_json::value_t::array: return "an array";
    case nlohmann::ordered_json::value_t::string: return "a text";
    case nlohmann::ordered_json::value_t::boolean: return "true or false";
    case nlohmann::ordered_json::value_t::null: return "null";
    case nlohmann::ordered_json::value_t::number_float: return "a fraction";
    default: return "a number";
  }
}

RegValue valueFromJson(const std::string& key, const std::string& name, const nlohmann::ordered_json& j) {
  RegValue v;
  v.name = name;
  if (j.is_string()) {
    v.type = RegType::Sz;
    v.data = j.get<std::string>();
    return v;
  }
  if (j.is_number_integer()) {
    v.type = RegType::Dword;
    // Truncated to 32 bits: -1 stores 0xFFFFFFFF and 4294967297 stores 1.
    v.dword = static_cast<uint32_t>(j.get<int64_t>());
    return v;
  }
  const std::string what = "registry value " + quotedName(name) + " of key " + quotedName(key);
  if (!j.is_object()) throw std::runtime_error("bad " + what + ": " + kindOf(j));
  // A missing type means sz; any type outside the table, qword included, is an error.
  std::string type = j.value("type", "sz");
  static const std::pair<const char*, RegType> types[] = {
      {"sz", RegType::Sz},           {"expand_sz", RegType::ExpandSz}, {"dword", RegType::Dword},
      {"binary", RegType::Binary},   {"multi_sz", RegType::MultiSz},   {"other", RegType::Other},
  };
  bool known = false;
  for (const auto& [n, t] : types)
    if (type == n) {
      v.type = t;
      known = true;
    }
  if (!known) throw std::runtime_error("bad type " + quotedName(type) + " of " + what);
  // hex is read first, so when both are given, data replaces it.
  if (j.contains("hex")) v.data = hexToBytes(j.at("hex").get<std::string>());
  if (j.contains("data")) {
    const auto& d = j.at("data");
    // dword needs integer data and every other type refuses it, so {"type": "binary", "data": 5}
    // throws.
    if ((v.type == RegType::Dword) != d.is_number_integer())
      throw std::runtime_error(what + " of type " + type + " has data that is " + kindOf(d));
    if (d.is_number_integer()) {
      v.dword = static_cast<uint32_t>(d.get<int64_t>());
    } else if (d.is_array()) {
      // Each item ends in a null and one more closes the list: ["a", "b"] gives a, null, b, null,
      // null.
      for (const auto& item : d) v.data += item.get<std::string>() + std::string(1, '\0');
      v.data += std::string(1, '\0');
    } else {
      v.data = d.get<std::string>();
    }
  }
  v.failure = j.value("fail", "");
  return v;
}

}  // namespace

nlohmann::ordered_json parseRegistryJson(std::string_view text) {
  // Brackets outside strings are counted first: the parser and what reads
  // its values would follow them all.
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The escaped character is skipped, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        throw std::runtime_error("registry JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return nlohmann::ordered_json::parse(text.begin(), text.end());
}

void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys) {
  if (!keys.is_object()) return;
  for (const auto& [path, desc] : keys.items()) {
    const std::vector<std::string> parts = splitRegPath(path);
    if (parts.size() > kMaxKeyDepth)
      throw std::runtime_error("registry key nested " + std::to_string(parts.size()) + " levels deep, more than " +
                               std::to_string(kMaxKeyDepth) + ": " + quotedName(path));
    RegKey* k = &root;
    for (const auto& part : parts) k = &k->ensureChild(part);
    // A path with a non-object description is only created; "" names the root itself.
    if (!desc.is_object()) continue;
    if (desc.contains("values"))
      for (const auto& [name, val] : desc.at("values").items()) k->setValue(valueFromJson(path, name, val));
    // Flags absent from the description are set to true.
    k->openable = desc.value("openable", true);
    k->writable = desc.value("writable", true);
  }
}

}  // namespace plat
