/*
 * Tries each locale name in order for one category. The earlier setting is kept only when a name
 * succeeds, so only then does the destructor restore it; when none succeeds, missing() lists every
 * name tried.
 */
#include "support/scoped_locale.h"

#include <clocale>

namespace testsupport {

ScopedLocale::ScopedLocale(int category, std::initializer_list<const char*> names) : category_(category) {
  // The composite name LC_ALL gives ("LC_CTYPE=...;LC_NUMERIC=...") sets
  // every category back as it was.
  const char* current = std::setlocale(category, nullptr);
  // Copied now, because the string setlocale returns may be overwritten by the next call.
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
