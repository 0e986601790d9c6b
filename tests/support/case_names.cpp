/*
 * Keeps the ASCII letters and digits of a description and joins each run of them to the next with
 * one underscore.
 */
#include "support/case_names.h"

namespace testsupport {

std::string caseName(std::string_view description) {
  std::string name;
  bool gap = false;
  for (char c : description) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      // A gap counts only once something has been kept, so leading separators add no underscore,
      // and trailing ones never reach the append below.
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

}  // namespace testsupport
