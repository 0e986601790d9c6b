// Saving files whole: each failure made to happen for real (a file-size
// limit, a full tmpfs, a folder that refuses new files), with the message
// and the folder's content checked, and the order of the syncs seen from
// the system calls themselves.
#include "platform/common/whole_file.h"
#include "platform/common/text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <chrono>
#include <regex>
#include <thread>

#include "support/case_names.h"
#include "support/full_disk.h"

namespace fs = std::filesystem;
using testsupport::folderContents;

// ---- what the unit asks of the system, recorded on the way ---------------------

namespace {
bool recording = false;
std::vector<std::string> calls;

std::string pathOf(int fd) {
  char buf[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  return n > 0 ? fs::path(std::string(buf, size_t(n))).filename().string() : "?";
}
template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
  if (recording) {
    struct stat st {};
    fstat(fd, &st);
    calls.push_back((S_ISDIR(st.st_mode) ? "sync folder " : "sync file ") + pathOf(fd));
  }
  return real<int (*)(int)>("fsync")(fd);
}

extern "C" int renameat2(int oldFd, const char* oldName, int newFd, const char* newName, unsigned flags) noexcept {
  if (recording)
    calls.push_back(std::string(flags & RENAME_EXCHANGE ? "exchange " : "rename ") + oldName + " " + newName);
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(oldFd, oldName, newFd, newName,
                                                                                    flags);
}

extern "C" int linkat(int oldFd, const char* oldName, int newFd, const char* newName, int flags) noexcept {
  if (recording) calls.push_back(std::string("link ") + newName);
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(oldFd, oldName, newFd, newName, flags);
}

namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("qz-whole-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string saveError(const std::function<void()>& save) {
    try {
      save();
      return "saved";
    } catch (const plat::FileSaveError& e) {
      return e.what();
    }
  }
  fs::path dir_;
};

// ---- a full disk, on both roads ------------------------------------------------

class FullDisk : public WholeFileTest, public ::testing::WithParamInterface<testsupport::FullDiskCase> {};

// The new content does not fit: the message gives the system's reason, the
// file and the folder, and the folder holds what it held before (the
// earlier file whole, no temporary file). In place, the part past the old
// end is written first, so the old content is never cut.
TEST_P(FullDisk, TheEarlierFileStaysWholeAndTheMessageSaysWhy) {
  testsupport::FullDiskScene scene(GetParam(), dir_.string());
  if (!scene.ready()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  const std::string folder = scene.folder();
  put(folder + "/PC01.vyx", "earlier scan\r\n");
  put(folder + "/other.txt", "another file\n");
  ASSERT_TRUE(scene.fill());
  const auto before = folderContents(folder);
  const std::string bytes(64 * 1024, 'x');

  scene.startFailing();
  const std::string message =
      saveError([&] { plat::saveWholeFile(folder, "PC01.vyx", bytes, {"the scan file", {}}); });
  scene.stopFailing();
  EXPECT_EQ(message, "Cannot save the scan file \"PC01.vyx\" in the folder \"" + folder + "\": " +
                         std::strerror(scene.reason()) + ".");
  EXPECT_EQ(folderContents(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Roads, FullDisk, ::testing::ValuesIn(testsupport::fullDiskCases()),
                         testsupport::nameFrom(&testsupport::FullDiskCase::name));

// ---- saves that succeed ----------------------------------------------------------

// Both roads replace the whole content, longer or shorter than before; the
// temporary road keeps the earlier file's access rights, or sets the ones
// asked for.
TEST_F(WholeFileTest, BothRoadsReplaceTheWholeContent) {
  const struct {
    const char* name;
    bool inPlace;
    std::string earlier, now;
  } cases[] = {{"longer", false, "short\n", std::string(10000, 'n')},
               {"shorter", false, std::string(10000, 'o'), "short\n"},
               {"longer in place", true, "short\n", std::string(10000, 'n')},
               {"shorter in place", true, std::string(10000, 'o'), "short\n"},
               {"emptied in place", true, "old\n", ""}};
  for (const auto& c : cases) {
    put(dir_ / "f.txt", c.earlier);
    fs::permissions(dir_ / "f.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read | fs::perms::others_write);
    {
      std::optional<testsupport::NoNewFiles> refuse;
      if (c.inPlace) refuse.emplace(dir_.string());
      EXPECT_EQ(saveError([&] { plat::saveWholeFile(dir_.string(), "f.txt", c.now); }), "saved") << c.name;
    }
    EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{"f.txt", c.now}})) << c.name;
    if (!c.inPlace) {
      EXPECT_EQ(fs::status(dir_ / "f.txt").permissions() & fs::perms::all, fs::perms(0646)) << c.name;
    }
  }
  plat::saveWholeFile(dir_.string(), "private", "x", {"the store", 0600});
  EXPECT_EQ(fs::status(dir_ / "private").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A folder that refuses new files and holds no file of that name: nothing
// is written, and the message says why.
TEST_F(WholeFileTest, AFolderThatRefusesNewFilesAndHasNoneOfThatName) {
  put(dir_ / "other", "x");
  std::string message;
  {
    testsupport::NoNewFiles refuse(dir_.string());
    message = saveError([&] { plat::saveWholeFile(dir_.string(), "new.txt", "text"); });
  }
  EXPECT_EQ(message, "Cannot save the file \"new.txt\" in the folder \"" + dir_.string() + "\": Permission denied.");
  EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{"other", "x"}}));
}

// A name as long as the folder allows saves, new and over itself; the
// hidden name it is written under beside the earlier file fits too and is
// cut between characters (two-byte ones starting at even and at odd bytes).
TEST_F(WholeFileTest, ANameAsLongAsTheFolderAllowsSaves) {
  std::string even, odd = "h";
  for (int i = 0; i < 121; ++i) even += "\xC3\xA9";
  for (int i = 0; i < 120; ++i) odd += "\xC3\xA9";
  odd += "h";
  for (const std::string& stem : {even, odd}) {
    const std::string name = stem + "-20240229.vyx";
    ASSERT_EQ(name.size(), 255u);
    EXPECT_EQ(saveError([&] { plat::saveWholeFile(dir_.string(), name, "scan\r\n"); }), "saved");
    calls.clear();
    recording = true;
    EXPECT_EQ(saveError([&] { plat::saveWholeFile(dir_.string(), name, "again\r\n"); }), "saved");
    recording = false;
    EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{name, "again\r\n"}}));
    ASSERT_GE(calls.size(), 2u);
    const std::string hidden = calls[1].substr(5);
    EXPECT_LE(hidden.size(), 255u);
    EXPECT_TRUE(plat::isValidUtf8(hidden)) << hidden;
    fs::remove(dir_ / name);
  }
}

// A relative folder is named from the current one, also after that was
// removed (never ".").
TEST_F(WholeFileTest, ARemovedCurrentFolderIsNamedAsTheUserKnowsIt) {
  const fs::path old = fs::current_path();
  const fs::path gone = dir_ / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  const std::string message = saveError([&] { plat::saveWholeFile(".", "PC01.vyx", "scan"); });
  fs::current_path(old);
  EXPECT_EQ(message, "Cannot save the file \"PC01.vyx\" in the folder \"" + gone.string() +
                         "\": No such file or directory.");
  EXPECT_EQ(plat::folderShownAs("sub/dir"), old.string() + "/sub/dir");
  EXPECT_EQ(plat::folderShownAs("/abs"), "/abs");
}

// ---- sets of files: all or none -------------------------------------------------

TEST_F(WholeFileTest, ASetIsSavedWholeOrNotAtAll) {
  put(dir_ / "page.html", "earlier page 1");
  put(dir_ / "page_3.html", "earlier page 3");
  const auto before = folderContents(dir_.string());
  // The third page is past the size limit: nothing changes.
  std::string message;
  {
    testsupport::FileSizeLimit limit(4096);
    message = saveError([&] {
      plat::FileSet set(dir_.string(), {"the report", {}});
      set.add("page.html", "new page 1");
      set.add("page_2.html", "new page 2");
      set.add("page_3.html", std::string(8192, '3'));
      set.commit();
    });
  }
  EXPECT_EQ(message, "Cannot save the report \"page_3.html\" in the folder \"" + dir_.string() + "\": File too large.");
  EXPECT_EQ(folderContents(dir_.string()), before);

  // A page that cannot take its place (a folder of its name appeared): the
  // pages already in place go back to what they were.
  message = saveError([&] {
    plat::FileSet set(dir_.string(), {"the report", {}});
    set.add("page.html", "new page 1");
    set.add("page_2.html", "new page 2");
    fs::create_directory(dir_ / "page_2.html");
    set.commit();
  });
  EXPECT_EQ(message, "Cannot save the report \"page_2.html\" in the folder \"" + dir_.string() + "\": File exists.");
  fs::remove(dir_ / "page_2.html");
  EXPECT_EQ(folderContents(dir_.string()), before);

  // In a folder that refuses new files, every page must already be there.
  {
    testsupport::NoNewFiles refuse(dir_.string());
    message = saveError([&] {
      plat::FileSet set(dir_.string(), {"the report", {}});
      set.add("page.html", "new page 1");
      set.add("page_2.html", "new page 2");
      set.commit();
    });
  }
  EXPECT_EQ(message, "Cannot save the report \"page_2.html\" in the folder \"" + dir_.string() +
                         "\": Permission denied.");
  EXPECT_EQ(folderContents(dir_.string()), before);

  plat::FileSet set(dir_.string());
  set.add("page.html", "new page 1");
  set.add("page_2.html", "new page 2");
  set.commit();
  EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{"page.html", "new page 1"},
                                                                              {"page_2.html", "new page 2"},
                                                                              {"page_3.html", "earlier page 3"}}));
}

// ---- links and what is not a file ----------------------------------------------

// Every name below a folder, links and folders too: a link as "-> <its
// target>", a folder as "<folder>", a file as its content.
std::map<std::string, std::string> sceneOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink())
      out[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[name] = "<folder>";
    else if (it->is_regular_file())
      out[name] = folderContents(it->path().parent_path().string())[it->path().filename().string()];
    else
      out[name] = "<other>";
  }
  return out;
}

struct LinkCase {
  std::string name;
  // What is there before: "path=text" a file, "path->target" a link
  // ("$" in a target is the scene's folder), "path/" a folder.
  std::vector<std::string> scene;
  // "saved" and the file written (path=text), or the message's reason.
  std::string outcome;
  std::string written;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"relative link", {"a/", "b/", "b/real.vyx=earlier", "a/x.vyx->../b/real.vyx"}, "saved", "b/real.vyx"},
    {"absolute link", {"a/", "b/", "b/real.vyx=earlier", "a/x.vyx->$/b/real.vyx"}, "saved", "b/real.vyx"},
    {"chain of links",
     {"a/", "b/", "c/", "c/real.vyx=earlier", "b/mid.vyx->$/c/real.vyx", "a/x.vyx->../b/mid.vyx"},
     "saved",
     "c/real.vyx"},
    {"dangling link", {"a/", "b/", "a/x.vyx->../b/new.vyx"}, "saved", "b/new.vyx"},
    {"link through a linked folder",
     {"a/", "c/", "c/real.vyx=earlier", "d->c", "a/x.vyx->../d/real.vyx"},
     "saved",
     "c/real.vyx"},
    {"link to a folder", {"a/", "b/", "a/x.vyx->../b"}, "Cannot save the file \"b\" in the folder \"$\": Is a directory.", ""},
    {"loop of links",
     {"a/", "a/x.vyx->y.vyx", "a/y.vyx->x.vyx"},
     "Cannot save the file \"x.vyx\" in the folder \"$/a\": Too many levels of symbolic links.",
     ""},
};

class Links : public WholeFileTest, public ::testing::WithParamInterface<LinkCase> {};

// A link is followed to its target, at every level, and the target is
// saved whole in its own folder; a dangling link makes its target; the
// link itself stays as it was.
TEST_P(Links, TheTargetIsSavedAndTheLinkStays) {
  const LinkCase& c = GetParam();
  auto withFolder = [&](std::string text) {
    for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, dir_.string());
    return text;
  };
  for (const std::string& item : c.scene) {
    if (item.back() == '/') {
      fs::create_directory(dir_ / item);
    } else if (const size_t arrow = item.find("->"); arrow != std::string::npos) {
      fs::create_symlink(withFolder(item.substr(arrow + 2)), dir_ / item.substr(0, arrow));
    } else {
      const size_t eq = item.find('=');
      put(dir_ / item.substr(0, eq), item.substr(eq + 1));
    }
  }
  auto expected = sceneOf(dir_);
  const std::string message = saveError([&] { plat::saveWholeFile((dir_ / "a").string(), "x.vyx", "new scan"); });
  EXPECT_EQ(message, withFolder(c.outcome));
  if (!c.written.empty()) expected[c.written] = "new scan";
  EXPECT_EQ(sceneOf(dir_), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Links, ::testing::ValuesIn(kLinkCases), testsupport::nameFrom(&LinkCase::name));

// A named pipe, a socket or a device is not replaced by a file: the message
// says what is there, and it stays.
TEST_F(WholeFileTest, WhatIsNotAFileIsRefusedAndNamed) {
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> make;
    std::string file, folder, reason;
  } cases[] = {
      {"named pipe", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }, "x", "", "a named pipe"},
      {"socket",
       [](const fs::path& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         return s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && close(s) == 0;
       },
       "x", "", "a socket"},
      {"device", [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, "x", "",
       "a character device"},
      {"link to a device", [](const fs::path& p) { return symlink("/dev/null", p.c_str()) == 0; }, "null", "/dev",
       "a character device"},
  };
  for (const auto& c : cases) {
    const fs::path target = dir_ / "x";
    if (!c.make(target)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here (" << std::strerror(errno) << ")\n";
      continue;
    }
    const auto before = sceneOf(dir_);
    EXPECT_EQ(saveError([&] { plat::saveWholeFile(dir_.string(), "x", "text"); }),
              "Cannot save the file \"" + c.file + "\" in the folder \"" + (c.folder.empty() ? dir_.string() : c.folder) +
                  "\": It is " + c.reason + ", not a file.")
        << c.name;
    EXPECT_EQ(sceneOf(dir_), before) << c.name;
    fs::remove(target);
  }
}

// ---- owners ---------------------------------------------------------------------

// A file replaced by root keeps its owner, group and access rights.
TEST_F(WholeFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user (not root)";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  put(dir_ / "PC01.vyx", "earlier");
  ASSERT_EQ(chown((dir_ / "PC01.vyx").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod((dir_ / "PC01.vyx").c_str(), 0640), 0);
  plat::saveWholeFile(dir_.string(), "PC01.vyx", "scan");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "PC01.vyx").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{"PC01.vyx", "scan"}}));
}

// ---- other processes: a second writer, a writer killed ---------------------------

// tests/platform/common/writer saving a report of `pages` pages of `bytes`
// bytes of `fill` into `folder`, with its own settings in `environment`.
class Writer {
 public:
  Writer(const fs::path& folder, int pages, size_t bytes, char fill, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string args[] = {QZ_WHOLE_FILE_WRITER, folder.string(), "report.html", std::to_string(pages),
                                std::to_string(bytes), std::string(1, fill)};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Writer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(input_);
    close(output_);
  }
  // Its output up to the first line in `lines` (within a minute): that line.
  std::string waitFor(const std::vector<std::string>& lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      for (size_t end; (end = text_.find('\n')) != std::string::npos;) {
        const std::string line = text_.substr(0, end);
        text_.erase(0, end + 1);
        said_ += line + "\n";
        for (const auto& l : lines)
          if (line == l) return line;
      }
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(output_, buf, sizeof buf);
      if (n <= 0) break;
      text_.append(buf, size_t(n));
    }
    return "(not seen; it said: " + said_ + text_ + ")";
  }
  // Goes on from "WAITING".
  void goOn() { [[maybe_unused]] const ssize_t n = write(input_, "\n", 1); }
  void killHard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The exit status once it ended by itself (-1 otherwise).
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string text_, said_;
};

// The pages' names: report.html, report_2.html, ...
std::map<std::string, std::string> reportPages(int pages, size_t bytes, char fill) {
  std::map<std::string, std::string> out;
  for (int i = 1; i <= pages; ++i)
    out[i == 1 ? "report.html" : "report_" + std::to_string(i) + ".html"] = std::string(bytes, fill);
  return out;
}

// The names whose content differs from `want`'s, or that only one of the
// two has ("" when none): a short message for folders of many pages.
std::string differences(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& want) {
  std::string out;
  for (const auto& [name, content] : now)
    if (!want.count(name))
      out += " extra " + name;
    else if (want.at(name) != content)
      out += " changed " + name;
  for (const auto& [name, content] : want)
    if (!now.count(name)) out += " missing " + name;
  return out;
}

// Two processes save the same file at once, both with their content
// written and about to put it in place: both succeed, and the file is the
// whole content of one of them, new or replacing one.
TEST_F(WholeFileTest, TwoWritersAtOnceTheLastSaveWinsWhole) {
  for (const bool existing : {false, true}) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    if (existing) put(dir_ / "out/report.html", "earlier");
    const std::string barrier = "QZ_WRITER_BARRIER=" + (dir_ / "barrier").string() + ":2";
    constexpr size_t kBytes = 256 * 1024;
    Writer a(dir_ / "out", 1, kBytes, 'a', {barrier});
    Writer b(dir_ / "out", 1, kBytes, 'b', {barrier});
    EXPECT_EQ(a.waitFor({"SAVED"}), "SAVED") << (existing ? "existing" : "new");
    EXPECT_EQ(b.waitFor({"SAVED"}), "SAVED") << (existing ? "existing" : "new");
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    const auto now = folderContents((dir_ / "out").string());
    EXPECT_TRUE(now == reportPages(1, kBytes, 'a') || now == reportPages(1, kBytes, 'b'))
        << (existing ? "existing:" : "new:") << differences(now, reportPages(1, kBytes, 'a'));
  }
}

struct CrashCase {
  std::string name;
  std::vector<std::string> environment;  // of the writer that is killed
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }


class KilledWriter : public WholeFileTest, public ::testing::WithParamInterface<CrashCase> {};

// A writer killed with -9 while it saves a report of 600 pages over an
// earlier one: the next save of the report leaves nothing of it behind
// (written unnamed, there was nothing to leave; written under hidden names,
// because the file system has no unnamed files or the process few
// descriptors, or while the pages go in place, the next save removes them).
TEST_P(KilledWriter, TheNextSaveLeavesNothingBehind) {
  constexpr int kPages = 600;
  constexpr size_t kBytes = 2048;
  {
    Writer earlier(dir_, kPages, kBytes, 'e');
    ASSERT_EQ(earlier.waitFor({"SAVED"}), "SAVED");
  }
  {
    Writer killed(dir_, kPages, kBytes, 'k', GetParam().environment);
    ASSERT_EQ(killed.waitFor({"WAITING", "SAVED"}), "WAITING");
    killed.killHard();
  }
  Writer next(dir_, kPages, kBytes, 'n');
  ASSERT_EQ(next.waitFor({"SAVED"}), "SAVED");
  EXPECT_EQ(differences(folderContents(dir_.string()), reportPages(kPages, kBytes, 'n')), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledWriter,
    ::testing::Values(CrashCase{"while writing the pages", {"QZ_WRITER_WAIT=add:400"}},
                      CrashCase{"while writing with few descriptors",
                                {"QZ_WRITER_WAIT=add:400", "QZ_WRITER_DESCRIPTORS=100"}},
                      CrashCase{"while placing the pages", {"QZ_WRITER_WAIT=place:400"}}),
    testsupport::nameFrom(&CrashCase::name));

// A save under way in another process is left alone: its hidden files stay
// while a second save of the same report goes through, and it then ends
// as it would have.
TEST_F(WholeFileTest, ASaveUnderWayElsewhereIsLeftAlone) {
  constexpr int kPages = 300;
  Writer first(dir_, kPages, 1024, 'f', {"QZ_WRITER_WAIT=add:200", "QZ_WRITER_DESCRIPTORS=100"});
  ASSERT_EQ(first.waitFor({"WAITING"}), "WAITING");
  const auto hidden = [&] {
    size_t n = 0;
    for (const auto& [name, content] : folderContents(dir_.string())) n += name.front() == '.';
    return n;
  };
  const size_t aside = hidden();
  EXPECT_GT(aside, 0u);
  {
    Writer second(dir_, kPages, 1024, 's');
    EXPECT_EQ(second.waitFor({"SAVED"}), "SAVED");
  }
  EXPECT_EQ(hidden(), aside);
  first.goOn();
  EXPECT_EQ(first.waitFor({"SAVED"}), "SAVED");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(differences(folderContents(dir_.string()), reportPages(kPages, 1024, 'f')), "");
}

// ---- the syncs ------------------------------------------------------------------

// Before success is reported the file is synced (still without a name),
// then put in place (a new one by its name, else by a hidden name exchanged
// with the earlier file), then the folder is synced: a power cut after the
// report keeps the file.
TEST_F(WholeFileTest, TheFileAndThenItsFolderAreSyncedBeforeSuccess) {
  for (const bool replacing : {false, true}) {
    if (replacing) put(dir_ / "PC01.vyx", "earlier");
    calls.clear();
    recording = true;
    plat::saveWholeFile(dir_.string(), "PC01.vyx", "scan");
    recording = false;
    ASSERT_EQ(calls.size(), replacing ? 4u : 3u) << ::testing::PrintToString(calls);
    EXPECT_TRUE(std::regex_match(calls[0], std::regex(R"(sync file #\d+ \(deleted\))"))) << calls[0];
    if (replacing) {
      EXPECT_TRUE(std::regex_match(calls[1], std::regex(R"(link \.PC01\.vyx\.[0-9a-f]{8}-\d+-\d+-\w{6})"))) << calls[1];
      EXPECT_EQ(calls[2], "exchange " + calls[1].substr(5) + " PC01.vyx");
    } else {
      EXPECT_EQ(calls[1], "link PC01.vyx");
    }
    EXPECT_EQ(calls.back(), "sync folder " + dir_.filename().string());
  }
}

}  // namespace
