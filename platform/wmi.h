#pragma once
// The management query service: a class name gives rows of typed properties.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

struct WmiValue {
  enum class Kind { Null, Text, Integer, Boolean, Real, Array };
  Kind kind = Kind::Null;
  std::string text;
  int64_t integer = 0;
  bool boolean = false;
  double real = 0;
  std::vector<WmiValue> items;

  static WmiValue null() { return {}; }
  static WmiValue of(std::string s);
  static WmiValue of(int64_t i);
  static WmiValue ofBool(bool b);
  static WmiValue ofReal(double d);
  static WmiValue array(std::vector<WmiValue> items);
  bool isNull() const { return kind == Kind::Null; }
  // The platform's variant-to-text conversion ("True"/"False", plain
  // decimal numbers, "." as decimal point). Arrays and null give "".
  std::string toText() const;
};

using WmiRow = std::vector<std::pair<std::string, WmiValue>>;
// Property of a row by name, without regard to case; nullptr when missing.
const WmiValue* findProperty(const WmiRow& row, std::string_view name);

class WmiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WmiService {
 public:
  virtual ~WmiService() = default;
  // All rows of a class, in the order the service returns them.
  // Throws WmiError when the service is unavailable or the class unknown.
  virtual std::vector<WmiRow> query(std::string_view className) = 0;
};

}  // namespace plat
