// Both programs started where no graphical display can be opened: a clear
// message on standard error and status 1, not an abort.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;  // exit status; -1 when it did not exit by itself
  std::string errors;
};

// Runs `program` with only the given environment, given up after a minute.
Outcome runProgram(const std::string& program, std::vector<std::string> environment) {
  int err[2];
  // Without a pipe the default Outcome returns, with status -1, and the test fails on it.
  if (pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes into the pipe; the child's copy of the read end is closed, so
  // only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, or the reader's read() would never reach end of file
  // after the child exits.
  close(err[1]);
  Outcome r;
  if (rc != 0) {
    close(err[0]);
    return r;
  }
  // Reading on its own thread keeps a child that writes much from blocking on a full pipe while
  // the loop below waits for it.
  std::thread reader([&] {
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) r.errors.append(buf, static_cast<size_t>(n));
  });
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // waitpid gives 0 while the child runs; it is polled every 20 ms. After a minute the child is
  // killed, so it ends by a signal and r.status stays -1.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The reader ends once the write ends are closed, so it is joined before its descriptor is
  // closed.
  reader.join();
  close(err[0]);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace

TEST(NoDisplay, BothProgramsSaySoAndExitWithStatusOne) {
  // The process id in the folder name keeps runs in parallel apart.
  const fs::path home = fs::path(testing::TempDir()) / ("qz-nodisplay-" + std::to_string(getpid()));
  fs::create_directories(home);
  const std::string base = "HOME=" + home.string();
  struct {
    const char* program;
    const char* name;
  } programs[] = {{QZ_GATHREL_PROGRAM, "Gathrel"}, {QZ_TRACKER_PROGRAM, "QuarvaneZiva"}};
  struct {
    std::vector<std::string> environment;
    const char* why;
  } places[] = {
      {{base, "PATH=/usr/bin:/bin"}, "neither DISPLAY nor WAYLAND_DISPLAY is set."},
      {{base, "PATH=/usr/bin:/bin", "DISPLAY=:9999"}, "the display \":9999\" could not be opened."},
  };
  // Each of the two programs runs in each of the two places, four runs in all.
  for (const auto& p : programs)
    for (const auto& place : places) {
      const Outcome r = runProgram(p.program, place.environment);
      EXPECT_EQ(r.status, 1) << p.name << ": " << r.errors;
      EXPECT_NE(r.errors.find(std::string(p.name) + " needs a graphical display: " + place.why), std::string::npos)
          << r.errors;
      EXPECT_EQ(r.errors.find("Reinstalling"), std::string::npos) << r.errors;
    }
  fs::remove_all(home);
}
