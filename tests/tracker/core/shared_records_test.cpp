// Trackers sharing one Firebird server on the same records at the same
// moment, each a process of its own (this program started again as a
// child): a computer deleted while another tracker stores a file of it, a
// delete in the computer view while a file of that computer is stored, and
// two trackers making the same new work group and user. Each race is made
// to happen: one side holds its transaction open until the monitoring
// tables show the other waiting on it (or the other has ended). After each,
// every name has one record and its key, and the licence report's rows are
// those of counting every software row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>

#include "support/recorders.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/licence_rows.h"
#include "tests/tracker/private_server.h"
#include "tracker/computer_views.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"

namespace {

// What the child is told, through its environment.
const char* const kDbPath = "QZ_RECORDS_DBPATH";
const char* const kDir = "QZ_RECORDS_DIR";  // its job and the signal files

// One file the child stores: the computer, its work group and user, the
// minute of its audit time, and how long it holds its transaction open
// once the record is there ("", kHoldUntilDeleteWaits, kHoldUntilReleased).
struct Job {
  QString name, group, user;
  int minute = 0;
  QString hold;
};
const QString kHoldUntilDeleteWaits = QStringLiteral("delete-waits");
const QString kHoldUntilReleased = QStringLiteral("released");

QDateTime auditTime(int minute) { return QDateTime(QDate(2024, 5, 2), QTime(0, 0)).addSecs(60 * minute); }

std::vector<std::string> programsOf(const QString& name) {
  std::vector<std::string> titles;
  for (int i = 0; i < 20; ++i) titles.push_back("Shared Tool " + std::to_string(i));
  titles.push_back("Own Tool of " + name.toStdString());
  return titles;
}

bool waitForFile(const QString& path, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (QFile::exists(path)) return true;
    QThread::msleep(10);
  }
  return QFile::exists(path);
}

void touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

// A plain connection (it upgrades nothing) that must open.
QSqlDatabase plainConnection(const QString& name, const QString& database) {
  QSqlDatabase db = qztest::plainConnection(name, database);
  if (!db.isOpen()) ADD_FAILURE() << db.lastError().text().toStdString();
  return db;
}

using qztest::dropConnection;

// Waits until another attachment runs a statement that holds `sql` and has
// been running for a while (it waits on a lock), or until `stop` exists;
// true for the first. The monitoring tables are read afresh each time.
bool waitUntilWaiting(const QString& database, const QString& sql, const QString& stop, int seconds = 60) {
  const QString name = QStringLiteral("monitor");
  bool waiting = false;
  {
    QSqlDatabase monitor = plainConnection(name, database);
    int seen = 0;
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < seconds * 1000;) {
      if (!t.isValid()) t.start();
      if (QFile::exists(stop)) break;
      QSqlQuery q(monitor);
      q.prepare(QStringLiteral("select count(*) from mon$statements s where s.mon$state = 1 and "
                               "s.mon$attachment_id <> current_connection and s.mon$sql_text containing ?"));
      q.addBindValue(sql);
      const bool running = q.exec() && q.next() && q.value(0).toInt() > 0;
      seen = running ? seen + 1 : 0;
      if (seen >= 3) {
        waiting = true;
        break;
      }
      QThread::msleep(100);
    }
  }
  dropConnection(name);
  return waiting;
}

// A data module on the database `dbpath` (a DBPATH on the private server).
struct Tracker {
  explicit Tracker(const QString& dbpath) {
    g.SettingsKey = kSettingsKey;
    g.DBPATH = dbpath;
    dm = std::make_unique<Tdm>(g, hkcu, errors, [] { return QStringLiteral("H"); });
  }
  auditstore::AuditResult store(const Job& job, TextLog& log, const std::function<void()>& created = {}) {
    auditstore::AuditCallbacks callbacks;
    callbacks.created = [&](int) {
      if (created) created();
    };
    return auditstore::storeAudit(dm->QZIBTrans(),
                                  qztest::scanTextWithPrograms(job.name.toStdString(), programsOf(job.name)),
                                  {job.group, job.name, QString(), job.user}, auditTime(job.minute), log,
                                  job.name.toStdString() + ".vyx", callbacks);
  }
  Globini g;
  plat::MemoryHive hkcu{true};
  testsupport::RecordingErrors errors;
  std::unique_ptr<Tdm> dm;
};

QString jobFile(const QString& dir) { return dir + "/job"; }
QString signalFile(const QString& dir, const char* what, int i) { return QStringLiteral("%1/%2-%3").arg(dir, what).arg(i); }

class SharedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    if (qEnvironmentVariableIsSet(kDir)) return;  // the child
    std::string why;
    if (!server_.start(settingDefault("DBPASS"), &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(dir_.isValid());
    QDir().mkpath(server_.databaseFolder() + "inventory");
    dbpath_ = server_.dbpath() + "inventory/";
    ASSERT_NO_THROW(createDatabaseFromSchema(dbpath_ + "quarvane.fdb", "SYSDBA", settingDefault("DBPASS")));
    tracker_ = std::make_unique<Tracker>(dbpath_);
    ASSERT_NO_THROW(tracker_->dm->ConnectDatabase());
  }
  void TearDown() override {
    if (child_) {
      child_->kill();
      child_->waitForFinished(10000);
    }
    page_.reset();
    widgets_.reset();
    tracker_.reset();
  }

  Tdm& dm() { return *tracker_->dm; }
  QString database() { return dm().databaseName(); }
  QString signalFile(const char* what, int i) const { return ::signalFile(dir_.path(), what, i); }

  // This tracker stores `job` (its first audits, before the race).
  int store(const Job& job, const std::function<void()>& created = {}) {
    testsupport::RecordingLog log;
    const auditstore::AuditResult r = tracker_->store(job, log, created);
    EXPECT_EQ(r.outcome, auditstore::Outcome::Stored) << job.name.toStdString() << ": " << log.all();
    return r.computerId;
  }

  // Starts the child on `jobs`, ready to store once told.
  void startChild(const std::vector<Job>& jobs) {
    QFile f(jobFile(dir_.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const Job& j : jobs)
      f.write(QStringList{j.name, j.group, j.user, QString::number(j.minute), j.hold}.join(u'\t').toUtf8() + "\n");
    f.close();
    child_ = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kDbPath, dbpath_);
    e.insert(kDir, dir_.path());
    child_->setProcessEnvironment(e);
    child_->setProcessChannelMode(QProcess::MergedChannels);
    ASSERT_TRUE(qztest::startThisProgram(*child_, QStringLiteral("SharedRecords.DISABLED_Child")));
    ASSERT_TRUE(child_->waitForStarted());
    ASSERT_TRUE(waitForFile(dir_.filePath("ready"), 60)) << QString::fromLocal8Bit(child_->readAll()).toStdString();
  }
  // The outcome of the child's file i, with what it logged.
  struct Done {
    auditstore::Outcome outcome = auditstore::Outcome::NoRecord;
    int id = 0;
    std::string text;
  };
  Done done(int i) {
    Done d;
    if (!waitForFile(signalFile("done", i), 120)) {
      ADD_FAILURE() << "the child did not store file " << i << ": " << child_->readAll().toStdString();
      return d;
    }
    QFile f(signalFile("done", i));
    f.open(QIODevice::ReadOnly);
    const QStringList head = QString::fromUtf8(f.readLine()).split(u' ');
    d.outcome = static_cast<auditstore::Outcome>(head.value(0).toInt());
    d.id = head.value(1).toInt();
    d.text = f.readAll().toStdString();
    return d;
  }
  void expectChildEndsWell() {
    ASSERT_TRUE(child_->waitForFinished(120000));
    EXPECT_TRUE(child_->exitStatus() == QProcess::NormalExit && child_->exitCode() == 0)
        << child_->readAll().toStdString();
  }

  // The computer view on this tracker, its Delete key answered yes.
  struct Yes : ConfirmBox {
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
  };
  void openView() {
    widgets_ = std::make_unique<TdmWidgets>(dm());
    page_ = std::make_unique<ComputerViewsPage>(*widgets_, yes_);
    page_->enterPage(QStringLiteral("Work Group"));
  }
  // The computer `name` listed in its group `group`; null when it is not.
  QTreeWidgetItem* listed(const QString& group, const QString& name) {
    page_->enterPage(QStringLiteral("Work Group"));
    QTreeWidgetItem* root = page_->dgsTV->topLevelItem(0);
    for (int g = 0; root && g < root->childCount(); ++g) {
      if (root->child(g)->text(0) != group) continue;
      page_->dgsTV->setCurrentItem(root->child(g));
      page_->dgsTVClick();
      for (int i = 0; i < page_->lvComputer->topLevelItemCount(); ++i)
        if (page_->lvComputer->topLevelItem(i)->text(0).section(u'|', 0, 0) == name)
          return page_->lvComputer->topLevelItem(i);
    }
    return nullptr;
  }
  // The Delete key on the computer `name` in the view; false when it is
  // not listed.
  bool pressDelete(const QString& group, const QString& name) {
    QTreeWidgetItem* item = listed(group, name);
    if (!item) return false;
    page_->lvComputer->setCurrentItem(item);
    QTest::keyClick(page_->lvComputer, Qt::Key_Delete);
    return true;
  }

  QVariant value(const QString& sql, const QVariantList& args = {}) {
    TxScope scope(dm().QZIBTrans());
    QVariant v;
    {
      QSqlQuery q = dm().run(sql, args);
      if (q.next()) v = q.value(0);
    }
    scope.commit();
    return v;
  }
  int computerId(const QString& name) {
    return value(QStringLiteral("select id from qzcom000 where machinename = ?"), {name}).toInt();
  }
  // The computer `name`, stored whole by the file of `minute` as its only
  // audit, or else absent.
  void expectStoredWhole(const QString& name, int minute) {
    SCOPED_TRACE(name.toStdString());
    const int id = computerId(name);
    ASSERT_GT(id, 0) << "the computer's record is gone";
    EXPECT_EQ(value(QStringLiteral("select count(*) from qzcom050 where id = ?"), {id}).toInt(),
              int(programsOf(name).size()));
    EXPECT_EQ(value(QStringLiteral("select count(*) from qzcom001 where id = ? and auditdate = ?"),
                    {id, auditTime(minute)})
                  .toInt(),
              1);
  }

  // One record per computer, work group and user name, each with its key
  // and no key without its record; the licence report's rows those of
  // counting every software row; no error box on this tracker.
  void expectOneRecordEachWithItsKeyAndExactCounts() {
    const struct {
      const char *table, *name, *id, *keys, *key, *keyId;
    } kinds[] = {
        {"qzcom000", "machinename", "id", "qzsys002", "machinekey", "id"},
        {"qzsys100", "name", "id", "qzsys101", "groupkey", "id"},
        {"qzsys050", "username", "userid", "qzsys051", "userkey", "userid"},
    };
    for (const auto& k : kinds) {
      SCOPED_TRACE(k.table);
      const QString name = QStringLiteral("upper(trim(r.%1))").arg(QLatin1String(k.name));
      EXPECT_EQ(value(QStringLiteral("select list(n) from (select %1 as n from %2 r group by 1 having count(*) > 1)")
                          .arg(name, QLatin1String(k.table)))
                    .toString(),
                "")
          << "names with twins";
      EXPECT_EQ(value(QStringLiteral("select count(*) from %1 r where not exists (select 1 from %2 k "
                                     "where k.%3 = r.%4 and k.%5 = %6)")
                          .arg(QLatin1String(k.table), QLatin1String(k.keys), QLatin1String(k.keyId),
                               QLatin1String(k.id), QLatin1String(k.key), name))
                    .toInt(),
                0)
          << "records without their key";
      EXPECT_EQ(value(QStringLiteral("select count(*) from %1 k where not exists (select 1 from %2 r "
                                     "where r.%3 = k.%4 and %5 = k.%6)")
                          .arg(QLatin1String(k.keys), QLatin1String(k.table), QLatin1String(k.id),
                               QLatin1String(k.keyId), name, QLatin1String(k.key)))
                    .toInt(),
                0)
          << "keys without their record";
    }
    qztest::LicenceForms forms(dm());
    EXPECT_EQ(qztest::sortedLicenceRows(forms.kept.dataSet), qztest::sortedLicenceRows(forms.counted.dataSet));
    EXPECT_TRUE(tracker_->errors.boxes.empty()) << tracker_->errors.boxes[0].text;
  }

  qztest::PrivateServer server_;
  QTemporaryDir dir_;
  QString dbpath_;
  std::unique_ptr<Tracker> tracker_;
  std::unique_ptr<QProcess> child_;
  Yes yes_;
  std::unique_ptr<TdmWidgets> widgets_;
  std::unique_ptr<ComputerViewsPage> page_;
};

// The child: stores the files of its job, file i once go-i exists, and
// writes done-i: the outcome, the computer's ID and the problem lines.
TEST_F(SharedRecords, DISABLED_Child) {
  const QString dir = qEnvironmentVariable(kDir);
  if (dir.isEmpty()) GTEST_SKIP() << "runs only as a child of the other tests of this suite";
  Tracker tracker(qEnvironmentVariable(kDbPath));
  ASSERT_NO_THROW(tracker.dm->ConnectDatabase());
  QFile jobs(jobFile(dir));
  ASSERT_TRUE(jobs.open(QIODevice::ReadOnly));
  touch(dir + "/ready");
  for (int i = 0; !jobs.atEnd(); ++i) {
    const QStringList f = QString::fromUtf8(jobs.readLine()).chopped(1).split(u'\t');
    ASSERT_EQ(f.size(), 5);
    const Job job{f[0], f[1], f[2], f[3].toInt(), f[4]};
    ASSERT_TRUE(waitForFile(::signalFile(dir, "go", i), 120)) << "no go for file " << i;
    testsupport::RecordingLog log;
    const auto hold = [&] {
      if (job.hold.isEmpty()) return;
      touch(::signalFile(dir, "holding", i));
      if (job.hold == kHoldUntilDeleteWaits)
        waitUntilWaiting(tracker.dm->databaseName(), QStringLiteral("delete from qzcom000"),
                         ::signalFile(dir, "release", i));
      else
        waitForFile(::signalFile(dir, "release", i), 30);
    };
    auditstore::AuditResult r;
    QString failure;
    try {
      r = tracker.store(job, log, hold);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    QFile done(::signalFile(dir, "done", i) + ".part");
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    QTextStream out(&done);
    out << int(r.outcome) << ' ' << r.computerId << '\n' << failure << '\n';
    for (const std::string& line : log.lines) out << QString::fromStdString(line) << '\n';
    out.flush();
    done.close();
    QFile::rename(done.fileName(), ::signalFile(dir, "done", i));
  }
}

// This tracker deletes a computer and commits while the other tracker's
// file of it waits for the record: the file makes the computer again, and
// is its first audit.
TEST_F(SharedRecords, AComputerDeletedWhileAFileOfItWaitsIsMadeAgainByThatFile) {
  const int computers = 6;
  std::vector<Job> files;
  std::vector<int> before;
  for (int i = 0; i < computers; ++i) {
    const QString name = QStringLiteral("DEL-%1").arg(i);
    before.push_back(store({name, "Office", "alice", 0, ""}));
    files.push_back({name, "Office", "alice", 10 + i, ""});
  }
  startChild(files);
  for (int i = 0; i < computers; ++i) {
    SCOPED_TRACE(files[size_t(i)].name.toStdString());
    {
      QSqlDatabase holder = plainConnection(QStringLiteral("holder"), database());
      ASSERT_TRUE(holder.transaction());
      QSqlQuery q(holder);
      ASSERT_TRUE(q.prepare(QStringLiteral("delete from qzcom000 where id = ?")));
      q.addBindValue(before[size_t(i)]);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
      touch(signalFile("go", i));
      EXPECT_TRUE(waitUntilWaiting(database(), QStringLiteral("SPCREATENEWWS"), signalFile("done", i)))
          << "the file did not wait for the deleted record";
      ASSERT_TRUE(holder.commit());
    }
    dropConnection(QStringLiteral("holder"));
    const Done d = done(i);
    EXPECT_EQ(d.outcome, auditstore::Outcome::Stored) << d.text;
    EXPECT_NE(d.id, before[size_t(i)]) << "stored under the deleted record's ID";
    expectStoredWhole(files[size_t(i)].name, files[size_t(i)].minute);
    EXPECT_EQ(value(QStringLiteral("select count(*) from qztmp050 where id = ?"), {d.id}).toInt(), 0)
        << "its first audit has none before it";
    if (HasFatalFailure()) return;
  }
  expectChildEndsWell();
  expectOneRecordEachWithItsKeyAndExactCounts();
}

// The other tracker stores a file of a computer and holds its transaction
// open; the Delete key on that computer in this tracker's view waits, and
// deletes it once the file is committed.
TEST_F(SharedRecords, ADeleteInTheViewTakesItsTurnBehindAFileBeingStored) {
  const int computers = 4;
  std::vector<Job> files;
  for (int i = 0; i < computers; ++i) {
    const QString name = QStringLiteral("DEL-%1").arg(i);
    store({name, "Office", "alice", 0, ""});
    files.push_back({name, "Office", "alice", 10 + i, kHoldUntilDeleteWaits});
  }
  openView();
  startChild(files);
  for (int i = 0; i < computers; ++i) {
    const QString name = files[size_t(i)].name;
    SCOPED_TRACE(name.toStdString());
    touch(signalFile("go", i));
    ASSERT_TRUE(waitForFile(signalFile("holding", i), 60));
    EXPECT_TRUE(pressDelete("Office", name));
    touch(signalFile("release", i));  // in case the delete did not wait
    EXPECT_TRUE(tracker_->errors.boxes.empty()) << tracker_->errors.boxes[0].text;
    EXPECT_EQ(done(i).outcome, auditstore::Outcome::Stored);
    EXPECT_EQ(computerId(name), 0) << "the computer was not deleted";
    EXPECT_FALSE(listed("Office", name));
    if (HasFailure()) return;
  }
  expectChildEndsWell();
  expectOneRecordEachWithItsKeyAndExactCounts();
}

// A file held open longer than the delete may wait: the box says in plain
// words why, the computer stays; pressed again after the file, it goes.
TEST_F(SharedRecords, ADeleteThatDoesNotGetItsTurnSaysAnotherTrackerIsStoringTheComputer) {
  store({"BUSY-1", "Office", "alice", 0, ""});
  openView();
  dm().turnWaitSeconds = 2;
  startChild({{"BUSY-1", "Office", "alice", 5, kHoldUntilReleased}});
  touch(signalFile("go", 0));
  ASSERT_TRUE(waitForFile(signalFile("holding", 0), 60));
  QElapsedTimer waited;
  waited.start();
  EXPECT_TRUE(pressDelete("Office", "BUSY-1"));
  const qint64 ms = waited.elapsed();
  touch(signalFile("release", 0));
  EXPECT_GE(ms, 1500);
  EXPECT_LT(ms, 15000);
  ASSERT_EQ(tracker_->errors.boxes.size(), 1u);
  EXPECT_EQ(tracker_->errors.boxes[0].text,
            "The computer BUSY-1|alice was not deleted: another tracker is storing an audit of it. Try again in a "
            "moment.");
  EXPECT_EQ(done(0).outcome, auditstore::Outcome::Stored);
  expectStoredWhole("BUSY-1", 5);
  tracker_->errors.boxes.clear();
  EXPECT_TRUE(pressDelete("Office", "BUSY-1"));
  EXPECT_EQ(computerId("BUSY-1"), 0);
  expectChildEndsWell();
  expectOneRecordEachWithItsKeyAndExactCounts();
}

// This tracker makes a computer of a new work group and user and holds its
// file open while the other makes another computer of the same group and
// user (named in another case, with blanks around): both join one group
// and one user.
TEST_F(SharedRecords, TwoTrackersMakingTheSameNewGroupAndUserAtOnceMakeOneOfEach) {
  const int rounds = 4;
  std::vector<Job> files;
  for (int i = 0; i < rounds; ++i)
    files.push_back({QStringLiteral("B-%1").arg(i), QStringLiteral(" LAB %1 ").arg(i),
                     QStringLiteral("USER %1").arg(i), 10 + i, ""});
  startChild(files);
  for (int i = 0; i < rounds; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    const QString group = QStringLiteral("Lab %1").arg(i), user = QStringLiteral("user %1").arg(i);
    const int a = store({QStringLiteral("A-%1").arg(i), group, user, 10 + i, ""}, [&] {
      touch(signalFile("go", i));
      waitUntilWaiting(database(), QStringLiteral("SPCREATENEWWS"), signalFile("done", i));
    });
    const Done d = done(i);
    ASSERT_EQ(d.outcome, auditstore::Outcome::Stored) << d.text;
    const QString sameGroup = QStringLiteral("select count(*) from qzcom000 a join qzcom000 b on a.groupid = b.groupid "
                                             "and a.userid = b.userid where a.id = ? and b.id = ?");
    EXPECT_EQ(value(sameGroup, {a, d.id}).toInt(), 1) << "the two computers are not in one group with one user";
    EXPECT_EQ(value(QStringLiteral("select count(*) from qzsys100 where upper(trim(name)) = upper(?)"), {group}).toInt(),
              1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from qzsys050 where upper(trim(username)) = upper(?)"), {user})
                  .toInt(),
              1);
  }
  expectChildEndsWell();
  expectOneRecordEachWithItsKeyAndExactCounts();
}

// As the trackers of the report found it: one stores files of a few
// computers again and again, the other deletes them in its view as fast
// as it can. No delete fails, and every file reported stored was kept
// until a delete took it: its audit row is there, or a delete removed it.
TEST_F(SharedRecords, StoresAndDeletesOfTheSameComputersAtOnceLoseNoStoredFile) {
  // Audit rows that deletes remove, logged as they go.
  {
    QSqlDatabase db = plainConnection(QStringLiteral("ddl"), database());
    for (const char* ddl : {"create table QZTEST_GONE (AUDITDATE timestamp)",
                            "create trigger QZTEST_GONE_LOG for qzcom001 after delete as begin "
                            "insert into QZTEST_GONE values (old.auditdate); end"}) {
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(QString::fromLatin1(ddl))) << q.lastError().text().toStdString();
    }
  }
  dropConnection(QStringLiteral("ddl"));
  const int files = 60;
  std::vector<Job> jobs;
  for (int i = 0; i < files; ++i) jobs.push_back({QStringLiteral("MIX-%1").arg(i % 3), "Office", "alice", i, ""});
  openView();
  startChild(jobs);
  for (int i = 0; i < files; ++i) touch(signalFile("go", i));
  int deletes = 0;
  for (int round = 0; !QFile::exists(signalFile("done", files - 1)) && round < 2000; ++round) {
    if (pressDelete("Office", QStringLiteral("MIX-%1").arg(round % 3))) ++deletes;
    if (!tracker_->errors.boxes.empty()) break;
  }
  EXPECT_TRUE(tracker_->errors.boxes.empty()) << tracker_->errors.boxes[0].text;
  EXPECT_GT(deletes, 0);
  done(files - 1);
  std::set<QDateTime> kept, gone;
  {
    TxScope scope(dm().QZIBTrans());
    {
      QSqlQuery q = dm().run(QStringLiteral("select auditdate from qzcom001"), {});
      while (q.next()) kept.insert(q.value(0).toDateTime());
      QSqlQuery g = dm().run(QStringLiteral("select auditdate from QZTEST_GONE"), {});
      while (g.next()) gone.insert(g.value(0).toDateTime());
    }
    scope.commit();
  }
  int stored = 0;
  for (int i = 0; i < files; ++i) {
    const Done d = done(i);
    if (d.outcome != auditstore::Outcome::Stored) {
      EXPECT_NE(d.text.find("was deleted"), std::string::npos) << "file " << i << ": " << d.text;
      continue;
    }
    ++stored;
    EXPECT_TRUE(kept.count(auditTime(i)) + gone.count(auditTime(i)) > 0)
        << "file " << i << " of " << jobs[size_t(i)].name.toStdString() << " was reported stored and never kept";
  }
  EXPECT_GT(stored, 0);
  expectChildEndsWell();
  expectOneRecordEachWithItsKeyAndExactCounts();
}

}  // namespace
