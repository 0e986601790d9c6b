#include "collect/ksi_software.h"

#include <array>

#include "collect/kestrel_routines.h"

namespace {

constexpr const char* kUninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The record of one program, in line order.
constexpr std::array<const char*, 9> kRecordValues = {
    "DisplayName", "DisplayVersion", "InstallDate", "InstallLocation", "InstallSource",
    "ProductID",   "Publisher",      "RegCompany",  "RegOwner",
};

}  // namespace

void TSoftware::readInstalled() {
  plat::Registry reg(ctx_.platform, plat::Hive::LocalMachine);
  if (!reg.openKeyReadOnly(kUninstallKey)) return;
  const std::vector<std::string> entries = reg.getKeyNames();
  reg.closeKey();
  for (const auto& entry : entries) {
    if (!reg.openKeyReadOnly(std::string(kUninstallKey) + "\\" + entry)) continue;
    // System components are not shown as removable; neither is an entry
    // without a name to show.
    bool listed = !(reg.valueExists("SystemComponent") && reg.readInteger("SystemComponent") != 0) &&
                  reg.valueExists("DisplayName");
    if (listed) {
      // Read the whole record first: a value that fails leaves no partial
      // record behind, so every later record keeps its nine lines.
      std::array<std::string, kRecordValues.size()> record;
      for (size_t i = 0; i < kRecordValues.size(); ++i)
        if (i == 0 || reg.valueExists(kRecordValues[i])) record[i] = reg.readString(kRecordValues[i]);
      Installed.insert(Installed.end(), record.begin(), record.end());
    }
    reg.closeKey();
  }
}

void TSoftware::GetInfo() {
  Installed.clear();
  guarded(ctx_, "Software List", [&] { readInstalled(); });
}

void TSoftware::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "SOFTWARE");
  AppendListLines(Installed, "Count", "", list);
  scantext::appendEndTag(list, "SOFTWARE");
}
