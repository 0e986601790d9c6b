#pragma once
// Small text helpers shared by every layer. Case folding is ASCII only, so
// the writer and the reader of the scan text compare lines the same way.
#include <string>
#include <string_view>

namespace plat {

inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameText(std::string_view a, std::string_view b);
std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);
// Drops bytes <= 0x20 (blanks and control characters) at both ends.
std::string trimAnsi(std::string_view s);
std::string trimLeftAnsi(std::string_view s);
std::string trimRightAnsi(std::string_view s);
// Drops trailing CR and LF, as sysfs and /proc texts end with one.
std::string chompLine(std::string_view s);
// Reads a whole (small) file; false when it cannot be read.
bool readTextFile(const std::string& path, std::string& out);
// First line of a file without its line end; "" when unreadable.
std::string readFirstLine(const std::string& path);

}  // namespace plat
