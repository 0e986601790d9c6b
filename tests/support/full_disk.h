#pragma once
// Making a save fail for real: a file-size limit, a small file system that
// fills up, a folder that refuses new files; and what a folder holds.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// The ways a save is made to fail in the tests: through a temporary file
// or in place (the folder refuses new files), past a file-size limit or on
// a full tmpfs.
enum class SaveRoad { Aside, InPlace };
enum class DiskFull { SizeLimit, Tmpfs };
struct FullDiskCase {
  std::string name;
  SaveRoad road;
  DiskFull full;
};
inline void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }
// The four, named "temporary file past the size limit" and so on.
std::vector<FullDiskCase> fullDiskCases();

// The folder of one such case: `base` itself, or for a full tmpfs a folder
// on a 64 KiB tmpfs mounted below `base`.
class FullDiskScene {
 public:
  FullDiskScene(const FullDiskCase& c, const std::string& base);
  ~FullDiskScene();
  // False where no tmpfs can be mounted (not root): skip the case.
  bool ready() const { return ready_; }
  const std::string& folder() const { return folder_; }
  // Once the earlier files are in place: the tmpfs filled to 4 KiB.
  bool fill();
  // From now until stopFailing(), saves of more than 4 KiB fail (and, in
  // place, the calling thread may make no new file in the folder).
  void startFailing();
  void stopFailing();
  // EFBIG or ENOSPC.
  int reason() const;

 private:
  FullDiskCase case_;
  std::string folder_;
  std::unique_ptr<SmallTmpfs> tmpfs_;
  bool ready_ = true;
  std::optional<FileSizeLimit> limit_;
  std::optional<NoNewFiles> refuse_;
};

}  // namespace testsupport
