// A process that saves a report of many pages through the whole-file saver,
// for the tests of two writers at once and of a writer killed on the way.
//
//   whole_file_writer FOLDER NAME PAGES BYTES FILL
//
// Saves NAME, then NAME_2 ... NAME_<PAGES> (before the extension) as one set,
// each page BYTES bytes of the character FILL. Prints "SAVED", or the
// failure's message, and exits 0 or 1. Read only here:
//   QZ_WRITER_WAIT=add:N     before the N-th page is written aside,
//   QZ_WRITER_WAIT=place:N   before the N-th page is put in place:
//                            prints "WAITING" and goes on at a line (or the
//                            end) of standard input
//   QZ_WRITER_BARRIER=PATH:N before the first page is put in place, makes
//                            PATH.<pid> and waits until N such files exist
//   QZ_WRITER_DESCRIPTORS=N  at most N open files (the soft limit)
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/common/whole_file.h"

namespace {

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void waitForInput() {
  say("WAITING");
  char c = 0;
  while (::read(0, &c, 1) == 1 && c != '\n') {
  }
}

// "add:N" or "place:N": N when the kind matches, else 0.
int waitAt(const std::string& kind) {
  const std::string wait = envText("QZ_WRITER_WAIT");
  return wait.rfind(kind + ":", 0) == 0 ? std::atoi(wait.c_str() + kind.size() + 1) : 0;
}

void barrier() {
  const std::string setting = envText("QZ_WRITER_BARRIER");
  const size_t colon = setting.rfind(':');
  if (colon == std::string::npos) return;
  const std::string path = setting.substr(0, colon);
  const int count = std::atoi(setting.c_str() + colon + 1);
  std::FILE* mark = std::fopen((path + "." + std::to_string(::getpid())).c_str(), "w");
  if (mark) std::fclose(mark);
  const auto parent = std::filesystem::path(path).parent_path();
  const std::string stem = std::filesystem::path(path).filename().string() + ".";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(parent))
      if (e.path().filename().string().rfind(stem, 0) == 0) ++seen;
    if (seen >= count) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A page goes in place under its own name (never a hidden one).
void placing(const char* newName) {
  if (newName[0] == '.') return;
  static int placed = 0;
  if (++placed == 1) barrier();
  if (placed == waitAt("place")) waitForInput();
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int oldFd, const char* oldName, int newFd, const char* newName, unsigned flags) noexcept {
  placing(newName);
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(oldFd, oldName, newFd, newName,
                                                                                    flags);
}

extern "C" int linkat(int oldFd, const char* oldName, int newFd, const char* newName, int flags) noexcept {
  placing(newName);
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(oldFd, oldName, newFd, newName, flags);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FOLDER NAME PAGES BYTES FILL\n", argv[0]);
    return 2;
  }
  if (const std::string n = envText("QZ_WRITER_DESCRIPTORS"); !n.empty()) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::strtoul(n.c_str(), nullptr, 10);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  const std::string name = argv[2];
  const size_t dot = name.rfind('.');
  const int pages = std::atoi(argv[3]);
  const std::string bytes(std::strtoul(argv[4], nullptr, 10), argv[5][0]);
  try {
    plat::FileSet set(argv[1], {"the report", {}});
    for (int page = 1; page <= pages; ++page) {
      if (page == waitAt("add")) waitForInput();
      set.add(page == 1 ? name : name.substr(0, dot) + "_" + std::to_string(page) + name.substr(dot), bytes);
    }
    set.commit();
  } catch (const plat::FileSaveError& e) {
    say(e.what());
    return 1;
  }
  say("SAVED");
  return 0;
}
