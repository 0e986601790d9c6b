#pragma once
// This computer's print queues, and how they are mounted as the registry's
// printer keys.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/printer_source.h"

namespace plat {

struct RegKey;

// Live: the local print server through libcups (the server libcups is set
// up to use: CUPS_SERVER, client.conf or the local socket). Every wait on
// the server is bounded by a short timeout; the whole request, the look-up
// of the server's name included, by `bound`.
constexpr std::chrono::milliseconds kPrintServerTimeout{3000};
std::unique_ptr<PrinterSource> makeLivePrinterSource(std::chrono::milliseconds bound = kPrintServerTimeout);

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
