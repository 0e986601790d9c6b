// POSIX zone rules read into the zone record, the rule at the end of a
// zone file, and the record's registry bytes.
#include "platform/live/time_zone_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/common/text.h"

namespace {

TEST(PosixTimeZone, RulesAsZoneRecords) {
  struct Case {
    const char* rule;
    int bias;
    int daylightBias;
    int dstMonth, dstWeek, dstDay, dstHour;
    int stdMonth, stdWeek, stdDay, stdHour;
  };
  const Case cases[] = {
      {"UTC0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, 3, 5, 0, 2, 10, 5, 0, 3},
      {"EST5EDT,M3.2.0,M11.1.0", 300, -60, 3, 2, 0, 2, 11, 1, 0, 2},
      {"<+0530>-5:30", -330, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", -630, -30, 10, 1, 0, 2, 4, 1, 0, 2},
      {"XXX3YYY,J60,J300", 180, -60, 0, 0, 0, 0, 0, 0, 0, 0},
      {"<-03>3", 180, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", -720, -60, 9, 5, 0, 2, 4, 1, 0, 3},
      // A transition hour past the day is kept within it.
      {"IST-2IDT,M3.4.4/26,M10.5.0", -120, -60, 3, 4, 4, 23, 10, 5, 0, 2},
  };
  for (const auto& c : cases) {
    auto tz = plat::parsePosixTimeZone(c.rule);
    ASSERT_TRUE(tz) << c.rule;
    EXPECT_EQ(tz->bias, c.bias) << c.rule;
    EXPECT_EQ(tz->daylightBias, c.daylightBias) << c.rule;
    EXPECT_EQ(tz->daylightDate.wMonth, c.dstMonth) << c.rule;
    EXPECT_EQ(tz->daylightDate.wDay, c.dstWeek) << c.rule;
    EXPECT_EQ(tz->daylightDate.wDayOfWeek, c.dstDay) << c.rule;
    EXPECT_EQ(tz->daylightDate.wHour, c.dstHour) << c.rule;
    EXPECT_EQ(tz->standardDate.wMonth, c.stdMonth) << c.rule;
    EXPECT_EQ(tz->standardDate.wDay, c.stdWeek) << c.rule;
    EXPECT_EQ(tz->standardDate.wDayOfWeek, c.stdDay) << c.rule;
    EXPECT_EQ(tz->standardDate.wHour, c.stdHour) << c.rule;
  }
  for (const char* bad : {"", "X1", "CET", "CET-1CEST,M13.1.0,M10.5.0", "CET-1CEST,M3.5.0", "CET-1CEST,M3.6.0,M10.5.0",
                          "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.5.0,M10.5.0x", "<+0530-5:30"})
    EXPECT_FALSE(plat::parsePosixTimeZone(bad)) << bad;
}

TEST(PosixTimeZone, FooterOfARealZoneFile) {
  std::string bytes;
  if (!plat::readTextFile("/usr/share/zoneinfo/Europe/Berlin", bytes)) GTEST_SKIP() << "no zone database";
  EXPECT_EQ(plat::tzifFooter(bytes), "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(plat::tzifFooter("TZif1 not a footer\n"), "");
}

// A version 2 zone file ends with its rule between two line feeds; a
// version 1 file, or bytes that do not end so, have none.
TEST(PosixTimeZone, FooterOnlyOfAVersionTwoFileEndingInALineFeed) {
  const std::string body(40, '\0');
  struct {
    const char* what;
    std::string bytes;
    const char* footer;
  } cases[] = {
      {"version 2", "TZif2" + body + "\nEST5EDT,M3.2.0,M11.1.0\n", "EST5EDT,M3.2.0,M11.1.0"},
      {"version 3", "TZif3" + body + "\nUTC0\n", "UTC0"},
      {"empty rule", "TZif2" + body + "\n\n", ""},
      {"version 1", "TZif\0" + body + "\nUTC0\n", ""},
      {"no final line feed", "TZif2" + body + "\nUTC0", ""},
      {"not a zone file", "XXXX2" + body + "\nUTC0\n", ""},
      {"too short", "TZif2\nUTC0\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::tzifFooter(c.bytes), c.footer) << c.what;
}

// 44 bytes, little-endian: bias, standard bias, daylight bias, then the
// standard date and the daylight date (year, month, weekday, week, hour,
// minute, second, millisecond; two bytes each).
TEST(PosixTimeZone, RecordBytesInRegistryOrder) {
  auto tz = plat::parsePosixTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(tz);
  const std::string bytes = plat::timeZoneRecordBytes(*tz);
  ASSERT_EQ(bytes.size(), 44u);
  auto word = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xC4\xFF\xFF\xFF"));  // -60
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(bytes.substr(8, 4), std::string("\xC4\xFF\xFF\xFF"));
  EXPECT_EQ(word(14), 10);  // standard: October
  EXPECT_EQ(word(18), 5);   // last week
  EXPECT_EQ(word(20), 3);   // 03:00
  EXPECT_EQ(word(30), 3);   // daylight: March
  EXPECT_EQ(word(36), 2);   // 02:00
}

}  // namespace
