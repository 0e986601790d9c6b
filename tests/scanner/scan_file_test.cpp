// Saving the scan file when the system refuses: each failure made to happen
// for real in a child process (a file-size limit, a folder the user may
// not write), with the message and the earlier file checked.
#include "scanner/scan_file.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Runs `setup` and then the save in a child process; returns "saved", the
// save's error message, or what went wrong with the child.
std::string saveInChild(const std::function<bool()>& setup, const fs::path& folder, const std::string& name,
                        const std::string& bytes) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string result = "setup failed";
    if (setup()) {
      try {
        saveScanFile(folder.string(), name, bytes);
        result = "saved";
      } catch (const std::exception& e) {
        result = e.what();
      }
    }
    (void)!write(out[1], result.data(), result.size());
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

class SaveScanFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("qz-save-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  void writeEarlier(const std::string& text) { std::ofstream(dir_ / kName, std::ios::binary) << text; }

  // A folder in which this process may not make files, whatever user it
  // runs as: as root, the child gives up root for the "nobody" user.
  bool refuseNewFiles(bool existingIsWritable) {
    if (geteuid() != 0) {
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
      return true;
    }
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    if (existingIsWritable && fs::exists(dir_ / kName) && chown((dir_ / kName).c_str(), kNobody, kNobody) != 0)
      return false;
    return true;
  }
  static bool becomeNobodyIfRoot() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
  }

  static constexpr const char* kName = "PC01-20240229.vyx";
  fs::path dir_;
};

}  // namespace

// The save fails part-way (here: the file-size limit; a full disk fails
// the same way): the message gives the system's reason, the file and the
// folder, and the earlier scan file stays as it was.
TEST_F(SaveScanFileTest, FailedWriteSaysWhyAndKeepsTheEarlierFile) {
  writeEarlier("earlier scan\r\n");
  const std::string bytes(64 * 1024, 'x');
  const std::string message = saveInChild(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      dir_, kName, bytes);
  EXPECT_EQ(message, "Cannot save the scan file \"" + std::string(kName) + "\" in the folder \"" + dir_.string() +
                         "\": File too large.");
  EXPECT_EQ(readFile(dir_ / kName), "earlier scan\r\n");
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{kName});  // no temporary file left
}

// A folder the user may not write: an existing scan file that the user may
// write is replaced whole in place; without one, the message says why.
TEST_F(SaveScanFileTest, ReadOnlyFolder) {
  writeEarlier("earlier scan, a longer one than the new\r\n");
  ASSERT_TRUE(refuseNewFiles(true));
  EXPECT_EQ(saveInChild(becomeNobodyIfRoot, dir_, kName, "new scan\r\n"), "saved");
  EXPECT_EQ(readFile(dir_ / kName), "new scan\r\n");

  EXPECT_EQ(saveInChild(becomeNobodyIfRoot, dir_, "PC02-20240229.vyx", "new scan\r\n"),
            "Cannot save the scan file \"PC02-20240229.vyx\" in the folder \"" + dir_.string() +
                "\": Permission denied.");
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{kName});
}
