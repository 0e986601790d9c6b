#pragma once
// Locale-free number texts: "." always, no thousands separator, halves
// rounded away from zero. Never printf or the C locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Pattern "0.##"-style: at least minDecimals, at most maxDecimals digits
// after the point, trailing zeros beyond minDecimals dropped.
std::string formatDecimal(double value, int minDecimals, int maxDecimals);
// Shortest text that reads back as the same double ("1.5", "3", "1E20" is
// never produced: plain digits only).
std::string formatReal(double value);
// bytes / 1048576 with pattern "0.##", exact for every 64-bit size.
std::string formatMegabytes(int64_t bytes);
std::string formatMegabytes(uint64_t bytes);

// Strict parses of a whole text (optional blanks around, "." decimal
// point); nullopt for anything else.
std::optional<int64_t> parseInteger(std::string_view s);
std::optional<double> parseDecimal(std::string_view s);

}  // namespace plat
