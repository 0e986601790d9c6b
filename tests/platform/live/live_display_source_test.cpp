// The screen read from a private X server (Xvfb): through a connection the
// program hands in, and through one the source opens itself.
#include "platform/live/live_display_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/display_source.h"
#include "support/case_names.h"
#include "support/scoped_env.h"

// Last: its macros (None, Status, ...) would reach into the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using testsupport::ScopedEnv;

// Xvfb on a display number it picks itself (so parallel runs never meet),
// for the life of the test program; it does not reset when its last client
// leaves, so the next test finds it ready.
class PrivateXServer {
 public:
  PrivateXServer() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",   "-displayfd", fd.c_str(), "-screen",  "0", "1000x700x24",
                          "-nolisten", "tcp",    "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (!spawned) pid_ = 0;
    // The server writes its number once it takes connections.
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    while (pid_ && poll(&p, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

PrivateXServer& server() {
  static PrivateXServer s;
  return s;
}

// How the source reaches the server.
enum class Handed { Nothing, Null, Connection, ConnectionOfAnOldSize };

struct ScreenCase {
  const char* name;
  Handed handed;
  bool displayVariable;  // DISPLAY names the server
  bool screenRead;       // the server's screen, else no screen at all
};

const ScreenCase kScreenCases[] = {
    {"NothingHandedInOpensItsOwn", Handed::Nothing, true, true},
    {"NullHandedInOpensItsOwn", Handed::Null, true, true},
    {"HandedInNeedsNoDisplayVariable", Handed::Connection, false, true},
    // The server resized the screen after the connection was made (a
    // connection keeps the size it was told of then): the screen as it is.
    {"HandedInOfAnOldSizeReadsTheScreenAsItIsNow", Handed::ConnectionOfAnOldSize, false, true},
    {"NoScreenWithoutConnectionOrDisplay", Handed::Nothing, false, false},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class LiveDisplaySource : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LiveDisplaySource, ReadsTheServersScreen) {
  const ScreenCase& c = GetParam();
  ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
  Display* held = XOpenDisplay(server().display().c_str());
  ASSERT_NE(held, nullptr);
  struct Closer {
    Display* d;
    ~Closer() { XCloseDisplay(d); }
  } closer{held};
  const Screen& now = *ScreenOfDisplay(held, DefaultScreen(held));
  const int width = now.width, height = now.height, widthMM = now.mwidth, heightMM = now.mheight;
  ASSERT_EQ(width, 1000);
  ASSERT_EQ(height, 700);
  ASSERT_EQ(now.root_depth, 24);

  // No console frame buffer or DRM output to fall back on.
  struct EmptyFolder {
    fs::path path = fs::temp_directory_path() / ("qz-display-sys-" + std::to_string(getpid()));
    EmptyFolder() { fs::create_directories(path); }
    ~EmptyFolder() { fs::remove_all(path); }
  } sys;
  plat::LiveRoots roots;
  roots.sys = sys.path.string();
  if (c.handed == Handed::Null) roots.xDisplay = [] { return static_cast<void*>(nullptr); };
  if (c.handed == Handed::Connection || c.handed == Handed::ConnectionOfAnOldSize)
    roots.xDisplay = [held] { return static_cast<void*>(held); };
  if (c.handed == Handed::ConnectionOfAnOldSize) {
    Screen& told = *ScreenOfDisplay(held, DefaultScreen(held));
    told.width = 640;
    told.height = 480;
    told.mwidth = 169;
    told.mheight = 127;
  }
  ScopedEnv display("DISPLAY", c.displayVariable ? std::optional<std::string>(server().display()) : std::nullopt);

  auto source = plat::makeLiveDisplaySource(roots);
  source->openScreen();
  plat::DisplayMode mode;
  const bool hasMode = source->enumDisplaySettings(0, mode);
  if (!c.screenRead) {
    EXPECT_EQ(source->deviceCaps(plat::caps::TECHNOLOGY), plat::caps::NoTechnology);
    EXPECT_EQ(source->deviceCaps(plat::caps::HORZRES), 0);
    EXPECT_FALSE(hasMode);
    return;
  }
  EXPECT_EQ(source->deviceCaps(plat::caps::TECHNOLOGY), 1);
  EXPECT_EQ(source->deviceCaps(plat::caps::HORZRES), width);
  EXPECT_EQ(source->deviceCaps(plat::caps::VERTRES), height);
  EXPECT_EQ(source->deviceCaps(plat::caps::BITSPIXEL), 32);
  EXPECT_EQ(source->deviceCaps(plat::caps::HORZSIZE), widthMM);
  EXPECT_EQ(source->deviceCaps(plat::caps::VERTSIZE), heightMM);
  EXPECT_EQ(source->deviceCaps(plat::caps::LOGPIXELSY), std::lround(height * 25.4 / heightMM));
  ASSERT_TRUE(hasMode);
  EXPECT_EQ(mode.width, width);
  EXPECT_EQ(mode.height, height);
  EXPECT_EQ(mode.bitsPerPixel, 32);
  EXPECT_FALSE(source->enumDisplaySettings(1, mode));
}

INSTANTIATE_TEST_SUITE_P(Reached, LiveDisplaySource, ::testing::ValuesIn(kScreenCases),
                         testsupport::nameFrom(&ScreenCase::name));

}  // namespace
