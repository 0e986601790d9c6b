// Scan-text writer helpers, the number format and the file round trip.
#include <gtest/gtest.h>

#include <clocale>

#include "collect/scan_text.h"
#include "platform/common/numbers.h"
#include "support/scoped_locale.h"

namespace {

struct MegabyteCase {
  int64_t bytes;
  const char* line;
};

// Bytes are divided by 1048576 and rounded to two places, with trailing zeros dropped. 536346624
// gives 511.5, 1073741823 gives 1023.999… which rounds to 1024, and 5242 gives 0.004999… which
// rounds to 0.
const MegabyteCase kMegabytes[] = {
    {0, "=0"},
    {4096, "=0"},
    {536346624, "=511.5"},
    {536870912, "=512"},
    {1073741823, "=1024"},  // rounding carries into the whole part
    {1073741824, "=1024"},
    {3221225472LL, "=3072"},
    {5368709120LL, "=5120"},  // over 32 bits
    {8796093022208LL, "=8388608"},
    {131072, "=0.13"},   // exactly 0.125: half away from zero
    {1179648, "=1.13"},  // exactly 1.125
    {1174405, "=1.12"},  // just under 1.125
    {10485, "=0.01"},
    {5242, "=0"},
    {1048576 + 10486, "=1.01"},
};

void checkMegabytes() {
  for (const auto& c : kMegabytes) {
    // A fresh text per case makes the only line index 0.
    ScanText t;
    scantext::appendMegabytes(t, c.bytes);
    EXPECT_EQ(t.at(0), c.line) << c.bytes;
  }
}

}  // namespace

TEST(ScanTextNumbers, MegabytesTable) { checkMegabytes(); }

TEST(ScanTextNumbers, MegabytesIgnoreACommaLocale) {
  // The test is skipped where that locale is missing. Under it, formatting and parsing must still
  // use a point.
  QZ_LOCALE_OR_SKIP(LC_ALL, "de_DE.UTF-8");
  checkMegabytes();
  EXPECT_EQ(plat::formatDecimal(1.5, 0, 2), "1.5");
  EXPECT_EQ(plat::parseDecimal("2.25"), 2.25);
}

TEST(ScanTextNumbers, DecimalPatterns) {
  struct {
    double v;
    int minD, maxD;
    const char* text;
  } cases[] = {
      {0.125, 0, 2, "0.13"}, {-0.125, 0, 2, "-0.13"}, {2.5, 0, 0, "3"},   {1.005, 2, 2, "1.01"},
      {3.0, 2, 2, "3.00"},   {1e20, 0, 2, "100000000000000000000"},    {0.004, 0, 2, "0"},
      {-0.004, 0, 2, "0"},   {99.995, 0, 2, "100"},  {1234567.891, 0, 2, "1234567.89"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::formatDecimal(c.v, c.minD, c.maxD), c.text) << c.v;
}

// Management-query reals: the shortest digits that read back as the same
// number, all of them, however far past the point they stand.
TEST(ScanTextNumbers, RealsKeepEveryDigit) {
  struct {
    double v;
    const char* text;
  } cases[] = {
      {0.25, "0.25"},
      {-1.5, "-1.5"},
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.002111111111111111, "0.002111111111111111"},
      {1e-18, "0.000000000000000001"},
      {1.25e-7, "0.000000125"},
      {1e20, "100000000000000000000"},
      {123456789.125, "123456789.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::formatReal(c.v), c.text) << c.text;
  const std::string tiny = plat::formatReal(5e-324);  // the smallest double
  // The smallest subnormal gives 323 zeros after the point before its 5, and parsing that text
  // gives the same double back.
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
  EXPECT_EQ(plat::parseDecimal(tiny), 5e-324);
}

TEST(ScanTextNumbers, StrictParsing) {
  // Surrounding blanks are accepted. Inner blanks, commas, exponents, trailing text and an empty
  // string are all rejected.
  EXPECT_EQ(plat::parseInteger(" 42 "), 42);
  EXPECT_EQ(plat::parseInteger("-7"), -7);
  EXPECT_FALSE(plat::parseInteger("4 2"));
  EXPECT_FALSE(plat::parseInteger("1,5"));
  EXPECT_FALSE(plat::parseInteger(""));
  EXPECT_FALSE(plat::parseInteger("0); DROP TABLE x"));
  EXPECT_EQ(plat::parseDecimal("511.5"), 511.5);
  EXPECT_FALSE(plat::parseDecimal("511,5"));
  EXPECT_FALSE(plat::parseDecimal("1e5"));
}

TEST(ScanTextWriter, LineKindsAndTags) {
  ScanText t;
  scantext::appendTag(t, "NETW");
  scantext::appendList(t, "Adapter", "eth0");
  scantext::appendValue(t, "");
  scantext::appendInt(t, -3);
  scantext::appendEndTag(t, "NETW");
  // There are three line kinds: "<TAG>", "name=value" for a list entry, and "=value" for a bare
  // value.
  EXPECT_EQ(t, (ScanText{"<NETW>", "Adapter=eth0", "=", "=-3", "</NETW>"}));
}

// Values with line breaks must not move later lines once saved and read back.
TEST(ScanTextWriter, SavedAndReloadedTextKeepsEveryLineInPlace) {
  ScanText t{"20240101 10:00:00"};
  scantext::appendTag(t, "MACHINE");
  scantext::appendValue(t, "two\r\nlines");
  scantext::appendValue(t, "lone\nfeed");
  scantext::appendValue(t, std::string("nul\0byte", 8));
  scantext::appendValue(t, "a=b");
  scantext::appendValue(t, "  blanks  ");
  scantext::appendList(t, "name\r", "va\nlue=x");
  scantext::appendValue(t, "cr\ronly");
  scantext::appendEndTag(t, "MACHINE");

  std::string bytes = scantext::toFileBytes(t);
  // Every line, the last included, ends in CR LF.
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "</MACHINE>\r\n");
  ScanText back = scantext::fromFileBytes(bytes);
  ASSERT_EQ(back.size(), t.size());
  // Reading back gives exactly t, so appending already turned each CR and LF into a blank:
  // "two\r\nlines" is stored as "two  lines".
  EXPECT_EQ(back, t);
  EXPECT_EQ(back[2], "=two  lines");
  EXPECT_EQ(back[5], "=a=b");
  EXPECT_EQ(back[6], "=  blanks  ");
  EXPECT_EQ(back[7], "name =va lue=x");
}

TEST(ScanTextWriter, FileSplitterAcceptsEveryLineEnd) {
  EXPECT_EQ(scantext::fromFileBytes("a\r\nb\nc\rd"), (ScanText{"a", "b", "c", "d"}));
  // CR LF, LF and CR each end a line. A final line end adds no empty line, so "a\r\n\r\n" holds
  // "a" and one empty line.
  EXPECT_EQ(scantext::fromFileBytes("a\r\n\r\n"), (ScanText{"a", ""}));
  EXPECT_TRUE(scantext::fromFileBytes("").empty());
}

TEST(ScanTextWriter, LineSetIgnoresAsciiCaseOnly) {
  ScanText t{"Display=VGA Adapter", "Ünïcode=x"};
  scantext::LineSet set(t);
  EXPECT_TRUE(set.contains("DISPLAY=vga adapter"));
  EXPECT_TRUE(set.contains("Ünïcode=X"));
  // A trailing blank makes a different line; only ASCII letter case is ignored.
  EXPECT_FALSE(set.contains("Display=VGA Adapter "));
}
