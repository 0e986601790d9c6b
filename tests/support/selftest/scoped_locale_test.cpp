// The scoped locale takes the first locale that exists, puts every category
// back afterwards, and sets nothing when none exists.
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using testsupport::ScopedLocale;

TEST(ScopedLocale, MissingLocaleChangesNothingAndSaysWhich) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ScopedLocale none(LC_ALL, {"xx_QZ.UTF-8", "yy_QZ.UTF-8"});
  EXPECT_FALSE(none.isSet());
  EXPECT_NE(none.missing().find("xx_QZ.UTF-8, yy_QZ.UTF-8"), std::string::npos) << none.missing();
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// The first locale that exists is taken; afterwards every category is as
// it was, also one that differed from the rest before LC_ALL was set.
TEST(ScopedLocale, TakesTheFirstThatExistsAndPutsBackEveryCategory) {
  ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "C.UTF-8"));
  {
    ScopedLocale posix(LC_ALL, {"xx_QZ.UTF-8", "POSIX"});
    ASSERT_TRUE(posix.isSet());
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  std::setlocale(LC_ALL, "C");
}
