#pragma once
// The print queues of this computer, with the address of the device each
// one prints to.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace plat {

struct RegKey;

struct PrintQueue {
  std::string name;
  std::string deviceUri;
};

class PrinterSource {
 public:
  virtual ~PrinterSource() = default;
  // The local queues in the print system's order; false when no print
  // system answers (none installed, not running, or too slow).
  virtual bool queues(std::vector<PrintQueue>& out) = 0;
};

// Live: the local print server through libcups (the server libcups is set
// up to use: CUPS_SERVER, client.conf or the local socket). Every wait on
// the server is bounded by a short timeout; the whole request, the look-up
// of the server's name included, by `bound`.
constexpr std::chrono::milliseconds kPrintServerTimeout{3000};
std::unique_ptr<PrinterSource> makeLivePrinterSource(std::chrono::milliseconds bound = kPrintServerTimeout);
// Fixture section: {"running": true, "queues": [{"name": "...", "uri": "..."}]};
// "running" false or a missing section is a computer without a print system.
std::unique_ptr<PrinterSource> makeFixturePrinterSource(const nlohmann::ordered_json& section);

// The address without user names and passwords: "ipp://u:p@h/q" gives
// "ipp://h/q", and so does every address wrapped inside another
// ("beh:/1/3/5/ipp://u:p@h/q"). Parts without an authority stay as they are.
std::string stripUriCredentials(std::string_view uri);

// Mounts the queues as the printer keys ("Name" and "Port" text values)
// under System\CurrentControlSet\Control\Print\Printers, ports without
// credentials. Without a print system the Printers key is not created.
void mountPrinters(RegKey& root, PrinterSource& source);
void mountLivePrinters(RegKey& root);

}  // namespace plat
