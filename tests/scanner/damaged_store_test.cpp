// Both programs started, as a user starts them, on a settings store that
// holds a value nested a million levels deep: each starts with an empty
// store instead of crashing (at this start and every start after). The
// tracker, which writes its settings, keeps the damaged store aside as
// "hkcu.json.bad"; the scanner only reads and leaves it as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

enum class Program { Scanner, Tracker };

struct DamagedStore {
  const char* what;
  Program program;
  std::string store;
};

void PrintTo(const DamagedStore& c, std::ostream* os) { *os << c.what; }

std::string deepValue(const std::string& head, size_t levels) {
  return head + std::string(levels, '[') + std::string(levels, ']') +
         std::string(static_cast<size_t>(std::count(head.begin(), head.end(), '{')), '}');
}

const std::string kDeepValue = deepValue(R"({"k":{"values":{"v":)", 1000000);
const std::string kDeepData = deepValue(R"({"k":{"values":{"v":{"type":"dword","data":)", 1000000);

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits up to a minute for `ready`; false when the process ended first
// (its wait status in `status`) or the minute ran out.
bool waitUntil(pid_t pid, int& status, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The process has made its application object: the display's plug-in is
// loaded, long after the settings store was read.
bool madeItsApplication(pid_t pid) {
  return fileText("/proc/" + std::to_string(pid) + "/maps").find("libqoffscreen") != std::string::npos;
}

class DamagedStoreStart : public ::testing::TestWithParam<DamagedStore> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qz-damaged-store-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    store_ = base_ / "config" / "Quarvane" / "hkcu.json";
    fs::create_directories(store_.parent_path());
    for (const char* folder : {"home", "data", "lock", "program"}) fs::create_directories(base_ / folder);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(base_);
  }

  // Starts `program` on the offscreen display with this test's own home,
  // settings, data and database lock folders.
  void start(const std::string& program) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name != "FIREBIRD_LOCK" &&
          name != "QT_QPA_PLATFORM" && name != "LSAN_OPTIONS")
        env.push_back(entry);
    }
    env.push_back("HOME=" + (base_ / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (base_ / "config").string());
    env.push_back("XDG_DATA_HOME=" + (base_ / "data").string());
    env.push_back("FIREBIRD_LOCK=" + (base_ / "lock").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
#ifdef QZ_LSAN_SUPPRESSIONS
    // The programs check their leaks at exit as the test programs do.
    env.push_back("LSAN_OPTIONS=use_tls=0:suppressions=" QZ_LSAN_SUPPRESSIONS);
#endif
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (base_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // SIGTERM, as a desktop's logout sends it; the wait status.
  int end() {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "still running a minute after SIGTERM";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    return status;
  }

  std::string errors() { return fileText(base_ / "stderr.txt"); }

  fs::path base_, store_;
  pid_t pid_ = -1;
};

TEST_P(DamagedStoreStart, StartsWithAnEmptyStoreAndKeepsTheDamagedOne) {
  const DamagedStore& c = GetParam();
  std::ofstream(store_, std::ios::binary) << c.store;
  const fs::path bad = store_.string() + ".bad";
  int status = 0;
  if (c.program == Program::Scanner) {
    start(QZ_GATHREL_PROGRAM);
    ASSERT_TRUE(waitUntil(pid_, status, [&] { return madeItsApplication(pid_); }))
        << "ended before it started: " << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit")
        << "\n" << errors();
    status = end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << errors();
    // It only reads: the store is left for the tracker's next save to set aside.
    EXPECT_EQ(fileText(store_), c.store);
    EXPECT_FALSE(fs::exists(bad));
    return;
  }
  // The tracker's program folder holds its embedded database.
  const fs::path program = base_ / "program" / "quarvaneziva";
  fs::copy_file(QZ_TRACKER_PROGRAM, program);
  start(program.string());
  // Its first save of the settings it found missing sets the store aside.
  ASSERT_TRUE(waitUntil(pid_, status, [&] { return madeItsApplication(pid_) && fs::exists(bad); }))
      << "ended before it started: " << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit")
      << "\n" << errors();
  status = end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << errors();
  EXPECT_EQ(fileText(bad), c.store);
  // The store written since holds only what the tracker noted itself, as
  // on a first start: the database it made in its program folder.
  const nlohmann::ordered_json saved = nlohmann::ordered_json::parse(fileText(store_));
  EXPECT_FALSE(saved.contains("k")) << saved.dump();
  const nlohmann::ordered_json made = {{"type", "sz"}, {"data", (base_ / "program" / "quarvane.fdb").string()}};
  EXPECT_EQ(saved.value("Software\\QuarvaneZiva", nlohmann::ordered_json::object())["values"]["DatabaseFile"], made)
      << saved.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DamagedStoreStart,
    ::testing::Values(DamagedStore{"scanner value nested a million levels deep", Program::Scanner, kDeepValue},
                      DamagedStore{"scanner dword data nested a million levels deep", Program::Scanner, kDeepData},
                      DamagedStore{"tracker value nested a million levels deep", Program::Tracker, kDeepValue},
                      DamagedStore{"tracker dword data nested a million levels deep", Program::Tracker, kDeepData}),
    testsupport::nameFrom(&DamagedStore::what));

}  // namespace
