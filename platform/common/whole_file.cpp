#include "platform/common/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>

#include "platform/common/text.h"

namespace plat {

struct FileSet::Entry {
  std::string name;         // the name written: a link's target, past every link
  int dirFd = -1;           // the folder it is written in
  bool ownDir = false;      // dirFd reached through a link: this entry's own
  std::string folderShown;  // that folder, for the message
  std::string temporary;    // aside: the new content, after commit the old one
  int unnamed = -1;         // aside: the new content, still without a name
  bool existed = false;
  struct stat earlier {};   // the earlier file's owner and access rights
  bool placed = false;      // aside: put in place
  bool swapped = false;     // aside: exchanged with the earlier file
  int fd = -1;              // in place: the target, open for reading and writing
  std::string bytes;        // in place: the new content
  std::string old;          // in place: the content to put back
  bool touched = false;     // in place: written to
};

// A folder's hidden files left by saves of processes that ended.
struct FileSet::Folder {
  dev_t device;
  ino_t inode;
  std::vector<std::string> stale;
};

namespace {

// Files kept open, unnamed, until commit() leave this many descriptors free;
// past that they are named at once.
constexpr long kSpareDescriptors = 64;
constexpr size_t kRandomLetters = 6;
constexpr int kMaxLinks = 40;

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

// The file system has no renames that exchange or refuse to replace.
bool noSpecialRenames(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The longest file name the folder takes.
size_t nameMax(int folderFd) {
  const long n = ::fpathconf(folderFd, _PC_NAME_MAX);
  return n > 0 && n < 255 ? static_cast<size_t>(n) : 255;
}

// When a process started (clock ticks after boot), 0 when unknown: with its
// number it tells the process apart from a later one of the same number.
unsigned long long startOf(long pid) {
  const std::string stat = readFirstLine("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The fields after the name start at the 3rd; the start is the 22nd.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return 0;
  return std::strtoull(field.c_str(), nullptr, 10);
}

// The computer, as 8 hex digits of its host name: a process number means
// something only on its own computer (a shared folder may have others').
std::string hostTag() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  uint32_t hash = 2166136261u;
  for (const char* c = host; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  char out[9];
  std::snprintf(out, sizeof out, "%08x", hash);
  return out;
}

// Whose a hidden file is: "<computer>-<process>-<its start>".
struct Owner {
  std::string host;
  long pid = 0;
  unsigned long long start = 0;
  std::string tag() const { return host + "-" + std::to_string(pid) + "-" + std::to_string(start); }
};

const Owner& thisProcess() {
  // Made again in a child that a fork made.
  thread_local Owner me;
  if (me.pid != ::getpid()) me = {hostTag(), static_cast<long>(::getpid()), startOf(::getpid())};
  return me;
}

// ".<name>.<owner>-<6 random>": hidden, telling whose it is, and no longer
// than the folder allows; the name is cut between UTF-8 sequences.
std::string temporaryName(const std::string& name, size_t max, const std::string& tag, const std::string& random) {
  const std::string suffix = "." + tag + "-" + random;
  size_t keep = std::min(name.size(), max - 1 - suffix.size());
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + suffix;
}

std::string randomLetters() {
  static std::atomic<unsigned> serial{std::random_device{}()};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 random(serial++ ^ static_cast<unsigned>(::getpid()));
  std::string out;
  for (size_t i = 0; i < kRandomLetters; ++i) out += letters[random() % (sizeof letters - 1)];
  return out;
}

// Reads the owner and the random letters from a hidden name's end
// ".<8 hex>-<digits>-<digits>-<6 letters>"; false for any other name.
bool parseTemporary(const std::string& entry, Owner& owner, std::string& random) {
  if (entry.size() < 2 + kRandomLetters || entry.front() != '.') return false;
  random = entry.substr(entry.size() - kRandomLetters);
  if (!std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return false;
  size_t end = entry.size() - kRandomLetters - 1;  // the '-' before the letters
  auto number = [&](unsigned long long& value) {
    if (end == 0 || entry[end] != '-') return false;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(entry[begin - 1]))) --begin;
    if (begin == end || end - begin > 20) return false;
    value = std::strtoull(entry.substr(begin, end - begin).c_str(), nullptr, 10);
    end = begin - 1;
    return true;
  };
  unsigned long long start = 0, pid = 0;
  if (!number(start) || !number(pid) || end < 9 || entry[end] != '-') return false;
  owner.host = entry.substr(end - 8, 8);
  if (!std::all_of(owner.host.begin(), owner.host.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  owner.pid = static_cast<long>(pid);
  owner.start = start;
  return entry[end - 9] == '.';
}

// A process of this computer that no longer runs (another computer's may).
bool ended(const Owner& owner) {
  return owner.host == thisProcess().host && startOf(owner.pid) != owner.start;
}

// Exchanges two names of one folder; false with errno set (EINVAL where the
// file system cannot).
bool exchange(int folderFd, const std::string& a, const std::string& b) {
  return ::renameat2(folderFd, a.c_str(), folderFd, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Gives an unnamed file a name in the folder; false with errno set.
bool linkUnnamed(int fd, int folderFd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, the call that needs no path (and more rights).
  if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
    return ::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0;
  return false;
}

bool isPlainFile(int folderFd, const std::string& name) {
  const int saved = errno;
  struct stat st {};
  const bool plain = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  errno = saved;
  return plain;
}

// What a name that is neither a file, a folder nor a link stands for.
std::string notAFile(mode_t mode) {
  const char* kind = S_ISFIFO(mode)  ? "a named pipe"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                                      : "something other";
  return std::string("It is ") + kind + ", not a file.";
}

// A folder open as `fd`, as the system names it (absolute, past links).
std::string folderOfFd(int fd, const std::string& otherwise) {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
  if (n <= 0 || path[0] != '/') return otherwise;
  path.resize(static_cast<size_t>(n));
  return path;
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
    : FileSaveError(what, std::move(fileName), std::move(folder), error, std::string(std::strerror(error)) + ".") {}

FileSaveError::FileSaveError(const std::string& what, std::string fileName, std::string folder, int error,
                             const std::string& reason)
    : std::runtime_error("Cannot save " + what + " \"" + fileName + "\" in the folder \"" + folder + "\": " + reason),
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
  for (Entry& e : entries_)
    if (e.ownDir) ::close(e.dirFd);
  if (folderFd_ >= 0) ::close(folderFd_);
}

void FileSet::fail(std::string fileName, std::string folder, int error, const std::string& reason) {
  discard();
  if (reason.empty()) throw FileSaveError(options_.what, std::move(fileName), std::move(folder), error);
  throw FileSaveError(options_.what, std::move(fileName), std::move(folder), error, reason);
}

void FileSet::fail(const Entry& e, int error, const std::string& reason) {
  // Copied first: discard() drops the entry.
  fail(std::string(e.name), std::string(e.folderShown), error, reason);
}

void FileSet::openFolder(const std::string& fileName) {
  if (folderFd_ >= 0) return;
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) fail(fileName, folderShownAs(folder_), errno);
}

// Follows links from the entry's name to the file they name, at every level:
// the entry's folder and name become that file's. What is there must be a
// file, or nothing.
void FileSet::findTarget(Entry& e) {
  const std::string asked = e.name, askedFolder = e.folderShown;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::fstatat(e.dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(e, errno);
      return;  // a new file
    }
    if (S_ISREG(st.st_mode)) {
      e.existed = true;
      e.earlier = st;
      return;
    }
    // A folder of that name cannot be replaced by a file; say so before
    // anything is written.
    if (S_ISDIR(st.st_mode)) fail(e, EISDIR);
    if (!S_ISLNK(st.st_mode)) fail(e, EEXIST, notAFile(st.st_mode));
    if (links == kMaxLinks) fail(asked, askedFolder, ELOOP);
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(e.dirFd, e.name.c_str(), target.data(), target.size());
    if (n <= 0) fail(e, n < 0 ? errno : ENOENT);
    target.resize(static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
      e.name = target;
      fail(e, EISDIR);
    }
    e.name = leaf;
    if (slash == std::string::npos) continue;
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    const std::string lexical = folder.front() == '/' ? folder : e.folderShown + "/" + folder;
    const int fd = ::openat(e.dirFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      e.folderShown = lexical;
      fail(e, errno);
    }
    if (e.ownDir) ::close(e.dirFd);
    e.dirFd = fd;
    e.ownDir = true;
    e.folderShown = folderOfFd(fd, lexical);
  }
}

// Removes the hidden files that saves of this file by ended processes left
// in its folder. The folder is read once per set.
void FileSet::removeStale(const Entry& e) {
  if (thisProcess().start == 0) return;  // no /proc: no owner can be told
  struct stat st {};
  if (::fstat(e.dirFd, &st) != 0) return;
  auto folder = std::find_if(folders_.begin(), folders_.end(),
                             [&](const Folder& f) { return f.device == st.st_dev && f.inode == st.st_ino; });
  if (folder == folders_.end()) {
    folders_.push_back({st.st_dev, st.st_ino, {}});
    folder = folders_.end() - 1;
    const int fd = ::openat(e.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
      Owner owner;
      std::string random;
      while (const dirent* d = ::readdir(dir))
        if (parseTemporary(d->d_name, owner, random) && ended(owner)) folder->stale.emplace_back(d->d_name);
      ::closedir(dir);
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  const size_t max = nameMax(e.dirFd);
  auto& stale = folder->stale;
  for (auto it = stale.begin(); it != stale.end();) {
    Owner owner;
    std::string random;
    if (parseTemporary(*it, owner, random) && temporaryName(e.name, max, owner.tag(), random) == *it) {
      ::unlinkat(e.dirFd, it->c_str(), 0);
      it = stale.erase(it);
    } else {
      ++it;
    }
  }
}

void FileSet::add(const std::string& fileName, std::string_view bytes) {
  if (done_) fail(fileName, folderShownAs(folder_), EINVAL);
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
    fail(fileName, folderShownAs(folder_), EINVAL);
  openFolder(fileName);
  Entry& e = entries_.emplace_back();
  e.name = fileName;
  e.dirFd = folderFd_;
  e.folderShown = folderShownAs(folder_);
  findTarget(e);
  if (inPlace_) {
    if (!addInPlace(e, bytes, EACCES)) fail(e, EACCES);
    return;
  }
  addAside(e, bytes);
}

void FileSet::addAside(Entry& e, std::string_view bytes) {
  removeStale(e);
  const unsigned mode = options_.mode.value_or(0666);
  int fd = ::openat(e.dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0;
  // Where the file system has no unnamed files (or refuses one for a
  // reason of its own), a named file says why it cannot be made.
  if (fd < 0) {
    const size_t maxName = nameMax(e.dirFd);
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      e.temporary = temporaryName(e.name, maxName, thisProcess().tag(), randomLetters());
      fd = ::openat(e.dirFd, e.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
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
    fail(e, error);
  }
  if (unnamed) e.unnamed = fd;
  int error = keepOwnerAndMode(e, fd) ? 0 : errno;
  if (error == 0 && (!writeAll(fd, bytes) || ::fsync(fd) != 0)) error = errno;
  if (error != 0) {
    if (!unnamed) ::close(fd);
    fail(e, error);
  }
  // Near the limit of open files, the file is named now (and a crash from
  // here on leaves it for the next save to remove).
  rlimit files{};
  const bool keepOpen = unnamed && (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY ||
                                    fd < static_cast<long>(files.rlim_cur) - kSpareDescriptors);
  if (keepOpen) return;
  if (unnamed && !nameTemporary(e)) fail(e, errno);
  e.unnamed = -1;
  if (::close(fd) != 0) fail(e, errno);
}

// The new file gets the earlier one's owner and group where this process may
// give them (the group alone, where only that), and the access rights asked
// for, else the earlier file's. False (errno set) when those asked for
// cannot be set.
bool FileSet::keepOwnerAndMode(const Entry& e, int fd) {
  if (e.existed && (e.earlier.st_uid != ::geteuid() || e.earlier.st_gid != ::getegid()) &&
      ::fchown(fd, e.earlier.st_uid, e.earlier.st_gid) != 0)
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), e.earlier.st_gid);
  if (options_.mode) return ::fchmod(fd, *options_.mode) == 0;
  if (e.existed) ::fchmod(fd, e.earlier.st_mode & 07777);
  return true;
}

// Links the entry's unnamed file under a hidden name of its own.
bool FileSet::nameTemporary(Entry& e) {
  const size_t maxName = nameMax(e.dirFd);
  for (int tries = 0; tries < 100; ++tries) {
    e.temporary = temporaryName(e.name, maxName, thisProcess().tag(), randomLetters());
    if (linkUnnamed(e.unnamed, e.dirFd, e.temporary)) return true;
    if (errno != EEXIST) break;
  }
  e.temporary.clear();
  return false;
}

bool FileSet::addInPlace(Entry& e, std::string_view bytes, int refusal) {
  if (!e.existed) return false;
  e.fd = ::openat(e.dirFd, e.name.c_str(), O_RDWR | O_CLOEXEC);
  if (e.fd < 0) fail(e, errno == EACCES ? refusal : errno);
  if (!readAll(e.fd, e.old)) fail(e, errno);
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

// Puts the named temporary file in place. The earlier file is exchanged,
// not overwritten, so that it can come back if a later file of the set
// fails. Another writer may make or remove the file meanwhile: then the
// other way is taken.
bool FileSet::place(Entry& e) {
  bool exists = e.existed;
  for (int round = 0; round < 4; ++round) {
    if (exists) {
      if (exchange(e.dirFd, e.temporary, e.name)) {
        e.swapped = true;
        return true;
      }
      if (errno != ENOENT) break;
    } else {
      if (::renameat2(e.dirFd, e.temporary.c_str(), e.dirFd, e.name.c_str(), RENAME_NOREPLACE) == 0) return true;
      if (errno != EEXIST || !isPlainFile(e.dirFd, e.name)) break;
    }
    exists = !exists;
  }
  // A file system without these renames takes a plain one.
  return noSpecialRenames(errno) && ::renameat(e.dirFd, e.temporary.c_str(), e.dirFd, e.name.c_str()) == 0;
}

void FileSet::commitAside() {
  for (Entry& e : entries_) {
    if (e.unnamed >= 0) {
      // A new file takes its name at once; one there already is exchanged.
      if (!e.existed && linkUnnamed(e.unnamed, e.dirFd, e.name)) {
        e.placed = true;
      } else if ((!e.existed && errno != EEXIST) || !nameTemporary(e)) {
        fail(e, errno);
      }
      ::close(e.unnamed);
      e.unnamed = -1;
      if (e.placed) continue;
    }
    if (!place(e)) fail(e, errno);
    e.placed = true;
    if (!e.swapped) e.temporary.clear();
  }
  // Each folder written in is synced once. A file system that cannot sync
  // a folder says EINVAL: nothing more to do there.
  std::vector<int> synced;
  for (const Entry& e : entries_) {
    if (std::find(synced.begin(), synced.end(), e.dirFd) != synced.end()) continue;
    synced.push_back(e.dirFd);
    if (::fsync(e.dirFd) != 0 && errno != EINVAL) fail(e, errno);
  }
  for (Entry& e : entries_)
    if (e.swapped) ::unlinkat(e.dirFd, e.temporary.c_str(), 0);
}

void FileSet::commitInPlace() {
  // First what needs new room (the part past each old end): on a full disk
  // that fails while every old content is still whole.
  for (Entry& e : entries_) {
    if (e.bytes.size() <= e.old.size()) continue;
    e.touched = true;
    if (!writeAll(e.fd, std::string_view(e.bytes).substr(e.old.size()), static_cast<off_t>(e.old.size())))
      fail(e, errno);
  }
  for (Entry& e : entries_) {
    e.touched = true;
    const std::string_view head = std::string_view(e.bytes).substr(0, std::min(e.bytes.size(), e.old.size()));
    if (!writeAll(e.fd, head, 0) || ::ftruncate(e.fd, static_cast<off_t>(e.bytes.size())) != 0 || ::fsync(e.fd) != 0)
      fail(e, errno);
  }
  for (Entry& e : entries_) {
    const int fd = e.fd;
    e.fd = -1;
    if (::close(fd) != 0) fail(e, errno);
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
        exchange(e.dirFd, e.temporary, e.name);
      else if (!e.existed)
        ::unlinkat(e.dirFd, e.name.c_str(), 0);
      e.placed = false;
    }
    if (!e.temporary.empty()) ::unlinkat(e.dirFd, e.temporary.c_str(), 0);
    e.temporary.clear();
    if (e.unnamed >= 0) ::close(e.unnamed);  // an unnamed file just goes
    e.unnamed = -1;
    if (e.ownDir) ::close(e.dirFd);
    e.ownDir = false;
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
