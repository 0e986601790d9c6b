// The start-up as the program runs it, against real database files: a
// first start, and each kind of database that does not open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSessionManager>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include <cstdio>
#include <unistd.h>

#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/core/other_tracker.h"
#include "tests/tracker/qrtest_util.h"
#include "tracker/computer_views.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/tracker_startup.h"
#include "tracker/wait_box.h"
#include "tracker/wizard_pages.h"

#include <nlohmann/json.hpp>

namespace {

struct NoChooser : FolderChooser {
  QString chooseFolder(QWidget*, const QString&) override { return {}; }
};
struct NoConfirm : ConfirmBox {
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
};
// The wait box's texts; the user gives up at once.
struct GivingUpWaitBox : WaitBox {
  QStringList texts;
  bool waiting(QWidget*, const QString& text) override {
    texts << text;
    return false;
  }
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    qztest::ensureLockFolder();
    ASSERT_TRUE(dir_.isValid());
    program_ = dir_.path() + "/quarvaneziva";
    dbFile_ = dir_.path() + "/quarvane.fdb";
  }
  // main()'s steps on a fixture computer; the data module's errors and the
  // window's boxes are the same boxes, as in the program.
  std::unique_ptr<Tracker> start() {
    initTracker(g_, program_, "dd/MM/yyyy");
    return createTracker(g_, *platform_, state_, qvcomputer_, errors_,
                         {errors_, errors_, chooser_, confirm_, reports_, waits_}, std::nullopt);
  }
  void setDbPath(const std::string& path) {
    platform_->hive(plat::Hive::CurrentUser).ensure("Software\\Quarvane").setValue(
        {"DBPATH", plat::RegType::Sz, path, 0, {}});
  }
  QByteArray fileBytes() {
    QFile f(dbFile_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString rememberedDatabase() {
    const plat::RegKey* k = platform_->hive(plat::Hive::CurrentUser).find(kDatabaseRecordKey);
    const plat::RegValue* v = k ? k->value(kDatabaseRecordValue) : nullptr;
    return v ? QString::fromStdString(v->data) : QString();
  }
  void rememberDatabase(const QString& file) {
    platform_->hive(plat::Hive::CurrentUser)
        .ensure(kDatabaseRecordKey)
        .setValue({kDatabaseRecordValue, plat::RegType::Sz, file.toStdString(), 0, {}});
  }
  // Nothing can be written through a module that did not connect.
  void expectNothingWritten(Tdm& m) {
    const size_t boxes = errors_.boxes.size();
    EXPECT_EQ(m.ExecSQLFmt("insert into qzsys112 (SOFTWARE) values (?)", {QString("X")}), -1);
    EXPECT_EQ(errors_.boxes.size(), boxes + 1);
    EXPECT_FALSE(m.QZIBTrans().active());
  }

  QTemporaryDir dir_;
  QString program_, dbFile_;
  Globini g_;
  std::unique_ptr<plat::Platform> platform_ = plat::makeFixturePlatform(
      nlohmann::ordered_json::parse(R"({"system": {"computerName": "build-host-with-a-long-name"}})"));
  KestrelState state_ = kestrelStartup(*platform_);
  PlatformComputerInfo qvcomputer_{*platform_};
  testsupport::RecordingErrors errors_;
  NoChooser chooser_;
  NoConfirm confirm_;
  GivingUpWaitBox waits_;
  qrtest::RecordingUi reports_;
};

TEST_F(StartupTest, FirstStartCreatesTheDatabaseFromTheSchema) {
  auto t = start();
  Tdm& m = *t->module;
  EXPECT_EQ(QCoreApplication::applicationName(), "Quarvane Ziva PC Inventory Management");
  EXPECT_EQ(g_.ProgramFolder, dir_.path() + "/");
  ASSERT_TRUE(m.connected()) << (errors_.boxes.empty() ? "" : errors_.boxes[0].text);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_TRUE(QFile::exists(dbFile_));
  EXPECT_EQ(t->window->activePage(), Tfrmvyxmainform::kWelcome);
  // No settings key made at start-up; the file made is remembered apart.
  plat::RegistryHive& hkcu = platform_->hive(plat::Hive::CurrentUser);
  EXPECT_EQ(hkcu.find(kSettingsKey), nullptr);
  EXPECT_EQ(rememberedDatabase(), dbFile_);
  QVariantList id = m.execProc("SPCREATENEWWS", {QString(), QString("PC1"), QString(), QString()});
  ASSERT_EQ(id.size(), 1);
  EXPECT_EQ(m.SelectInteger("select count(*) from qzcom000 where ID = ?", {id[0]}), 1);
  // The DBSERVER default is the platform's computer name.
  m.ReadSettings();
  EXPECT_EQ(g_.DBSERVER, "build-host-with-a-long-name");
  EXPECT_NE(hkcu.find(kSettingsKey), nullptr);
  t.reset();
  // The next start opens the same file and finds the computer.
  auto again = start();
  ASSERT_TRUE(again->module->connected());
  EXPECT_EQ(again->module->SelectInteger("select count(*) from qzcom000"), 1);
}

TEST_F(StartupTest, AFileThatIsNoDatabaseIsReportedOnceAndLeftAlone) {
  {
    QFile f(dbFile_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
  }
  const QByteArray before = fileBytes();
  auto t = start();
  EXPECT_FALSE(t->module->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("not a valid database"), std::string::npos) << errors_.boxes[0].text;
  EXPECT_EQ(t->window->activePage(), Tfrmvyxmainform::kWelcome);
  expectNothingWritten(*t->module);
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(StartupTest, AFolderThatCannotHoldTheDatabaseIsReported) {
  setDbPath("/proc/quarvane-none/");
  auto t = start();
  EXPECT_FALSE(t->module->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("/proc/quarvane-none/quarvane.fdb"), std::string::npos)
      << errors_.boxes[0].text;
  expectNothingWritten(*t->module);
}

TEST_F(StartupTest, AServerThatDoesNotAnswerIsReported) {
  // Port 1 on this machine: nothing listens there.
  setDbPath("127.0.0.1/1:/nowhere/");
  auto t = start();
  EXPECT_FALSE(t->module->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("127.0.0.1"), std::string::npos) << errors_.boxes[0].text;
  EXPECT_EQ(errors_.boxes[0].text.find(settingDefault("DBPASS").toStdString()), std::string::npos);
  EXPECT_FALSE(QFile::exists(dbFile_));  // nothing made locally for a server name
  expectNothingWritten(*t->module);
}

TEST_F(StartupTest, ADatabaseHeldByAnotherProcessIsReported) {
  const QString isql = QStandardPaths::findExecutable("isql-fb");
  if (isql.isEmpty()) GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
  {
    auto first = start();  // makes the file
    ASSERT_TRUE(first->module->connected());
  }
  errors_.boxes.clear();
  // Another process attaches with the same lock folder and keeps it open.
  QProcess other;
  other.start(isql, {"-q", "-user", "SYSDBA", dbFile_});
  ASSERT_TRUE(other.waitForStarted());
  other.write("select 'ATTACHED' from rdb$database;\n");
  QByteArray seen;
  while (!seen.contains("ATTACHED") && other.waitForReadyRead(10000)) seen += other.readAllStandardOutput();
  ASSERT_TRUE(seen.contains("ATTACHED")) << seen.constData() << other.readAllStandardError().constData();
  auto t = start();
  EXPECT_FALSE(t->module->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  // Said plainly, naming the file, without the engine's own words.
  EXPECT_EQ(errors_.boxes[0].text, "The inventory database " + dbFile_.toStdString() +
                                       " is in use by another program, probably another copy of this tracker. "
                                       "Close that program and try again.");
  expectNothingWritten(*t->module);
  other.write("quit;\n");
  other.closeWriteChannel();
  if (!other.waitForFinished(10000)) other.kill();
}

// A start while another tracker upgrades the database (it holds the
// computer table reserved): the box says so, and the user gives up. The
// window opens without the database and without an error box; once the
// other is done, the next action connects, and the upgrade is made.
TEST_F(StartupTest, AStartDuringAnotherTrackersUpgradeShowsTheWaitBoxAndMayGiveUp) {
  ASSERT_NO_THROW(createDatabaseFromSchema(dbFile_, "SYSDBA", settingDefault("DBPASS"), currentSchemaVersion() - 1));
  qztest::OtherTracker other(dbFile_);
  other.reserveComputers();
  ASSERT_FALSE(HasFailure());
  auto t = start();
  EXPECT_FALSE(t->module->connected());
  EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
  ASSERT_EQ(waits_.texts.size(), 1);
  EXPECT_TRUE(waits_.texts[0].startsWith("Another tracker is upgrading the database...\n\nThis tracker waits until "
                                         "it is done ("))
      << waits_.texts[0].toStdString();
  EXPECT_EQ(t->window->activePage(), Tfrmvyxmainform::kWelcome);
  other.release();
  ASSERT_NO_THROW(t->module->ConnectDatabase());
  EXPECT_EQ(t->module->schemaVersion(), currentSchemaVersion());
}

// Where the settings remember a database file that is gone, a start says so
// and makes no empty one in its place (the next start does, as the box
// says); anywhere else a missing file is a first start.
TEST_F(StartupTest, AMissingDatabaseIsReportedWhereTheSettingsRememberIt) {
  struct Case {
    const char* what;
    QString remembered;
    bool reported;
  };
  for (const Case& c : {Case{"nothing remembered", QString(), false},
                        Case{"this file remembered", dbFile_, true},
                        Case{"another file remembered", dir_.path() + "/other/quarvane.fdb", false}}) {
    SCOPED_TRACE(c.what);
    QFile::remove(dbFile_);
    errors_.boxes.clear();
    rememberDatabase(c.remembered);
    {
      auto t = start();
      EXPECT_EQ(t->module->connected(), !c.reported);
      EXPECT_EQ(QFile::exists(dbFile_), !c.reported);
      if (c.reported) {
        ASSERT_EQ(errors_.boxes.size(), 1u);
        EXPECT_NE(errors_.boxes[0].text.find("The inventory database " + dbFile_.toStdString() + " is missing"),
                  std::string::npos)
            << errors_.boxes[0].text;
        // Every later action says so again, and makes nothing.
        expectNothingWritten(*t->module);
        EXPECT_NE(errors_.boxes.back().text.find("is missing"), std::string::npos) << errors_.boxes.back().text;
        EXPECT_FALSE(QFile::exists(dbFile_));
      } else {
        EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
      }
    }
    // The next start makes the file, silently.
    errors_.boxes.clear();
    auto again = start();
    EXPECT_TRUE(again->module->connected());
    EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
    EXPECT_EQ(rememberedDatabase(), dbFile_);
  }
}

// The file behind the open database deleted or replaced: the next database
// action says so, stores nothing, and names where what the file held can
// still be copied from while the tracker runs.
TEST_F(StartupTest, ADatabaseFileLostWhileOpenIsReportedAtTheNextAction) {
  struct Case {
    const char* what;
    std::function<bool(const QString& file)> lose;
  };
  const QString other = dir_.path() + "/other.fdb";
  for (const Case& c : {Case{"deleted", [](const QString& f) { return QFile::remove(f); }},
                        Case{"replaced", [&](const QString& f) {
                               return QFile::copy(qztest::templateDatabase(), other) && ::rename(
                                   QFile::encodeName(other).constData(), QFile::encodeName(f).constData()) == 0;
                             }}}) {
    SCOPED_TRACE(c.what);
    QFile::remove(dbFile_);
    rememberDatabase(QString());
    const QString rescued = dir_.path() + "/rescued/quarvane.fdb";
    QFile::remove(rescued);
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/rescued"));
    {
      auto t = start();
      Tdm& m = *t->module;
      ASSERT_TRUE(m.connected());
      ASSERT_GT(qztest::newComputer(m, "PC-KEPT"), 0);
      ASSERT_TRUE(c.lose(dbFile_));
      errors_.boxes.clear();
      expectNothingWritten(m);
      ASSERT_EQ(errors_.boxes.size(), 1u);
      const std::string& text = errors_.boxes[0].text;
      EXPECT_NE(text.find("The inventory database " + dbFile_.toStdString() +
                          " has been deleted, moved or replaced while the tracker had it open."),
                std::string::npos)
          << text;
      const QRegularExpressionMatch fd =
          QRegularExpression(QStringLiteral("copy (/proc/%1/fd/[0-9]+) ").arg(::getpid()))
              .match(QString::fromStdString(text));
      ASSERT_TRUE(fd.hasMatch()) << text;
      // The next action says it again.
      expectNothingWritten(m);
      EXPECT_EQ(errors_.boxes.back(), errors_.boxes[0]);
      ASSERT_TRUE(QFile::copy(fd.captured(1), rescued));
    }
    // What the file held, copied back as the box said.
    Globini g;
    g.SettingsKey = kSettingsKey;
    g.DBPATH = dir_.path() + "/rescued/";
    plat::MemoryHive hkcu;
    Tdm m(g, hkcu, errors_, nullptr);
    ASSERT_NO_THROW(m.ConnectDatabase());
    EXPECT_EQ(m.SelectInteger("select count(*) from qzcom000 where machinename = 'PC-KEPT'"), 1);
  }
}

// The desktop session's end (the session manager asks the program to save
// its data) closes the tracker as its close button does. SIGTERM and SIGINT
// are tried on real processes (session_end_test.cpp).
TEST_F(StartupTest, TheSessionsEndClosesTheWindowAndKeepsTheCompanyName) {
  auto* manager = QCoreApplication::instance()->findChild<QSessionManager*>();
  if (!manager) GTEST_SKIP() << "this Qt has no session manager";
  auto t = start();
  ASSERT_TRUE(t->module->connected());
  endInOrder(*t);
  t->window->show();
  t->window->settingsPage()->edCompName->setText("Harbour Lane Surveyors");
  emit static_cast<QGuiApplication*>(QCoreApplication::instance())->commitDataRequest(*manager);
  EXPECT_FALSE(t->window->isVisible());
  EXPECT_FALSE(t->module->connected());
  QSettings ini(dir_.path() + "/quarvane.ini", QSettings::IniFormat);
  EXPECT_EQ(ini.value("quarvane/edCompName.Text").toString(), "Harbour Lane Surveyors");
}

}  // namespace
