/*
 * Makes file writes fail for real in save tests. FileSizeLimit lowers this process's soft
 * file-size limit, SmallTmpfs mounts a small tmpfs and fills it, and NoNewFiles keeps new entries
 * out of a folder. FullDiskScene combines them for each FullDiskCase: the constructor mounts the
 * tmpfs when the case needs one, fill() uses up its space, startFailing() switches on the size
 * limit and the folder refusal, and stopFailing(), which the destructor also runs, undoes both.
 * folderContents captures a folder so a test can compare it before and after.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {
constexpr uid_t kNobody = 65534;
}

FileSizeLimit::FileSizeLimit(off_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  soft_ = limit.rlim_cur;
  // Left at its default, SIGXFSZ would kill the process on a write past the limit; while ignored,
  // that write fails with EFBIG instead. The old handler is kept so the destructor can restore it.
  handler_ = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes and the hard limit stays, so the destructor may raise the soft
  // limit back without privileges.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(soft_);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, handler_);
}

SmallTmpfs::SmallTmpfs(std::string path, int kib) : path_(std::move(path)) {
  std::error_code ec;
  fs::create_directories(path_, ec);
  // Without root nothing is mounted and mounted_ stays false, which FullDiskScene reports as not
  // ready.
  if (geteuid() != 0) return;
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH unmounts lazily, so this still works while files on the tmpfs are open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::fillLeaving(const std::string& filler, off_t room) {
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  off_t size = 0;
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    // The loop runs until a write fails (ENOSPC once the tmpfs is full) or writes nothing; size is
    // then how much the filler holds.
    if (n <= 0) break;
    size += n;
  }
  // Cutting the filler by `room` frees that much again: 61440 bytes written with room 4096 leaves
  // a 57344-byte filler. If less than `room` was written, the filler is cut to zero.
  const bool ok = ftruncate(fd, std::max<off_t>(0, size - room)) == 0;
  close(fd);
  return ok;
}

NoNewFiles::NoNewFiles(std::string folder) : folder_(std::move(folder)) {
  struct stat st {};
  stat(folder_.c_str(), &st);
  // Only the permission bits, including setuid, setgid and sticky, are kept so that chmod can
  // restore them in the destructor.
  mode_ = st.st_mode & 07777;
  asNobody_ = geteuid() == 0;
  if (!asNobody_) {
    chmod(folder_.c_str(), 0555);
    return;
  }
  // With 0755 only the folder's owner may add entries, while existing regular files at 0666 stay
  // writable by the switched user.
  chmod(folder_.c_str(), 0755);
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.is_regular_file()) chmod(e.path().c_str(), 0666);
  // setfsuid changes only the calling thread's file-system user id; the destructor switches it
  // back to 0 before restoring the mode.
  setfsuid(kNobody);
}

NoNewFiles::~NoNewFiles() {
  if (asNobody_) setfsuid(0);
  chmod(folder_.c_str(), mode_);
}

std::map<std::string, std::string> folderContents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    // operator[] makes the entry first, so every name appears even when its file cannot be read;
    // the map keeps names sorted.
    std::string& content = out[e.path().filename().string()];
    if (e.is_directory()) {
      content = "<folder>";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    content = ss.str();
  }
  return out;
}

std::vector<FullDiskCase> fullDiskCases() {
  return {{"temporary file past the size limit", SaveRoad::Aside, DiskFull::SizeLimit},
          {"temporary file on a full tmpfs", SaveRoad::Aside, DiskFull::Tmpfs},
          {"in place past the size limit", SaveRoad::InPlace, DiskFull::SizeLimit},
          {"in place on a full tmpfs", SaveRoad::InPlace, DiskFull::Tmpfs}};
}

FullDiskScene::FullDiskScene(const FullDiskCase& c, const std::string& base) : case_(c), folder_(base) {
  if (c.full != DiskFull::Tmpfs) return;
  // The scene's folder moves to "out" inside the tmpfs; when mounting fails, ready_ is false and
  // that folder is never created.
  tmpfs_ = std::make_unique<SmallTmpfs>(base + "/fs", 64);
  ready_ = tmpfs_->mounted();
  folder_ = base + "/fs/out";
  if (ready_) fs::create_directory(folder_);
}

FullDiskScene::~FullDiskScene() { stopFailing(); }

// Without a tmpfs there is nothing to fill, so this reports success.
bool FullDiskScene::fill() { return !tmpfs_ || tmpfs_->fillLeaving(tmpfs_->path() + "/filler", 4096); }

void FullDiskScene::startFailing() {
  // SizeLimit cases cap files at 4096 bytes; InPlace cases also refuse new files, so the save
  // cannot go through a temporary file.
  if (case_.full == DiskFull::SizeLimit) limit_.emplace(4096);
  if (case_.road == SaveRoad::InPlace) refuse_.emplace(folder_);
}

void FullDiskScene::stopFailing() {
  // The refusal is undone before the limit, the reverse of startFailing. Resetting an empty
  // optional does nothing, so a second call is harmless.
  refuse_.reset();
  limit_.reset();
}

int FullDiskScene::reason() const { return case_.full == DiskFull::SizeLimit ? EFBIG : ENOSPC; }

}  // namespace testsupport
