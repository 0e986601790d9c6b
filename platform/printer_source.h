#pragma once
// The print queues of this computer, with the address of the device each
// one prints to.
#include <string>
#include <vector>

namespace plat {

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

}  // namespace plat
