#pragma once
// Making a save fail for real: a file-size limit, a small file system that
// fills up, a folder that refuses new files; and what a folder holds.
#include <sys/types.h>

#include <map>
#include <string>

namespace testsupport {

// While alive, this process may write no file past `bytes`: a write past
// it fails with EFBIG (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(off_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long soft_;
  void (*handler_)(int);
};

// A tmpfs of `kib` KiB mounted on the folder `path` (made if missing) while
// alive; mounted() is false where this process may not mount (not root).
class SmallTmpfs {
 public:
  SmallTmpfs(std::string path, int kib);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  // Fills the file system with the file `filler` until only `room` bytes
  // (rounded to pages) are left.
  bool fillLeaving(const std::string& filler, off_t room);

 private:
  std::string path_;
  bool mounted_ = false;
};

// While alive, the calling thread may make no new file in `folder`, while
// the files in it stay writable: as root the thread's file-system user
// becomes "nobody" (no override of access rights), the folder is root's
// 0755 and its files 0666; otherwise the folder loses its write right.
class NoNewFiles {
 public:
  explicit NoNewFiles(std::string folder);
  ~NoNewFiles();
  NoNewFiles(const NoNewFiles&) = delete;
  NoNewFiles& operator=(const NoNewFiles&) = delete;

 private:
  std::string folder_;
  mode_t mode_ = 0;
  bool asNobody_ = false;
};

// Every name in a folder with its content ("<folder>" for a folder).
std::map<std::string, std::string> folderContents(const std::string& folder);

}  // namespace testsupport
