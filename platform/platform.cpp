#include "platform/platform.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/display_source.h"
#include "platform/drive_source.h"
#include "platform/identity_source.h"
#include "platform/memory_source.h"
#include "platform/network_source.h"
#include "platform/printer_source.h"
#include "platform/processor_source.h"
#include "platform/system_source.h"
#include "platform/live/user_store.h"
#include "platform/live/live_wmi.h"
#include "platform/machine_source.h"
#include "platform/os_source.h"

namespace plat {

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::replaceDriveSource(std::unique_ptr<DriveSource> source) { drives_ = std::move(source); }

void Platform::refresh() {
  if (auto* lazy = dynamic_cast<LazyHive*>(hklm_.get())) lazy->reset();
}

std::unique_ptr<Platform> makeLivePlatform(const LiveRoots& roots) {
  std::unique_ptr<Platform> p(new Platform());
  auto hklm = std::make_unique<LazyHive>(false);
  addLiveLocalMachineParts(*hklm, roots);
  p->hklm_ = std::move(hklm);
  p->hkcu_ = makeUserStoreHive();
  p->wmi_ = makeLiveWmi();
  // One computer name for every reader: the scan file's name, the MACHINE
  // section and the tracker's record.
  p->system_ = makeLiveSystemSource(roots.hostnameFile);
  p->identity_ = makeLiveIdentitySource(kHostLookupTimeout, roots.hostnameFile);
  p->memory_ = makeLiveMemorySource();
  p->drives_ = makeLiveDriveSource();
  p->display_ = makeLiveDisplaySource();
  p->network_ = makeLiveNetworkSource();
  p->printers_ = makeLivePrinterSource();
  p->processor_ = makeLiveProcessorSource();
  p->machine_ = makeLiveMachineSource();
  p->os_ = makeLiveOsSource();
  return p;
}

static const nlohmann::ordered_json& section(const nlohmann::ordered_json& j, const char* name) {
  static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
  auto it = j.find(name);
  return it == j.end() ? empty : *it;
}

std::unique_ptr<Platform> makeFixturePlatform(const nlohmann::ordered_json& c) {
  std::unique_ptr<Platform> p(new Platform());
  p->fixture_ = true;
  auto hklm = std::make_unique<MemoryHive>(true);
  auto hkcu = std::make_unique<MemoryHive>(true);
  const auto& reg = section(c, "registry");
  loadRegistryJson(hklm->root(), section(reg, "HKLM"));
  loadRegistryJson(hkcu->root(), section(reg, "HKCU"));
  p->hklm_ = std::move(hklm);
  p->hkcu_ = std::move(hkcu);
  p->wmi_ = std::make_unique<FixtureWmi>(c.contains("wmi") ? c.at("wmi") : nlohmann::ordered_json());
  p->system_ = makeFixtureSystemSource(section(c, "system"));
  p->identity_ = makeFixtureIdentitySource(section(c, "identity"));
  p->memory_ = makeFixtureMemorySource(section(c, "memory"));
  p->drives_ = makeFixtureDriveSource(section(c, "drives"));
  p->display_ = makeFixtureDisplaySource(section(c, "display"));
  p->network_ = makeFixtureNetworkSource(section(c, "network"));
  p->printers_ = makeFixturePrinterSource(section(c, "printers"));
  p->processor_ = makeFixtureProcessorSource(section(c, "processor"));
  p->machine_ = makeFixtureMachineSource(section(c, "machine"));
  p->os_ = makeFixtureOsSource(section(c, "os"));
  return p;
}

std::unique_ptr<Platform> loadFixturePlatform(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open fixture " + path);
  nlohmann::ordered_json j;
  try {
    j = nlohmann::ordered_json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("bad fixture " + path + ": " + e.what());
  }
  return makeFixturePlatform(j);
}

static std::string hexToBytes(const std::string& hex) {
  std::string out;
  int nibbles = 0;
  unsigned cur = 0;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    cur = cur * 16 + static_cast<unsigned>(v);
    if (++nibbles == 2) {
      out += static_cast<char>(cur);
      cur = 0;
      nibbles = 0;
    }
  }
  return out;
}

static RegValue valueFromJson(const std::string& name, const nlohmann::ordered_json& j) {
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

void loadRegistryJson(RegKey& root, const nlohmann::ordered_json& keys) {
  if (!keys.is_object()) return;
  for (const auto& [path, desc] : keys.items()) {
    RegKey* k = &root;
    for (const auto& part : splitRegPath(path)) k = &k->ensureChild(part);
    if (!desc.is_object()) continue;
    if (desc.contains("values"))
      for (const auto& [name, val] : desc.at("values").items()) k->setValue(valueFromJson(name, val));
    k->openable = desc.value("openable", true);
    k->writable = desc.value("writable", true);
  }
}

}  // namespace plat
