// The data module against a real embedded inventory database.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/qzmeldm_schema.h"

using qztest::DbTest;
using qztest::newComputer;

// --- statements ----------------------------------------------------------------

TEST_F(DbTest, SelectIntegerNoRowIsZeroAndErrorIsOneBoxWithFirebirdsText) {
  EXPECT_EQ(dm_->SelectInteger("select ID from qzcom000 where ID = ?", {12345}), 0);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_EQ(dm_->SelectInteger("select count(*) from nosuchtable"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("Table unknown"), std::string::npos) << errors_.boxes[0].text;
}

TEST_F(DbTest, ExecSQLFmtCountsRowsAndReportsOneError) {
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("A")}), 1);
  ASSERT_EQ(dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("B")}), 1);
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set SOFTWARE = SOFTWARE || ?", {QString("x")}), 2);
  EXPECT_EQ(dm_->ExecSQLFmt("update qzsys112 set nosuchcolumn = 1"), -1);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("NOSUCHCOLUMN"), std::string::npos) << errors_.boxes[0].text;
}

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
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys100 where PARENT = 0"), 2);
}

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
    EXPECT_EQ(countRows(p.current, id), 1);
    EXPECT_EQ(dm_->SelectInteger(cur, {id}), 1);
    EXPECT_EQ(countRows(p.previous, id), 1);
    EXPECT_EQ(dm_->SelectInteger(prev, {id}), 1);
  }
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
