// Gathrel on a computer with 1,000, 10,000 and 50,000 installed packages
// (generated package databases): the time from program start to the window
// on the screen, and from a click on "Scan Now" to the written scan file.
// Run it under a display (xvfb-run) so that painting costs what it costs.
//   scanner_bench [runs]
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "gui/guarded_application.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "platform/system_source.h"
#include "scanner/frmvyxscanmain.h"

namespace fs = std::filesystem;
using namespace bench;

// Passed to posix_spawn, so the children inherit this process's environment, DISPLAY included.
extern char** environ;

namespace {

// CLOCK_MONOTONIC is shared by all processes, so a time read in a child can be subtracted from one
// read in the parent.
double monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A dpkg database of `count` installed packages, each with its file list
// (whose date is the install date), as dpkg keeps them.
fs::path packageDatabase(int count) {
  // Each count gets its own folder, which is reused across runs. The status file only appears
  // through the rename at the end, so a build that was cut short is rebuilt from scratch.
  const fs::path dir = fs::temp_directory_path() / ("qz-bench-scanner-" + std::to_string(count));
  if (fs::exists(dir / "status")) return dir;
  fs::create_directories(dir / "info");
  std::ofstream status(dir / "status.new");
  for (int i = 0; i < count; ++i) {
    const std::string name = "package-" + std::to_string(100000 + i);
    status << "Package: " << name << "\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
           << "Installed-Size: " << 100 + i % 5000 << "\nMaintainer: Packager " << i % 97 << " <p" << i % 97
           << "@example.org>\nArchitecture: amd64\nSource: source-" << i / 3 << " (" << i % 7 << ".0)\n"
           << "Version: 1." << i << "-" << i % 9 << "\nDepends: libc6 (>= 2.36), libfoo" << i % 13
           << "\nDescription: generated package number " << i << "\n A longer description of the package\n"
           << " over two lines.\n\n";
    // One .list file per package, holding a single path.
    std::ofstream(dir / "info" / (name + ".list")) << "/usr/share/doc/" << name << "\n";
  }
  status.close();
  fs::rename(dir / "status.new", dir / "status");
  return dir;
}

// Shown-window detector: the first paint of the top-level window.
struct FirstPaint : QObject {
  double at = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    // at == 0 means no paint has been seen yet, so only the first paint is stored. Returning false
    // lets the paint go ahead.
    if (e->type() == QEvent::Paint && at == 0) at = monotonicMs();
    return false;
  }
};

struct Window {
  std::unique_ptr<plat::Platform> platform;
  KestrelState state;
  std::unique_ptr<PlatformComputerInfo> qvcomputer;
  PrintErrors boxes;
  std::unique_ptr<GuardedApplication> app;
  std::unique_ptr<Tfrmvyxscanmainform> window;

  // The program's own start-up (scanner/main.cpp), with the package
  // database at `dpkg`.
  Window(int& argc, char** argv, const std::string& dpkg) {
    plat::LiveRoots roots;
    roots.dpkgAdmin = dpkg;
    roots.xDisplay = applicationXDisplay;
    platform = plat::makeLivePlatform(roots);
    state = kestrelStartup(*platform);
    qvcomputer = std::make_unique<PlatformComputerInfo>(*platform);
    app = std::make_unique<GuardedApplication>(argc, argv, boxes);
    window = std::make_unique<Tfrmvyxscanmainform>(*platform, state, *qvcomputer, boxes, boxes);
  }
  // Shows the window and waits for its first paint; returns when it was.
  double show() {
    FirstPaint paint;
    window->installEventFilter(&paint);
    window->show();
    while (paint.at == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window->removeEventFilter(&paint);
    return paint.at;
  }
};

// Prints the absolute monotonic time of the first paint, not a duration. The parent subtracts its
// own spawn time from it.
int startupChild(int argc, char** argv, const std::string& dpkg) {
  Window w(argc, argv, dpkg);
  std::printf("%.3f\n", w.show());
  return 0;
}

int scanChild(int argc, char** argv, const std::string& dpkg, int runs) {
  Window w(argc, argv, dpkg);
  w.show();
  // Each child gets a private working folder, named after its pid. The check after each click
  // looks at this current folder to find the scan file.
  const fs::path cwd = fs::temp_directory_path() / ("qz-bench-scan-" + std::to_string(getpid()));
  fs::create_directories(cwd);
  QDir::setCurrent(QString::fromStdString(cwd.string()));
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    // Emptied before each click, so the emptiness check below reflects only that click.
    for (const auto& e : fs::directory_iterator(cwd)) fs::remove(e.path());
    const double t0 = monotonicMs();
    w.window->scanButton()->click();
    // The time covers only click(), so it counts work done before click() returns.
    const double t = monotonicMs() - t0;
    if (fs::is_empty(cwd)) {
      std::fprintf(stderr, "no scan file written\n");
      return 1;
    }
    times.push_back(t);
  }
  // Moves out of the folder before removing it.
  QDir::setCurrent(QDir::tempPath());
  fs::remove_all(cwd);
  std::printf("%.3f\n", median(times));
  return 0;
}

// Runs this program with the arguments and returns what it printed.
std::string runSelf(const std::string& self, const std::vector<std::string>& args, double* startedAt = nullptr) {
  int out[2];
  // A pipe carries the child's standard output. Any failure yields an empty string, which the
  // callers treat as a failed run.
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the write end becomes descriptor 1 and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Read just before the spawn, so the start-up time includes process creation and loading.
  if (startedAt) *startedAt = monotonicMs();
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copy of the write end, so read() sees end-of-file once the child exits.
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  // Returns empty if the spawn failed, the child did not exit normally, or its status was nonzero.
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are checked first, so spawned copies never reach the parent's loop.
  if (argc >= 3 && std::string(argv[1]) == "--startup") return startupChild(argc, argv, argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "--scan") return scanChild(argc, argv, argv[2], std::atoi(argv[3]));

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  // Gives the absolute path of this executable, however it was launched.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    std::printf("note: no display; painting is not counted (run under xvfb-run)\n");
  std::printf("%-10s %18s %18s\n", "packages", "start to window ms", "click to file ms");
  std::vector<std::pair<int, double>> scans;
  for (int count : {1000, 10000, 50000}) {
    const std::string dpkg = packageDatabase(count).string();
    std::vector<double> startup;
    for (int i = 0; i < runs; ++i) {
      double started = 0;
      const std::string shown = runSelf(self, {"--startup", dpkg}, &started);
      if (shown.empty()) {
        std::fprintf(stderr, "start-up run failed\n");
        return 1;
      }
      // The child's paint time minus the moment before its spawn.
      startup.push_back(std::atof(shown.c_str()) - started);
    }
    // One child runs all clicks for this count and prints their median.
    const std::string scan = runSelf(self, {"--scan", dpkg, std::to_string(runs)});
    if (scan.empty()) {
      std::fprintf(stderr, "scan run failed\n");
      return 1;
    }
    scans.emplace_back(count, std::atof(scan.c_str()));
    std::printf("%-10d %18.1f %18.1f\n", count, median(startup), scans.back().second);
  }
  // Divides the difference between neighbouring medians by the difference in package counts, times
  // 1000 to turn ms into µs. For example, 120 ms at 10,000 and 30 ms at 1,000 give 90 × 1000 /
  // 9000 = 10 µs.
  for (size_t i = 1; i < scans.size(); ++i)
    std::printf("scan cost per package from %d to %d: %.2f us\n", scans[i - 1].first, scans[i].first,
                (scans[i].second - scans[i - 1].second) * 1000.0 / (scans[i].first - scans[i - 1].first));
  return 0;
}
