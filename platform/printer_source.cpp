/*
 * Makes the printer source for the live and the fixture platform. The fixture maker is handed the
 * JSON description but does not read it.
 */
#include "platform/printer_source.h"

#include <nlohmann/json.hpp>

namespace plat {

std::unique_ptr<PrinterSource> makeLivePrinterSource() { return std::make_unique<PrinterSource>(); }

std::unique_ptr<PrinterSource> makeFixturePrinterSource(const nlohmann::ordered_json&) { return std::make_unique<PrinterSource>(); }

}  // namespace plat
