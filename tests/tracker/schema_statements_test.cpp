// Every statement that the tracker's tree, views and reports run, taken
// from them with the values they bind, prepares and runs against the shipped
// schema. A "?" that is concatenated needs a cast: Firebird cannot type it
// otherwise ("Data type unknown").
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/computer_views.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/view_statements.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/reports/qrcompossumm.h"
#include "tracker/reports/qrcompprop.h"
#include "tracker/reports/qrcompsumm.h"
#include "tracker/reports/qrsoftlic.h"

namespace {

using qztest::DbTest;

struct NoConfirm : ConfirmBox {
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
};

class SchemaStatements : public DbTest {
 protected:
  int populate() {
    const int id = dm_->execProc("SPCREATENEWWS", {QString("Sales"), QString("PC1"), QString(), QString("ann")})[0].toInt();
    const int r1 = dm_->ExecSQLFmt(
        "update qzcom000 set OSVERSION = ?, MAJOR = ?, MINOR = ?, BUILD = ?, RAMTOT = ?, PAGTOT = ?, "
        "VIRTOT = ?, LASTAUDIT = ? where ID = ?",
        {QString("Debian 12"), 6, 1, 0, 2048, 1023.5, 4096.25, QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9)), id});
    EXPECT_EQ(r1, 1);
    for (const char* t : {"qzcom060", "qztmp060"})
      dm_->ExecSQLFmt(QString("insert into %1 (ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY) "
                              "values (?, ?, 'Fixed', 'ext4', 'S1', '1000')").arg(t),
                      {id, QString(t) == "qzcom060" ? "/" : "/old"});
    for (const char* t : {"qzcom050", "qztmp050"})
      dm_->ExecSQLFmt(QString("insert into %1 (ID, SOFTWARE, DISPVER, INSTSOURCE, PRODUCTID, INSTDATE) "
                              "values (?, 'Editor', '1.0', '', '', '20250101')").arg(t), {id});
    for (const char* t : {"qzcom070", "qztmp070"})
      dm_->ExecSQLFmt(QString("insert into %1 (ID, PRINTER, PORT) values (?, 'P1', 'USB')").arg(t), {id});
    for (const char* t : {"qzcom080", "qztmp080"})
      dm_->ExecSQLFmt(QString("insert into %1 (ID, DEVICES, DEVDET) values (?, 'Disk', 'D1')").arg(t), {id});
    for (const char* t : {"qzcom100", "qztmp100"})
      dm_->ExecSQLFmt(QString("insert into %1 (ID, NETWTYPE, DETAILS) values (?, 'Adapter', 'eth0')").arg(t), {id});
    dm_->ExecSQLFmt("insert into qzcom010 (ID, VENDOR, FREQUENCY, CPUCOUNT) values (?, 'V', 2400, 4)", {id});
    dm_->ExecSQLFmt("insert into qzcom020 (ID, ADAPTER, MEMORY) values (?, 'A', '256 MB')", {id});
    dm_->ExecSQLFmt("insert into qzcom120 (USERID, OPNAME, MODEL, SERIAL) values (?, 'Scanner', 'M', 'S')", {id});
    dm_->ExecSQLFmt("insert into qzsys110 (SOFTWARE, LICCOUNT) values ('Editor', 5)");
    dm_->ExecSQLFmt("insert into qzsys110 (SOFTWARE, LICCOUNT) values ('Editor', 5)");
    dm_->ExecSQLFmt("insert into qzsys112 (SOFTWARE) values ('Viewer')");
    EXPECT_TRUE(errors_.boxes.empty());
    return id;
  }
  // Prepares and runs `sql` with `args`; the rows it gave. The driver runs
  // a statement whose last "?" has no value without a word, reading
  // whatever its buffer holds, so every "?" must have one.
  int rowsOf(const QString& sql, const QVariantList& args) {
    EXPECT_EQ(args.size(), sql.count(u'?')) << "a \"?\" without its value";
    QSqlQuery q(dm_->QZIBDB());
    q.setForwardOnly(true);
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().databaseText().toStdString();
    for (const auto& a : args) q.addBindValue(a);
    EXPECT_TRUE(q.exec()) << q.lastError().databaseText().toStdString();
    int rows = 0;
    while (q.next()) ++rows;
    EXPECT_TRUE(q.lastError().type() == QSqlError::NoError) << q.lastError().databaseText().toStdString();
    return rows;
  }
};

// The statements the property views run, from their own table: the
// populated computer gives each view at least the rows listed here.
TEST_F(SchemaStatements, EveryPropertyViewStatementRuns) {
  using viewsql::View;
  const int id = populate();
  const int group = dm_->SelectInteger("select GROUPID from qzcom000 where ID = ?", {id});
  const auto minRows = [](View view) {
    switch (view) {
      case View::GroupComputers:
      case View::SoftwareKept:
      case View::DevicesKept:
      case View::NetworkKept:
      case View::PrintersKept:
      case View::DrivesNew:
      case View::DrivesGone:
      case View::General:
      case View::Processor:
      case View::Display:
      case View::User:
        return 1;
      default:
        return 0;
    }
  };
  TxScope tx(dm_->QZIBTrans());
  int index = 0;
  for (const viewsql::ViewStatement& s : viewsql::viewStatements()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(static_cast<int>(s.view), index++) << "the table is out of the order of View";
    const int key = s.view == View::GroupComputers ? group : id;
    EXPECT_GE(rowsOf(viewsql::sql(s.view), viewsql::arguments(s.view, key)), minRows(s.view));
  }
  tx.commit();
  // The last statement deleted the computer with its details.
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 where ID = ?", {id}), 0);
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom050 where ID = ?", {id}), 0);
}

// The statements the work-group tree (over the table the properties page
// gives it) and the reports run, taken from them: the populated inventory
// gives each at least the rows listed here.
TEST_F(SchemaStatements, EveryTreeAndReportQueryRuns) {
  const int id = populate();
  NoConfirm confirm;
  TdmWidgets widgets(*dm_);
  ComputerViewsPage page(widgets, confirm);
  page.enterPage(QStringLiteral("Work Group"));
  const struct {
    const char* where;
    BoundStatement statement;
    int minRows;
  } runs[] = {
      {"tree", page.dgsTV->childrenStatement(0), 1},
      {"properties report", computerPropertiesStatement(id), 3},
      {"licence report", licenceStatement(), 2},
      {"computer summary", computerSummaryStatement(), 1},
      {"os summary", osSummaryStatement(), 1},
  };
  TxScope tx(dm_->QZIBTrans());
  for (const auto& r : runs) {
    SCOPED_TRACE(r.where);
    EXPECT_GE(rowsOf(r.statement.sql, r.statement.args), r.minRows);
  }
  tx.commit();
}

TEST_F(SchemaStatements, ComputerSummaryReadsTheVersionAndDrivesReadInMegabytes) {
  const int id = populate();
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzcom000 where osversion||cast(? as varchar(10))||major||cast(? as varchar(10))||minor||cast(? as varchar(10))||build||cast(? as varchar(10)) = ?",
                               {QString(" ["), QString("."), QString("."), QString("]"), QString("Debian 12 [6.1.0]")}),
            1);
  QTreeWidget list;
  bool busy = false;
  TdmWidgets(*dm_).FillListView("select drivenum, capacity || cast(? as varchar(10)) as capacity from qzcom060 where id = ?", {QString("MB"), id},
                    {"CAPACITY"}, &list, busy);
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(1), "1000MB");
}

}  // namespace
