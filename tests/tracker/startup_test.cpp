// The start-up against real database files: a first start, and each kind of
// database that does not open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "db_fixture.h"
#include "platform/platform.h"
#include "tracker/tracker_startup.h"

#include <nlohmann/json.hpp>

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    qztest::ensureLockFolder();
    ASSERT_TRUE(dir_.isValid());
    program_ = dir_.path() + "/quarvaneziva";
    dbFile_ = dir_.path() + "/quarvane.fdb";
  }
  std::unique_ptr<Tdm> start() {
    return StartTracker(g_, hkcu_, errors_, [] { return QStringLiteral("H"); }, program_, "dd/MM/yyyy");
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
  plat::MemoryHive hkcu_{true};
  qztest::RecordingErrors errors_;
};

TEST_F(StartupTest, FirstStartCreatesTheDatabaseFromTheSchema) {
  auto m = start();
  EXPECT_EQ(QCoreApplication::applicationName(), "Quarvane Ziva PC Inventory Management");
  EXPECT_EQ(dm, m.get());
  ASSERT_TRUE(m->connected()) << (errors_.boxes.empty() ? "" : errors_.boxes[0].text);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_TRUE(QFile::exists(dbFile_));
  EXPECT_TRUE(hkcu_.root().subkeys.empty());  // no settings key made at start-up
  QVariantList id = m->ExecProc("SPCREATENEWWS", {QString(), QString("PC1"), QString(), QString()});
  ASSERT_EQ(id.size(), 1);
  EXPECT_EQ(m->SelectInteger("select count(*) from qzcom000 where ID = ?", {id[0]}), 1);
  m.reset();
  // The next start opens the same file and finds the computer.
  auto again = start();
  ASSERT_TRUE(again->connected());
  EXPECT_EQ(again->SelectInteger("select count(*) from qzcom000"), 1);
}

TEST_F(StartupTest, AFileThatIsNoDatabaseIsReportedOnceAndLeftAlone) {
  {
    QFile f(dbFile_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
  }
  const QByteArray before = fileBytes();
  auto m = start();
  EXPECT_FALSE(m->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("not a valid database"), std::string::npos) << errors_.boxes[0].text;
  expectNothingWritten(*m);
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(StartupTest, AFolderThatCannotHoldTheDatabaseIsReported) {
  hkcu_.ensure("Software\\Quarvane").setValue({"DBPATH", plat::RegType::Sz, "/proc/quarvane-none/", 0, {}});
  auto m = start();
  EXPECT_FALSE(m->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("/proc/quarvane-none/quarvane.fdb"), std::string::npos)
      << errors_.boxes[0].text;
  expectNothingWritten(*m);
}

TEST_F(StartupTest, AServerThatDoesNotAnswerIsReported) {
  // Port 1 on this machine: nothing listens there.
  hkcu_.ensure("Software\\Quarvane").setValue({"DBPATH", plat::RegType::Sz, "127.0.0.1/1:/nowhere/", 0, {}});
  auto m = start();
  EXPECT_FALSE(m->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("127.0.0.1"), std::string::npos) << errors_.boxes[0].text;
  EXPECT_EQ(errors_.boxes[0].text.find(SettingDefault("DBPASS").toStdString()), std::string::npos);
  EXPECT_FALSE(QFile::exists(dbFile_));  // nothing made locally for a server name
  expectNothingWritten(*m);
}

TEST_F(StartupTest, ADatabaseHeldByAnotherProcessIsReported) {
  const QString isql = QStandardPaths::findExecutable("isql-fb");
  if (isql.isEmpty()) GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
  {
    auto first = start();  // makes the file
    ASSERT_TRUE(first->connected());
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
  auto m = start();
  EXPECT_FALSE(m->connected());
  ASSERT_EQ(errors_.boxes.size(), 1u);
  // Said plainly, naming the file, without the engine's own words.
  EXPECT_EQ(errors_.boxes[0].text, "The inventory database " + dbFile_.toStdString() +
                                       " is in use by another program, probably another copy of this tracker. "
                                       "Close that program and try again.");
  expectNothingWritten(*m);
  other.write("quit;\n");
  other.closeWriteChannel();
  if (!other.waitForFinished(10000)) other.kill();
}

}  // namespace

namespace {

TEST(StartupOnPlatform, SettingsLiveInThePlatformsUserHiveAndNameTheComputer) {
  qztest::ensureApp();
  qztest::ensureLockFolder();
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  auto platform = plat::makeFixturePlatform(nlohmann::ordered_json::parse(
      R"({"system": {"computerName": "build-host-with-a-long-name"},
          "registry": {"HKCU": {"Software\\Quarvane": {"values": {"DBPATH": "/proc/none/"}}}}})"));
  Globini g;
  qztest::RecordingErrors errors;
  auto m = StartTracker(g, *platform, errors);
  EXPECT_EQ(g.DBPATH, "/proc/none/");  // read from the platform's user hive
  EXPECT_FALSE(m->connected());
  EXPECT_EQ(errors.boxes.size(), 1u);
  platform->hive(plat::Hive::CurrentUser).root().subkeys.clear();
  m->ReadSettings();
  EXPECT_EQ(g.DBSERVER, "build-host-with-a-long-name");
  qunsetenv("XDG_DATA_HOME");
}

}  // namespace
