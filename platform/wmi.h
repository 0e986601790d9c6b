#pragma once
// The management query service: a class name gives rows of typed properties.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// Live service: each class is answered by a provider function; a class
// with no provider answers no rows.
class ProviderWmi : public WmiService {
 public:
  using Provider = std::function<std::vector<WmiRow>()>;
  void add(std::string className, Provider p);
  std::vector<WmiRow> query(std::string_view className) override;

 private:
  std::vector<std::pair<std::string, Provider>> providers_;
};

// Fixture service from JSON: {"available": true, "classes": {"Win32_BIOS":
// [{"Version": "x", "BIOSVersion": ["a","b"], "Other": null}]}}; a missing
// or null section means unavailable.
class FixtureWmi : public WmiService {
 public:
  explicit FixtureWmi(const nlohmann::ordered_json& section);
  std::vector<WmiRow> query(std::string_view className) override;

 private:
  bool available_ = false;
  std::vector<std::pair<std::string, std::vector<WmiRow>>> classes_;
};

}  // namespace plat
