// ReadSettings and the start-up read of the connection settings.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <ibase.h>
#include <nlohmann/json.hpp>

#include "platform/live/user_store.h"
#include "platform/platform.h"
#include "platform/registry_json.h"
#include "support/case_names.h"
#include "tests/tracker/core/db_fixture.h"

namespace {

using plat::RegType;

// The nine Globini fields that ReadSettings sets, kept together so they can be preset and compared
// in one call.
struct Vars {
  QString DBPATH, DBPASS, DBSERVER, LOGFILE, LNGFILE, DATEFORMAT, SEARCHSTR;
  bool EXEAUDIT;
  qint32 MAXSEARCHINT;
};

void setVars(Globini& g, const Vars& v) {
  g.DBPATH = v.DBPATH;
  g.DBPASS = v.DBPASS;
  g.DBSERVER = v.DBSERVER;
  g.LOGFILE = v.LOGFILE;
  g.LNGFILE = v.LNGFILE;
  g.DATEFORMAT = v.DATEFORMAT;
  g.SEARCHSTR = v.SEARCHSTR;
  g.EXEAUDIT = v.EXEAUDIT;
  g.MAXSEARCHINT = v.MAXSEARCHINT;
}

void expectVars(const Globini& g, const Vars& w) {
  EXPECT_EQ(g.DBPATH, w.DBPATH);
  EXPECT_EQ(g.DBPASS, w.DBPASS);
  EXPECT_EQ(g.DBSERVER, w.DBSERVER);
  EXPECT_EQ(g.LOGFILE, w.LOGFILE);
  EXPECT_EQ(g.LNGFILE, w.LNGFILE);
  EXPECT_EQ(g.DATEFORMAT, w.DATEFORMAT);
  EXPECT_EQ(g.SEARCHSTR, w.SEARCHSTR);
  EXPECT_EQ(g.EXEAUDIT, w.EXEAUDIT);
  EXPECT_EQ(g.MAXSEARCHINT, w.MAXSEARCHINT);
}

// Preset before each read: an expected value equal to one of these shows a field the read left
// untouched.
const Vars kOld = {"old", "oldpass", "oldsrv", "oldlog", "oldlng", "oldfmt", "oldsearch", true, 7};

// A hive whose saves fail after the first (the key's creation).
class FailingHive : public plat::MemoryHive {
 public:
  // The first commit, which creates the key, succeeds; each later one throws a RegistryError.
  void commit() override {
    if (++commits_ > 1) throw plat::RegistryError("disk full");
  }

 private:
  int commits_ = 0;
};

// A data module without a database, its settings kept in `hive`.
struct Module {
  Globini g;
  testsupport::RecordingErrors errors;
  std::unique_ptr<Tdm> dm;
  // `startPath` is put into DBPATH before the Tdm is built, because the constructor reads the
  // connection settings; the lambda's host name becomes the DBSERVER default.
  explicit Module(plat::RegistryHive& hive, QString host = "HOSTNAME-1", QString startPath = {}) {
    qztest::ensureApp();
    g.SettingsKey = kSettingsKey;
    g.DBPATH = startPath;
    dm = std::make_unique<Tdm>(g, hive, errors, [host] { return host; });
  }
};

struct SettingsCase {
  const char* name;
  const char* store;  // fixture registry JSON of HKEY_CURRENT_USER
  Vars want;
  const char* error;  // "" when ReadSettings succeeds
};

const char* kFull = R"({"Software\\Quarvane": {"values": {
  "DBPATH": "srv:/db/", "DBPASS": "pw", "DBSERVER": "S1", "LOGFILE": "l.log", "LNGFILE": "e.lng",
  "DATEFORMAT": "mm/dd/yyyy", "SEARCHSTR": "*.dll;", "EXEAUDIT": 1, "MAXSEARCHINT": 60}}})";

// Lets gtest print a parameter by its case name instead of its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class ReadSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

// Each case presets kOld, reads, checks the exact error text if one is expected, and then compares
// all nine fields either way, so the wanted Vars record what was set before a failure.
TEST_P(ReadSettingsTable, Reads) {
  const auto& c = GetParam();
  plat::MemoryHive hive;
  plat::loadRegistryJson(hive.root(), nlohmann::ordered_json::parse(c.store));
  Module mod(hive, "HOSTNAME-1");
  Globini& g = mod.g;
  Tdm& dm = *mod.dm;
  setVars(g, kOld);
  if (*c.error) {
    try {
      dm.ReadSettings();
      ADD_FAILURE() << "no error";
    } catch (const plat::RegistryError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  } else {
    EXPECT_NO_THROW(dm.ReadSettings());
  }
  expectVars(g, c.want);
}

// The error cases show the read order: MissingExeAudit has read the strings (absent ones as empty)
// but stops before MAXSEARCHINT, and PasswordOfWrongType changes only DBPATH. When the key cannot
// be created, only DBSERVER, SEARCHSTR, EXEAUDIT and MAXSEARCHINT take their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSettingsTable,
    ::testing::Values(
        SettingsCase{"AllPresent", kFull,
                     {"srv:/db/", "pw", "S1", "l.log", "e.lng", "mm/dd/yyyy", "*.dll;", true, 60}, ""},
        SettingsCase{"NoDateFormat",
                     R"({"Software\\Quarvane": {"values": {"EXEAUDIT": 0, "MAXSEARCHINT": 5}}})",
                     {"", "", "", "", "", "", "", false, 5}, ""},
        SettingsCase{"ExpandStringUnexpanded",
                     R"({"Software\\Quarvane": {"values": {"DATEFORMAT": {"type": "expand_sz", "data": "%X%"},
                        "EXEAUDIT": 0, "MAXSEARCHINT": 5}}})",
                     {"", "", "", "", "", "%X%", "", false, 5}, ""},
        SettingsCase{"MissingExeAudit",
                     R"({"Software\\Quarvane": {"values": {"DBPATH": "p", "SEARCHSTR": "s", "MAXSEARCHINT": 5}}})",
                     {"p", "", "", "", "", "", "s", true, 7}, "Failed to get data for 'EXEAUDIT'"},
        SettingsCase{"PasswordOfWrongType",
                     R"({"Software\\Quarvane": {"values": {"DBPATH": "p", "DBPASS": 12}}})",
                     {"p", "oldpass", "oldsrv", "oldlog", "oldlng", "oldfmt", "oldsearch", true, 7},
                     "Invalid data type for 'DBPASS'"},
        SettingsCase{"IntegerOfWrongType",
                     R"({"Software\\Quarvane": {"values": {"EXEAUDIT": 0, "MAXSEARCHINT": "120"}}})",
                     {"", "", "", "", "", "", "", false, 7}, "Invalid data type for 'MAXSEARCHINT'"},
        SettingsCase{"KeyCannotBeCreated", R"({"Software": {"openable": false}})",
                     {"old", "oldpass", "HOSTNAME-1", "oldlog", "oldlng", "oldfmt", "*.exe;", false, 120},
                     "Failed to create key \\Software\\Quarvane\\"},
        SettingsCase{"KeyMayNotBeWritten", R"({"Software\\Quarvane": {"writable": false}})",
                     {"old", "oldpass", "HOSTNAME-1", "oldlog", "oldlng", "oldfmt", "*.exe;", false, 120},
                     "Failed to create key \\Software\\Quarvane\\"}),
    testsupport::nameFrom(&SettingsCase::name));

// With no key, the read creates it and writes nine values in a fixed order, string settings as Sz
// and the two numbers as Dword; EXEAUDIT is written as 0 and MAXSEARCHINT as 120.
TEST(ReadSettings, FirstUseWritesTheNineDefaultsWithTheirTypes) {
  plat::MemoryHive hive;
  Module mod(hive, "HOSTNAME-1");
  Globini& g = mod.g;
  Tdm& dm = *mod.dm;
  setVars(g, kOld);
  dm.ReadSettings();
  expectVars(g, {"", settingDefault("DBPASS"), "HOSTNAME-1", "", "", "dd/mm/yyyy", "*.exe;", false, 120});
  const plat::RegKey* key = hive.find("Software\\Quarvane");
  ASSERT_NE(key, nullptr);
  struct Want {
    const char* name;
    RegType type;
    std::string text;
    uint32_t number;
  } want[] = {{"DBPATH", RegType::Sz, "", 0},
              {"DBPASS", RegType::Sz, settingDefault("DBPASS").toStdString(), 0},
              {"DBSERVER", RegType::Sz, "HOSTNAME-1", 0},
              {"LOGFILE", RegType::Sz, "", 0},
              {"LNGFILE", RegType::Sz, "", 0},
              {"DATEFORMAT", RegType::Sz, "dd/mm/yyyy", 0},
              {"SEARCHSTR", RegType::Sz, "*.exe;", 0},
              {"EXEAUDIT", RegType::Dword, "", 0},
              {"MAXSEARCHINT", RegType::Dword, "", 120}};
  // The values are compared by position, so both the order of writing and the count matter.
  ASSERT_EQ(key->values.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(key->values[i].name, want[i].name);
    EXPECT_EQ(key->values[i].type, want[i].type);
    if (want[i].type == RegType::Dword) {
      EXPECT_EQ(key->values[i].dword, want[i].number);
    } else {
      EXPECT_EQ(key->values[i].data, want[i].text);
    }
  }
  // The second run reads what the first wrote.
  setVars(g, kOld);
  dm.ReadSettings();
  expectVars(g, {"", settingDefault("DBPASS"), "HOSTNAME-1", "", "", "dd/mm/yyyy", "*.exe;", false, 120});
}

// The key's creation uses the one commit that succeeds, so the first value write fails, and the
// message must name it.
TEST(ReadSettings, AFailedWriteNamesTheValue) {
  FailingHive hive;
  Module mod(hive, "H");
  Tdm& dm = *mod.dm;
  try {
    dm.ReadSettings();
    ADD_FAILURE() << "no error";
  } catch (const plat::RegistryError& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'DBPATH'");
  }
}

// The store is a file under a temporary folder: building the hive and the data module must not
// create it, and the first read must.
TEST(ReadSettings, LiveStoreIsPrivateAndReadBack) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/Quarvane";
  {
    plat::UserStoreHive hive(folder);
    Module mod(hive, "H");
    Tdm& dm = *mod.dm;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(hive.filePath())));  // start-up creates nothing
    dm.ReadSettings();
    // The 0x7777 mask keeps every Qt permission bit, so the file must be read and write for its
    // owner and user and nothing for group or other.
    EXPECT_EQ(QFileInfo(QString::fromStdString(hive.filePath())).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  }
  // A second hive over the same folder with another host name still gets DBSERVER "H", so the
  // values were read back from the file and not made again as defaults.
  plat::UserStoreHive hive(folder);
  Module mod(hive, "OTHER");
  Globini& g = mod.g;
  Tdm& dm = *mod.dm;
  dm.ReadSettings();
  EXPECT_EQ(g.DBSERVER, "H");
  EXPECT_EQ(g.MAXSEARCHINT, 120);
  EXPECT_EQ(g.DATEFORMAT, "dd/mm/yyyy");
}

// --- the start-up read of DBPATH and DBPASS ---------------------------------------

TEST(DataModuleCreate, ReadsConnectionSettingsWithoutCreatingAnything) {
  // An empty or missing DBPATH keeps the start path, and a DBPASS that is missing or not a string
  // gives the built-in default without throwing; the subkey count shows that no key is created at
  // start-up.
  struct Case {
    const char* store;
    const char* path;
    const char* pass;  // "" = the built-in default
  } cases[] = {
      {"{}", "/start/", ""},
      {R"({"Software\\Quarvane": {"values": {"DBPATH": "srv:/db/", "DBPASS": "secret"}}})", "srv:/db/", "secret"},
      {R"({"Software\\Quarvane": {"values": {"DBPATH": "", "DBPASS": "secret"}}})", "/start/", "secret"},
      {R"({"Software\\Quarvane": {"values": {"DBPATH": "srv:/db/", "DBPASS": 5}}})", "srv:/db/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    plat::MemoryHive hive;
    plat::loadRegistryJson(hive.root(), nlohmann::ordered_json::parse(c.store));
    const size_t keysBefore = hive.root().subkeys.size();
    Module mod(hive, "H", "/start/");
    const Globini& g = mod.g;
    EXPECT_EQ(g.DatabaseUser, "SYSDBA");
    EXPECT_EQ(g.DBPATH, c.path);
    EXPECT_EQ(g.DBPASS, *c.pass ? QString(c.pass) : settingDefault("DBPASS"));
    EXPECT_EQ(hive.root().subkeys.size(), keysBefore);
  }
}

// Qt's default locale for one scope; the one before comes back however the
// scope ends.
class ScopedDefaultLocale {
 public:
  // `before_` is initialised before this body runs, so it holds the default from before the
  // change.
  explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedDefaultLocale() { QLocale::setDefault(before_); }

 private:
  const QLocale before_;  // a default-made QLocale is the default
};

TEST(DataModule, ServerPathsAndNumbersIgnoreTheLocale) {
  plat::MemoryHive hive;
  Module mod(hive, "H");
  Globini& g = mod.g;
  Tdm& dm = *mod.dm;
  // A `\\server\share\folder\` path becomes `server:share:\folder\` followed by the database file
  // name.
  g.DBPATH = "\\\\srv\\c\\data\\";
  EXPECT_EQ(dm.databaseName(), "srv:c:\\data\\quarvane.fdb");
  g.DBPATH = "127.0.0.1:/var/lib/firebird/3.0/data/";
  EXPECT_EQ(dm.databaseName(), "127.0.0.1:/var/lib/firebird/3.0/data/quarvane.fdb");
  // A server with no share or folder: the connection is refused with the reason.
  g.DBPATH = "\\\\srv";
  EXPECT_THROW(dm.ConnectDatabase(), std::invalid_argument);
  // The German locale writes a decimal comma and groups thousands; the expected texts have a dot,
  // two decimals and no grouping.
  ScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(dm.formatField(SQL_INT64, 2047.5), "2047.50");
  EXPECT_EQ(dm.formatField(SQL_LONG, 1234567), "1234567");
}

}  // namespace
