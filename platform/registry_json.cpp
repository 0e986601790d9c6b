#include "platform/registry_json.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/common/text.h"

namespace plat {

namespace {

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

RegValue valueFromJson(const std::string& name, const nlohmann::ordered_json& j) {
  RegValue v;
  v.name = name;
  if (j.is_string()) {
    v.type = RegType::Sz;
    v.data = j.get<std::string>();
    return v;
  }
  if (j.is_number_integer()) {
    v.type = RegType::Dword;
    v.dword = static_cast<uint32_t>(j.get<int64_t>());
    return v;
  }
  if (!j.is_object()) throw std::runtime_error("bad registry value '" + name + "': " + j.dump());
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
  if (!known) throw std::runtime_error("bad registry type '" + type + "' of '" + name + "'");
  if (j.contains("hex")) v.data = hexToBytes(j.at("hex").get<std::string>());
  if (j.contains("data")) {
    const auto& d = j.at("data");
    if ((v.type == RegType::Dword) != d.is_number_integer())
      throw std::runtime_error("registry value '" + name + "' of type " + type + " has data " + d.dump());
    if (d.is_number_integer()) {
      v.dword = static_cast<uint32_t>(d.get<int64_t>());
    } else if (d.is_array()) {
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

void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys) {
  if (!keys.is_object()) return;
  for (const auto& [path, desc] : keys.items()) {
    const std::vector<std::string> parts = splitRegPath(path);
    if (parts.size() > kMaxKeyDepth)
      throw std::runtime_error("registry key nested " + std::to_string(parts.size()) + " levels deep, more than " +
                               std::to_string(kMaxKeyDepth) + ": '" + path.substr(0, 64) + "...'");
    RegKey* k = &root;
    for (const auto& part : parts) k = &k->ensureChild(part);
    if (!desc.is_object()) continue;
    if (desc.contains("values"))
      for (const auto& [name, val] : desc.at("values").items()) k->setValue(valueFromJson(name, val));
    k->openable = desc.value("openable", true);
    k->writable = desc.value("writable", true);
  }
}

}  // namespace plat
