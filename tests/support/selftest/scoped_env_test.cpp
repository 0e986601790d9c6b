// The scoped environment variable puts back what was there however the
// scope ends, a failed ASSERT included.
#include "support/scoped_env.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using testsupport::ScopedEnv;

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
