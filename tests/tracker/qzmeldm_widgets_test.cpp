// The data module's list fillers, and the transaction discipline of every
// database routine (the fillers among them), against a real embedded
// inventory database; the hourglass of its statements.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "platform/registry_json.h"
#include "tests/tracker/core/db_fixture.h"
#include "tracker/qzmeldm_widgets.h"

using qztest::DbTest;
using qztest::newComputer;

// --- transaction discipline --------------------------------------------------

struct RoutineCase {
  // Shown by SCOPED_TRACE and used as the suffix of each instantiated test's name, so it must be a
  // valid test-name identifier.
  const char* name;
  // Only when true does InactiveStartsAndCommits check that the work survived; for the readers it
  // checks just the flag and the absence of error boxes.
  bool writes;  // its work: a qzsys112 row "ROUTINE" or a computer "ROUTINEPC"
  // The routine on a statement that succeeds, given the data module, a list filler bound to it and
  // a list to fill.
  std::function<void(Tdm&, TdmWidgets&, QTreeWidget&)> run;
  // Each failing variant either expects -1 or expects DbError, according to how that routine
  // reports errors.
  std::function<void(Tdm&, TdmWidgets&, QTreeWidget&)> fail;  // the same routine on a bad statement
};

// Built anew on every call. The order is the parameter index, and its length must match the
// `Range` bound in INSTANTIATE_TEST_SUITE_P, so a new case needs that bound raised too.
static std::vector<RoutineCase> routineCases() {
  return {
      {"ExecSQLFmt", true,
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) { EXPECT_EQ(dm.ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("ROUTINE")}), 1); },
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) { EXPECT_EQ(dm.ExecSQLFmt("insert into nosuchtable values (1)"), -1); }},
      {"SelectInteger", false,
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) {
         EXPECT_EQ(dm.SelectInteger("select count(*) from rdb$database where 1 = ?", {1}), 1);  // one row, always
       },
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) { EXPECT_EQ(dm.SelectInteger("select count(*) from nosuchtable"), -1); }},
      {"FillListView", false,
       [](Tdm&, TdmWidgets& lists, QTreeWidget& l) {
         bool b = false;
         lists.FillListView("select SOFTWARE from qzsys112", {}, {}, &l, b);
       },
       [](Tdm&, TdmWidgets& lists, QTreeWidget& l) {
         bool b = false;
         EXPECT_THROW(lists.FillListView("select x from nosuchtable", {}, {}, &l, b), DbError);
       }},
      {"FillComputerList", false,
       [](Tdm&, TdmWidgets& lists, QTreeWidget& l) {
         bool b = false;
         lists.FillComputerList(0, "select MACHINENAME from qzcom000", "MACHINENAME", "", {}, {}, &l, b);
       },
       [](Tdm&, TdmWidgets& lists, QTreeWidget& l) {
         bool b = false;
         EXPECT_THROW(lists.FillComputerList(0, "select x from nosuchtable", "X", "", {}, {}, &l, b), DbError);
       }},
      {"execProc", true,
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) {
         // The second argument is the machine name that routineRows looks for in qzcom000.
         dm.execProc("SPCREATENEWWS", {QString(), QString("ROUTINEPC"), QString(), QString()});
       },
       [](Tdm& dm, TdmWidgets&, QTreeWidget&) {
         // A blank name is the failing input here; the procedure's error must surface as DbError.
         EXPECT_THROW(dm.execProc("SPCREATENEWWS", {QString(), QString("  "), QString(), QString()}), DbError);
       }},
  };
}

// Each instance runs one entry of routineCases, picked by the parameter index.
class TransactionDiscipline : public DbTest, public ::testing::WithParamInterface<size_t> {
 protected:
  // Rows the test inserts inside its own transaction; they show whether that owner's work was
  // committed, rolled back or kept pending.
  int markers() { return dm_->SelectInteger("select count(*) from qzsys112 where SOFTWARE = 'MARKER'"); }
  // Sums both tables because the writing routines leave their work in one or the other.
  int routineRows() {
    return dm_->SelectInteger("select count(*) from qzsys112 where SOFTWARE = 'ROUTINE'") +
           dm_->SelectInteger("select count(*) from qzcom000 where MACHINENAME = 'ROUTINEPC'");
  }
  void addMarker() { ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values ('MARKER')"), 1); }
  QTreeWidget& list() {
    // Created on first use inside the test body, so DbTest's setup has already run.
    if (!list_) list_ = std::make_unique<QTreeWidget>();  // after the application object
    return *list_;
  }
  TdmWidgets& lists() {
    // Also lazy, and bound to the fixture's data module.
    if (!lists_) lists_ = std::make_unique<TdmWidgets>(*dm_);
    return *lists_;
  }
  void TearDown() override {
    lists_.reset();  // before its data module
    DbTest::TearDown();
  }
  std::unique_ptr<QTreeWidget> list_;
  std::unique_ptr<TdmWidgets> lists_;
};

// A routine that finds no transaction must start one, commit it and leave the flag inactive.
TEST_P(TransactionDiscipline, InactiveStartsAndCommits) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  c.run(*dm_, lists(), list());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  // Committed: still there after someone else's rollback.
  dm_->QZIBTrans().start();
  dm_->QZIBTrans().rollback();
  // The rollback just above would have discarded uncommitted routine work, so a count above zero
  // proves it was committed.
  if (c.writes) {
    EXPECT_GT(routineRows(), 0);
  }
  // A successful routine shows no error box.
  EXPECT_TRUE(errors_.boxes.empty());
}

// A routine called inside someone else's transaction must neither commit nor end it.
TEST_P(TransactionDiscipline, AlreadyStartedIsLeftToItsOwner) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  dm_->QZIBTrans().start();
  addMarker();
  c.run(*dm_, lists(), list());
  EXPECT_TRUE(dm_->QZIBTrans().active());
  // The marker is still visible and pending inside the owner's transaction.
  EXPECT_EQ(markers(), 1);
  dm_->QZIBTrans().rollback();
  // The owner's rollback removes the marker, so the routine did not commit it. The routine's own
  // rows vanish with it, so they belonged to that same transaction.
  EXPECT_EQ(markers(), 0);
  EXPECT_EQ(routineRows(), 0);
}

// Two phases: first with no transaction, then inside one that the test owns.
TEST_P(TransactionDiscipline, ErrorRollsBackOnlyWhatItStarted) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  // Started by the routine: rolled back, the flag inactive again.
  c.fail(*dm_, lists(), list());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  // Started by someone else: the owner's work survives the routine's error.
  dm_->QZIBTrans().start();
  addMarker();
  c.fail(*dm_, lists(), list());
  // The routine's error left the owner's transaction open and its marker pending; the commit below
  // keeps it.
  EXPECT_TRUE(dm_->QZIBTrans().active());
  EXPECT_EQ(markers(), 1);
  dm_->QZIBTrans().commit();
  EXPECT_EQ(markers(), 1);
}

// Five cases, one instance each, named after the case, for example
// EveryRoutine/TransactionDiscipline/execProc.
INSTANTIATE_TEST_SUITE_P(EveryRoutine, TransactionDiscipline, ::testing::Range<size_t>(0, 5),
                         [](const auto& info) { return std::string(routineCases()[info.param].name); });

// --- list fillers ----------------------------------------------------------------

// The data module's list fillers, on the test's own database.
class ListFill : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // After a fatal failure in the base setup the data module may be unusable, so no filler is
    // built on it.
    if (!HasFatalFailure()) lists_ = std::make_unique<TdmWidgets>(*dm_);
  }
  void TearDown() override {
    lists_.reset();  // before its data module
    DbTest::TearDown();
  }
  std::unique_ptr<TdmWidgets> lists_;
};

// Values reach the database only as bound parameters, so quotes, statement text and placeholders
// come back unchanged.
TEST_F(ListFill, ValuesAreBoundNeverFormattedIntoTheStatement) {
  const int id = newComputer(*dm_, "PC1");
  // A quote, an embedded statement with a comment marker, `%1`-style placeholders that an argument
  // formatter would substitute, and non-ASCII text.
  const QStringList hostile = {"O'Brien", "x'); delete from qzcom000; --", "%1 %2", "Müller ™"};
  for (const QString& v : hostile)
    ASSERT_EQ(dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, ?)", {id, v, v}), 1);
  // Still one computer: the embedded delete never ran.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000"), 1);
  QTreeWidget list;
  bool busy = false;
  lists_->FillListView("select PRINTER from qzcom070 where ID = ? order by PRINTER", {id}, {}, &list, busy);
  QStringList got;
  for (int i = 0; i < list.topLevelItemCount(); ++i) got << list.topLevelItem(i)->text(0);
  QStringList want = hostile;
  // Both sides are sorted because the database's `order by` collation need not match
  // QStringList::sort.
  want.sort();
  got.sort();
  EXPECT_EQ(got, want);
}

TEST_F(ListFill, FillListViewFormatsByFieldType) {
  const char* sql =
      "select cast('row' as varchar(5)) as CAPTION, cast(42 as integer) as I, "
      "cast('2025-03-04 13:05:09' as timestamp) as TS, cast('2025-03-04' as date) as D, "
      "cast(2047.5 as numeric(18,2)) as N, cast(7 as bigint) as B, cast('text' as varchar(10)) as V, "
      "cast(-3 as smallint) as S, cast('13:05:09.25' as time) as T, "
      "cast(2.25 as double precision) as F, cast('x' as varchar(3)) as \"lower\", "
      "cast(null as integer) as NI, cast(null as timestamp) as NTS, cast(null as date) as ND, "
      "cast(null as numeric(18,2)) as NN, cast(null as varchar(10)) as NV "
      "from rdb$database";
  // Column 0 takes the first field, CAPTION; these names fill columns 1 onward. The quoted
  // lower-case field is asked for as "LOWER" and still found, as the expected "x" shows.
  const QStringList columns = {"I", "TS", "D", "N", "B", "V", "S", "T", "F", "LOWER", "NI", "NTS", "ND", "NN", "NV"};
  // Each date format with the texts expected per column. Nulls show as 0, the 30/12/1899 zero
  // date, 0.00 or an empty string by type; bigint 7 shows as "7.00"; the 13:05 timestamp shows as
  // 01:05:09 PM.
  struct Case {
    const char* dateFormat;
    QStringList want;
  } cases[] = {
      {"dd/mm/yyyy",
       {"42", "04/03/2025 01:05:09 PM", "04/03/2025", "2047.50", "7.00", "text", "-3", "13:05:09.250", "2.25", "x", "0",
        "30/12/1899 12:00:00 AM", "30/12/1899", "0.00", ""}},
      // An empty date format: the time alone with its blank, dates in the
      // process's short date format.
      {"",
       {"42", " 01:05:09 PM", "2025/03/04", "2047.50", "7.00", "text", "-3", "13:05:09.250", "2.25", "x", "0",
        " 12:00:00 AM", "1899/12/30", "0.00", ""}},
  };
  // The short date format, set once, is only seen in the empty DATEFORMAT case, for example
  // 2025/03/04.
  g_.ShortDateFormat = "yyyy/mm/dd";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    g_.DATEFORMAT = c.dateFormat;
    QTreeWidget list;
    // Starts true so that the test shows the filler clearing it when done.
    bool busy = true;
    // The result is the number of rows added, one here.
    ASSERT_EQ(lists_->FillListView(sql, {}, columns, &list, busy), 1);
    EXPECT_FALSE(busy);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    QStringList got;
    for (int i = 1; i <= columns.size(); ++i) got << list.topLevelItem(0)->text(i);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "row");
    EXPECT_EQ(got, c.want);
  }
}

// Filling adds to the existing items rather than clearing them. A missing field raises DbError
// after the first row's item has been added, so PC2 is never listed.
TEST_F(ListFill, FillListViewKeepsItemsAndPassesMissingFieldOn) {
  QTreeWidget list;
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"kept"}));
  bool busy = true;
  // No rows: the result is 0 and the earlier item stays.
  EXPECT_EQ(lists_->FillListView("select 1 from qzcom000", {}, {}, &list, busy), 0);
  EXPECT_FALSE(busy);
  newComputer(*dm_, "PC1");
  newComputer(*dm_, "PC2");
  try {
    lists_->FillListView("select MACHINENAME from qzcom000 order by ID", {}, {"NOSUCHFIELD"}, &list, busy);
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    // The error text names the field that was asked for.
    EXPECT_NE(std::string(e.what()).find("NOSUCHFIELD"), std::string::npos);
  }
  EXPECT_FALSE(busy);
  // Whatever the filler changed for the fill is undone on the error path too: busy, updates and
  // the transaction.
  EXPECT_TRUE(list.updatesEnabled());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  ASSERT_EQ(list.topLevelItemCount(), 2);  // the earlier item and the first row's
  EXPECT_EQ(list.topLevelItem(1)->text(0), "PC1");
  EXPECT_TRUE(errors_.boxes.empty());  // list fillers show nothing themselves
}

// Table-driven: the image index argument, the suffix field, four bound values, then the expected
// caption and image. For example, with index 999, USERID 2 and PCOUNT 3 give image 2, and the same
// with a name starting "M*" give 13.
TEST_F(ListFill, FillComputerListCaptionAndImage) {
  const char* sql =
      "select cast(? as varchar(100)) as MACHINENAME, cast(? as varchar(100)) as USERNAME, "
      "cast(? as integer) as USERID, cast(? as integer) as PCOUNT, cast(5 as integer) as ID "
      "from rdb$database";
  struct Case {
    int imageIndex;
    const char* suffixField;
    const char* name;
    const char* user;
    // QVariant so that a case can bind SQL null, as the 999 case with no counts does.
    QVariant userId, pcount;
    const char* caption;
    int image;
  } cases[] = {
      {0, "USERNAME", "PC1", "ann", 1, 0, "PC1|ann", 0},
      {0, "USERNAME", "PC1", "", 1, 0, "PC1", 0},
      {0, "  ", "PC1", "ann", 1, 0, "PC1", 0},
      {4, "USERNAME", "PCM*1", "", 0, 0, "PCM*1", 11},
      {4, "USERNAME", "PC1", "M*", 0, 0, "PC1|M*", 11},
      {999, "", "PC1", "", QVariant(), QVariant(), "PC1", 0},
      {999, "", "PC1", "", 0, 3, "PC1", 9},
      {999, "", "PC1", "", 2, 0, "PC1", 1},
      {999, "", "PC1", "", 2, 3, "PC1", 2},
      {999, "", "M*PC", "", 0, 0, "M*PC", 11},
      {999, "", "M*PC", "", 0, 3, "M*PC", 14},
      {999, "", "M*PC", "", 2, 0, "M*PC", 12},
      {999, "", "M*PC", "", 2, 3, "M*PC", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.imageIndex));
    QTreeWidget list;
    bool busy = true;
    lists_->FillComputerList(c.imageIndex, sql, "MACHINENAME", c.suffixField,
                          {QString(c.name), QString(c.user), c.userId, c.pcount}, {"ID"}, &list, busy);
    EXPECT_FALSE(busy);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), c.caption);
    EXPECT_EQ(list.topLevelItem(0)->data(0, kImageIndexRole).toInt(), c.image);
    // Column 1 is the extra ID field, the constant 5 from the statement.
    EXPECT_EQ(list.topLevelItem(0)->text(1), "5");
  }
}

// With the outer join, a computer without a user has a null USERNAME, and its caption has no "|"
// suffix.
TEST_F(ListFill, ComputerWithoutUserIsListedByNameAlone) {
  const int withUser = newComputer(*dm_, "PC1", "", "ann");
  newComputer(*dm_, "PC2");
  QTreeWidget list;
  bool busy = false;
  lists_->FillComputerList(0,
                        "select c.MACHINENAME, u.USERNAME, c.OSVERSION, c.IPADDRESS, c.LASTAUDIT, c.ID "
                        "from qzcom000 c left outer join qzsys050 u on c.USERID = u.USERID order by c.ID",
                        "MACHINENAME", "USERNAME", {}, {"OSVERSION", "IPADDRESS", "LASTAUDIT", "ID"}, &list,
                        busy);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "PC1|ann");
  // Extra columns follow the given order: OSVERSION, IPADDRESS, LASTAUDIT, then ID in column 4.
  EXPECT_EQ(list.topLevelItem(0)->text(4), QString::number(withUser));
  EXPECT_EQ(list.topLevelItem(1)->text(0), "PC2");
  // A never-audited computer's null LASTAUDIT shows as the zero date.
  EXPECT_EQ(list.topLevelItem(1)->text(3), "30/12/1899 12:00:00 AM");
}

// A list filled again runs the statement prepared the first time, as long
// as the connection lasts; a connection dropped (as after a failed commit)
// or closed, and made again, prepares it anew.
TEST_F(ListFill, FillListViewKeepsItsStatementWhileTheConnectionLasts) {
  const int id = newComputer(*dm_, "PC1");
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, ?)",
                            {id, QString("Laser"), QString("LPT1:")}),
            1);
  const QString sql = "select PRINTER, PORT from qzcom070 where ID = ?";
  // Fills a fresh list and returns each row as "PRINTER|PORT".
  const auto listed = [&] {
    QTreeWidget list;
    bool busy = false;
    lists_->FillListView(sql, {id}, {"PORT"}, &list, busy);
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      rows << list.topLevelItem(i)->text(0) + "|" + list.topLevelItem(i)->text(1);
    return rows;
  };
  // The statements the connection holds prepared with that text.
  const auto prepared = [&] {
    // mon$sql_text is a text blob, so it is cast before comparing it with the bound text. The
    // count covers only this connection's statements.
    return dm_->SelectInteger("select count(*) from mon$statements where mon$attachment_id = current_connection "
                              "and cast(mon$sql_text as varchar(200)) = ?",
                              {sql});
  };
  const QStringList want = {"Laser|LPT1:"};
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(prepared(), 1);
  // A second fill still leaves one prepared statement: it was reused, not prepared again.
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(prepared(), 1);

  // After the drop, the fill must still work on a new connection, and that connection holds
  // exactly one.
  dm_->QZIBTrans().dropConnection();
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(prepared(), 1);

  dm_->DisconnectDatabase();
  dm_->ConnectDatabase();
  EXPECT_EQ(listed(), want);
  // Two fills after a reconnect still leave one statement on the new connection.
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(prepared(), 1);
  EXPECT_FALSE(dm_->QZIBTrans().active());
  EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(ListFill, FillListFromStringsPairsCaptionsWithValues) {
  QTreeWidget list;
  list.setColumnCount(2);
  // Three values for two captions: the value without a caption is dropped.
  lists_->FillListFromStrings({"Name", "Model"}, {"PC1", "X200", "extra"}, &list);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(1)->text(0), "Model");
  // Each item has the caption in column 0 and the value in column 1.
  EXPECT_EQ(list.topLevelItem(1)->text(1), "X200");
}

// --- the hourglass -------------------------------------------------------------

// The windows draw the hourglass that the data module's statements show: it
// stands while the error box is up and is gone when the statement ends.
TEST(DataModuleHourglass, ExecSQLFmtShowsItUntilItEndsAlsoAfterAFailure) {
  qztest::ensureApp();
  // Records, at each error box, whether the application's override cursor is the wait cursor.
  struct CursorAtBox : ErrorReporter {
    std::vector<bool> hourglass;
    void showError(const std::string&, const std::string&) override {
      hourglass.push_back(QGuiApplication::overrideCursor() &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    }
  } boxes;
  Globini g;
  plat::MemoryHive hkcu;
  Tdm dm(g, hkcu, boxes, [] { return QStringLiteral("PC"); });  // never connected: every statement fails
  TdmWidgets widgets(dm);
  EXPECT_EQ(dm.ExecSQLFmt("delete from qzcom000"), -1);
  // Exactly one box, shown while the hourglass stood.
  EXPECT_EQ(boxes.hourglass, std::vector<bool>{true});
  // After the failing statement returns, no override cursor is left.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The stored language pass phrase, read by the data module for its language
// component.
TEST(LanguagePassSetting, TheDataModuleReadsItWhenPresent) {
  qztest::ensureApp();
  struct Case {
    const char* store;
    QString want;
  };
  // An empty store, a store holding only another value, and one holding the phrase: only the last
  // replaces the default.
  const Case cases[] = {
      {R"({})", languagePassPhraseDefault()},
      {R"({"Software\\Quarvane": {"values": {"DBPASS": "pw"}}})", languagePassPhraseDefault()},
      {R"({"Software\\Quarvane": {"values": {"LNGPASS": "own phrase"}}})", "own phrase"},
  };
  for (const auto& c : cases) {
    plat::MemoryHive hive;
    plat::loadRegistryJson(hive.root(), nlohmann::ordered_json::parse(c.store));
    Globini g;
    // The settings key is set and LNGPASS cleared, so any value seen afterwards was written by the
    // constructor.
    g.SettingsKey = kSettingsKey;
    g.LNGPASS.clear();
    testsupport::RecordingErrors errors;
    Tdm module(g, hive, errors, [] { return QString("HOST"); });
    EXPECT_EQ(g.LNGPASS, c.want) << c.store;
    // The language component exists whichever phrase was read.
    ASSERT_NE(TdmWidgets(module).qzLng(), nullptr);
  }
  // Pins the default phrase, since the stored-phrase check depends on its exact text.
  EXPECT_EQ(languagePassPhraseDefault(), "Amber Quill Over Harbor");
}
