// The shipped schema: a database made by the previous version opens in this
// one (at its first connection it gets the upgrades, keeps every row it held,
// and the licence report reads the same rows), and every statement that the
// tracker's tree, views and reports run prepares and runs against it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>

#include "collect/scan_text.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/licence_rows.h"
#include "tracker/computer_views.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/scan_import.h"
#include "tracker/core/view_statements.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"
#include "tracker/reports/qrcompossumm.h"
#include "tracker/reports/qrcompprop.h"
#include "tracker/reports/qrcompsumm.h"
#include "tracker/reports/qrsoftlic.h"

// --- upgrades ------------------------------------------------------------------

namespace {

const QString kUser = QStringLiteral("SYSDBA");

// Every row of every table, as text, by table.
using Contents = std::map<std::string, std::vector<std::string>>;

class SchemaUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    qztest::ensureLockFolder();
    ASSERT_TRUE(dir_.isValid());
    previous_ = dir_.filePath("previous/quarvane.fdb");
    QDir().mkpath(dir_.filePath("previous"));
    ASSERT_NO_THROW(createDatabaseFromSchema(previous_, kUser, settingDefault("DBPASS"), 0));
    fillAsThePreviousVersion();
  }

  // A direct connection, which runs no upgrade.
  QSqlDatabase connect(const QString& path, const QString& name = QStringLiteral("direct")) {
    QSqlDatabase db = qztest::plainConnection(name, path);
    EXPECT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    return db;
  }
  static void disconnect(const QString& name = QStringLiteral("direct")) { qztest::dropConnection(name); }
  static QVariant exec(QSqlDatabase& db, const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    for (const QVariant& a : args) q.addBindValue(a);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
    return q.next() ? q.value(0) : QVariant();
  }

  // What the previous version stored: two audits of one computer (the first
  // moved to the qztmp tables), a second computer, an audit row, purchases
  // and an exclusion.
  void fillAsThePreviousVersion() {
    {
      QSqlDatabase db = connect(previous_);
      auto computer = [&](const char* group, const char* name, const char* user) {
        return exec(db, "execute procedure SPCREATENEWWS(?,?,?,?)",
                    {QString(group), QString(name), QString("10.0.0.1"), QString(user)})
            .toInt();
      };
      auto program = [&](int id, const char* title) {
        QVariantList args{id, QString(title), QString("1.0")};
        for (int i = 0; i < 9; ++i) args << QString();
        exec(db, "execute procedure SPCREATESOFT(?,?,?,?,?,?,?,?,?,?,?,?)", args);
      };
      const int a = computer("Office", "pc-a", "alice");
      for (const char* t : {"Editor", "Browser", "Mail"}) program(a, t);
      exec(db, "insert into qzcom080 (ID,DEVICES,DEVDET) values (?,'Disk','D1')", {a});
      computer("Office", "pc-a", "alice");
      for (const char* t : {"Editor", "Mail", "Tool"}) program(a, t);
      const int b = computer("Lab", "pc-b", "bob");
      for (const char* t : {"Editor", "Viewer", "editor"}) program(b, t);
      exec(db, "insert into qzcom001 (ID,AUDITDATE,RAMFREE,DISKFREE,CPUUSAGE) values (?,?,1.5,2.25,0)",
           {b, QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0))});
      exec(db, "insert into qzsys110 (SOFTWARE,LICCOUNT) values ('Editor',5)");
      exec(db, "insert into qzsys110 (SOFTWARE,LICCOUNT) values ('Editor',5)");
      exec(db, "insert into qzsys112 (SOFTWARE) values ('Viewer')");
    }
    disconnect();
    before_ = contents(previous_);
  }

  Contents contents(const QString& path) {
    Contents out;
    {
      QSqlDatabase db = connect(path, QStringLiteral("contents"));
      QStringList tables;
      QSqlQuery t(db);
      t.exec("select trim(rdb$relation_name) from rdb$relations where rdb$system_flag = 0 and "
             "rdb$view_blr is null order by 1");
      while (t.next()) tables << t.value(0).toString();
      for (const QString& table : tables) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("select * from " + table)) << table.toStdString();
        auto& rows = out[table.toStdString()];
        while (q.next()) {
          QStringList values;
          for (int c = 0; c < q.record().count(); ++c)
            values << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
          rows.push_back(values.join(u'|').toStdString());
        }
        std::sort(rows.begin(), rows.end());
      }
    }
    disconnect(QStringLiteral("contents"));
    return out;
  }

  // The tracker's data module on the database in `folder`.
  std::unique_ptr<Tdm> tracker(const QString& folder) {
    g_.SettingsKey = kSettingsKey;
    g_.DBPATH = folder + "/";
    g_.AuditTime = QDateTime(QDate(2024, 4, 1), QTime(9, 0, 0));
    return std::make_unique<Tdm>(g_, hkcu_, errors_, [] { return QStringLiteral("H"); });
  }

  // What the upgrade must leave: the current version, the new indexes, the
  // earlier rows unchanged, the licence report as counting every row, and
  // an import that keeps it so.
  void expectUpgraded(const QString& folder) {
    auto m = tracker(folder);
    ASSERT_NO_THROW(m->ConnectDatabase());
    EXPECT_EQ(m->schemaVersion(), currentSchemaVersion());
    for (const char* index : {"QZCOM050_SOFTWARE", "QZTMP050_SOFTWARE", "QZSYS050_NAME", "QZSYS002_ID"})
      EXPECT_EQ(m->SelectInteger("select count(*) from rdb$indices where rdb$index_name = ?", {QString(index)}), 1)
          << index;
    m->DisconnectDatabase();
    Contents after = contents(folder + "/quarvane.fdb");
    for (const auto& [table, rows] : before_) EXPECT_EQ(after[table], rows) << table;

    m->ConnectDatabase();
    expectReportAsCountingEveryRow(*m, "upgraded");
    {
      TxScope scope(m->QZIBTrans(), SharedTransaction::Kind::Native);
      const int id = m->execProc(QStringLiteral("SPCREATENEWWS"),
                                 {QString("Lab"), QString("pc-b"), QString(), QString("bob")})[0]
                         .toInt();
      ScanText text{"20240401 09:00:00"};
      scantext::appendTag(text, "SOFTWARE");
      for (const char* v : {"Editor", "2.0", "", "", "", "", "", "", ""}) scantext::appendValue(text, v);
      scantext::appendEndTag(text, "SOFTWARE");
      testsupport::NullLog log;
      scanimport::importScanText(m->QZIBTrans(), text, id, g_.AuditTime, log);
      scope.commit();
    }
    expectReportAsCountingEveryRow(*m, "after a re-audit");
    EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
  }
  static void expectReportAsCountingEveryRow(Tdm& m, const char* when) {
    qztest::LicenceForms forms(m);
    EXPECT_EQ(qztest::sortedLicenceRows(forms.kept.dataSet), qztest::sortedLicenceRows(forms.counted.dataSet)) << when;
    EXPECT_FALSE(forms.kept.dataSet.empty()) << when;
  }

  QTemporaryDir dir_;
  QString previous_;
  Contents before_;
  Globini g_;
  plat::MemoryHive hkcu_{true};
  testsupport::RecordingErrors errors_;
};

TEST_F(SchemaUpgrade, APreviousVersionsDatabaseIsUpgradedAtItsFirstConnection) {
  {
    auto m = tracker(dir_.filePath("previous"));
    int steps = 0;
    m->upgradeProgress = [&steps](int, int) { ++steps; };
    ASSERT_NO_THROW(m->ConnectDatabase());
    EXPECT_GT(steps, 0);
    EXPECT_EQ(m->schemaVersion(), currentSchemaVersion());
    // Connected again, it is not upgraded twice.
    m->DisconnectDatabase();
    steps = 0;
    ASSERT_NO_THROW(m->ConnectDatabase());
    EXPECT_EQ(steps, 0) << "the upgrade ran again";
    EXPECT_EQ(m->schemaVersion(), currentSchemaVersion());
  }
  expectUpgraded(dir_.filePath("previous"));
}

// An upgrade cut short is completed by the next connection. Cut before its
// last statement, every statement before it runs twice.
TEST_F(SchemaUpgrade, AnUpgradeCutShortIsCompletedByTheNextConnection) {
  int statements = 0;
  for (const QString& script : schemaUpgradeScripts()) statements += int(splitSqlScript(script).size());
  ASSERT_GT(statements, 4);
  for (int cut : {1, statements / 4, statements / 2, statements * 3 / 4, statements - 1}) {
    SCOPED_TRACE("cut after statement " + std::to_string(cut));
    const QString folder = dir_.filePath(QStringLiteral("cut-%1").arg(cut));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(previous_, folder + "/quarvane.fdb"));
    struct Cut {};
    EXPECT_THROW(upgradeDatabase(folder + "/quarvane.fdb", kUser, settingDefault("DBPASS"), 0,
                                 [cut](int done, int) {
                                   if (done == cut) throw Cut{};
                                 }),
                 Cut);
    expectUpgraded(folder);
    if (HasFatalFailure()) return;
  }
}

// Two records of one computer, as two trackers made them at once before
// each name had its key: the upgrade goes through, and the computer's next
// audit goes to its first record.
TEST_F(SchemaUpgrade, TwinRecordsOfAComputerDoNotStopTheUpgrade) {
  int first = 0, twin = 0;
  {
    QSqlDatabase db = connect(previous_);
    first = exec(db, "select min(id) from qzcom000 where machinename = 'PC-A'").toInt();
    twin = exec(db, "select gen_id(GEN_QZCOM000_ID, 1) from rdb$database").toInt();
    exec(db, "insert into qzcom000 (ID, MACHINENAME) values (?, 'PC-A')", {twin});
    exec(db, "insert into qzcom050 (ID, SOFTWARE) values (?, 'Twin Tool')", {twin});
  }
  disconnect();
  ASSERT_GT(first, 0);
  before_ = contents(previous_);
  expectUpgraded(dir_.filePath("previous"));
  auto m = tracker(dir_.filePath("previous"));
  ASSERT_NO_THROW(m->ConnectDatabase());
  EXPECT_EQ(m->execProc(QStringLiteral("SPCREATENEWWS"), {QString(), QString(" pc-a"), QString(), QString()})[0].toInt(),
            first);
  EXPECT_EQ(m->SelectInteger("select count(*) from qzcom000 where id = ?", {twin}), 1);
  expectReportAsCountingEveryRow(*m, "after the first record's re-audit");
}

// Twin work groups and users, as two trackers made them at once before
// each name had its key: the upgrade goes through, the first of each
// keeps the name's key, and a new computer of that group and user joins
// the first ones.
TEST_F(SchemaUpgrade, TwinGroupsAndUsersDoNotStopTheUpgradeAndNewComputersJoinTheFirst) {
  int office = 0, alice = 0, twinGroup = 0, twinUser = 0;
  {
    QSqlDatabase db = connect(previous_);
    office = exec(db, "select min(id) from qzsys100 where name = 'Office'").toInt();
    alice = exec(db, "select min(userid) from qzsys050 where username = 'alice'").toInt();
    twinGroup = exec(db, "select gen_id(GEN_QZSYS100_ID, 1) from rdb$database").toInt();
    exec(db, "insert into qzsys100 (ID, PARENT, NAME) values (?, 0, 'OFFICE ')", {twinGroup});
    twinUser = exec(db, "select gen_id(GEN_QZSYS050_ID, 1) from rdb$database").toInt();
    exec(db, "insert into qzsys050 (USERID, USERNAME) values (?, ' Alice')", {twinUser});
  }
  disconnect();
  ASSERT_GT(office, 0);
  ASSERT_GT(alice, 0);
  before_ = contents(previous_);
  expectUpgraded(dir_.filePath("previous"));
  auto m = tracker(dir_.filePath("previous"));
  ASSERT_NO_THROW(m->ConnectDatabase());
  EXPECT_EQ(m->SelectInteger("select id from qzsys101 where groupkey = 'OFFICE'"), office);
  EXPECT_EQ(m->SelectInteger("select userid from qzsys051 where userkey = 'ALICE'"), alice);
  const int id = m->execProc(QStringLiteral("SPCREATENEWWS"),
                             {QString("office"), QString("pc-new"), QString(), QString("ALICE ")})[0]
                     .toInt();
  EXPECT_EQ(m->SelectInteger("select groupid from qzcom000 where id = ?", {id}), office);
  EXPECT_EQ(m->SelectInteger("select userid from qzcom000 where id = ?", {id}), alice);
  EXPECT_EQ(m->SelectInteger("select count(*) from qzsys100 where id = ?", {twinGroup}), 1);
  EXPECT_EQ(m->SelectInteger("select count(*) from qzsys050 where userid = ?", {twinUser}), 1);
  EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
}

TEST_F(SchemaUpgrade, AFailedUpgradeIsReportedAndLeavesTheRowsAsTheyWere) {
  // A table of the upgrade's name that someone made with other columns.
  {
    QSqlDatabase db = connect(previous_);
    exec(db, "create table QZSYS113 (NOTE varchar(20))");
  }
  disconnect();
  before_ = contents(previous_);
  auto m = tracker(dir_.filePath("previous"));
  try {
    m->ConnectDatabase();
    ADD_FAILURE() << "the upgrade went through";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("could not be updated"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(m->connected());
  m.reset();
  Contents after = contents(previous_);
  for (const auto& [table, rows] : before_) EXPECT_EQ(after[table], rows) << table;
}

}  // namespace

// --- statements ----------------------------------------------------------------

// The statements are taken from the tree, views and reports with the values
// they bind. A "?" that is concatenated needs a cast: Firebird cannot type it
// otherwise ("Data type unknown").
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
  const BoundStatement summary = computerSummaryStatement();
  QSqlQuery q(dm_->QZIBDB());
  ASSERT_TRUE(q.prepare(summary.sql)) << q.lastError().databaseText().toStdString();
  for (const QVariant& a : summary.args) q.addBindValue(a);
  ASSERT_TRUE(q.exec()) << q.lastError().databaseText().toStdString();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value("OS").toString(), "Debian 12 [6.1.0]");
  // A new drive, listed as the drive view lists it.
  QTreeWidget list;
  bool busy = false;
  TdmWidgets(*dm_).FillListView(viewsql::sql(viewsql::View::DrivesNew), viewsql::arguments(viewsql::View::DrivesNew, id),
                                {"CAPACITY"}, &list, busy);
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(1), "1000MB");
}

}  // namespace
