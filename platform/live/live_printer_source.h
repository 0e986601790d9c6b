#pragma once
// This computer's print queues, and how they are mounted as the registry's
// printer keys.
#include <chrono>
#include <memory>
#include <string>

#include "platform/printer_source.h"

namespace plat {

struct RegKey;

// Live: the local print server through libcups (the server libcups is set
// up to use: CUPS_SERVER, client.conf or the local socket). Every wait on
// the server is bounded by a short timeout; the whole request, the look-up
// of the server's name included, by `bound`.
constexpr std::chrono::milliseconds kPrintServerTimeout{3000};
std::unique_ptr<PrinterSource> makeLivePrinterSource(std::chrono::milliseconds bound = kPrintServerTimeout);

// Mounts the queues as the printer keys ("Name" and "Port" text values)
// under System\CurrentControlSet\Control\Print\Printers, ports without
// credentials (stripUriCredentials); a queue without an address gets no
// "Port". Without a print system the Printers key is not created.
void mountPrinters(RegKey& root, PrinterSource& source);
void mountLivePrinters(RegKey& root);

}  // namespace plat
