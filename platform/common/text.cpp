#include "platform/common/text.h"

#include <fcntl.h>
#include <unistd.h>

namespace plat {

bool sameText(std::string_view a, std::string_view b) {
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

static bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string trimLeftAnsi(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string trimRightAnsi(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string trimAnsi(std::string_view s) { return trimLeftAnsi(trimRightAnsi(s)); }

std::string chompLine(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(0, e));
}

bool readTextFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string readFirstLine(const std::string& path) {
  std::string s;
  if (!readTextFile(path, s)) return {};
  size_t nl = s.find('\n');
  if (nl != std::string::npos) s.resize(nl);
  return chompLine(s);
}

}  // namespace plat
