#include "platform/wmi.h"

#include <nlohmann/json.hpp>

#include "platform/common/text.h"
#include "platform/common/numbers.h"

namespace plat {

WmiValue WmiValue::of(std::string s) {
  WmiValue v;
  v.kind = Kind::Text;
  v.text = std::move(s);
  return v;
}

WmiValue WmiValue::of(int64_t i) {
  WmiValue v;
  v.kind = Kind::Integer;
  v.integer = i;
  return v;
}

WmiValue WmiValue::ofBool(bool b) {
  WmiValue v;
  v.kind = Kind::Boolean;
  v.boolean = b;
  return v;
}

WmiValue WmiValue::ofReal(double d) {
  WmiValue v;
  v.kind = Kind::Real;
  v.real = d;
  return v;
}

WmiValue WmiValue::array(std::vector<WmiValue> items) {
  WmiValue v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}

std::string WmiValue::toText() const {
  switch (kind) {
    case Kind::Text:
      return text;
    case Kind::Integer:
      return std::to_string(integer);
    case Kind::Boolean:
      return boolean ? "True" : "False";
    case Kind::Real:
      return formatReal(real);
    default:
      return {};
  }
}

const WmiValue* findProperty(const WmiRow& row, std::string_view name) {
  for (const auto& [n, v] : row)
    if (sameText(n, name)) return &v;
  return nullptr;
}

void ProviderWmi::add(std::string className, Provider p) {
  providers_.emplace_back(std::move(className), std::move(p));
}

std::vector<WmiRow> ProviderWmi::query(std::string_view className) {
  for (const auto& [name, provider] : providers_)
    if (sameText(name, className)) return provider();
  return {};
}

static WmiValue valueFromJson(const nlohmann::ordered_json& j) {
  if (j.is_null()) return WmiValue::null();
  if (j.is_string()) return WmiValue::of(j.get<std::string>());
  if (j.is_boolean()) return WmiValue::ofBool(j.get<bool>());
  if (j.is_number_integer()) return WmiValue::of(j.get<int64_t>());
  if (j.is_number()) return WmiValue::ofReal(j.get<double>());
  if (j.is_array()) {
    std::vector<WmiValue> items;
    for (const auto& e : j) items.push_back(valueFromJson(e));
    return WmiValue::array(std::move(items));
  }
  throw std::runtime_error("unsupported WMI value in fixture: " + j.dump());
}

FixtureWmi::FixtureWmi(const nlohmann::ordered_json& section) {
  if (!section.is_object()) return;
  available_ = section.value("available", true);
  if (!section.contains("classes")) return;
  for (const auto& [cls, rows] : section.at("classes").items()) {
    std::vector<WmiRow> parsed;
    for (const auto& row : rows) {
      WmiRow r;
      for (const auto& [prop, val] : row.items()) r.emplace_back(prop, valueFromJson(val));
      parsed.push_back(std::move(r));
    }
    classes_.emplace_back(cls, std::move(parsed));
  }
}

std::vector<WmiRow> FixtureWmi::query(std::string_view className) {
  if (!available_) throw WmiError("WMI is not available");
  for (const auto& [name, rows] : classes_)
    if (sameText(name, className)) return rows;
  throw WmiError("Invalid class '" + std::string(className) + "'");
}

}  // namespace plat
