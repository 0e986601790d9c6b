// The routines on this computer, compared with an independent read.
#include <fcntl.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "collect/ksi_machine.h"
#include "collect/ksi_software.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/test_computer.h"

namespace fs = std::filesystem;

namespace {

// Trims blanks, tabs and carriage returns from both ends of the first line. A missing file or a
// blank line gives "". For "  42\r", b is 2 and e is 3, so the result is "42".
std::string firstLineTrimmed(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  size_t b = line.find_first_not_of(" \t\r");
  size_t e = line.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : line.substr(b, e - b + 1);
}

// The live platform must never match a Windows rule. Kind 0 still gets the Services class key and
// an empty Windows name, and start-up fills in a user name anyway.
TEST(LiveRoutines, KindZeroWhateverTheKernel) {
  auto pc = plat::makeLivePlatform();
  EXPECT_EQ(DetectWindowsKind(*pc), 0);
  KestrelState s = kestrelStartup(*pc);
  EXPECT_FALSE(s.IsWinNT || s.isNTLike() || s.IsWin95 || s.IsWin98 || s.IsWinME);
  EXPECT_EQ(s.DeviceClassKey, "SYSTEM\\CurrentControlSet\\Services\\Class");
  EXPECT_EQ(s.WindowsName, "");
  EXPECT_FALSE(s.StartUserName.empty());
}

TEST(LiveRoutines, ComputerNameIsTheConfiguredOrTheHostName) {
  auto pc = plat::makeLivePlatform();
  EXPECT_EQ(ReadComputerName(*pc), testsupport::thisComputerName());
}

// Every reader of the computer name gets one name: the scan file's name
// (the identity's), MACHINE line 0 and so the tracker's record. The running
// host name ("vm" here, say) stands only where nothing is configured.
TEST(LiveRoutines, OneComputerNameForEveryReader) {
  char running[256] = {};
  // The size handed over is one less than the buffer. gethostname need not terminate a truncated
  // name, so this keeps a final NUL from the zero-filled array.
  ASSERT_EQ(gethostname(running, sizeof running - 1), 0);
  // The folder name includes the process id, so parallel test processes do not write the same
  // hostname file.
  const fs::path dir = fs::temp_directory_path() / ("qz-names-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct {
    const char* hostname;
    std::string name;
  } cases[] = {
      {"office-pc\n", "office-pc"},
      {"# set at installation\n\noffice-pc\n", "office-pc"},
      {"# nothing configured\n", running},
  };
  // Each case rewrites the hostname file. Comment lines and blank lines are passed over, and a
  // file holding only comments falls back to the running host name.
  for (const auto& c : cases) {
    std::ofstream(dir / "hostname") << c.hostname;
    plat::LiveRoots roots;
    roots.hostnameFile = (dir / "hostname").string();
    testsupport::TestComputer pc = testsupport::TestComputer::live(roots);
    TMachine machine(pc.ctx);
    machine.GetInfo(1);
    ScanText text;
    machine.WriteSection(text);
    PlatformComputerInfo qvcomputer(*pc.platform);
    EXPECT_EQ(pc.state.StartComputerName, c.name) << c.hostname;
    EXPECT_EQ(qvcomputer.localComputerName(), c.name) << c.hostname;
    EXPECT_EQ(text.at(1), "=" + c.name) << c.hostname;
  }
  fs::remove_all(dir);
}

TEST(LiveRoutines, UserNameChain) {
  auto pc = plat::makeLivePlatform();
  std::string want;
  // A loginuid of 4294967295 is the kernel's value for no login uid, so that case, like a missing
  // file, moves on to the next source.
  std::string login = firstLineTrimmed("/proc/self/loginuid");
  if (!login.empty() && login != "4294967295")
    if (passwd* pw = getpwuid(static_cast<uid_t>(std::stoul(login)))) want = pw->pw_name;
  if (want.empty())
    if (const char* env = std::getenv("USERNAME"); env && std::string(env).size() <= 511) want = env;
  if (want.empty())
    if (passwd* pw = getpwuid(geteuid())) want = pw->pw_name;
  // "NONE" is the answer when the login id, the environment and the effective user all give
  // nothing.
  if (want.empty()) want = "NONE";
  EXPECT_EQ(ReadUserName(*pc), want);
}

// Start-up reads the computer name: the packages, devices and print queues
// are read only when a collector reaches them.
TEST(LiveRoutines, StartUpReadsOnlyTheComputerNameOfTheRegistry) {
  const fs::path dir = fs::temp_directory_path() / ("qz-startup-" + std::to_string(getpid()));
  // Leftovers from an earlier run are removed first, so the dpkg folder starts with only the one
  // status file.
  fs::remove_all(dir);
  fs::create_directories(dir / "dpkg");
  std::ofstream(dir / "dpkg" / "status") << "Package: tool\nStatus: install ok installed\nVersion: 1\n";
  std::ofstream(dir / "hostname") << "office-pc\n";
  plat::LiveRoots roots;
  roots.dpkgAdmin = (dir / "dpkg").string();
  roots.hostnameFile = (dir / "hostname").string();
  auto pc = plat::makeLivePlatform(roots);

  const KestrelState state = kestrelStartup(*pc);
  PlatformComputerInfo qvcomputer(*pc);
  EXPECT_EQ(state.StartComputerName, "office-pc");
  // What has been built so far, looked at without reaching anything more.
  plat::RegKey& root = pc->hive(plat::Hive::LocalMachine).root();
  // SOFTWARE and Enum are still unbuilt, because building them is left to the collectors.
  EXPECT_EQ(root.child("SOFTWARE"), nullptr);
  EXPECT_EQ(root.child("Enum"), nullptr);
  plat::RegKey* control = root.child("SYSTEM")->child("CurrentControlSet")->child("Control");
  EXPECT_NE(control->child("ComputerName"), nullptr);
  // ComputerName exists under Control, but Print does not, since only the name was needed at
  // start-up.
  EXPECT_EQ(control->child("Print"), nullptr);

  testsupport::RecordingErrors errors;
  CollectorContext ctx{*pc, errors, state};
  TSoftware software(ctx);
  // Reading software builds the package key on demand from the dpkg status file. The single
  // package written above becomes the first Installed entry.
  software.GetInfo();
  ASSERT_EQ(software.Installed.size(), 9u);
  EXPECT_EQ(software.Installed[0], "tool");
  fs::remove_all(dir);
}

TEST(LiveRoutines, DriveCIsTheRootFileSystem) {
  auto pc = plat::makeLivePlatform();
  struct statvfs st{};
  ASSERT_EQ(statvfs("/", &st), 0);
  TDiskInfo info;
  ReadDriveInfo(*pc, "C:", info);
  EXPECT_EQ(info.Sign, "C:");
  EXPECT_TRUE(IsMediaPresent(*pc, "C:"));
  // Capacity is total blocks times fragment size, multiplied in 64 bits so that large file systems
  // do not wrap.
  EXPECT_EQ(info.Capacity, static_cast<int64_t>(uint64_t{st.f_blocks} * st.f_frsize));
  EXPECT_GT(info.Capacity, 0);
  EXPECT_EQ(info.MediaType, dtFixed);

  // The serial comes from the file system's device. Where that cannot be
  // read (no permission, as in a container) and no by-uuid name stands for
  // it, the serial is empty, never a made-up 0000-0000.
  std::string device;
  std::ifstream mounts("/proc/self/mountinfo");
  // Each mountinfo line holds id, parent, major:minor, root and mount point, then optional fields
  // up to "-", then the file-system type and the source. The loop keeps the last line for "/",
  // which is the topmost mount there.
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, word;
    fields >> id >> parent >> numbers >> root >> point;
    if (point != "/") continue;
    while (fields >> word && word != "-") {
    }
    fields >> word >> device;  // type, source
  }
  // Opening the source device shows whether its serial could be read at all. O_NONBLOCK keeps the
  // open from waiting on a device.
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  if (fd < 0 && !fs::exists("/dev/disk/by-uuid")) {
    EXPECT_EQ(info.SerialNumber, "") << device;
  }
  // A serial that is present always has the nine-character XXXX-XXXX form.
  EXPECT_TRUE(info.SerialNumber.empty() || info.SerialNumber.size() == 9u) << info.SerialNumber;
  EXPECT_NE(info.SerialNumber, "0000-0000");
}

TEST(LiveRoutines, ProfileFolderIsTheParentOfTheDesktop) {
  fs::path home = fs::temp_directory_path() / ("qz-profile-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "Desktop");
  {
    // Both variables are restored when the block ends, before the folder is removed.
    // XDG_CONFIG_HOME is unset so the running user's configuration folder is kept out of the test.
    testsupport::ScopedEnv homeVar("HOME", home.string());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    auto pc = plat::makeLivePlatform();
    EXPECT_EQ(ReadProfileFolder(*pc), home.string());
  }
  fs::remove_all(home);
}

}  // namespace
