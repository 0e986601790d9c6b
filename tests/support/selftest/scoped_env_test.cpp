// The scoped environment and locale put back what was there however the
// scope ends, a failed ASSERT included, and a missing locale sets nothing.
#include "support/scoped_env.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

using testsupport::ScopedEnv;
using testsupport::ScopedLocale;

namespace {

const char* const kProbe = "QZ_SCOPED_ENV_PROBE";

std::optional<std::string> probe() {
  const char* v = std::getenv(kProbe);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void setProbe(const std::optional<std::string>& v) {
  if (v) ::setenv(kProbe, v->c_str(), 1);
  else ::unsetenv(kProbe);
}

// What the scope sets; a global, since EXPECT_FATAL_FAILURE takes no locals.
std::optional<std::string> gInside;

void setThenFailAnAssert() {
  ScopedEnv env(kProbe, gInside);
  ASSERT_EQ(probe(), std::nullopt) << "set for the scope: " << probe().value_or("(unset)");
  ASSERT_NE(probe(), std::nullopt) << "removed for the scope";
}

}  // namespace

TEST(ScopedEnv, EveryExitPutsBackTheValueOrTheAbsence) {
  const struct {
    std::optional<std::string> before, inside;
  } cases[] = {{std::nullopt, "inside"}, {"outer", "inside"}, {"outer", std::nullopt}, {"", "inside"}};
  for (const auto& c : cases) {
    setProbe(c.before);
    gInside = c.inside;
    {
      ScopedEnv env(kProbe, c.inside);
      EXPECT_EQ(probe(), c.inside);
    }
    EXPECT_EQ(probe(), c.before) << "after the scope's end";
    EXPECT_FATAL_FAILURE(setThenFailAnAssert(), "for the scope");
    EXPECT_EQ(probe(), c.before) << "after a failed ASSERT";
  }
  ::unsetenv(kProbe);
}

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
