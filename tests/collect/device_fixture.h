#pragma once
// Small fixture computers for the device, display and network collectors.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "collect/collector.h"
#include "collect/kestrel_routines.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "support/test_computer.h"

namespace devicefixture {

using json = nlohmann::ordered_json;

inline const char* const kNTEnum = "SYSTEM\\CurrentControlSet\\Enum";
inline const char* const kNTClass = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline const char* const k9xEnum = "Enum";
inline const char* const k9xClass = "SYSTEM\\CurrentControlSet\\Services\\Class";

inline bool ntLikeKind(int kind) { return kestrelStateForKind(static_cast<uint8_t>(kind)).isNTLike(); }
inline std::string enumRoot(int kind) { return ntLikeKind(kind) ? kNTEnum : k9xEnum; }
inline std::string classRoot(int kind) { return ntLikeKind(kind) ? kNTClass : k9xClass; }

// A computer description with `hklm` as its registry (and a host name
// unless `extra` gives an identity).
inline json deviceComputer(const json& hklm, const json& extra = json::object()) {
  json c = extra;
  c["registry"]["HKLM"] = hklm;
  if (!c.contains("identity")) c["identity"] = {{"hostName", "PC01"}};
  return c;
}

using testsupport::TestComputer;

// Adds one device instance (with a "Control" subkey, as every NT instance
// bound to a driver has) under `enumRoot`.
inline void addDevice(json& hklm, const std::string& enumRoot, const std::string& path, const json& values,
                      bool control = true) {
  hklm[enumRoot + "\\" + path] = {{"values", values}};
  if (control) hklm[enumRoot + "\\" + path + "\\Control"] = json::object();
}

}  // namespace devicefixture
