// Time to strip the credentials of one 100 KB device address, for shapes
// that cost some readers of such addresses time in the square of their
// length. The goal: well under 50 ms for each.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/live/device_address.h"

namespace {

std::string repeated(const std::string& part, size_t size) {
  std::string s;
  while (s.size() + part.size() <= size) s += part;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100 * 1024;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  struct Shape {
    const char* what;
    std::string address;
  };
  const std::vector<Shape> shapes = {
      {"\"ipp://h:1/q?\" repeated, then \"@\" repeated", repeated("ipp://h:1/q?", size / 2) + std::string(size / 2, '@')},
      {"\"=a:\" repeated", repeated("=a:", size)},
      {"\"%\", \"25\" repeated, \"41\"", "%" + repeated("25", size - 3) + "41"},
      {"\"a://\" repeated", repeated("a://", size)},
      {"\"ipp://u:p@h/q?uri=\" repeated", repeated("ipp://u:p@h/q?uri=", size)},
      {"\"smb:u@/\" repeated", repeated("smb:u@/", size)},
      {"\"?x=1&\" repeated", repeated("?x=1&", size)},
  };
  double worst = 0;
  for (const Shape& s : shapes) {
    size_t length = 0;
    const double ms = bench::medianMs(runs, [&] { length = plat::stripUriCredentials(s.address).size(); });
    worst = std::max(worst, ms);
    std::cout << s.what << " (" << s.address.size() << " bytes, " << length << " left): " << ms << " ms\n";
  }
  std::cout << "slowest: " << worst << " ms (median of " << runs << " runs each)\n";
}
