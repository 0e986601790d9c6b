// Trackers sharing one Firebird server, each a process of its own (this
// program started again as a child): whatever they do at the same moment,
// every computer has one record, an old database is upgraded once, and the
// licence counts equal counting every software row, title by title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "support/recorders.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/licence_rows.h"
#include "tests/tracker/private_server.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/scan_import.h"

namespace {

// What a child is told, through its environment.
const char* const kDbPath = "QZ_SHARED_DBPATH";
const char* const kRole = "QZ_SHARED_ROLE";          // "tracker", "previous" or "first"
const char* const kNames = "QZ_SHARED_NAMES";        // prefix, first, count
const char* const kReadyFile = "QZ_SHARED_READY";    // made when it is ready
const char* const kGoFile = "QZ_SHARED_GO";          // waited for
const char* const kDelay = "QZ_SHARED_DELAY_MS";     // after the go
const char* const kStopFile = "QZ_SHARED_STOP";      // "first": imports until it is made

QString env(const char* name) { return qEnvironmentVariable(name); }

// The computer `name`'s programs: titles every computer has, and one of
// its own.
std::vector<std::string> programsOf(const std::string& name) {
  std::vector<std::string> titles;
  for (int i = 0; i < 40; ++i) titles.push_back("Common Tool " + std::to_string(i));
  titles.push_back("Own Tool of " + name);
  return titles;
}

std::string computerName(const std::string& prefix, int n) {
  return prefix + std::to_string(1000 + n).substr(1);
}

// One scan file as the import page stores it: the computer's record and its
// scan text in one transaction of the client library.
void storeFile(SharedTransaction& tx, const std::string& name) {
  testsupport::NullLog log;
  const QString computer = QString::fromStdString(name);
  const auditstore::AuditResult r =
      auditstore::storeAudit(tx, qztest::scanTextWithPrograms(name, programsOf(name)),
                             {QString(), computer, QString(), QStringLiteral("user of ") + computer},
                             QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0)), log, name + ".vyx");
  if (r.outcome != auditstore::Outcome::Stored) throw std::runtime_error(name + " was not stored");
}

// One scan file as a tracker of the first schema stored it: SPCREATENEWWS,
// then SPCREATESOFT per program, on statements it prepared once for the
// whole connection, in one transaction.
void storeAsTheFirstVersion(SharedTransaction& tx, const std::string& name) {
  TxScope scope(tx, SharedTransaction::Kind::Native);
  fbc::Statement& computer = tx.prepared("EXECUTE PROCEDURE SPCREATENEWWS(?,?,?,?)");
  const QString n = QString::fromStdString(name);
  const QVariant inputs[] = {QString(), n, QString(), QStringLiteral("user of the first version")};
  for (int i = 0; i < 4; ++i) computer.set(i, inputs[i]);
  computer.execute(tx.native());
  if (!computer.fetch()) throw std::runtime_error(name + " got no ID");
  const QVariant id = computer.value(0);
  fbc::Statement& program = tx.prepared("EXECUTE PROCEDURE SPCREATESOFT(?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const std::string& title : programsOf(name)) {
    program.set(0, id);
    program.set(1, QString::fromStdString(title));
    program.set(2, QStringLiteral("1.0"));
    for (int i = 3; i < 12; ++i) program.set(i, QString());
    program.execute(tx.native());
  }
  scope.commit();
}

void waitForFile(const QString& path, int seconds) {
  for (int i = 0; i < seconds * 1000 && !QFile::exists(path); ++i) QThread::usleep(1000);
}

// ---- the parent's side --------------------------------------------------------

class SharedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    std::string why;
    if (!server_.start(settingDefault("DBPASS"), &why)) GTEST_SKIP() << why;
  }

  // A tracker process: `role` "tracker" connects through the data module
  // (which upgrades an old database), "previous" on a plain connection
  // (as a tracker of the previous version, which upgrades nothing). It
  // gets ready, waits for the go, `delayMs` more, then stores the files of
  // computers prefix+first .. prefix+first+count-1.
  struct Child {
    std::unique_ptr<QProcess> process;
    QString ready;
  };
  Child startChild(const QString& dbpath, const char* role, const QString& prefix, int first, int count,
                   int delayMs) {
    static int serial = 0;
    Child c;
    c.ready = dir_.filePath(QStringLiteral("ready-%1").arg(++serial));
    c.process = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(kDbPath, dbpath);
    e.insert(kRole, role);
    e.insert(kNames, QStringLiteral("%1,%2,%3").arg(prefix).arg(first).arg(count));
    e.insert(kReadyFile, c.ready);
    e.insert(kGoFile, go());
    e.insert(kDelay, QString::number(delayMs));
    e.insert(kStopFile, stop());
    c.process->setProcessEnvironment(e);
    c.process->setProcessChannelMode(QProcess::MergedChannels);
    EXPECT_TRUE(qztest::startThisProgram(*c.process, QStringLiteral("SharedServer.DISABLED_Tracker")));
    EXPECT_TRUE(c.process->waitForStarted());
    return c;
  }
  QString go() const { return dir_.filePath(QStringLiteral("go-%1").arg(round_)); }
  QString stop() const { return dir_.filePath(QStringLiteral("stop-%1").arg(round_)); }
  // Lets the children go together once all are ready.
  void letGo(std::vector<Child>& children) {
    for (Child& c : children) waitForFile(c.ready, 60);
    QFile(go()).open(QIODevice::WriteOnly);
  }
  // The child must end well; its output.
  static QString finish(Child& c) {
    EXPECT_TRUE(c.process->waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(c.process->readAll());
    EXPECT_TRUE(c.process->exitStatus() == QProcess::NormalExit && c.process->exitCode() == 0) << out.toStdString();
    return out;
  }
  void run(std::vector<Child>& children) {
    letGo(children);
    for (Child& c : children) finish(c);
    ++round_;
  }

  // A database on the private server at schema version `version`.
  QString newDatabase(const QString& folder, int version) {
    QDir().mkpath(server_.databaseFolder() + folder);
    const QString dbpath = server_.dbpath() + folder + "/";
    EXPECT_NO_THROW(createDatabaseFromSchema(dbpath + "quarvane.fdb", "SYSDBA", settingDefault("DBPASS"), version));
    return dbpath;
  }

  // `computers` computers BASE0000 ... with their programs, written straight
  // into the database at `dbpath`.
  void addComputers(const QString& dbpath, int computers) {
    {
      const QSqlDatabase db = qztest::plainConnection(QStringLiteral("fill"), dbpath + "quarvane.fdb");
      ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
      SharedTransaction tx(QStringLiteral("fill"));
      TxScope scope(tx, SharedTransaction::Kind::Native);
      fbc::Statement fill(tx.attachment(), tx.native(), R"(
        EXECUTE BLOCK (COMPUTERS INTEGER = ?, COMMON INTEGER = ?) AS
        DECLARE I INTEGER = 0;
        DECLARE J INTEGER;
        DECLARE ID INTEGER;
        DECLARE NAME VARCHAR(20);
        BEGIN
          WHILE (I < COMPUTERS) DO
          BEGIN
            ID = NEXT VALUE FOR GEN_QZCOM000_ID;
            NAME = 'BASE' || LPAD(I, 4, '0');
            INSERT INTO QZCOM000 (ID, MACHINENAME, PCOUNT) VALUES (:ID, :NAME, 0);
            INSERT INTO QZCOM002 (ID) VALUES (:ID);
            J = 0;
            WHILE (J < COMMON) DO
            BEGIN
              INSERT INTO QZCOM050 (ID, SOFTWARE, DISPVER) VALUES (:ID, 'Common Tool ' || :J, '1.0');
              J = J + 1;
            END
            INSERT INTO QZCOM050 (ID, SOFTWARE, DISPVER) VALUES (:ID, 'Own Tool of ' || :NAME, '1.0');
            I = I + 1;
          END
        END)");
      fill.set(0, computers);
      fill.set(1, int(programsOf("").size()) - 1);
      ASSERT_NO_THROW(fill.execute(tx.native()));
      scope.commit();
    }
    qztest::dropConnection(QStringLiteral("fill"));
  }

  // What every scenario must leave, as the next tracker that starts finds
  // it: one record per name, each with its name key, each computer with its
  // own programs once, and the licence report's rows those of counting
  // every software row.
  void expectOneRecordPerNameAndExactCounts(const QString& dbpath, int computers) {
    Globini g;
    g.SettingsKey = kSettingsKey;
    g.DBPATH = dbpath;
    plat::MemoryHive hkcu{true};
    testsupport::RecordingErrors errors;
    Tdm dm(g, hkcu, errors, [] { return QStringLiteral("H"); });
    ASSERT_NO_THROW(dm.ConnectDatabase());
    EXPECT_EQ(dm.schemaVersion(), currentSchemaVersion());
    std::map<std::string, int> records;
    {
      TxScope scope(dm.QZIBTrans());
      QSqlQuery q = dm.run(QStringLiteral("select upper(trim(machinename)), id, "
                                          "(select count(*) from qzcom050 s where s.id = c.id) from qzcom000 c"),
                           {});
      while (q.next()) {
        const std::string name = q.value(0).toString().toStdString();
        ++records[name];
        EXPECT_EQ(q.value(2).toInt(), int(programsOf(name).size())) << name << " ID " << q.value(1).toInt();
      }
      scope.commit();
    }
    EXPECT_EQ(int(records.size()), computers);
    for (const auto& [name, n] : records) EXPECT_EQ(n, 1) << name << " has " << n << " records";
    {
      TxScope scope(dm.QZIBTrans());
      QSqlQuery q = dm.run(QStringLiteral("select c.machinename from qzcom000 c where not exists "
                                          "(select 1 from qzsys002 k where k.id = c.id and "
                                          "k.machinekey = upper(trim(c.machinename)))"),
                           {});
      QStringList keyless;
      while (q.next()) keyless << q.value(0).toString();
      scope.commit();
      EXPECT_TRUE(keyless.isEmpty()) << "without their name key: " << keyless.join(u' ').toStdString();
    }
    qztest::LicenceForms forms(dm);
    EXPECT_EQ(qztest::sortedLicenceRows(forms.kept.dataSet), qztest::sortedLicenceRows(forms.counted.dataSet));
    EXPECT_TRUE(errors.boxes.empty()) << errors.boxes[0].text;
  }

  qztest::PrivateServer server_;
  QTemporaryDir dir_;
  int round_ = 0;
};

// The child: one tracker.
TEST_F(SharedServer, DISABLED_Tracker) {
  if (env(kRole).isEmpty()) GTEST_SKIP() << "runs only as a child of the other tests of this suite";
  const QStringList names = env(kNames).split(u',');
  ASSERT_EQ(names.size(), 3);
  const std::string prefix = names[0].toStdString();
  const int from = names[1].toInt(), count = names[2].toInt();
  const bool previous = env(kRole) == "previous";
  const bool first = env(kRole) == "first";

  Globini g;
  g.SettingsKey = kSettingsKey;
  g.DBPATH = env(kDbPath);
  plat::MemoryHive hkcu{true};
  testsupport::RecordingErrors errors;
  Tdm dm(g, hkcu, errors, [] { return QStringLiteral("H"); });
  const auto connect = [&] {
    if (!previous && !first) return dm.ConnectDatabase();
    // A plain connection upgrades nothing.
    const QSqlDatabase db = qztest::plainConnection(QStringLiteral("previous"), dm.databaseName());
    if (!db.isOpen()) throw DbError(db.lastError().text().toStdString());
  };
  // A tracker that starts is the race; one of the previous version is
  // there already.
  if (previous || first) {
    ASSERT_NO_THROW(connect());
  }
  std::unique_ptr<SharedTransaction> plain;
  if (previous || first) plain = std::make_unique<SharedTransaction>(QStringLiteral("previous"));
  if (first) {
    // Its statements are prepared before the others start; it imports until
    // it is told to stop, then a few more.
    int n = from;
    ASSERT_NO_THROW(storeAsTheFirstVersion(*plain, computerName(prefix, n++)));
    QFile(env(kReadyFile)).open(QIODevice::WriteOnly);
    waitForFile(env(kGoFile), 60);
    for (int after = 0, failed = 0; after < 3 || n < from + count; ++n) {
      if (QFile::exists(env(kStopFile))) ++after;
      try {
        storeAsTheFirstVersion(*plain, computerName(prefix, n));
      } catch (const DbError& e) {
        // Its file met the upgrade (a deadlock) and was rolled back: the
        // user imports it again.
        std::printf("%s: %s\n", computerName(prefix, n).c_str(), e.what());
        ASSERT_LT(++failed, 5);
        --n;
      }
    }
    std::printf("STORED %d\n", n - from);
    return;
  }
  QFile(env(kReadyFile)).open(QIODevice::WriteOnly);
  waitForFile(env(kGoFile), 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(env(kDelay).toInt()));
  if (!previous) {
    ASSERT_NO_THROW(connect()) << "the tracker did not start";
  }
  SharedTransaction& tx = previous ? *plain : dm.QZIBTrans();
  for (int n = from; n < from + count; ++n) {
    const std::string name = computerName(prefix, n);
    ASSERT_NO_THROW(storeFile(tx, name)) << name;
  }
}

// Three trackers import folders that hold the same new computers, each
// from its own place in the list, at several start offsets.
TEST_F(SharedServer, TrackersImportingTheSameNewComputersAtOnceMakeOneRecordEach) {
  const QString dbpath = newDatabase("import-race", currentSchemaVersion());
  const int computers = 30;
  int made = 0;
  for (int offsetMs : {0, 7, 25}) {
    SCOPED_TRACE("start offset " + std::to_string(offsetMs) + " ms");
    const QString prefix = QStringLiteral("PC%1-").arg(offsetMs);
    std::vector<Child> trackers;
    for (int t = 0; t < 3; ++t) trackers.push_back(startChild(dbpath, "tracker", prefix, 0, computers, t * offsetMs));
    run(trackers);
    made += computers;
    if (HasFailure()) break;
  }
  expectOneRecordPerNameAndExactCounts(dbpath, made);
}

// A database of the first schema: two trackers start on it at the same
// moment, or one while the other upgrades it, and both import at once.
TEST_F(SharedServer, TwoTrackersStartingOnAnOldDatabaseUpgradeItOnce) {
  for (int offsetMs : {0, 40, 120, 300}) {
    SCOPED_TRACE("second tracker " + std::to_string(offsetMs) + " ms after the first");
    const QString dbpath = newDatabase(QStringLiteral("old-%1").arg(offsetMs), 0);
    std::vector<Child> trackers;
    trackers.push_back(startChild(dbpath, "tracker", "A", 0, 12, 0));
    trackers.push_back(startChild(dbpath, "tracker", "B", 0, 12, offsetMs));
    run(trackers);
    expectOneRecordPerNameAndExactCounts(dbpath, 24);
    if (HasFailure()) break;
  }
}

// The previous version's schema, a tracker of that version importing
// without pause, and one of this version starting (and upgrading) meanwhile.
TEST_F(SharedServer, AnUpgradeWhileAPreviousTrackerImportsCountsEveryRowOnce) {
  const QString dbpath = newDatabase("previous", currentSchemaVersion() - 1);
  std::vector<Child> trackers;
  trackers.push_back(startChild(dbpath, "previous", "P", 0, 40, 0));
  trackers.push_back(startChild(dbpath, "tracker", "T", 0, 10, 150));
  run(trackers);
  expectOneRecordPerNameAndExactCounts(dbpath, 50);
}

// A database of the first schema with 2,000 computers and a tracker of that
// version importing without pause, on the statements it prepared at its
// first file (as every version of the tracker keeps them); three trackers
// of this version start at once (they upgrade it) and a fourth imports.
// The older one goes on with the procedures and triggers of before the
// upgrade until it ends; the next tracker that starts finds every computer
// with its name key and the report's rows those of counting every row.
TEST_F(SharedServer, AnOlderTrackerImportingThroughAnUpgradeIsRepairedByTheNextStart) {
  const QString dbpath = newDatabase("first-version", 0);
  const int base = 2000;
  ASSERT_NO_FATAL_FAILURE(addComputers(dbpath, base));
  std::vector<Child> children;
  children.push_back(startChild(dbpath, "first", "OLD-", 0, 1, 0));
  for (int t = 0; t < 3; ++t) children.push_back(startChild(dbpath, "tracker", "T", 0, 0, 300));
  children.push_back(startChild(dbpath, "tracker", "NEW-", 0, 30, 300));
  letGo(children);
  for (size_t c = 1; c < children.size(); ++c) finish(children[c]);
  QFile(stop()).open(QIODevice::WriteOnly);
  const QString out = finish(children[0]);
  static const QRegularExpression stored(QStringLiteral("STORED (\\d+)"));
  const QRegularExpressionMatch m = stored.match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  ASSERT_FALSE(HasFailure());
  expectOneRecordPerNameAndExactCounts(dbpath, base + m.captured(1).toInt() + 30);
}

}  // namespace
