#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace plat {

class PrinterSource {
 public:
  virtual ~PrinterSource() = default;
};

std::unique_ptr<PrinterSource> makeLivePrinterSource();
std::unique_ptr<PrinterSource> makeFixturePrinterSource(const nlohmann::ordered_json& section);

}  // namespace plat
