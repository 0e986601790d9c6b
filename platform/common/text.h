#pragma once
// The one text unit every layer shares: case folding, trimming, lines and
// characters. Case folding is ASCII only, so the writer and the reader of
// the scan text compare lines the same way. A character is a whole UTF-8
// sequence; a byte that starts none (a line written in Windows-1252) is a
// character of its own, so no cut ever splits a sequence and a cut of an
// 8-bit text counts its bytes.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- case -----------------------------------------------------------------

inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameText(std::string_view a, std::string_view b);
std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);

// ---- blanks and line ends -------------------------------------------------

// Without the bytes <= 0x20 (blanks and control characters) at both ends;
// a view into `s`.
std::string_view trimView(std::string_view s);
std::string trimAnsi(std::string_view s);
std::string trimRightAnsi(std::string_view s);
// Drops trailing CR and LF, as sysfs and /proc texts end with one.
std::string chompLine(std::string_view s);

// ---- lines ----------------------------------------------------------------

// The lines of a text split at "\n", as views into it: a last line without
// "\n" is a line, and no empty line follows a final "\n". A "\r" before the
// "\n" stays with its line.
//   for (std::string_view line : eachLine(text)) ...
class LineRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    iterator() = default;
    iterator(std::string_view text, size_t pos) : text_(text), pos_(pos) { findEnd(); }
    std::string_view operator*() const { return text_.substr(pos_, end_ - pos_); }
    iterator& operator++() {
      pos_ = end_ + 1;
      findEnd();
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    void findEnd() {
      if (pos_ >= text_.size()) {
        pos_ = end_ = text_.size();
        return;
      }
      end_ = text_.find('\n', pos_);
      if (end_ == std::string_view::npos) end_ = text_.size();
    }
    std::string_view text_;
    size_t pos_ = 0, end_ = 0;
  };

  explicit LineRange(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

inline LineRange eachLine(std::string_view text) { return LineRange(text); }

// ---- characters -----------------------------------------------------------

// The value of a hex digit of either case; -1 for any other character.
int hexDigitValue(char c);
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view s);
// Bytes of the character at s[i]: its whole UTF-8 sequence, or 1 for a
// byte that starts no valid sequence.
size_t charLength(std::string_view s, size_t i);
size_t charCount(std::string_view s);
// The first / last n characters.
std::string cutChars(std::string_view s, size_t n);
std::string lastChars(std::string_view s, size_t n);
// Without its first character (the "=" of a scan text's value line).
std::string dropFirstChar(std::string_view s);
// A line of an 8-bit file as UTF-8: kept when it is valid UTF-8, else read
// as Windows-1252 (files written by older programs).
std::string decodeLine(std::string_view raw);

// ---- files ----------------------------------------------------------------

// Reads a whole file; false when it cannot be read, errno telling why.
bool readTextFile(const std::string& path, std::string& out);
// First line of a file without its line end; "" when unreadable.
std::string readFirstLine(const std::string& path);
// The names in a folder but "." and "..", sorted; none when it cannot be
// read.
std::vector<std::string> listFolder(const std::string& path);

}  // namespace plat
