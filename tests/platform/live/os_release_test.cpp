// Values of /etc/os-release and the product name made of them.
#include "platform/live/os_release.h"

#include <gtest/gtest.h>

namespace {

TEST(OsRelease, ValuesAndProductName) {
  const char* text = "NAME=\"Debian GNU/Linux\"\nVERSION='12 (bookworm)'\nID=debian\nPRETTY_NAME=\"A \\\"quoted\\\" name\"\n";
  EXPECT_EQ(plat::osReleaseValue(text, "ID"), "debian");
  EXPECT_EQ(plat::osReleaseValue(text, "VERSION"), "12 (bookworm)");
  EXPECT_EQ(plat::osReleaseValue(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(plat::osProductName(text), "A \"quoted\" name");
  EXPECT_EQ(plat::osProductName("NAME=Foo\nVERSION=\"1.2\"\n"), "Foo 1.2");
  EXPECT_EQ(plat::osProductName(""), "Linux");
}

// One value per key: its quotes and a double-quoted text's escapes gone,
// the first line of that key only, never a longer key that starts the same.
TEST(OsRelease, ValueTable) {
  const char* const text =
      "# a comment\n"
      "VERSION_ID=\"12.4\"\n"
      "VERSION=12\n"
      "NAME=\"Back\\\\slash \\$dollar\"\n"
      "ID_LIKE='debian \\x'\n"
      "HOME_URL=\"https://example.org/\"  \r\n"
      "EMPTY=\n"
      "ID=first\n"
      "ID=second\n";
  struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"VERSION", "12"},
      {"VERSION_ID", "12.4"},
      {"NAME", "Back\\slash $dollar"},
      {"ID_LIKE", "debian \\x"},  // single quotes keep a backslash
      {"HOME_URL", "https://example.org/"},
      {"EMPTY", ""},
      {"ID", "first"},
      {"MISSING", ""},
      {"a comment", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::osReleaseValue(text, c.key), c.value) << c.key;
}

TEST(OsRelease, ProductNameFallsBackFromPrettyNameToNameAndVersion) {
  struct {
    const char* text;
    const char* product;
  } cases[] = {
      {"PRETTY_NAME=\"  Spaced  \"\nNAME=N\n", "Spaced"},
      {"PRETTY_NAME=\"\"\nNAME=N\nVERSION=\"2\"\n", "N 2"},
      {"NAME=N\n", "N"},
      {"VERSION=2\n", "Linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::osProductName(c.text), c.product) << c.text;
}

}  // namespace
