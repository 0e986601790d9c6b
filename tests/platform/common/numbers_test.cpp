// Locale-free numbers at their edges: megabytes across the whole 64-bit
// range and the strict parsers' limits. (The "0.##" patterns and the reals
// are pinned by the scan text's tests.)
#include "platform/common/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// Megabytes are bytes divided by 1048576, with at most two decimals: 2^64−1 bytes is just under
// 2^44 MB and shows as 17592186044416; −131072 bytes is −0.125 MB and shows as −0.13; −1 byte
// rounds to zero and shows as 0.
TEST(Numbers, MegabytesAtTheEdgesOfSixtyFourBits) {
  struct {
    const char* what;
    std::string text;
    const char* expected;
  } cases[] = {
      {"largest unsigned", plat::formatMegabytes(std::numeric_limits<uint64_t>::max()), "17592186044416"},
      {"largest signed", plat::formatMegabytes(std::numeric_limits<int64_t>::max()), "8796093022208"},
      {"smallest signed", plat::formatMegabytes(std::numeric_limits<int64_t>::min()), "-8796093022208"},
      {"minus one byte", plat::formatMegabytes(int64_t{-1}), "0"},  // never "-0"
      {"minus an eighth", plat::formatMegabytes(int64_t{-131072}), "-0.13"},
      {"one hundredth as unsigned", plat::formatMegabytes(uint64_t{10486}), "0.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// parseInteger takes blanks around the text, one optional sign and decimal digits only;
// 9223372036854775808 is one past the int64 maximum and gives no value instead of wrapping.
TEST(Numbers, StrictIntegerLimits) {
  struct {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"+5", 5},
      {"\t7 ", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},  // one past the top: not a wrap
      {"++5", std::nullopt},
      {"+-5", std::nullopt},  // one sign only
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
      {"-", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::parseInteger(c.text), c.value) << c.text;
}

// Either side of the single dot may be bare, as in ".5" and "5."; a second dot, a second sign,
// nan, inf and hexadecimal text give no value.
TEST(Numbers, StrictDecimalLimits) {
  struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"-0.5", -0.5},
      {"+1.25", 1.25},
      {".5", 0.5},
      {"5.", 5.0},
      {" 3 ", 3.0},
      {"1.5.2", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e400", std::nullopt},
      {"0x1p3", std::nullopt},
      {"+-1.5", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::parseDecimal(c.text), c.value) << c.text;
  // A 1 followed by 400 zeros is 10^400, past the largest double of about 1.8e308, so it is
  // refused like "1e400".
  EXPECT_FALSE(plat::parseDecimal("1" + std::string(400, '0'))) << "past the largest double";
}

}  // namespace
