/*
 * Builds typed WmiValue variants, each factory setting its kind and the one matching field. It
 * also converts them to text and finds a row's property by name without regard to case.
 */
#include "platform/wmi.h"

#include "platform/common/numbers.h"
#include "platform/common/text.h"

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

// Integers print as plain decimal, -5 giving "-5"; reals go through formatReal.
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
  // Rows are scanned in order, so of two names differing only in case the first wins.
  for (const auto& [n, v] : row)
    if (sameText(n, name)) return &v;
  return nullptr;
}

}  // namespace plat
