#pragma once
// The scan text: an ordered list of lines, a scan-time line and ten tagged
// sections. Every writer appends through the helpers below, which keep each
// value on its own line.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using ScanText = std::vector<std::string>;

namespace scantext {

// A value with CR, LF and NUL replaced by a blank.
std::string clean(std::string_view value);

void appendTag(ScanText& text, std::string_view section);     // "<SECTION>"
void appendEndTag(ScanText& text, std::string_view section);  // "</SECTION>"
void appendValue(ScanText& text, std::string_view value);     // "=value"
void appendInt(ScanText& text, int64_t value);                // "=%d"
void appendMegabytes(ScanText& text, int64_t bytes);          // "=0.##" MB
void appendList(ScanText& text, std::string_view name, std::string_view value);  // "name=value"

// Case-insensitive (ASCII) line lookups over a whole text.
class LineSet {
 public:
  LineSet() = default;
  // Without `valueLines` the positional lines ("=value") are left out: no
  // line that begins otherwise can equal one of them.
  explicit LineSet(const ScanText& text, bool valueLines = true);
  bool contains(std::string_view line) const;
  void insert(std::string_view line);

 private:
  std::unordered_set<std::string> folded_;
};

// The file form: every line followed by CR LF.
std::string toFileBytes(const ScanText& text);
// Splits file bytes at CR LF, CR or LF; a final line end adds no line.
ScanText fromFileBytes(std::string_view bytes);

}  // namespace scantext
