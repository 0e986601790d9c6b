/*
 * Gives each database test its own inventory database, copied from a template that is built once
 * per schema text and shared by every test process. SetUp runs ensureApp, then templateDatabase,
 * which calls ensureLockFolder before any database is opened. It then copies the template into the
 * test's temporary folder, points the globals there and connects a new Tdm to the copy. The other
 * helpers rerun this program for one disabled test, open or drop plain Qt driver connections, and
 * create a computer through SPCREATENEWWS.
 */
#include "tests/tracker/core/db_fixture.h"

#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include "tracker/core/qzmeldm_schema.h"

namespace qztest {

void ensureLockFolder() {
  // Function-local statics run once per process, so the folder is made and FIREBIRD_LOCK is set a
  // single time, and the folder lives until the process ends.
  static QTemporaryDir lockDir(QDir::tempPath() + "/qz-fblock-XXXXXX");
  static bool set = [] {
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir.path()));
    return true;
  }();
  (void)set;
}

QString templateDatabase(std::string* why) {
  ensureLockFolder();
  // Keyed by the schema's text: a changed schema builds a new template.
  const QByteArray hash =
      QCryptographicHash::hash((QStringList{schemaScript()} + schemaUpgradeScripts()).join(u'\n').toUtf8(),
                               QCryptographicHash::Sha1)
          .toHex()
          .left(12);
  const QString folder = QStringLiteral(QZ_TRACKER_TEST_DIR) + "/db-template";
  QDir().mkpath(folder);
  // The name holds 12 hex digits of the schema hash, so when this file exists it is returned at
  // once, without taking the lock.
  const QString path = folder + "/quarvane-" + QString::fromLatin1(hash) + ".fdb";
  if (QFile::exists(path)) return path;

  // Test processes run side by side: one builds, the others wait for it.
  int lock = ::open(QFile::encodeName(folder + "/build.lock").constData(), O_RDWR | O_CREAT, 0600);
  // Blocks until any other process building the template lets go; if the lock file cannot be
  // opened, the build goes on unlocked.
  if (lock >= 0) ::flock(lock, LOCK_EX);
  QString result;
  // Checked again under the lock, because the process that held it may have just built the
  // template.
  if (QFile::exists(path)) {
    result = path;
  } else {
    // Built under a name holding this process's id and renamed only when complete, so the final
    // path never shows a half-built database.
    const QString tmp = folder + QStringLiteral("/building-%1.fdb").arg(::getpid());
    QFile::remove(tmp);
    try {
      createDatabaseFromSchema(tmp, "SYSDBA", settingDefault("DBPASS"));
      if (QFile::rename(tmp, path)) result = path;
      else if (why) *why = "cannot move the template into place";
    } catch (const std::exception& e) {
      // The result stays empty, which SetUp reports with this reason, and the partial file is
      // removed.
      if (why) *why = e.what();
      QFile::remove(tmp);
    }
  }
  if (lock >= 0) {
    ::flock(lock, LOCK_UN);
    ::close(lock);
  }
  return result;
}

bool startThisProgram(QProcess& child, const QString& test) {
  char self[4096] = {};
  // readlink does not end the text with a null; the zeroed buffer and the size less one keep it
  // ended.
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
  child.start(QString::fromLocal8Bit(self),
              {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
  return true;
}

QSqlDatabase plainConnection(const QString& name, const QString& database) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
  db.setDatabaseName(database);
  db.setUserName(QStringLiteral("SYSDBA"));
  db.setPassword(settingDefault("DBPASS"));
  // The result of open is not checked here; callers test isOpen().
  db.open();
  return db;
}

void dropConnection(const QString& name) {
  QSqlDatabase::database(name, false).close();
  QSqlDatabase::removeDatabase(name);
}

void DbTest::SetUp() {
  ensureApp();
  std::string why;
  const QString tmpl = templateDatabase(&why);
  ASSERT_FALSE(tmpl.isEmpty()) << "cannot build the template database: " << why;
  ASSERT_TRUE(dir_.isValid());
  // The copy goes to a fixed name inside the test's own temporary folder and is made readable and
  // writable by its owner.
  ASSERT_TRUE(QFile::copy(tmpl, dir_.path() + "/quarvane.fdb"));
  QFile::setPermissions(dir_.path() + "/quarvane.fdb", QFile::ReadOwner | QFile::WriteOwner);
  g_.SettingsKey = kSettingsKey;
  g_.ProgramFolder = dir_.path() + "/";
  // DBPATH is the same folder, so the data module connects to this copy.
  g_.DBPATH = g_.ProgramFolder;
  g_.DATEFORMAT = "dd/mm/yyyy";
  dm_ = std::make_unique<Tdm>(g_, hkcu_, errors_, [] { return QStringLiteral("TESTPC"); });
  ASSERT_NO_THROW(dm_->ConnectDatabase());
}

void DbTest::TearDown() { dm_.reset(); }

int newComputer(Tdm& dm, const QString& name, const QString& group, const QString& user) {
  QVariantList out = dm.execProc("SPCREATENEWWS", {group, name, QString("10.0.0.1"), user});
  // The first returned value is taken as the new ID.
  return out.isEmpty() ? -1 : out[0].toInt();
}

int DbTest::countRows(const QString& table, int id, const QString& idColumn) {
  // Table and column names are the test's own constants.
  return dm_->SelectInteger("select count(*) from " + table + " where " + idColumn + " = ?", {id});
}

}  // namespace qztest
