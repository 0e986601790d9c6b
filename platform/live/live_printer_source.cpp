#include "platform/live/live_printer_source.h"

#include <cups/cups.h>

#include <algorithm>

#include "platform/common/bounded_call.h"
#include "platform/common/text.h"
#include "platform/live/device_address.h"
#include "platform/registry.h"

namespace plat {

namespace {

// A connection that does not answer within this time is given up, so a
// dead or slow print server never holds up the scan.
constexpr int kConnectMsec = 1000;
constexpr double kReplySeconds = 1.0;

int giveUp(http_t*, void*) { return 0; }
// Never ask anyone for a password during a scan.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

class CupsPrinterSource : public PrinterSource {
 public:
  explicit CupsPrinterSource(std::chrono::milliseconds bound) : bound_(bound) {}

  bool queues(std::vector<PrintQueue>& out) override {
    out.clear();
    // The connect and reply waits below are bounded, the look-up of a
    // server's name is not; the whole request runs on a helper thread
    // (libcups keeps its settings per thread) and is given up after bound_.
    std::function<std::optional<std::vector<PrintQueue>>()> ask = [] { return askServer(); };
    auto found = runBounded(std::move(ask), bound_);
    if (!found) return false;
    out = std::move(*found);
    return true;
  }

 private:
  static std::optional<std::vector<PrintQueue>> askServer() {
    cupsSetPasswordCB2(noPassword, nullptr);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectMsec, nullptr);
    if (!http) return std::nullopt;
    httpSetTimeout(http, kReplySeconds, giveUp, nullptr);

    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "device-uri", "printer-type", "printer-is-temporary"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* reply = cupsDoRequest(http, request, "/");
    // A server without queues answers "not found".
    ipp_status_t status = reply ? ippGetStatusCode(reply) : IPP_STATUS_ERROR_INTERNAL;
    bool answered = reply && (status < 0x0100 || status == IPP_STATUS_ERROR_NOT_FOUND);
    std::vector<PrintQueue> out;
    if (answered) collect(reply, out);
    ippDelete(reply);
    httpClose(http);
    if (!answered) return std::nullopt;
    return out;
  }

  // One printer group after the other. Queues the server found on the
  // network by itself, or made for a moment on a program's request
  // (temporary queues), are not installed on this computer and are left
  // out; a queue installed here that prints to another server carries the
  // server's "remote" bit and is listed. A class prints to its members,
  // not to an address of its own (the server names a placeholder file).
  static void collect(ipp_t* reply, std::vector<PrintQueue>& out) {
    PrintQueue q;
    int type = 0;
    bool temporary = false;
    bool inPrinter = false;
    auto flush = [&] {
      if (type & CUPS_PRINTER_CLASS) q.deviceUri.clear();
      if (inPrinter && !q.name.empty() && !(type & CUPS_PRINTER_DISCOVERED) && !temporary)
        out.push_back(q);
      q = {};
      type = 0;
      temporary = false;
      inPrinter = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(reply); a; a = ippNextAttribute(reply)) {
      const char* name = ippGetName(a);
      if (!name || ippGetGroupTag(a) != IPP_TAG_PRINTER) {
        flush();
        continue;
      }
      inPrinter = true;
      std::string_view n(name);
      if (n == "printer-name" && ippGetValueTag(a) == IPP_TAG_NAME) {
        const char* s = ippGetString(a, 0, nullptr);
        q.name = s ? s : "";
      } else if (n == "device-uri" && ippGetValueTag(a) == IPP_TAG_URI) {
        const char* s = ippGetString(a, 0, nullptr);
        q.deviceUri = s ? s : "";
      } else if (n == "printer-type" && ippGetValueTag(a) == IPP_TAG_ENUM) {
        type = ippGetInteger(a, 0);
      } else if (n == "printer-is-temporary" && ippGetValueTag(a) == IPP_TAG_BOOLEAN) {
        temporary = ippGetBoolean(a, 0) != 0;
      }
    }
    flush();
  }

  std::chrono::milliseconds bound_;
};

}  // namespace

std::unique_ptr<PrinterSource> makeLivePrinterSource(std::chrono::milliseconds bound) {
  return std::make_unique<CupsPrinterSource>(bound);
}

void mountPrinters(RegKey& root, PrinterSource& source) {
  std::vector<PrintQueue> queues;
  if (!source.queues(queues)) return;
  // The registry lists printer keys by name, whatever order the server used.
  std::stable_sort(queues.begin(), queues.end(), [](const PrintQueue& a, const PrintQueue& b) {
    return upperCase(a.name) < upperCase(b.name);
  });
  RegKey& printers = root.ensureChild("System").ensureChild("CurrentControlSet").ensureChild("Control")
                         .ensureChild("Print").ensureChild("Printers");
  for (const auto& q : queues) {
    if (q.name.empty() || printers.child(q.name)) continue;
    RegKey& key = printers.ensureChild(q.name);
    key.setValue({"Name", RegType::Sz, q.name, 0, {}});
    // A queue without an address (a class) has no port.
    if (!q.deviceUri.empty()) key.setValue({"Port", RegType::Sz, stripUriCredentials(q.deviceUri), 0, {}});
  }
}

void mountLivePrinters(RegKey& root) { mountPrinters(root, *makeLivePrinterSource()); }

}  // namespace plat
