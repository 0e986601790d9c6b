#include "platform/common/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/common/text.h"

namespace plat {

namespace {

// Rounds a decimal digit string (digits, decimal exponent: value =
// 0.d1d2d3... * 10^exp10) to `decimals` places, half away from zero, and
// renders it with the given minimum decimals.
std::string renderRounded(bool negative, std::string digits, int pointPos, int minDecimals,
                          int maxDecimals) {
  // digits with the decimal point after `pointPos` digits (pointPos may be
  // <= 0 or > digits.size()).
  if (pointPos <= 0) {
    digits.insert(0, static_cast<size_t>(-pointPos + 1), '0');
    pointPos = 1;
  }
  if (static_cast<int>(digits.size()) < pointPos) digits.append(pointPos - digits.size(), '0');
  std::string intPart = digits.substr(0, pointPos);
  std::string frac = digits.substr(pointPos);
  if (static_cast<int>(frac.size()) > maxDecimals) {
    bool roundUp = frac[maxDecimals] >= '5';
    frac.resize(maxDecimals);
    if (roundUp) {
      std::string all = intPart + frac;
      int i = static_cast<int>(all.size()) - 1;
      while (i >= 0) {
        if (all[i] == '9') {
          all[i] = '0';
          --i;
        } else {
          ++all[i];
          break;
        }
      }
      if (i < 0) all = "1" + all;
      intPart = all.substr(0, all.size() - frac.size());
      frac = all.substr(all.size() - frac.size());
    }
  }
  while (static_cast<int>(frac.size()) > minDecimals && !frac.empty() && frac.back() == '0') frac.pop_back();
  while (static_cast<int>(frac.size()) < minDecimals) frac.push_back('0');
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  bool isZero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !isZero) ? "-" : "";
  out += intPart;
  if (!frac.empty()) out += "." + frac;
  return out;
}

// Where the digits of a trimmed, non-empty text start: after one "+",
// which no "-" may follow; null for "+-".
const char* numberStart(const std::string& t) {
  const char* b = t.data();
  if (*b != '+') return b;
  return b[1] == '-' ? nullptr : b + 1;  // b[1] is at most the terminating NUL
}

}  // namespace

std::string formatDecimal(double value, int minDecimals, int maxDecimals) {
  if (!std::isfinite(value)) return "0";
  bool negative = std::signbit(value);
  double a = std::fabs(value);
  // Shortest round-trip digits in scientific form: d.ddddE+xx
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp10 = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  return renderRounded(negative, digits, exp10 + 1, minDecimals, maxDecimals);
}

std::string formatReal(double value) {
  if (!std::isfinite(value) || value == 0) return "0";
  // The shortest digits that read back as the same double, written out in
  // full however far from the point they stand (1e-18, 1e300).
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string formatMegabytes(uint64_t bytes) {
  // Exact: hundredths = round(bytes * 100 / 2^20), halves away from zero.
  unsigned __int128 hundredths = (static_cast<unsigned __int128>(bytes) * 100 + (1u << 19)) >> 20;
  uint64_t whole = static_cast<uint64_t>(hundredths / 100);
  unsigned frac = static_cast<unsigned>(hundredths % 100);
  std::string out = std::to_string(whole);
  if (frac != 0) {
    out += '.';
    out += static_cast<char>('0' + frac / 10);
    if (frac % 10) out += static_cast<char>('0' + frac % 10);
  }
  return out;
}

std::string formatMegabytes(int64_t bytes) {
  if (bytes >= 0) return formatMegabytes(static_cast<uint64_t>(bytes));
  std::string s = formatMegabytes(static_cast<uint64_t>(-(bytes + 1)) + 1);
  return s == "0" ? s : "-" + s;
}

std::optional<int64_t> parseInteger(std::string_view s) {
  std::string t = trimAnsi(s);
  if (t.empty()) return std::nullopt;
  const char* b = numberStart(t);
  if (!b) return std::nullopt;
  int64_t v = 0;
  auto res = std::from_chars(b, t.data() + t.size(), v);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> parseDecimal(std::string_view s) {
  std::string t = trimAnsi(s);
  if (t.empty()) return std::nullopt;
  const char* b = numberStart(t);
  if (!b) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(b, t.data() + t.size(), v, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace plat
