// The data module: its settings (ReadSettings and the start-up read of the
// connection settings) and its work against a real embedded inventory
// database.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <ibase.h>
#include <nlohmann/json.hpp>

#include "platform/live/user_store.h"
#include "platform/platform.h"
#include "platform/registry_json.h"
#include "support/case_names.h"
#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/qzmeldm_schema.h"

// --- settings ----------------------------------------------------------------

namespace {

using plat::RegType;

// The nine settings ReadSettings fills, kept apart from Globini so a test can set them all at once
// and compare them all at once.
struct Vars {
  QString DBPATH, DBPASS, DBSERVER, LOGFILE, LNGFILE, DATEFORMAT, SEARCHSTR;
  bool EXEAUDIT;
  qint32 MAXSEARCHINT;
};

// Tests load kOld through this first, so any field ReadSettings never reaches keeps its kOld value
// and shows up as such in expectVars.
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

// One EXPECT_EQ per field, so a mismatch names its field and the remaining fields are still
// compared.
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

// Values unlike every default and every stored value in the cases: MAXSEARCHINT 7 differs from the
// default 120 and from the stored 60 and 5, so a 7 after a read proves the field was not written.
const Vars kOld = {"old", "oldpass", "oldsrv", "oldlog", "oldlng", "oldfmt", "oldsearch", true, 7};

// A hive whose saves fail after the first (the key's creation).
class FailingHive : public plat::MemoryHive {
 public:
  // The first commit, made when the key is created, passes; the counter makes the second and every
  // later one throw RegistryError, which lets AFailedWriteNamesTheValue fail on the first value
  // written.
  void commit() override {
    if (++commits_ > 1) throw plat::RegistryError("disk full");
  }

 private:
  int commits_ = 0;
};

// A data module without a database, its settings kept in `hive`.
struct Module {
  // Tdm sees later changes to this object: ServerPathsAndNumbersIgnoreTheLocale sets g.DBPATH
  // after construction and databaseName follows it.
  Globini g;
  testsupport::RecordingErrors errors;
  std::unique_ptr<Tdm> dm;
  // SettingsKey and the start path are set before Tdm is made because its constructor already
  // reads DBPATH and DBPASS from the hive. The lambda copies host, so it stays valid after this
  // constructor returns.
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

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class ReadSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

// The hive is filled from the case's JSON, the fields are set to kOld, and ReadSettings runs. An
// error case must throw RegistryError with exactly its text; either way all nine fields are
// compared afterwards, so error cases also pin down which fields were assigned before the failure.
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

// A missing string reads as empty, not as its default (NoDateFormat), and expand_sz is taken
// unexpanded. MissingExeAudit keeps DBPATH and SEARCHSTR yet leaves EXEAUDIT true and MAXSEARCHINT
// 7 from kOld, so values are read in order and the first failure stops the read. When the key
// cannot be created or written, DBSERVER, SEARCHSTR, EXEAUDIT and MAXSEARCHINT already hold their
// defaults (HOSTNAME-1, *.exe;, false, 120) while the other five keep kOld.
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

// On an empty hive ReadSettings creates the key and writes nine defaults: DBSERVER from the host
// lambda, DATEFORMAT dd/mm/yyyy, SEARCHSTR *.exe;, EXEAUDIT false and MAXSEARCHINT 120.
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
  // The count rules out extra values, and comparing by index pins the write order: seven Sz
  // values, then the two Dword ones.
  ASSERT_EQ(key->values.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(key->values[i].name, want[i].name);
    EXPECT_EQ(key->values[i].type, want[i].type);
    // A Dword's number lives in dword and a string's text in data; EXEAUDIT false is stored as 0.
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

// Key creation is the first commit and passes; writing DBPATH is the second and fails, and the
// error names DBPATH, so each value is committed as it is written and DBPATH goes first.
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

// The file-backed store must not exist before the first ReadSettings; afterwards its masked
// permissions must equal exactly the owner's and user's read and write flags, so any other flag
// fails the comparison.
TEST(ReadSettings, LiveStoreIsPrivateAndReadBack) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/Quarvane";
  {
    plat::UserStoreHive hive(folder);
    Module mod(hive, "H");
    Tdm& dm = *mod.dm;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(hive.filePath())));  // start-up creates nothing
    dm.ReadSettings();
    EXPECT_EQ(QFileInfo(QString::fromStdString(hive.filePath())).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  }
  // The first hive and module died at the end of the block; this one has host OTHER, so DBSERVER H
  // can only be what the first run saved to the file.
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
  // Making the module alone reads DBPATH and DBPASS. An empty or missing DBPATH keeps the start
  // path /start/, a DBPASS that is not text falls back to the built-in default without an
  // exception, and the root's subkey count stays unchanged, so nothing is created.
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
  // before_ is initialised before this body runs, so it captures the default in force before
  // setDefault replaces it.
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
  g.DBPATH = "\\\\srv\\c\\data\\";
  EXPECT_EQ(dm.databaseName(), "srv:c:\\data\\quarvane.fdb");
  g.DBPATH = "127.0.0.1:/var/lib/firebird/3.0/data/";
  EXPECT_EQ(dm.databaseName(), "127.0.0.1:/var/lib/firebird/3.0/data/quarvane.fdb");
  // A server with no share or folder: the connection is refused with the reason.
  g.DBPATH = "\\\\srv";
  EXPECT_THROW(dm.ConnectDatabase(), std::invalid_argument);
  ScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(dm.formatField(SQL_INT64, 2047.5), "2047.50");
  EXPECT_EQ(dm.formatField(SQL_LONG, 1234567), "1234567");
}

}  // namespace

using qztest::DbTest;
using qztest::newComputer;

// --- statements ----------------------------------------------------------------

TEST_F(DbTest, SelectIntegerNoRowIsZeroAndErrorIsOneBoxWithFirebirdsText) {
  // No matching row reads as 0 with no box; a failing statement reads as -1 and raises exactly one
  // error box carrying Firebird's own message.
  EXPECT_EQ(dm_->SelectInteger("select ID from qzcom000 where ID = ?", {12345}), 0);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_EQ(dm_->SelectInteger("select count(*) from nosuchtable"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("Table unknown"), std::string::npos) << errors_.boxes[0].text;
}

// ExecSQLFmt returns the rows touched: each insert 1, the update over both rows 2, and -1 with one
// box on error. Firebird reports unquoted identifiers in upper case, hence NOSUCHCOLUMN.
TEST_F(DbTest, ExecSQLFmtCountsRowsAndReportsOneError) {
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("A")}), 1);
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("B")}), 1);
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set SOFTWARE = SOFTWARE || ?", {QString("x")}), 2);
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set nosuchcolumn = 1"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("NOSUCHCOLUMN"), std::string::npos) << errors_.boxes[0].text;
}

// A null QString is bound as empty text, not NULL, so PRINTER = '' finds the row; a QDateTime is
// bound as a timestamp, so extract gives day 13 and month 1.
TEST_F(DbTest, NullTextBindsAsEmptyTextAndDatesAsTypedValues) {
  const int id = newComputer(*dm_, "PC1");
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, ?)",
                            {id, QString(), QString("LPT1")}), 1);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom070 where PRINTER = ''"), 1);
  const QDateTime when(QDate(2025, 1, 13), QTime(10, 0, 0));
  ASSERT_EQ(dm_->ExecSQLFmt("update qzcom000 set LASTAUDIT = ? where ID = ?", {when, id}), 1);
  EXPECT_EQ(dm_->SelectInteger("select extract(day from LASTAUDIT) from qzcom000 where ID = ?", {id}), 13);
  EXPECT_EQ(dm_->SelectInteger("select extract(month from LASTAUDIT) from qzcom000 where ID = ?", {id}), 1);
}

// --- stored procedures and keys --------------------------------------------------

TEST_F(DbTest, CreateNewWorkstationFindsComputersByTrimmedNameInAnyCase) {
  // Blanks around the name and letter case are ignored: pc01 with a trailing blank, PC01 and Pc01
  // with leading blanks all return the first ID, and the stored name is the trimmed upper-case
  // PC01.
  const int id = newComputer(*dm_, "pc01 ", "", "ann");
  ASSERT_GT(id, 0);
  EXPECT_EQ(newComputer(*dm_, "PC01"), id);
  EXPECT_EQ(newComputer(*dm_, "  Pc01"), id);
  EXPECT_NE(newComputer(*dm_, "PC02"), id);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000"), 2);
  // A new computer joins a work group (here the default one), its user and
  // gets its asset row; a known one keeps what it had.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 c join qzsys100 g on g.ID = c.GROUPID "
                               "where c.ID = ? and g.NAME = 'Unassigned' and g.PARENT = 0", {id}), 1);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 c join qzsys050 u on u.USERID = c.USERID "
                               "where c.ID = ? and u.USERNAME = 'ann'", {id}), 1);
  EXPECT_EQ(countRows("qzcom002", id), 1);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 where MACHINENAME = 'PC01'"), 1);
  // A named group is found or made at the top of the tree.
  const int sales = newComputer(*dm_, "PC03", "Sales");
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 c join qzsys100 g on g.ID = c.GROUPID "
                               "where c.ID = ? and g.NAME = 'Sales'", {sales}), 1);
  // Unassigned and Sales are the only top-level groups, so the earlier calls reused Unassigned
  // rather than making another.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys100 where PARENT = 0"), 2);
}

// Empty and all-blank names both raise the procedure's exception as DbError, no computer row
// remains, and the shared transaction is not left active.
TEST_F(DbTest, CreateNewWorkstationRefusesABlankName) {
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(blank);
    try {
      dm_->execProc("SPCREATENEWWS", {QString(), QString(blank), QString(), QString()});
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("Blank computer is not allowed"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000"), 0);
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

TEST_F(DbTest, SecondAuditMovesTheFirstToThePreviousAuditTables) {
  const int id = newComputer(*dm_, "PC1");
  auto audit = [&](const QString& tag) {
    dm_->execProc("SPCREATESOFT", {id, "Soft " + tag, QString("1"), QString(), QString(), QString(), QString(),
                                   QString(), QString(), QString(), QString(""), QString("")});
    dm_->ExecSQLFmt("insert into qzcom060 (ID, DRIVENUM, DTYPE) values (?, ?, 'Fixed')", {id, "C: " + tag});
    dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, 'LPT1')", {id, "P " + tag});
    dm_->ExecSQLFmt("insert into qzcom080 (ID, DEVICES, DEVDET) values (?, 'Disk', ?)", {id, "D " + tag});
    dm_->ExecSQLFmt("insert into qzcom100 (ID, NETWTYPE, DETAILS) values (?, 'Adapter', ?)", {id, "N " + tag});
    dm_->ExecSQLFmt("insert into qzcom010 (ID, VENDOR, CPUCOUNT) values (?, ?, 1)", {id, tag});
    dm_->ExecSQLFmt("insert into qzcom020 (ID, ADAPTER) values (?, ?)", {id, tag});
    dm_->execProc("SPCREATEEXE", {id, QString("a.exe"), QString("/x"), QString("1"), QString(), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(""), QString("")});
  };
  audit("one");
  // Registering the known computer again is the only step between audits, so it is what moves the
  // current rows into the qztmp tables.
  ASSERT_EQ(newComputer(*dm_, "PC1"), id);
  audit("two");
  ASSERT_EQ(newComputer(*dm_, "PC1"), id);
  audit("three");
  struct Pair {
    const char* current;
    const char* previous;
    const char* key;
  } pairs[] = {{"qzcom050", "qztmp050", "SOFTWARE"}, {"qzcom060", "qztmp060", "DRIVENUM"},
               {"qzcom070", "qztmp070", "PRINTER"},  {"qzcom080", "qztmp080", "DEVDET"},
               {"qzcom100", "qztmp100", "DETAILS"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.current);
    const QString cur = QString("select count(*) from %1 where ID = ? and %2 like '%three'").arg(p.current, p.key);
    const QString prev = QString("select count(*) from %1 where ID = ? and %2 like '%two'").arg(p.previous, p.key);
    // After three audits each current table holds only the three row and each previous table only
    // the two row, so the one rows were dropped, not kept as an older generation.
    EXPECT_EQ(countRows(p.current, id), 1);
    EXPECT_EQ(dm_->SelectInteger(cur, {id}), 1);
    EXPECT_EQ(countRows(p.previous, id), 1);
    EXPECT_EQ(dm_->SelectInteger(prev, {id}), 1);
  }
  // These tables have no previous-audit copy: they hold only the last audit's single row.
  for (const char* t : {"qzcom010", "qzcom020", "qzcom090"}) EXPECT_EQ(countRows(t, id), 1) << t;
  EXPECT_TRUE(errors_.boxes.empty());
}

// Both computers get one row in every dependent table; deleting the first from qzcom000 must empty
// its rows everywhere, qzcom120 matched on USERID, while the second keeps one row in each.
TEST_F(DbTest, DeletingAComputerRemovesAllItsRows) {
  const int id = newComputer(*dm_, "PC1", "", "ann");
  const int other = newComputer(*dm_, "PC2");
  struct Row {
    const char* table;
    const char* idColumn;
  } rows[] = {{"qzcom001", "ID"}, {"qzcom002", "ID"}, {"qzcom010", "ID"}, {"qzcom020", "ID"},
              {"qzcom050", "ID"}, {"qztmp050", "ID"}, {"qzcom060", "ID"}, {"qztmp060", "ID"},
              {"qzcom070", "ID"}, {"qztmp070", "ID"}, {"qzcom080", "ID"}, {"qztmp080", "ID"},
              {"qzcom090", "ID"}, {"qzcom100", "ID"}, {"qztmp100", "ID"}, {"qzcom120", "USERID"}};
  for (int pc : {id, other}) {
    dm_->ExecSQLFmt("insert into qzcom001 (ID, AUDITDATE) values (?, ?)", {pc, QDateTime(QDate(2025, 1, 1), QTime(1, 2, 3))});
    for (const auto& r : rows)
      if (QString(r.table) != "qzcom001" && QString(r.table) != "qzcom002") {
        ASSERT_EQ(dm_->ExecSQLFmt(QString("insert into %1 (%2) values (?)").arg(r.table, r.idColumn), {pc}), 1)
            << r.table;
      }
  }
  ASSERT_EQ(dm_->ExecSQLFmt("delete from qzcom000 where id=?", {id}), 1);
  for (const auto& r : rows) {
    EXPECT_EQ(countRows(r.table, id, r.idColumn), 0) << r.table;
    EXPECT_EQ(countRows(r.table, other, r.idColumn), 1) << r.table;
  }
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys050"), 1);  // users stay
  EXPECT_TRUE(errors_.boxes.empty());
}

// --- connection ----------------------------------------------------------------

TEST_F(DbTest, ConnectTwiceChangesNothingDisconnectTwiceDoesNothing) {
  // Connecting while connected keeps the data and a second disconnect is harmless; without a
  // connection a statement returns -1 with one box, and reconnecting shows the earlier row still
  // there.
  const int id = newComputer(*dm_, "PC1");
  dm_->ConnectDatabase();
  EXPECT_TRUE(dm_->connected());
  EXPECT_EQ(countRows("qzcom000", id), 1);
  dm_->DisconnectDatabase();
  dm_->DisconnectDatabase();
  EXPECT_FALSE(dm_->connected());
  // Without a connection: one error box, nothing anywhere.
  EXPECT_EQ(dm_->ExecSQLFmt("delete from qzcom000"), -1);
  EXPECT_EQ(errors_.boxes.size(), 1u);
  dm_->ConnectDatabase();
  EXPECT_EQ(countRows("qzcom000", id), 1);
}
