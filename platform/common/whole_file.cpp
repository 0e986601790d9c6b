#include "platform/common/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace plat {

struct FileSet::Entry {
  std::string name;
  std::string temporary;  // aside: the new content, after commit the old one
  bool existed = false;
  unsigned mode = 0;      // the earlier file's access rights
  bool placed = false;    // aside: renamed into place
  bool swapped = false;   // aside: exchanged with the earlier file
  int fd = -1;            // in place: the target, open for reading and writing
  std::string bytes;      // in place: the new content
  std::string old;        // in place: the content to put back
  bool touched = false;   // in place: written to
};

namespace {

// Writes everything at `offset` (appends when negative); false with errno
// set. A write that makes no progress is a full disk.
bool writeAll(int fd, std::string_view bytes, off_t offset = -1) {
  while (!bytes.empty()) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
  return true;
}

bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// A folder that may not get a new file, though its files may be writable.
bool folderRefuses(int error) { return error == EACCES || error == EPERM; }

// The longest file name the folder takes.
size_t nameMax(int folderFd) {
  const long n = ::fpathconf(folderFd, _PC_NAME_MAX);
  return n > 0 && n < 255 ? static_cast<size_t>(n) : 255;
}

// ".<name>.<6 random>": hidden, telling whose it is, and no longer than the
// folder allows; the name is cut between UTF-8 sequences.
std::string temporaryName(const std::string& name, size_t max) {
  static std::atomic<unsigned> serial{std::random_device{}()};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t kSuffix = 6;
  size_t keep = std::min(name.size(), max - kSuffix - 2);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::mt19937 random(serial++ ^ static_cast<unsigned>(::getpid()));
  std::string out = "." + name.substr(0, keep) + ".";
  for (size_t i = 0; i < kSuffix; ++i) out += letters[random() % (sizeof letters - 1)];
  return out;
}

// Exchanges two names of one folder; false with errno set (EINVAL where the
// file system cannot).
bool exchange(int folderFd, const std::string& a, const std::string& b) {
  return ::renameat2(folderFd, a.c_str(), folderFd, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::string currentFolderName() {
  std::string path(65536, '\0');
  if (::getcwd(path.data(), path.size())) {
    path.resize(std::strlen(path.c_str()));
    return path;
  }
  // A removed folder: the system still knows the name it had.
  const ssize_t n = ::readlink("/proc/self/cwd", path.data(), path.size());
  if (n <= 0) return "(the current folder)";
  path.resize(static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

}  // namespace

FileSaveError::FileSaveError(const std::string& what, std::string fileName, std::string folder, int error)
    : std::runtime_error("Cannot save " + what + " \"" + fileName + "\" in the folder \"" + folder +
                         "\": " + std::strerror(error) + "."),
      fileName_(std::move(fileName)),
      folder_(std::move(folder)),
      error_(error) {}

std::string folderShownAs(const std::string& folder) {
  if (!folder.empty() && folder.front() == '/') return folder;
  std::string rest = folder;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  const std::string cwd = currentFolderName();
  if (rest.empty()) return cwd;
  return cwd + (cwd.size() > 1 ? "/" : "") + rest;
}

FileSet::FileSet(std::string folder, SaveOptions options) : folder_(std::move(folder)), options_(std::move(options)) {
  if (folder_.empty()) folder_ = ".";
}

FileSet::~FileSet() {
  if (!done_) discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

void FileSet::fail(std::string fileName, int error) {
  discard();  // which may drop the entry that `fileName` came from
  throw FileSaveError(options_.what, fileName, folderShownAs(folder_), error);
}

void FileSet::openFolder(const std::string& fileName) {
  if (folderFd_ >= 0) return;
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) fail(fileName, errno);
}

void FileSet::add(const std::string& fileName, std::string_view bytes) {
  if (done_) fail(fileName, EINVAL);
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
    fail(fileName, EINVAL);
  openFolder(fileName);
  Entry& e = entries_.emplace_back();
  e.name = fileName;
  struct stat st {};
  if (::fstatat(folderFd_, fileName.c_str(), &st, 0) == 0) {
    // A folder of that name cannot be replaced by a file; say so before
    // anything is written.
    if (S_ISDIR(st.st_mode)) fail(fileName, EISDIR);
    e.existed = S_ISREG(st.st_mode);
    e.mode = st.st_mode & 07777;
  }
  if (inPlace_) {
    if (!addInPlace(e, bytes, EACCES)) fail(fileName, EACCES);
    return;
  }
  addAside(e, bytes);
}

void FileSet::addAside(Entry& e, std::string_view bytes) {
  const unsigned mode = options_.mode.value_or(0666);
  int fd = -1;
  const size_t maxName = nameMax(folderFd_);
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    e.temporary = temporaryName(e.name, maxName);
    fd = ::openat(folderFd_, e.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    e.temporary.clear();
    // The folder takes no new file: write in place, when this is the set's
    // first file and one of that name is there to be written.
    if (entries_.size() == 1 && folderRefuses(error) && addInPlace(e, bytes, error)) {
      inPlace_ = true;
      return;
    }
    fail(e.name, error);
  }
  int error = 0;
  if (options_.mode) {
    if (::fchmod(fd, *options_.mode) != 0) error = errno;
  } else if (e.existed) {
    // The new file keeps the access rights of the one it replaces.
    ::fchmod(fd, e.mode);
  }
  if (error == 0 && (!writeAll(fd, bytes) || ::fsync(fd) != 0)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) fail(e.name, error);
}

bool FileSet::addInPlace(Entry& e, std::string_view bytes, int refusal) {
  if (!e.existed) return false;
  e.fd = ::openat(folderFd_, e.name.c_str(), O_RDWR | O_CLOEXEC);
  if (e.fd < 0) fail(e.name, errno == EACCES ? refusal : errno);
  if (!readAll(e.fd, e.old)) fail(e.name, errno);
  e.bytes.assign(bytes);
  return true;
}

void FileSet::commit() {
  if (done_ || entries_.empty()) return;
  if (inPlace_)
    commitInPlace();
  else
    commitAside();
  done_ = true;
}

void FileSet::commitAside() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    // The earlier file is exchanged, not overwritten, so that it can come
    // back if a later file of the set fails.
    bool ok = e.existed
                  ? exchange(folderFd_, e.temporary, e.name)
                  : ::renameat2(folderFd_, e.temporary.c_str(), folderFd_, e.name.c_str(), RENAME_NOREPLACE) == 0;
    e.swapped = e.existed && ok;
    // A file system without these renames takes a plain one.
    if (!ok && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      ok = ::renameat(folderFd_, e.temporary.c_str(), folderFd_, e.name.c_str()) == 0;
    if (!ok) fail(e.name, errno);
    e.placed = true;
    if (!e.swapped) e.temporary.clear();
  }
  // A file system that cannot sync a folder says EINVAL: nothing more to do there.
  if (::fsync(folderFd_) != 0 && errno != EINVAL) fail(entries_.front().name, errno);
  for (Entry& e : entries_)
    if (e.swapped) ::unlinkat(folderFd_, e.temporary.c_str(), 0);
}

void FileSet::commitInPlace() {
  // First what needs new room (the part past each old end): on a full disk
  // that fails while every old content is still whole.
  for (Entry& e : entries_) {
    if (e.bytes.size() <= e.old.size()) continue;
    e.touched = true;
    if (!writeAll(e.fd, std::string_view(e.bytes).substr(e.old.size()), static_cast<off_t>(e.old.size())))
      fail(e.name, errno);
  }
  for (Entry& e : entries_) {
    e.touched = true;
    const std::string_view head = std::string_view(e.bytes).substr(0, std::min(e.bytes.size(), e.old.size()));
    if (!writeAll(e.fd, head, 0) || ::ftruncate(e.fd, static_cast<off_t>(e.bytes.size())) != 0 || ::fsync(e.fd) != 0)
      fail(e.name, errno);
  }
  for (Entry& e : entries_) {
    const int fd = e.fd;
    e.fd = -1;
    if (::close(fd) != 0) fail(e.name, errno);
  }
}

void FileSet::discard() {
  const int saved = errno;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    Entry& e = *it;
    if (e.fd >= 0) {
      // Put the old content back over what was written.
      if (e.touched && writeAll(e.fd, e.old, 0)) {
        if (::ftruncate(e.fd, static_cast<off_t>(e.old.size())) == 0) ::fsync(e.fd);
      }
      ::close(e.fd);
      e.fd = -1;
    }
    if (e.placed) {
      // The earlier file back and the new one aside; a new file goes. A
      // file renamed over its predecessor where the file system cannot
      // exchange names has no earlier content left to bring back.
      if (e.swapped)
        exchange(folderFd_, e.temporary, e.name);
      else if (!e.existed)
        ::unlinkat(folderFd_, e.name.c_str(), 0);
      e.placed = false;
    }
    if (!e.temporary.empty()) ::unlinkat(folderFd_, e.temporary.c_str(), 0);
    e.temporary.clear();
  }
  entries_.clear();
  done_ = true;
  errno = saved;
}

void saveWholeFile(const std::string& folder, const std::string& fileName, std::string_view bytes,
                   const SaveOptions& options) {
  FileSet set(folder, options);
  set.add(fileName, bytes);
  set.commit();
}

}  // namespace plat
