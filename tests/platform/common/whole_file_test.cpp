// Saving files whole: each failure made to happen for real (a file-size
// limit, a full tmpfs, a folder that refuses new files), with the message
// and the folder's content checked, and the order of the syncs seen from
// the system calls themselves.
#include "platform/common/whole_file.h"

#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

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

// A name as long as the folder allows (255 bytes, here with a character of
// two bytes across the place where the temporary name is cut) saves.
TEST_F(WholeFileTest, ANameAsLongAsTheFolderAllowsSaves) {
  for (const size_t length : {253u, 255u}) {
    std::string name = std::string(length - 13, 'h') + "-20240229.vyx";
    name.replace(246, 2, "\xC3\xA9");  // bytes 246 and 247: the temporary name keeps 247
    ASSERT_EQ(name.size(), length);
    EXPECT_EQ(saveError([&] { plat::saveWholeFile(dir_.string(), name, "scan\r\n"); }), "saved") << length;
    EXPECT_EQ(folderContents(dir_.string()), (std::map<std::string, std::string>{{name, "scan\r\n"}})) << length;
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

// ---- the syncs ------------------------------------------------------------------

// Before success is reported the file is synced under its temporary name,
// then put in place, then the folder is synced: a power cut after the
// report keeps the file.
TEST_F(WholeFileTest, TheFileAndThenItsFolderAreSyncedBeforeSuccess) {
  for (const bool replacing : {false, true}) {
    if (replacing) put(dir_ / "PC01.vyx", "earlier");
    calls.clear();
    recording = true;
    plat::saveWholeFile(dir_.string(), "PC01.vyx", "scan");
    recording = false;
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    EXPECT_TRUE(std::regex_match(calls[0], std::regex(R"(sync file \.PC01\.vyx\.\w{6})"))) << calls[0];
    EXPECT_EQ(calls[1], (replacing ? "exchange " : "rename ") + calls[0].substr(10) + " PC01.vyx");
    EXPECT_EQ(calls[2], "sync folder " + dir_.filename().string());
  }
}

}  // namespace
