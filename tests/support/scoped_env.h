#pragma once
// An environment variable set for one scope. The destructor puts back what
// was there, so an early return or a failed ASSERT leaves the next test the
// process it expects.
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or removes it when `value` is std::nullopt.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace testsupport
