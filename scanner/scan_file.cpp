#include "scanner/scan_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& folder, const std::string& fileName, int error) {
  throw std::runtime_error("Cannot save the scan file \"" + fileName + "\" in the folder \"" + folder +
                           "\": " + std::strerror(error) + ".");
}

// Writes everything; false with errno set when the system refuses.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes, flushes to the disk and closes; the first error wins.
int writeAndClose(int fd, std::string_view bytes) {
  int error = 0;
  if (!writeAll(fd, bytes) || ::fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void saveScanFile(const std::string& folder, const std::string& fileName, std::string_view bytes) {
  const std::string target = folder + "/" + fileName;
  static std::atomic<unsigned> serial{0};
  const std::string temporary =
      folder + "/." + fileName + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (!exists || !folderRefuses(error)) fail(folder, fileName, error);
    // No new file may be made here, but the earlier one may be written.
    fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail(folder, fileName, errno);
    if (const int e = writeAndClose(fd, bytes)) fail(folder, fileName, e);
    return;
  }
  // The new file keeps the access rights of the one it replaces.
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  if (const int e = writeAndClose(fd, bytes)) {
    ::unlink(temporary.c_str());
    fail(folder, fileName, e);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(folder, fileName, error);
  }
}

std::string currentFolder() {
  std::string path(4096, '\0');
  while (!::getcwd(path.data(), path.size())) {
    if (errno != ERANGE) return ".";
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::string logTextOf(std::string_view computerName) {
  std::string text(computerName);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return text;
}

std::string fileNameOf(std::string_view computerName) {
  std::string name = logTextOf(computerName);
  for (char& c : name)
    if (c == '/') c = '_';
  if (!name.empty() && name.front() == '.') name.front() = '_';
  return name;
}
