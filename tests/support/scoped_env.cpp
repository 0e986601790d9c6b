#include "support/scoped_env.h"

#include <clocale>
#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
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

ScopedLocale::ScopedLocale(int category, std::initializer_list<const char*> names) : category_(category) {
  // The composite name LC_ALL gives ("LC_CTYPE=...;LC_NUMERIC=...") sets
  // every category back as it was.
  const char* current = std::setlocale(category, nullptr);
  const std::string before = current ? current : "C";
  for (const char* name : names) {
    if (std::setlocale(category, name)) {
      before_ = before;
      return;
    }
    missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
  }
  missing_ = "locale not installed on this computer: " + missing_ + " (scripts/setup.sh generates de_DE.UTF-8)";
}

ScopedLocale::~ScopedLocale() {
  if (before_ && !std::setlocale(category_, before_->c_str()))
    ADD_FAILURE() << "cannot set the locale back to " << *before_;
}

}  // namespace testsupport
