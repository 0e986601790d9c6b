// The start-up as the program runs it, against real database files: a
// first start, and each kind of database that does not open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/qrtest_util.h"
#include "tracker/computer_views.h"
#include "tracker/tracker_startup.h"

#include <nlohmann/json.hpp>

namespace {

struct NoChooser : FolderChooser {
  QString chooseFolder(QWidget*, const QString&) override { return {}; }
};
struct NoConfirm : ConfirmBox {
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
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
                         {errors_, errors_, chooser_, confirm_, reports_}, std::nullopt);
  }
  void setDbPath(const std::string& path) {
    platform_->hive(plat::Hive::CurrentUser).ensure("Software\\Quarvane").setValue(
        {"DBPATH", plat::RegType::Sz, path, 0, {}});
  }
  QByteArray fileBytes() {
    QFile f(dbFile_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
  // No settings key made at start-up.
  EXPECT_TRUE(platform_->hive(plat::Hive::CurrentUser).root().subkeys.empty());
  QVariantList id = m.execProc("SPCREATENEWWS", {QString(), QString("PC1"), QString(), QString()});
  ASSERT_EQ(id.size(), 1);
  EXPECT_EQ(m.SelectInteger("select count(*) from qzcom000 where ID = ?", {id[0]}), 1);
  // The DBSERVER default is the platform's computer name.
  m.ReadSettings();
  EXPECT_EQ(g_.DBSERVER, "build-host-with-a-long-name");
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

}  // namespace
