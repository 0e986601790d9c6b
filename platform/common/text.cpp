/*
 * Holds the shared text helpers: ASCII-only case folding, trimming of bytes up to 0x20, UTF-8
 * character stepping with a Windows-1252 fallback, and small POSIX file and folder readers.
 * charLength decides where each character ends; validation, counting and cutting all step by it,
 * with an ASCII shortcut in nextChar. decodeLine uses isValidUtf8 to choose between keeping a line
 * and converting it byte by byte.
 */
#include "platform/common/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace plat {

// ---- case -----------------------------------------------------------------

bool sameText(std::string_view a, std::string_view b) {
  // Bytes 0x80 and above must match exactly, so accented letters in different cases compare
  // unequal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::string upperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upperAscii(c);
  return r;
}

std::string lowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lowerAscii(c);
  return r;
}

// ---- blanks and line ends -------------------------------------------------

namespace {

// The unsigned compare keeps bytes 0x80 and above, negative as signed char, from counting as
// blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view trimLeftView(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trimRightView(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view trimView(std::string_view s) { return trimLeftView(trimRightView(s)); }
std::string trimAnsi(std::string_view s) { return std::string(trimView(s)); }
std::string trimRightAnsi(std::string_view s) { return std::string(trimRightView(s)); }

// Strips a whole run of CR and LF, so "x\r\n\n" becomes "x"; other trailing blanks stay.
std::string chompLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// ---- characters -----------------------------------------------------------

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes; each value passed here, table entries and bytes 0xA0..0xFF, is below
// 0x10000.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t charLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // Requires i < s.size(); lead bytes 0xC0, 0xC1, 0xF5 and up and stray continuation bytes count
  // as one byte; for "\xC3\xA9" cp becomes 3 << 6 | 0x29 = 0xE9 with length 2.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 1;
  }
  // A sequence cut short by the end of the text leaves its lead byte as a character of one byte.
  if (i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 1;
  return len;
}

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = charLength(s, i);
    if (len == 1) return false;
    i += len;
  }
  return true;
}

namespace {

// Where the character after the one at s[i] starts; most texts are ASCII.
size_t nextChar(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) < 0x80 ? i + 1 : i + charLength(s, i);
}

}  // namespace

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i = nextChar(s, i)) ++n;
  return n;
}

std::string cutChars(std::string_view s, size_t n) {
  size_t i = 0;
  // Stops at the end of the text, so an n beyond the character count returns all of it.
  for (size_t chars = 0; chars < n && i < s.size(); ++chars) i = nextChar(s, i);
  return std::string(s.substr(0, i));
}

std::string lastChars(std::string_view s, size_t n) {
  const size_t total = charCount(s);
  if (total <= n) return std::string(s);
  size_t i = 0;
  // Skips total - n characters from the start; lastChars("añb", 2) skips "a" and returns "ñb".
  for (size_t skipped = 0; skipped < total - n; ++skipped) i = nextChar(s, i);
  return std::string(s.substr(i));
}

std::string dropFirstChar(std::string_view s) {
  if (s.empty()) return {};
  return std::string(s.substr(charLength(s, 0)));
}

std::string decodeLine(std::string_view raw) {
  // A line is decoded all one way: one invalid byte makes every byte read as Windows-1252, turning
  // valid sequences on that line into several characters; bytes 0xA0..0xFF map to the code point
  // of the same value.
  if (isValidUtf8(raw)) return std::string(raw);
  std::string out;
  out.reserve(raw.size() * 2);
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      appendUtf8(out, kCp1252High[c - 0x80]);
    else
      appendUtf8(out, c);
  }
  return out;
}

// ---- files ----------------------------------------------------------------

bool readTextFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  // A large file (the package database) is read into one allocation; sysfs
  // and /proc files tell no true size.
  struct stat st{};
  // Reserves only when fstat reports more than one buffer's worth.
  if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof buf)) out.reserve(static_cast<size_t>(st.st_size));
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried; any other error closes the file with errno
      // kept, and out holds what was read so far.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string readFirstLine(const std::string& path) {
  std::string s;
  if (!readTextFile(path, s)) return {};
  // For an empty file begin() already sits at the end and gives an empty line, so this returns "";
  // chompLine drops the "\r" of a CRLF line.
  return chompLine(*eachLine(s).begin());
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    closedir(dir);
  }
  // Sorted by byte value, as readdir returns names in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace plat
