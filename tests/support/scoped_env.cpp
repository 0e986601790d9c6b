/*
 * Sets or removes an environment variable for one scope; the destructor puts back any earlier
 * value, or removes the variable if there was none.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The earlier value is copied now, because the pointer getenv returns may not survive the setenv
  // or unsetenv below.
  if (const char* old = std::getenv(name_.c_str())) before_ = old;
  const int rc = value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
  if (rc != 0) ADD_FAILURE() << "cannot set the environment variable " << name_;
}

ScopedEnv::~ScopedEnv() {
  if (before_)
    ::setenv(name_.c_str(), before_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace testsupport
