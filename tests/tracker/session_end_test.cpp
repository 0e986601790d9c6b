// The tracker ended by SIGTERM (a desktop logout) and SIGINT (Ctrl+C): real
// processes, the program itself at rest and a scripted one (the program's
// start-up with a user's steps) at rest and in the middle of an import.
// Each must end as closing its window ends it: exit status 0, the company
// name in quarvane.ini, a database that validates, an import stopped
// between two files.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <optional>

#include "support/case_names.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/core/other_tracker.h"
#include "tests/tracker/private_server.h"
#include "tests/tracker/scan_files.h"
#include "tracker/core/qzmeldm_schema.h"

namespace {

struct Case {
  const char* name;
  bool program;    // the program itself, else the scripted one
  int signal;
  int filesToImport;  // 0: at rest
};

const Case kCases[] = {
    {"ProgramAtRestSigterm", true, SIGTERM, 0},
    {"ProgramAtRestSigint", true, SIGINT, 0},
    {"ScriptedAtRestSigterm", false, SIGTERM, 0},
    {"ScriptedImportSigterm", false, SIGTERM, 30},
    {"ScriptedImportSigint", false, SIGINT, 30},
};

// Where the import waits for the signal: inside the fourth file's
// transaction, after its computer's record was made.
const char* const kWaitAt = "PC-03";
const char* const kCompany = "Harbour Lane Surveyors";

// The signals a process catches or ignores (the SigCgt or SigIgn mask of
// /proc/<pid>/status).
quint64 signalMask(qint64 pid, const QByteArray& mask) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(mask + ':')) return line.mid(mask.size() + 1).trimmed().toULongLong(nullptr, 16);
  return 0;
}
quint64 caughtSignals(qint64 pid) { return signalMask(pid, "SigCgt"); }

class SessionEndProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    qztest::ensureLockFolder();
    ASSERT_TRUE(dir_.isValid());
    program_ = dir_.path() + "/program";
    scans_ = dir_.path() + "/scans";
    ASSERT_TRUE(QDir().mkpath(program_));
    ASSERT_TRUE(QDir().mkpath(scans_));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // FIREBIRD_LOCK among it
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
    env.insert("XDG_DATA_HOME", dir_.path() + "/data");
#ifdef QZ_LSAN_SUPPRESSIONS
    // The programs under test check their leaks at exit as the test programs do.
    env.insert("LSAN_OPTIONS", "use_tls=0:suppressions=" QZ_LSAN_SUPPRESSIONS);
#endif
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_.path());
  }
  void TearDown() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  // Reads standard output until `line` is one of its lines.
  bool waitForLine(const QByteArray& line) {
    QElapsedTimer t;
    t.start();
    while (!output_.split('\n').contains(line) && t.elapsed() < 120000) {
      process_.waitForReadyRead(1000);
      output_ += process_.readAllStandardOutput();
      if (process_.state() == QProcess::NotRunning) break;
    }
    return output_.split('\n').contains(line);
  }
  QString companyName() {
    QSettings ini(program_ + "/quarvane.ini", QSettings::IniFormat);
    return ini.value("quarvane/edCompName.Text").toString();
  }
  // gfix -v -full: its words about the database ("" when it is sound).
  std::string validation(const QString& database) {
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStandardPaths::findExecutable("gfix"),
               {"-v", "-full", "-user", "SYSDBA", "-password", settingDefault("DBPASS"), database});
    if (!gfix.waitForFinished(120000)) return "gfix did not finish";
    const QByteArray out = gfix.readAll().trimmed();
    if (gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0)
      return "gfix status " + std::to_string(gfix.exitCode()) + ": " + out.toStdString();
    return out.toStdString();
  }

  // Scan files of PC-00, PC-01, ... in the scan folder.
  void writeScanFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = QStringLiteral("PC-%1").arg(i, 2, 10, QChar('0')).toStdString();
      QFile f(scans_ + "/" + QString::fromStdString(name) + ".vyx");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray::fromStdString(qztest::scanFileFor(name)));
    }
  }

  // The database in the folder `dbpath` holds the computers `names`, each
  // as whole as the first: as many programs, one audit row.
  void expectStoredWhole(const QString& dbpath, const QStringList& expected) {
    Globini g;
    g.SettingsKey = kSettingsKey;
    g.DBPATH = dbpath;
    plat::MemoryHive hkcu;
    testsupport::RecordingErrors boxes;
    Tdm m(g, hkcu, boxes, nullptr);
    ASSERT_NO_THROW(m.ConnectDatabase());
    QStringList names;
    {
      QSqlQuery q = m.run("select machinename from qzcom000 order by machinename", {});
      while (q.next()) names << q.value(0).toString();
    }
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    if (names.isEmpty()) return;
    const int programs = m.SelectInteger("select count(*) from qzcom050 s join qzcom000 c on c.id = s.id "
                                         "where c.machinename = 'PC-00'");
    EXPECT_GT(programs, 0);
    for (const QString& name : names) {
      EXPECT_EQ(m.SelectInteger("select count(*) from qzcom050 s join qzcom000 c on c.id = s.id where c.machinename = ?",
                                {name}),
                programs)
          << name.toStdString();
      EXPECT_EQ(m.SelectInteger("select count(*) from qzcom001 a join qzcom000 c on c.id = a.id where c.machinename = ?",
                                {name}),
                1)
          << name.toStdString();
    }
  }

  // The program copied into the program folder (the database and the
  // company name go there), started and catching both signals; until then
  // one would simply kill it.
  void startProgram() {
    const QString copy = program_ + "/quarvaneziva";
    if (!QFile::exists(copy)) {
      ASSERT_TRUE(QFile::copy(QZ_TRACKER_PROGRAM, copy));
    }
    output_.clear();
    process_.start(copy, {});
    ASSERT_TRUE(process_.waitForStarted());
    const quint64 both = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
    QElapsedTimer t;
    t.start();
    while ((caughtSignals(process_.processId()) & both) != both && t.elapsed() < 60000) QThread::msleep(20);
    ASSERT_EQ(caughtSignals(process_.processId()) & both, both);
  }
  // Sends `signal` and waits for the end: its standard error.
  QByteArray endWith(int signal) {
    EXPECT_EQ(::kill(static_cast<pid_t>(process_.processId()), signal), 0);
    const bool ended = process_.waitForFinished(60000);
    output_ += process_.readAllStandardOutput();
    const QByteArray errors = process_.readAllStandardError();
    EXPECT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << errors.constData();
    return errors;
  }

  QTemporaryDir dir_;
  QString program_, scans_;
  QProcess process_;
  QByteArray output_;
};

class SessionEndTest : public SessionEndProcess, public ::testing::WithParamInterface<Case> {};

TEST_P(SessionEndTest, EndsAsClosingItsWindowDoes) {
  const Case& c = GetParam();
  if (QStandardPaths::findExecutable("gfix").isEmpty()) GTEST_SKIP() << "gfix (firebird3.0-utils) is not installed";
  ASSERT_NO_FATAL_FAILURE(writeScanFiles(c.filesToImport));

  if (c.program) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
  } else {
    QStringList args{program_, kCompany};
    if (c.filesToImport > 0) args << scans_ << kWaitAt;
    process_.start(QZ_SESSION_DRIVER, args);
    ASSERT_TRUE(process_.waitForStarted());
    ASSERT_TRUE(waitForLine(c.filesToImport > 0 ? QByteArray("STORING ") + kWaitAt : QByteArray("READY")))
        << output_.constData() << process_.readAllStandardError().constData();
  }
  const QByteArray errors = endWith(c.signal);
  if (HasFailure()) return;
  EXPECT_FALSE(errors.contains("BOX")) << errors.constData();

  // What the window keeps as it closes reached its file.
  ASSERT_TRUE(QFile::exists(program_ + "/quarvane.ini"));
  EXPECT_EQ(companyName(), c.program ? QString() : QString(kCompany));
  EXPECT_EQ(validation(program_ + "/quarvane.fdb"), "");

  if (c.filesToImport == 0) return;
  // The file under way was committed whole, and the import stopped there.
  const QStringList log = QString::fromUtf8(output_).split('\n');
  EXPECT_TRUE(log.contains(QStringLiteral("LOG The import stops, the tracker is closing: %1 of %2 files were not read.")
                               .arg(c.filesToImport - 4)
                               .arg(c.filesToImport)))
      << output_.constData();
  EXPECT_TRUE(log.contains("LOG 4 audited results imported successfully.")) << output_.constData();
  expectStoredWhole(program_ + "/", {"PC-00", "PC-01", "PC-02", "PC-03"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, ::testing::ValuesIn(kCases), testsupport::nameFrom(&Case::name));

using SessionEndStartTest = SessionEndProcess;

// A box open as the program starts (here: the database it made last time is
// gone) waits for the user; SIGTERM closes it, and the program ends without
// making an empty database.
TEST_F(SessionEndStartTest, ABoxOpenAtStartIsClosedAndTheProgramEnds) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  endWith(SIGTERM);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(QFile::remove(program_ + "/quarvane.fdb"));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  endWith(SIGTERM);
  EXPECT_FALSE(QFile::exists(program_ + "/quarvane.fdb"));
}

using TrackerFileSizeSignal = SessionEndProcess;

// The tracker ignores the file-size signal as the scanner does (the same
// application object; the scanner's test saves past a real limit): a write
// past `ulimit -f` fails with its message instead of ending the program.
TEST_F(TrackerFileSizeSignal, TheProgramIgnoresIt) {
  process_.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
  ASSERT_NO_FATAL_FAILURE(startProgram());
  EXPECT_TRUE(signalMask(process_.processId(), "SigIgn") & (1ull << (SIGXFSZ - 1)));
  endWith(SIGTERM);
}

// ---- a wait on another tracker, ended by a signal ------------------------------

struct WaitCase {
  const char* name;
  bool upgrade;  // the upgrade's reservation is held, else an imported computer's name key
  int signal;
};

const WaitCase kWaitCases[] = {
    {"UpgradeSigterm", true, SIGTERM},
    {"UpgradeSigint", true, SIGINT},
    {"NameKeySigterm", false, SIGTERM},
    {"NameKeySigint", false, SIGINT},
};

class SessionEndWhileWaiting : public SessionEndProcess, public ::testing::WithParamInterface<WaitCase> {
 protected:
  void SetUp() override {
    SessionEndProcess::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!server_.start(settingDefault("DBPASS"), &why)) GTEST_SKIP() << why;
  }
  qztest::PrivateServer server_;
};

// The scripted tracker on a server database waits on another session: at
// start on the upgrade's reservation (the database is one version back), or
// in an import on the name key of the fourth computer. Its wait box shows;
// the signal ends it within seconds as at rest: exit status 0, the company
// name kept, nothing of the file under way stored, a database that
// validates.
TEST_P(SessionEndWhileWaiting, EndsWithinSecondsAsAtRest) {
  const WaitCase& c = GetParam();
  if (QStandardPaths::findExecutable("gfix").isEmpty()) GTEST_SKIP() << "gfix (firebird3.0-utils) is not installed";
  ASSERT_TRUE(QDir().mkpath(server_.databaseFolder() + "waits"));
  const QString dbpath = server_.dbpath() + "waits/";
  const QString database = dbpath + "quarvane.fdb";
  const int version = currentSchemaVersion() - (c.upgrade ? 1 : 0);
  ASSERT_NO_THROW(createDatabaseFromSchema(database, "SYSDBA", settingDefault("DBPASS"), version));
  const int files = 6;
  ASSERT_NO_FATAL_FAILURE(writeScanFiles(files));

  // Another tracker holds the upgrade's reservation, or the fourth
  // computer's name key, until it goes (validation wants no other
  // attachment).
  std::optional<qztest::OtherTracker> other(std::in_place, database);
  if (c.upgrade)
    other->reserveComputers();
  else
    other->run("insert into qzsys002 (machinekey, id) values ('PC-03', -1)");
  ASSERT_FALSE(HasFailure());
  QProcessEnvironment env = process_.processEnvironment();
  env.insert("QZ_SESSION_DBPATH", dbpath);
  process_.setProcessEnvironment(env);
  QStringList args{program_, kCompany};
  if (!c.upgrade) args << scans_;
  process_.start(QZ_SESSION_DRIVER, args);
  ASSERT_TRUE(process_.waitForStarted());
  const QByteArray box = c.upgrade ? "WAIT Another tracker is upgrading the database..."
                                   : "WAIT Another tracker is storing the same computer, or upgrading the database...";
  ASSERT_TRUE(waitForLine(box)) << output_.constData() << process_.readAllStandardError().constData();

  QElapsedTimer t;
  t.start();
  const QByteArray errors = endWith(c.signal);
  EXPECT_LT(t.elapsed(), 10000);
  if (HasFailure()) return;
  EXPECT_FALSE(errors.contains("BOX")) << errors.constData();
  other.reset();

  ASSERT_TRUE(QFile::exists(program_ + "/quarvane.ini"));
  EXPECT_EQ(companyName(), QString(kCompany));
  EXPECT_EQ(validation(database), "");
  if (c.upgrade) {
    // The upgrade never began: the next start runs it whole.
    expectStoredWhole(dbpath, {});
    return;
  }
  const QStringList log = QString::fromUtf8(output_).split('\n');
  EXPECT_TRUE(log.contains(QStringLiteral("LOG The import stops, the tracker is closing: 3 of %1 files were not stored.")
                               .arg(files)))
      << output_.constData();
  EXPECT_TRUE(log.contains("LOG 3 audited results imported successfully.")) << output_.constData();
  expectStoredWhole(dbpath, {"PC-00", "PC-01", "PC-02"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndWhileWaiting, ::testing::ValuesIn(kWaitCases),
                         testsupport::nameFrom(&WaitCase::name));

}  // namespace
