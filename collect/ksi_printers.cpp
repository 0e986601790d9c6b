/*
 * Lists the installed printers. GetInfo calls ReadPrinters, which reads Name and Port from each
 * subkey of the local-machine print key into Names and Ports, and WriteSection writes each pair
 * into one PRINTER section. GetInfo catches a read failure and reports it, and the pairs read
 * before the failure stay in the lists.
 */
#include "collect/ksi_printers.h"

namespace {
constexpr const char* kPrintersKey = "\\System\\CurrentControlSet\\Control\\Print\\Printers";
}

void TPrinters::ReadPrinters() {
  plat::Registry reg(ctx_.platform, plat::Hive::LocalMachine);
  if (!reg.openKeyReadOnly(kPrintersKey)) return;
  const std::vector<std::string> printers = reg.getKeyNames();
  reg.closeKey();
  // The lists are cleared only after the top key opens, so a missing key keeps the previous lists.
  Names.clear();
  Ports.clear();
  for (const auto& printer : printers) {
    if (reg.openKeyReadOnly(std::string(kPrintersKey) + "\\" + printer)) {
      std::string name = reg.readString("Name");
      std::string port = reg.readString("Port");
      // Both or neither, so the two lists never drift apart.
      Names.push_back(std::move(name));
      Ports.push_back(std::move(port));
    }
    reg.closeKey();
  }
}

void TPrinters::GetInfo() {
  try {
    ReadPrinters();
  } catch (const std::exception&) {
    ctx_.errors.showError("TPrinters.GetInfo",
                          "Access printer information failed, possible cause: invalid or corrupt driver. "
                          "Re-installed printer drivers and try again.");
  }
}

void TPrinters::WriteSection(ScanText& list) const {
  scantext::appendTag(list, "PRINTER");
  for (size_t i = 0; i < Names.size(); ++i) scantext::appendList(list, Names[i], Ports[i]);
  scantext::appendEndTag(list, "PRINTER");
}
