// The persistent per-user registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/common/text.h"
#include "platform/live/user_store.h"
#include "platform/registry.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qz-store-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    folder_ = base_ + "/config/Quarvane";
  }
  void TearDown() override { fs::remove_all(base_); }
  static unsigned mode(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
  std::string base_, folder_;
};

TEST_F(UserStoreTest, RoundTripKeepsTypesAndIsPrivate) {
  {
    UserStoreHive hive(folder_);
    EXPECT_FALSE(fs::exists(hive.filePath()));  // reading creates nothing
    Registry reg(hive);
    ASSERT_TRUE(reg.openKey("\\Software\\Quarvane\\", true));
    reg.writeString("DBPATH", "srv:/data/");
    reg.writeExpandString("DATEFORMAT", "%X% dd");
    reg.writeInteger("MAXSEARCHINT", -5);
    reg.writeBinaryData("Blob", std::string("\x00\xff\x10", 3));
    reg.writeString("Latin", std::string("caf\xe9", 4));  // not UTF-8: kept as bytes
    // Nor are an overlong form and a surrogate, which a JSON text cannot hold.
    reg.writeString("Overlong", "\xC0\xAF");
    reg.writeString("Surrogate", "\xED\xA0\x80");
    reg.openKey("\\Software\\Empty", true);
  }
  UserStoreHive again(folder_);
  Registry reg(again);
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Quarvane"));
  EXPECT_EQ(reg.readString("DBPATH"), "srv:/data/");
  EXPECT_EQ(reg.getDataType("DATEFORMAT"), RegType::ExpandSz);
  EXPECT_EQ(reg.readString("DATEFORMAT"), "%X% dd");
  EXPECT_EQ(reg.readInteger("MAXSEARCHINT"), -5);
  EXPECT_EQ(reg.readBinaryData("Blob", 16), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(reg.readString("Latin"), std::string("caf\xe9", 4));
  EXPECT_EQ(reg.readString("Overlong"), "\xC0\xAF");
  EXPECT_EQ(reg.readString("Surrogate"), "\xED\xA0\x80");
  EXPECT_TRUE(reg.keyExists("\\Software\\Empty"));

  EXPECT_EQ(mode(folder_), 0700u);
  EXPECT_EQ(mode(again.filePath()), 0600u);
  // Only the store itself is left: the temporary files were renamed.
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(UserStoreTest, HandEditedValueKeepsItsType) {
  fs::create_directories(folder_);
  std::ofstream(folder_ + "/hkcu.json")
      << R"({"Software\\Quarvane": {"values": {"EXEAUDIT": "1", "MAXSEARCHINT": 7}}})";
  UserStoreHive hive(folder_);
  Registry reg(hive);
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Quarvane"));
  EXPECT_EQ(reg.readInteger("MAXSEARCHINT"), 7);
  try {
    reg.readBool("EXEAUDIT");
    ADD_FAILURE() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'EXEAUDIT'");
  }
}

// A key path of `levels` components, as the store's JSON writes it.
std::string nestedStore(size_t levels) {
  std::string path;
  for (size_t i = 0; i < levels; ++i) path += i ? "\\\\a" : "a";
  return "{\"" + path + "\": {}}";
}

// A value nested `levels` deep after `head`: `open` that many times, then
// `inner`, then `close` as often.
std::string deepValueStore(const std::string& head, const std::string& open, const std::string& inner,
                           const std::string& close, size_t levels) {
  std::string text = head;
  for (size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < levels; ++i) text += close;
  return text + std::string(std::count(head.begin(), head.end(), '{'), '}');
}

TEST_F(UserStoreTest, UnreadableStoreIsSetAsideNotLost) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Keys nested deeper than a registry allows would be saved and freed by
  // no end of work (and were, by recursion, until the stack ran out). So
  // would a value nested without end be read, and its error message printed.
  const Case cases[] = {
      {"not JSON", "{ not json"},
      {"keys nested 50,000 levels deep", nestedStore(50000)},
      {"keys nested 400,000 levels deep", nestedStore(400000)},
      {"a value of no known type", R"({"Software": {"values": {"X": {"type": "qword"}}}})"},
      {"a value nested 1,000,000 levels deep", deepValueStore(R"({"k": {"values": {"v": )", "[", "", "]", 1000000)},
      {"dword data nested 1,000,000 levels deep",
       deepValueStore(R"({"k": {"values": {"v": {"type": "dword", "data": )", "[", "", "]", 1000000)},
      {"a value name nested 1,000,000 levels deep",
       deepValueStore(R"({"k": {"values": )", R"({"v": )", "1", "}", 1000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/hkcu.json") << c.text;
    UserStoreHive hive(folder_);
    EXPECT_TRUE(hive.root().subkeys.empty());
    // Reading alone changes no file (the scanner only reads).
    std::string kept;
    EXPECT_TRUE(readTextFile(folder_ + "/hkcu.json", kept));
    EXPECT_FALSE(fs::exists(folder_ + "/hkcu.json.bad"));
    Registry reg(hive);
    ASSERT_TRUE(reg.openKey("Software\\Quarvane", true));
    reg.writeString("DBPATH", "/srv/");
    EXPECT_TRUE(readTextFile(folder_ + "/hkcu.json.bad", kept));
    EXPECT_TRUE(kept == c.text);
    UserStoreHive again(folder_);
    EXPECT_NE(again.find("Software\\Quarvane"), nullptr);
  }
}

// The unreadable store cannot be set aside (its ".bad" name is taken by a
// folder that is not empty): the save fails with a message that says so and
// writes nothing over the store; once the name is free, the next one works.
TEST_F(UserStoreTest, AStoreThatCannotBeSetAsideIsNotOverwritten) {
  const std::string damaged = "{ not json";
  fs::create_directories(folder_ + "/hkcu.json.bad/taken");
  std::ofstream(folder_ + "/hkcu.json") << damaged;
  UserStoreHive hive(folder_);
  Registry reg(hive);
  const auto expectRefused = [&](const std::function<void()>& save) {
    try {
      save();
      ADD_FAILURE() << "saved over the unreadable store";
    } catch (const RegistryError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("cannot be kept as " + folder_ + "/hkcu.json.bad: "), std::string::npos) << message;
    }
    std::string kept;
    EXPECT_TRUE(readTextFile(folder_ + "/hkcu.json", kept));
    EXPECT_EQ(kept, damaged);
  };
  expectRefused([&] { reg.openKey("Software\\Quarvane", true); });
  ASSERT_TRUE(reg.openKey("Software\\Quarvane", false));  // made, not saved
  expectRefused([&] { reg.writeString("DBPATH", "/srv/"); });

  fs::remove_all(folder_ + "/hkcu.json.bad");
  reg.writeString("DBPASS", "later");
  std::string kept;
  EXPECT_TRUE(readTextFile(folder_ + "/hkcu.json.bad", kept));
  EXPECT_EQ(kept, damaged);
  UserStoreHive again(folder_);
  Registry check(again);
  ASSERT_TRUE(check.openKeyReadOnly("Software\\Quarvane"));
  EXPECT_EQ(check.readString("DBPATH"), "/srv/");
  EXPECT_EQ(check.readString("DBPASS"), "later");
}

TEST_F(UserStoreTest, KeysNestAtMostTheRegistrysDepth) {
  UserStoreHive hive(folder_);
  Registry reg(hive);
  std::string path = "a";
  for (size_t i = 1; i < kMaxKeyDepth; ++i) path += "\\a";
  EXPECT_TRUE(reg.openKey(path, true));
  reg.closeKey();
  EXPECT_FALSE(reg.openKey(path + "\\deeper", true));
  UserStoreHive again(folder_);
  EXPECT_NE(again.find(path), nullptr);
}

// A name the store's JSON cannot hold fails its own save with the store's
// error, and leaves nothing behind that would fail the saves after it.
TEST_F(UserStoreTest, NameThatIsNotUtf8FailsItsSaveOnly) {
  UserStoreHive hive(folder_);
  Registry reg(hive);
  ASSERT_TRUE(reg.openKey("Software\\Quarvane", true));
  reg.writeString("DBPATH", "/srv/");
  EXPECT_THROW(reg.openKey(std::string("Software\\Caf\xe9"), true), RegistryError);
  ASSERT_TRUE(reg.openKey("\\Software\\Quarvane", true));
  EXPECT_THROW(reg.writeString(std::string("Caf\xe9"), "x"), RegistryError);
  try {
    reg.writeString(std::string("Na\xffme"), "x");
    ADD_FAILURE() << "saved a name that is not UTF-8";
  } catch (const RegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("Na\xc3\xbfme"), std::string::npos) << e.what();
  }
  reg.writeString("DBPASS", "later");  // later saves work
  UserStoreHive again(folder_);
  Registry check(again);
  ASSERT_TRUE(check.openKeyReadOnly("Software\\Quarvane"));
  EXPECT_EQ(check.readString("DBPATH"), "/srv/");
  EXPECT_EQ(check.readString("DBPASS"), "later");
  EXPECT_EQ(check.getValueNames().size(), 2u);
  ASSERT_TRUE(check.openKeyReadOnly("\\Software"));
  EXPECT_EQ(check.getKeyNames(), std::vector<std::string>{"Quarvane"});
}

TEST_F(UserStoreTest, AFailedSaveIsAnErrorAndLeavesNoTemporaryFile) {
  UserStoreHive hive(folder_);
  Registry reg(hive);
  ASSERT_TRUE(reg.openKey("Software\\Quarvane", true));
  // The store's place taken by a folder: the rename fails, also for root.
  fs::remove(hive.filePath());
  fs::create_directories(hive.filePath() + "/occupied");
  EXPECT_THROW(reg.writeString("DBPATH", "new"), RegistryError);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(folder_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(UserStoreTest, FolderFollowsXdgConfigHome) {
  {
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", base_ + "/cfg");
    EXPECT_EQ(userStoreFolder(), base_ + "/cfg/Quarvane");
  }
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
  EXPECT_EQ(userStoreFolder(), std::string(std::getenv("HOME")) + "/.config/Quarvane");
}

}  // namespace
