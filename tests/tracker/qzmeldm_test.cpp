// The data module against a real embedded inventory database.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTreeWidget>
#include <functional>

#include "db_fixture.h"
#include "tracker/core/qzmeldm_schema.h"

using qztest::DbTest;

namespace {

// The procedure's first output is taken as the computer's ID. An empty result gives -1, so a
// failed creation shows up as an ID that no computer has.
int newComputer(Tdm& dm, const QString& name, const QString& group = "", const QString& user = "") {
  QVariantList out = dm.ExecProc("SPCREATENEWWS", {group, name, QString("10.0.0.1"), user});
  return out.isEmpty() ? -1 : out[0].toInt();
}

}  // namespace

// --- transaction discipline --------------------------------------------------

struct RoutineCase {
  // Used both as the trace label and as the name of each instantiated test.
  const char* name;
  bool writes;  // its work: a qzsys112 row "ROUTINE" or a computer "ROUTINEPC"
  std::function<void(Tdm&, QTreeWidget&)> run;
  std::function<void(Tdm&, QTreeWidget&)> fail;  // the same routine on a bad statement
};

// There are five entries, and the Range at the instantiation must cover each index. A sixth case
// needs its upper bound raised.
static std::vector<RoutineCase> routineCases() {
  return {
      {"ExecSQLFmt", true,
       [](Tdm& dm, QTreeWidget&) { EXPECT_EQ(dm.ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("ROUTINE")}), 1); },
       [](Tdm& dm, QTreeWidget&) { EXPECT_EQ(dm.ExecSQLFmt("insert into nosuchtable values (1)"), -1); }},
      {"SelectInteger", false,
       [](Tdm& dm, QTreeWidget&) { EXPECT_GE(dm.SelectInteger("select count(*) from qzsys112"), 0); },
       [](Tdm& dm, QTreeWidget&) { EXPECT_EQ(dm.SelectInteger("select count(*) from nosuchtable"), -1); }},
      {"FillListView", false,
       [](Tdm& dm, QTreeWidget& l) {
         bool b = false;
         dm.FillListView("select SOFTWARE from qzsys112", {}, {}, &l, b);
       },
       [](Tdm& dm, QTreeWidget& l) {
         bool b = false;
         EXPECT_THROW(dm.FillListView("select x from nosuchtable", {}, {}, &l, b), DbError);
       }},
      {"FillComputerList", false,
       [](Tdm& dm, QTreeWidget& l) {
         bool b = false;
         dm.FillComputerList(0, "select MACHINENAME from qzcom000", "MACHINENAME", "", {}, {}, &l, b);
       },
       [](Tdm& dm, QTreeWidget& l) {
         bool b = false;
         EXPECT_THROW(dm.FillComputerList(0, "select x from nosuchtable", "X", "", {}, {}, &l, b), DbError);
       }},
      {"ExecProc", true,
       [](Tdm& dm, QTreeWidget&) {
         // Creates the computer "ROUTINEPC", which routineRows counts.
         dm.ExecProc("SPCREATENEWWS", {QString(), QString("ROUTINEPC"), QString(), QString()});
       },
       [](Tdm& dm, QTreeWidget&) {
         // A name of blanks only is refused by the procedure (see
         // CreateNewWorkstationRefusesABlankName), so this raises DbError.
         EXPECT_THROW(dm.ExecProc("SPCREATENEWWS", {QString(), QString("  "), QString(), QString()}), DbError);
       }},
  };
}

class TransactionDiscipline : public DbTest, public ::testing::WithParamInterface<size_t> {
 protected:
  // MARKER rows are written inside a transaction the test starts. Their count shows whether a
  // routine committed or rolled back work that was not its own.
  int markers() { return dm_->SelectInteger("select count(*) from qzsys112 where SOFTWARE = 'MARKER'"); }
  int routineRows() {
    return dm_->SelectInteger("select count(*) from qzsys112 where SOFTWARE = 'ROUTINE'") +
           dm_->SelectInteger("select count(*) from qzcom000 where MACHINENAME = 'ROUTINEPC'");
  }
  void addMarker() { ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values ('MARKER')"), 1); }
  QTreeWidget& list() {
    if (!list_) list_ = std::make_unique<QTreeWidget>();  // after the application object
    return *list_;
  }
  std::unique_ptr<QTreeWidget> list_;
};

// With no transaction open, the routine must start its own and commit it. A later start and
// rollback by the test cannot remove committed rows.
TEST_P(TransactionDiscipline, InactiveStartsAndCommits) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  c.run(*dm_, list());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  // Committed: still there after someone else's rollback.
  dm_->QZIBTrans().start();
  dm_->QZIBTrans().rollback();
  // Reading routines leave no rows, so only writing routines are checked here.
  if (c.writes) {
    EXPECT_GT(routineRows(), 0);
  }
  EXPECT_TRUE(errors_.boxes.empty());
}

// With the test's transaction open, the routine must neither commit nor end it. The final rollback
// removes both the marker and the routine's rows only if nothing was committed in between.
TEST_P(TransactionDiscipline, AlreadyStartedIsLeftToItsOwner) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  dm_->QZIBTrans().start();
  addMarker();
  c.run(*dm_, list());
  EXPECT_TRUE(dm_->QZIBTrans().active());
  EXPECT_EQ(markers(), 1);
  dm_->QZIBTrans().rollback();
  EXPECT_EQ(markers(), 0);
  EXPECT_EQ(routineRows(), 0);
}

TEST_P(TransactionDiscipline, ErrorRollsBackOnlyWhatItStarted) {
  const auto c = routineCases()[GetParam()];
  SCOPED_TRACE(c.name);
  // Started by the routine: rolled back, the flag inactive again.
  c.fail(*dm_, list());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  // Started by someone else: the owner's work survives the routine's error.
  dm_->QZIBTrans().start();
  addMarker();
  c.fail(*dm_, list());
  EXPECT_TRUE(dm_->QZIBTrans().active());
  EXPECT_EQ(markers(), 1);
  // The commit keeps the marker only if the routine's error left the test's transaction alive.
  dm_->QZIBTrans().commit();
  EXPECT_EQ(markers(), 1);
}

// Range(0, 5) yields indexes 0 to 4, one per case in routineCases.
INSTANTIATE_TEST_SUITE_P(EveryRoutine, TransactionDiscipline, ::testing::Range<size_t>(0, 5),
                         [](const auto& info) { return std::string(routineCases()[info.param].name); });

// --- statements ----------------------------------------------------------------

TEST_F(DbTest, SelectIntegerNoRowIsZeroAndErrorIsOneBoxWithFirebirdsText) {
  // A query that finds no row gives 0, not the error value -1, and shows no box.
  EXPECT_EQ(dm_->SelectInteger("select ID from qzcom000 where ID = ?", {12345}), 0);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_EQ(dm_->SelectInteger("select count(*) from nosuchtable"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("Table unknown"), std::string::npos) << errors_.boxes[0].text;
}

TEST_F(DbTest, ExecSQLFmtCountsRowsAndReportsOneError) {
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("A")}), 1);
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("B")}), 1);
  // Both rows match, so 2 shows that the result is the number of affected rows.
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set SOFTWARE = SOFTWARE || ?", {QString("x")}), 2);
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set nosuchcolumn = 1"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("NOSUCHCOLUMN"), std::string::npos) << errors_.boxes[0].text;
}

TEST_F(DbTest, ValuesAreBoundNeverFormattedIntoTheStatement) {
  const int id = newComputer(*dm_, "PC1");
  // A quote, a statement-ending injection, argument placeholders and non-ASCII text would each
  // break or change a statement built by text formatting.
  const QStringList hostile = {"O'Brien", "x'); delete from qzcom000; --", "%1 %2", "Müller ™"};
  for (const QString& v : hostile)
    ASSERT_EQ(dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, ?)", {id, v, v}), 1);
  // Still one computer, so the embedded delete never ran.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000"), 1);
  QTreeWidget list;
  bool busy = false;
  dm_->FillListView("select PRINTER from qzcom070 where ID = ? order by PRINTER", {id}, {}, &list, busy);
  QStringList got;
  for (int i = 0; i < list.topLevelItemCount(); ++i) got << list.topLevelItem(i)->text(0);
  QStringList want = hostile;
  // Both lists are sorted here because the database's ORDER BY collation need not match QString's
  // order.
  want.sort();
  got.sort();
  EXPECT_EQ(got, want);
}

TEST_F(DbTest, NullTextBindsAsEmptyTextAndDatesAsTypedValues) {
  const int id = newComputer(*dm_, "PC1");
  // A null QString is bound as empty text, which the next query finds with PRINTER = ''.
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, ?)",
                            {id, QString(), QString("LPT1")}), 1);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom070 where PRINTER = ''"), 1);
  const QDateTime when(QDate(2025, 1, 13), QTime(10, 0, 0));
  ASSERT_EQ(dm_->ExecSQLFmt("update qzcom000 set LASTAUDIT = ? where ID = ?", {when, id}), 1);
  // Day 13 cannot be a month, so reading back 13 and 1 shows that the value was stored as a typed
  // timestamp with day and month not swapped.
  EXPECT_EQ(dm_->SelectInteger("select extract(day from LASTAUDIT) from qzcom000 where ID = ?", {id}), 13);
  EXPECT_EQ(dm_->SelectInteger("select extract(month from LASTAUDIT) from qzcom000 where ID = ?", {id}), 1);
}

// --- list fillers ----------------------------------------------------------------

TEST_F(DbTest, FillListViewFormatsByFieldType) {
  // Yields one row with one value of each field type, then a null of each type.
  const char* sql =
      "select cast('row' as varchar(5)) as CAPTION, cast(42 as integer) as I, "
      "cast('2025-03-04 13:05:09' as timestamp) as TS, cast('2025-03-04' as date) as D, "
      "cast(2047.5 as numeric(18,2)) as N, cast(7 as bigint) as B, cast('text' as varchar(10)) as V, "
      "cast(-3 as smallint) as S, "
      "cast(null as integer) as NI, cast(null as timestamp) as NTS, cast(null as date) as ND, "
      "cast(null as numeric(18,2)) as NN, cast(null as varchar(10)) as NV "
      "from rdb$database";
  const QStringList columns = {"I", "TS", "D", "N", "B", "V", "S", "NI", "NTS", "ND", "NN", "NV"};
  struct Case {
    const char* dateFormat;
    QStringList want;
  } cases[] = {
      {"dd/mm/yyyy",
       {"42", "04/03/2025 01:05:09 PM", "04/03/2025", "2047.50", "7.00", "text", "-3", "0",
        "30/12/1899 12:00:00 AM", "30/12/1899", "0.00", ""}},
      // An empty date format: the time alone with its blank, dates in the
      // process's short date format.
      {"",
       {"42", " 01:05:09 PM", "2025/03/04", "2047.50", "7.00", "text", "-3", "0", " 12:00:00 AM",
        "1899/12/30", "0.00", ""}},
  };
  // Used only in the case where DATEFORMAT is empty: dates then read "2025/03/04", and timestamps
  // show just a blank and the time.
  g_.ShortDateFormat = "yyyy/mm/dd";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    g_.DATEFORMAT = c.dateFormat;
    QTreeWidget list;
    // busy starts true to check that FillListView clears it.
    bool busy = true;
    // The return value is the number of rows added.
    ASSERT_EQ(dm_->FillListView(sql, {}, columns, &list, busy), 1);
    EXPECT_FALSE(busy);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    QStringList got;
    // Column 0 holds the caption, the first select column, and the listed fields fill columns 1 to
    // 12 in order. A null integer reads "0", a null numeric "0.00", a null text "", and null dates
    // show 30/12/1899, while the bigint 7 reads "7.00".
    for (int i = 1; i <= columns.size(); ++i) got << list.topLevelItem(0)->text(i);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "row");
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(DbTest, FillListViewKeepsItemsAndPassesMissingFieldOn) {
  QTreeWidget list;
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"kept"}));
  bool busy = true;
  // An empty result adds nothing and returns 0, and the item already in the list stays.
  EXPECT_EQ(dm_->FillListView("select 1 from qzcom000", {}, {}, &list, busy), 0);
  EXPECT_FALSE(busy);
  newComputer(*dm_, "PC1");
  newComputer(*dm_, "PC2");
  try {
    // The field NOSUCHFIELD is absent, so a DbError naming it is expected after the first row has
    // been added.
    dm_->FillListView("select MACHINENAME from qzcom000 order by ID", {}, {"NOSUCHFIELD"}, &list, busy);
    ADD_FAILURE() << "no error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("NOSUCHFIELD"), std::string::npos);
  }
  // Even after the error, busy is cleared, updates are enabled again and the routine's transaction
  // is closed.
  EXPECT_FALSE(busy);
  EXPECT_TRUE(list.updatesEnabled());
  EXPECT_FALSE(dm_->QZIBTrans().active());
  ASSERT_EQ(list.topLevelItemCount(), 2);  // the earlier item and the first row's
  EXPECT_EQ(list.topLevelItem(1)->text(0), "PC1");
  EXPECT_TRUE(errors_.boxes.empty());  // list fillers show nothing themselves
}

TEST_F(DbTest, FillComputerListCaptionAndImage) {
  // The four parameters feed the casts, so each case sets the name, user, USERID and PCOUNT of a
  // single row.
  const char* sql =
      "select cast(? as varchar(100)) as MACHINENAME, cast(? as varchar(100)) as USERNAME, "
      "cast(? as integer) as USERID, cast(? as integer) as PCOUNT, cast(5 as integer) as ID "
      "from rdb$database";
  struct Case {
    int imageIndex;
    const char* suffixField;
    const char* name;
    const char* user;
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
    dm_->FillComputerList(c.imageIndex, sql, "MACHINENAME", c.suffixField,
                          {QString(c.name), QString(c.user), c.userId, c.pcount}, {"ID"}, &list, busy);
    EXPECT_FALSE(busy);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), c.caption);
    EXPECT_EQ(list.topLevelItem(0)->data(0, kImageIndexRole).toInt(), c.image);
    // The extra field ID fills column 1.
    EXPECT_EQ(list.topLevelItem(0)->text(1), "5");
  }
}

TEST_F(DbTest, ComputerWithoutUserIsListedByNameAlone) {
  const int withUser = newComputer(*dm_, "PC1", "", "ann");
  newComputer(*dm_, "PC2");
  QTreeWidget list;
  bool busy = false;
  // The left join gives PC2 a null USERNAME, so its caption is the name alone.
  dm_->FillComputerList(0,
                        "select c.MACHINENAME, u.USERNAME, c.OSVERSION, c.IPADDRESS, c.LASTAUDIT, c.ID "
                        "from qzcom000 c left outer join qzsys050 u on c.USERID = u.USERID order by c.ID",
                        "MACHINENAME", "USERNAME", {}, {"OSVERSION", "IPADDRESS", "LASTAUDIT", "ID"}, &list,
                        busy);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "PC1|ann");
  EXPECT_EQ(list.topLevelItem(0)->text(4), QString::number(withUser));
  EXPECT_EQ(list.topLevelItem(1)->text(0), "PC2");
  // Columns 1 to 4 hold OSVERSION, IPADDRESS, LASTAUDIT and ID, and a null LASTAUDIT reads as
  // 30/12/1899 12:00:00 AM.
  EXPECT_EQ(list.topLevelItem(1)->text(3), "30/12/1899 12:00:00 AM");
}

TEST_F(DbTest, FillListFromStringsPairsCaptionsWithValues) {
  QTreeWidget list;
  list.setColumnCount(2);
  // Three values meet two captions, so only two items are made and "extra" is dropped.
  dm_->FillListFromStrings({"Name", "Model"}, {"PC1", "X200", "extra"}, &list);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(1)->text(0), "Model");
  EXPECT_EQ(list.topLevelItem(1)->text(1), "X200");
}

// --- stored procedures and keys --------------------------------------------------

TEST_F(DbTest, CreateNewWorkstationFindsComputersByTrimmedNameInAnyCase) {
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
  // The two top-level groups are "Unassigned" and "Sales".
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys100 where PARENT = 0"), 2);
}

TEST_F(DbTest, CreateNewWorkstationRefusesABlankName) {
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(blank);
    try {
      dm_->ExecProc("SPCREATENEWWS", {QString(), QString(blank), QString(), QString()});
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("Blank computer is not allowed"), std::string::npos) << e.what();
    }
  }
  // The refusal leaves no computer row and no open transaction.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000"), 0);
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

TEST_F(DbTest, SecondAuditMovesTheFirstToThePreviousAuditTables) {
  const int id = newComputer(*dm_, "PC1");
  // Puts one row tagged with the audit's name into each audited table through the procedures and
  // direct inserts.
  auto audit = [&](const QString& tag) {
    dm_->ExecProc("SPCREATESOFT", {id, "Soft " + tag, QString("1"), QString(), QString(), QString(), QString(),
                                   QString(), QString(), QString(), QString(""), QString("")});
    dm_->ExecSQLFmt("insert into qzcom060 (ID, DRIVENUM, DTYPE) values (?, ?, 'Fixed')", {id, "C: " + tag});
    dm_->ExecSQLFmt("insert into qzcom070 (ID, PRINTER, PORT) values (?, ?, 'LPT1')", {id, "P " + tag});
    dm_->ExecSQLFmt("insert into qzcom080 (ID, DEVICES, DEVDET) values (?, 'Disk', ?)", {id, "D " + tag});
    dm_->ExecSQLFmt("insert into qzcom100 (ID, NETWTYPE, DETAILS) values (?, 'Adapter', ?)", {id, "N " + tag});
    dm_->ExecSQLFmt("insert into qzcom010 (ID, VENDOR, CPUCOUNT) values (?, ?, 1)", {id, tag});
    dm_->ExecSQLFmt("insert into qzcom020 (ID, ADAPTER) values (?, ?)", {id, tag});
    dm_->ExecProc("SPCREATEEXE", {id, QString("a.exe"), QString("/x"), QString("1"), QString(), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString(""), QString("")});
  };
  audit("one");
  // Calling the procedure again for a known computer begins the next audit.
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
  // After three audits, each current table holds only "three" and each previous table only "two",
  // so the first audit's rows are dropped rather than piled up.
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.current);
    const QString cur = QString("select count(*) from %1 where ID = ? and %2 like '%three'").arg(p.current, p.key);
    const QString prev = QString("select count(*) from %1 where ID = ? and %2 like '%two'").arg(p.previous, p.key);
    EXPECT_EQ(countRows(p.current, id), 1);
    EXPECT_EQ(dm_->SelectInteger(cur, {id}), 1);
    EXPECT_EQ(countRows(p.previous, id), 1);
    EXPECT_EQ(dm_->SelectInteger(prev, {id}), 1);
  }
  // These tables hold one row per computer, not one per audit.
  for (const char* t : {"qzcom010", "qzcom020", "qzcom090"}) EXPECT_EQ(countRows(t, id), 1) << t;
  EXPECT_TRUE(errors_.boxes.empty());
}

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
  // Deleting only the qzcom000 row must empty every listed table for this ID and leave PC2's rows
  // alone.
  ASSERT_EQ(dm_->ExecSQLFmt("delete from qzcom000 where id=?", {id}), 1);
  for (const auto& r : rows) {
    EXPECT_EQ(countRows(r.table, id, r.idColumn), 0) << r.table;
    EXPECT_EQ(countRows(r.table, other, r.idColumn), 1) << r.table;
  }
  // The one user, "ann", remains after her computer is deleted.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys050"), 1);  // users stay
  EXPECT_TRUE(errors_.boxes.empty());
}

// --- connection ----------------------------------------------------------------

TEST_F(DbTest, ConnectTwiceChangesNothingDisconnectTwiceDoesNothing) {
  const int id = newComputer(*dm_, "PC1");
  // Connecting while already connected keeps the data.
  dm_->ConnectDatabase();
  EXPECT_TRUE(dm_->connected());
  EXPECT_EQ(countRows("qzcom000", id), 1);
  dm_->DisconnectDatabase();
  // A second disconnect must not raise.
  dm_->DisconnectDatabase();
  EXPECT_FALSE(dm_->connected());
  // Without a connection: one error box, nothing anywhere.
  EXPECT_EQ(dm_->ExecSQLFmt("delete from qzcom000"), -1);
  EXPECT_EQ(errors_.boxes.size(), 1u);
  // After reconnecting, the committed row is read again.
  dm_->ConnectDatabase();
  EXPECT_EQ(countRows("qzcom000", id), 1);
}
