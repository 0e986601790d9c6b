#pragma once
// A locale set for one scope, put back however the scope ends; a test that
// needs a locale this computer lacks is skipped with its name, never run in
// the C locale where it would prove nothing.
#include <initializer_list>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

class ScopedLocale {
 public:
  // Sets `category` (LC_ALL, LC_NUMERIC, ...) to the first of `names` this
  // computer has; when it has none, nothing changes and isSet() is false.
  ScopedLocale(int category, std::initializer_list<const char*> names);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool isSet() const { return before_.has_value(); }
  // Why the test cannot run: the locales that are missing.
  const std::string& missing() const { return missing_; }

 private:
  int category_;
  std::optional<std::string> before_;
  std::string missing_;
};

}  // namespace testsupport

#define QZ_SUPPORT_CONCAT2(a, b) a##b
#define QZ_SUPPORT_CONCAT(a, b) QZ_SUPPORT_CONCAT2(a, b)

// Sets `category` to the first of the named locales for the rest of the
// test, or skips the test with the reason when none is installed: a test
// that shows numbers ignore the locale proves nothing in the C locale.
#define QZ_LOCALE_OR_SKIP(category, ...)                                                                   \
  ::testsupport::ScopedLocale QZ_SUPPORT_CONCAT(qzLocale_, __LINE__)(category, {__VA_ARGS__});            \
  if (!QZ_SUPPORT_CONCAT(qzLocale_, __LINE__).isSet()) GTEST_SKIP() << QZ_SUPPORT_CONCAT(qzLocale_, __LINE__).missing()
