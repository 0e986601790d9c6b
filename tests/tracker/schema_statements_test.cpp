// Every statement that the tracker's tree, views and reports run, in the
// bound form they take, prepares and runs against the shipped schema. A "?" that
// is concatenated needs a cast: Firebird cannot type it otherwise ("Data
// type unknown").
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/view_statements.h"
#include "tracker/qzmeldm_widgets.h"

namespace {

using qztest::DbTest;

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
  // Prepares and runs `sql` with `args`; the rows it gave.
  int rowsOf(const QString& sql, const QVariantList& args) {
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

TEST_F(SchemaStatements, EveryTreeAndReportQueryRuns) {
  const int id = populate();
  struct Run {
    const char* where;
    QString sql;
    QVariantList args;
    int minRows;
  } runs[] = {
      {"tree", "select * from qzsys100 where PARENT=? order by inqsqn ", {0}, 1},
      {"properties report",
       "select a.id,a.machinename,a.osversion as os, a.ramtot,a.pcount,a.ipaddress,a.lastaudit,cast(b.drivenum||cast(? as varchar(10))||b.capacity||cast(? as varchar(10)) as varchar(150)) as desc1, cast(b.serial as varchar(80)) as desc2,cast(? as varchar(100)) desc3, 0 as dettype,cast(? as varchar(30)) as detdesc,a.assettag,a.serialno, t.vendor,t.purdate,t.purprice,t.wkgroup,t.remarks from qzcom000 a,qzcom060 b,qzcom002 t where a.id=b.id and a.id=t.id and b.dtype=? and (a.id between ? and ?) union select g.id,g.machinename,g.osversion as OS, g.ramtot,g.pcount,g.ipaddress,g.lastaudit,cast(c.software as varchar(150)) as desc1, cast(c.dispver as varchar(80)) as desc2,cast(c.productid as varchar(100)) as desc3, 1 as dettype,cast(? as varchar(30)) as detdesc,g.assettag,g.serialno, u.vendor,u.purdate,u.purprice,u.wkgroup,u.remarks from qzcom050 c,qzcom000 g,qzcom002 u where g.id=c.id and g.id=u.id and (g.id between ? and ?) union select k.id,k.machinename,k.osversion as OS, k.ramtot,k.pcount,k.ipaddress,k.lastaudit,cast(d.opname as varchar(150)) as desc1,cast(d.model as varchar(80)) as desc2,cast(d.serial as varchar(100)) as desc3, 2 as dettype,cast(? as varchar(30)) as detdesc,k.assettag,k.serialno, v.vendor,v.purdate,v.purprice,v.wkgroup,v.remarks from qzcom120 d ,qzcom000 k,qzcom002 v where k.id=d.userid and k.id=v.id and (k.id between ? and ?) order by 1,11,8",
       {QString("  "), QString(" MB"), QString("  "), QString("Capacity"), QString("Fixed"), id, id,
        QString("Software Installed"), id, id, QString("Associated Peripherals"), id, id},
       3},
      {"licence report", "select a.software,count(a.software) as totinstalled,0 as liccount from qzcom050 a where a.software not in (select software from qzsys112) group by a.software union select b.software,0 as totinstalled,b.liccount from qzsys110 b order by 1", {}, 2},
      {"computer summary", "select a.machinename,a.osversion||cast(? as varchar(10))||a.major||cast(? as varchar(10))||a.minor||cast(? as varchar(10))||a.build||cast(? as varchar(10)) as OS, a.ramtot,a.pagtot,a.virtot,a.pcount,a.ipaddress,a.lastaudit from qzcom000 a order by a.machinename",
       {QString(" ["), QString("."), QString("."), QString("]")}, 1},
      {"os summary", "select a.osversion as OS,a.machinename, a.ramtot,a.pagtot,a.virtot,a.pcount,a.ipaddress,a.lastaudit from qzcom000 a order by a.osversion", {}, 1},
      {"audit row count", "select count(auditdate) from qzcom001 where id=? and auditdate=? ", {id, QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9))}, 1},
  };
  TxScope tx(dm_->QZIBTrans());
  for (const auto& r : runs) {
    SCOPED_TRACE(r.where);
    EXPECT_GE(rowsOf(r.sql, r.args), r.minRows);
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
