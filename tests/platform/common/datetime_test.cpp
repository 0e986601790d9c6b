// The one date formatter both programs use: every token, the separators
// from the settings, quoted text and the nested formats.
#include "platform/common/datetime.h"

#include <gtest/gtest.h>

namespace {

plat::DateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
  return plat::encodeDateTime({y, mo, d, h, mi, s, ms});
}

// Tuesday 5 March 2024, 14:07:09.045.
const plat::DateTime kAfternoon = at(2024, 3, 5, 14, 7, 9, 45);

TEST(FormatDateTime, PatternTable) {
  struct {
    const char* pattern;
    plat::DateTime when;
    const char* text;
  } cases[] = {
      {"yyyymmdd", kAfternoon, "20240305"},  // the scan file's date
      {"d/m/yy", kAfternoon, "5/3/24"},
      {"dd/mm/yyyy", kAfternoon, "05/03/2024"},
      {"DD/MM/YYYY", kAfternoon, "05/03/2024"},  // tokens in either case
      {"ddd dddd", kAfternoon, "Tue Tuesday"},
      {"mmm mmmm", kAfternoon, "Mar March"},
      {"hh:nn:ss", kAfternoon, "14:07:09"},
      {"h:n:s", kAfternoon, "14:7:9"},
      {"hh:mm", kAfternoon, "14:07"},      // m after an hour: minutes
      {"hh mm", kAfternoon, "14 07"},
      {"hh:nn mm", kAfternoon, "14:07 03"},  // ...but not after minutes
      {"z zzz", kAfternoon, "45 045"},
      {"h:nn am/pm", kAfternoon, "2:07 PM"},
      {"hh AM/PM", at(2024, 3, 5, 0, 30, 0, 0), "12 AM"},
      {"h a/p", at(2024, 3, 5, 12, 0, 0, 0), "12 P"},
      {"h a/p", at(2024, 3, 5, 9, 0, 0, 0), "9 A"},
      {"\"on\" dd 'at' hh", kAfternoon, "on 05 at 14"},
      {"\"unterminated", kAfternoon, "unterminated"},
      {"x-#", kAfternoon, "x-#"},
      {"t", kAfternoon, "14:07"},
      {"tt", kAfternoon, "14:07:09"},
      {"ddddd", kAfternoon, "05/03/2024"},
      {"c", kAfternoon, "05/03/2024 14:07:09"},
      {"c", at(2024, 3, 5, 0, 0, 0, 0), "05/03/2024"},  // no time of day, no time
      {"yy", at(2000, 1, 1, 0, 0, 0, 0), "00"},
      {"d/m/yyyy", at(2024, 2, 29, 0, 0, 0, 0), "29/2/2024"},
      {"yyyy", at(1, 1, 1, 0, 0, 0, 0), "0001"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::formatDateTime(c.pattern, c.when), c.text) << c.pattern;
}

TEST(FormatDateTime, SeparatorsAndNestedFormatsComeFromTheSettings) {
  plat::FormatSettings fs;
  fs.shortDateFormat = "yyyy/mm/dd";
  fs.longTimeFormat = "hh:nn";
  fs.dateSeparator = '-';
  fs.timeSeparator = '.';
  EXPECT_EQ(plat::formatDateTime("dd/mm/yyyy hh:nn", kAfternoon, fs), "05-03-2024 14.07");
  EXPECT_EQ(plat::formatDateTime("c", kAfternoon, fs), "2024-03-05 14.07");
  EXPECT_EQ(plat::formatDateTime("ddddd tt", kAfternoon, fs), "2024-03-05 14.07");
  EXPECT_EQ(plat::formatDateTime("'/:' dd", kAfternoon, fs), "/: 05");  // quoted: kept as written
}

// A short date format that names itself must end, not recurse for ever.
TEST(FormatDateTime, SelfReferringFormatEnds) {
  plat::FormatSettings fs;
  fs.shortDateFormat = "ddddd";
  fs.longTimeFormat = "c";
  EXPECT_EQ(plat::formatDateTime("c", kAfternoon, fs), "  ");  // only the blanks before the times are left
  EXPECT_EQ(plat::formatDateTime("<ddddd>", kAfternoon, fs), "<>");
}

}  // namespace
