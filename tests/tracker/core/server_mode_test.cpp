// The data module as a client of a real Firebird server on this computer (localhost),
// started by scripts/firebird_server.sh (skipped when none can start).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <cstdlib>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/qzmeldm_widgets.h"

namespace {

// What the main window does at its creation: a failed connection is one
// error box with Firebird's message.
bool connectOrShow(Tdm& dm, testsupport::RecordingErrors& errors) {
  try {
    dm.ConnectDatabase();
    return true;
  } catch (const std::exception& e) {
    errors.showError("Error", e.what());
    return false;
  }
}

class ServerMode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QProcess p;
    p.start("bash", {QStringLiteral(QZ_SOURCE_DIR) + "/scripts/firebird_server.sh", "start"});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      skip_ = "no Firebird server could be started on localhost: " +
              QString::fromLocal8Bit(p.readAllStandardError()).trimmed().toStdString();
      return;
    }
    started_ = p.readAllStandardOutput().contains("started");
  }
  static void TearDownTestSuite() {
    if (!started_) return;
    QProcess p;
    p.start("bash", {QStringLiteral(QZ_SOURCE_DIR) + "/scripts/firebird_server.sh", "stop"});
    p.waitForFinished(30000);
  }
  // The SYSDBA password the package keeps for maintenance scripts.
  static QString sysdbaPassword() {
    QFile f("/etc/firebird/3.0/SYSDBA.password");
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& raw : f.readAll().split('\n')) {
      QByteArray line = raw.trimmed();
      if (!line.startsWith("ISC_PASSWORD=")) continue;
      line = line.mid(13);
      if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"')) line = line.mid(1, line.size() - 2);
      return QString::fromUtf8(line);
    }
    return {};
  }
  void TearDown() override {
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
  }

  static inline std::string skip_;
  static inline bool started_ = false;
  QString folder_;
};

TEST_F(ServerMode, DataModuleRunsAgainstAServerDatabase) {
  if (!skip_.empty()) GTEST_SKIP() << skip_;
  const QString password = sysdbaPassword();
  if (password.isEmpty()) GTEST_SKIP() << "the SYSDBA password file of firebird3.0-server is not readable";
  qztest::ensureApp();

  // A folder the server (running as firebird) may write.
  QByteArray tmpl = QFile::encodeName(QDir::tempPath() + "/qz-fbserver-XXXXXX");
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  folder_ = QFile::decodeName(tmpl);
  if (const passwd* fb = ::getpwnam("firebird"); fb && ::geteuid() == 0)
    ASSERT_EQ(::chown(tmpl.constData(), fb->pw_uid, fb->pw_gid), 0);
  else
    QFile::setPermissions(folder_, QFileDevice::Permissions(0x7777));
  const QString dbpath = "localhost:" + folder_ + "/";
  // A server inventory made by the previous version: the first connection
  // upgrades it through the server.
  ASSERT_NO_THROW(createDatabaseFromSchema(dbpath + "quarvane.fdb", "SYSDBA", password, 0));

  // DBPATH and DBPASS come from the settings, read before connecting.
  plat::MemoryHive hkcu;
  plat::RegKey& key = hkcu.ensure("Software\\Quarvane");
  key.setValue({"DBPATH", plat::RegType::Sz, dbpath.toStdString(), 0, {}});
  key.setValue({"DBPASS", plat::RegType::Sz, password.toStdString(), 0, {}});
  Globini g;
  g.SettingsKey = kSettingsKey;
  g.DATEFORMAT = "dd/mm/yyyy";
  testsupport::RecordingErrors errors;
  {
    Tdm dm(g, hkcu, errors, [] { return QStringLiteral("H"); });
    EXPECT_EQ(dm.databaseName(), dbpath + "quarvane.fdb");
    ASSERT_TRUE(connectOrShow(dm, errors)) << (errors.boxes.empty() ? "" : errors.boxes[0].text);
    EXPECT_EQ(dm.schemaVersion(), currentSchemaVersion());
    const QVariantList id = dm.execProc("SPCREATENEWWS", {QString(), QString("pc-server "), QString("127.0.0.1"), QString("ann")});
    ASSERT_EQ(id.size(), 1);
    EXPECT_EQ(dm.ExecSQLFmt("update qzcom000 set OSVERSION = ?, LASTAUDIT = ? where ID = ?",
                            {QString("Debian 12"), QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9)), id[0]}),
              1);
    EXPECT_EQ(dm.SelectInteger("select count(*) from qzcom000 where MACHINENAME = ?", {QString("PC-SERVER")}), 1);
    QTreeWidget list;
    bool busy = false;
    TdmWidgets(dm).FillComputerList(0,
                                    "select a.MACHINENAME, b.USERNAME, a.OSVERSION, a.LASTAUDIT from qzcom000 a "
                                    "left outer join qzsys050 b on a.USERID = b.USERID",
                                    "MACHINENAME", "USERNAME", {}, {"OSVERSION", "LASTAUDIT"}, &list, busy);
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "PC-SERVER|ann");
    EXPECT_EQ(list.topLevelItem(0)->text(2), "04/03/2025 01:05:09 PM");
    EXPECT_TRUE(errors.boxes.empty());
  }

  // A wrong password: one box with the server's own words, no password in it.
  {
    key.setValue({"DBPASS", plat::RegType::Sz, "not-" + password.toStdString(), 0, {}});
    Tdm dm(g, hkcu, errors, [] { return QStringLiteral("H"); });
    EXPECT_FALSE(connectOrShow(dm, errors));
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_NE(errors.boxes[0].text.find("password"), std::string::npos) << errors.boxes[0].text;
    EXPECT_EQ(errors.boxes[0].text.find(password.toStdString()), std::string::npos);
    EXPECT_EQ(dm.ExecSQLFmt("delete from qzcom000"), -1);
  }

  // A server name whose file does not exist: reported, never created.
  {
    errors.boxes.clear();
    key.setValue({"DBPASS", plat::RegType::Sz, password.toStdString(), 0, {}});
    key.setValue({"DBPATH", plat::RegType::Sz, (dbpath + "missing/").toStdString(), 0, {}});
    Tdm dm(g, hkcu, errors, [] { return QStringLiteral("H"); });
    EXPECT_FALSE(connectOrShow(dm, errors));
    EXPECT_EQ(errors.boxes.size(), 1u);
    EXPECT_FALSE(QFile::exists(folder_ + "/missing/quarvane.fdb"));
  }
}

}  // namespace
