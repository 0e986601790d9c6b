/*
 * Helpers that write scan-text lines, a case-folding line lookup, and the conversion to and from
 * file bytes. clean keeps every value on one line, so fromFileBytes gives back what toFileBytes
 * wrote.
 */
#include "collect/scan_text.h"

#include "platform/common/numbers.h"
#include "platform/common/text.h"

namespace scantext {

std::string clean(std::string_view value) {
  // The length is kept: "a\r\nb" becomes "a  b".
  std::string s(value);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

void appendTag(ScanText& text, std::string_view section) {
  text.push_back("<" + std::string(section) + ">");
}

void appendEndTag(ScanText& text, std::string_view section) {
  text.push_back("</" + std::string(section) + ">");
}

void appendValue(ScanText& text, std::string_view value) { text.push_back("=" + clean(value)); }

void appendInt(ScanText& text, int64_t value) { text.push_back("=" + std::to_string(value)); }

void appendMegabytes(ScanText& text, int64_t bytes) { text.push_back("=" + plat::formatMegabytes(bytes)); }

void appendList(ScanText& text, std::string_view name, std::string_view value) {
  text.push_back(clean(name) + "=" + clean(value));
}

LineSet::LineSet(const ScanText& text, bool valueLines) {
  // A line such as "=5" is skipped unless valueLines is set.
  for (const auto& line : text)
    if (valueLines || !line.starts_with('=')) insert(line);
}

// Both sides are upper-cased, so "<cpu>" matches a stored "<CPU>".
bool LineSet::contains(std::string_view line) const { return folded_.count(plat::upperCase(line)) != 0; }

void LineSet::insert(std::string_view line) { folded_.insert(plat::upperCase(line)); }

std::string toFileBytes(const ScanText& text) {
  size_t size = 0;
  // Two bytes per line for CR LF, so the output is reserved once.
  for (const auto& line : text) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& line : text) {
    out += line;
    out += "\r\n";
  }
  return out;
}

ScanText fromFileBytes(std::string_view bytes) {
  ScanText lines;
  size_t start = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      // CR LF counts as one line end, so "a\r\n\nb" gives "a", "", "b".
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  // Text after the last line end becomes a line of its own.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace scantext
