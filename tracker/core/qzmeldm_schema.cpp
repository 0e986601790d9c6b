#include "tracker/core/qzmeldm_schema.h"

#include <ibase.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tracker/core/fbclient.h"
#include "tracker/core/qzmeldm.h"

namespace {

QString resourceText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw DbError("The database schema is missing from the program.");
  return QString::fromUtf8(f.readAll());
}

QString upgradePath(int n) { return QStringLiteral(":/sql/quarvane-upgrade-%1.sql").arg(n); }

}  // namespace

QString schemaScript() { return resourceText(QStringLiteral(":/sql/quarvane-schema.sql")); }

QStringList schemaUpgradeScripts() {
  QStringList scripts;
  for (int n = 1; QFile::exists(upgradePath(n)); ++n) scripts << resourceText(upgradePath(n));
  return scripts;
}

int currentSchemaVersion() {
  int n = 0;
  while (QFile::exists(upgradePath(n + 1))) ++n;
  return n;
}

QStringList splitSqlScript(const QString& script) {
  QStringList out;
  QString term = QStringLiteral(";");
  QString cur;
  static const QRegularExpression setTerm(QStringLiteral(R"(^\s*SET\s+TERM\s+(\S+)\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression command(QStringLiteral(R"(^\s*(SET|COMMIT|ROLLBACK)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
  auto finish = [&] {
    QString stmt = cur.trimmed();
    cur.clear();
    if (stmt.isEmpty()) return;
    auto m = setTerm.match(stmt);
    if (m.hasMatch()) {
      term = m.captured(1);
      return;
    }
    if (command.match(stmt).hasMatch()) return;
    out << stmt;
  };
  qsizetype i = 0;
  const qsizetype n = script.size();
  while (i < n) {
    if (script.mid(i, 2) == QLatin1String("--")) {  // line comment
      while (i < n && script[i] != u'\n') ++i;
      continue;
    }
    if (script.mid(i, 2) == QLatin1String("/*")) {
      qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
      cur += u' ';
      continue;
    }
    if (script[i] == u'\'' || script[i] == u'"') {  // quoted text is copied whole
      QChar q = script[i];
      qsizetype end = i + 1;
      while (end < n) {
        if (script[end] == q) {
          if (end + 1 < n && script[end + 1] == q) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      cur += script.mid(i, end - i + 1);
      i = end + 1;
      continue;
    }
    if (script.mid(i, term.size()) == term) {
      finish();
      i += term.size();
      continue;
    }
    cur += script[i++];
  }
  finish();
  return out;
}

namespace {

QString statusText(const ISC_STATUS* status) {
  QStringList parts;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) parts << QString::fromUtf8(buf);
  return parts.join(QStringLiteral(" - "));
}

using fbc::addDpb;
using fbc::addDpbByte;
using fbc::addDpbInt;

std::string userDpb(const QString& user, const QString& password) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  addDpb(dpb, isc_dpb_user_name, user.toUtf8());
  addDpb(dpb, isc_dpb_password, password.toUtf8());
  return dpb;
}

DbError failure(const ISC_STATUS* status) {
  return DbError(statusText(status).toStdString(), isc_sqlcode(status), status[1]);
}

// Runs each statement in a transaction of its own; the failure (its text
// names the statement), or none when all ran. A statement waits on other
// transactions' locks without a lock timeout: Firebird breaks a deadlock
// only between waits without one.
std::optional<DbError> runStatements(isc_db_handle& db, const QStringList& statements,
                                     const UpgradeProgress& progress) {
  ISC_STATUS_ARRAY status{};
  for (qsizetype i = 0; i < statements.size(); ++i) {
    if (progress) progress(int(i), int(statements.size()));
    const QString& stmt = statements[i];
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) return failure(status);
    const QByteArray sql = stmt.toUtf8();
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr)) {
      const DbError e = failure(status);
      ISC_STATUS_ARRAY ignore{};
      isc_rollback_transaction(ignore, &tr);
      return DbError(std::string(e.what()) + " - " + stmt.left(60).toStdString(), e.sqlcode(), e.status());
    }
    if (isc_commit_transaction(status, &tr)) return failure(status);
  }
  if (progress) progress(int(statements.size()), int(statements.size()));
  return std::nullopt;
}

// The computer table reserved for this attachment's writes (protected) as
// long as it lives: an upgrade holds it, so that trackers upgrade one after
// the other and no import writes while the counts are made again. Taking it
// waits for the imports that have written to end, in steps told to
// `waited`.
class ComputersReserved {
 public:
  ComputersReserved(isc_db_handle& db, const fbc::LockWaited& waited) {
    std::string tpb{char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency), char(isc_tpb_wait)};
    addDpbInt(tpb, isc_tpb_lock_timeout, fbc::kLockStepSeconds);
    addDpb(tpb, isc_tpb_lock_write, "QZCOM000");
    tpb += char(isc_tpb_protected);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      ISC_STATUS_ARRAY status{};
      if (!isc_start_transaction(status, &tr_, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data())) return;
      tr_ = 0;
      const DbError e = failure(status);
      if (!e.lockConflict()) throw e;
      waited(fbc::secondsSince(start));
    }
  }
  ~ComputersReserved() {
    ISC_STATUS_ARRAY ignore{};
    if (tr_) isc_commit_transaction(ignore, &tr_);
  }
  ComputersReserved(const ComputersReserved&) = delete;
  ComputersReserved& operator=(const ComputersReserved&) = delete;

 private:
  isc_tr_handle tr_ = 0;
};

// An attachment of its own to the database `name`, as long as it lives.
class OwnAttachment {
 public:
  OwnAttachment(const QString& name, const QString& user, const QString& password) {
    std::string dpb = userDpb(user, password);
    addDpb(dpb, isc_dpb_lc_ctype, "UTF8");
    const QByteArray dbName = name.toUtf8();
    ISC_STATUS_ARRAY status{};
    if (isc_attach_database(status, 0, dbName.constData(), &db_, static_cast<short>(dpb.size()), dpb.data()))
      throw DbError(statusText(status).toStdString());
  }
  ~OwnAttachment() {
    ISC_STATUS_ARRAY ignore{};
    if (db_) isc_detach_database(ignore, &db_);
  }
  OwnAttachment(const OwnAttachment&) = delete;
  OwnAttachment& operator=(const OwnAttachment&) = delete;
  isc_db_handle& handle() { return db_; }

 private:
  isc_db_handle db_ = 0;
};

// How many times an upgrade runs when it meets deadlocks with older
// trackers' files.
constexpr int kDeadlockRounds = 2;

fbc::LockWaited orDefault(const fbc::LockWaited& waited) {
  return waited ? waited : boundedWait(upgradeAwaited(), kLockWaitLimitSeconds);
}

QStringList upgradeStatements(int fromVersion, int toVersion) {
  QStringList statements;
  const QStringList upgrades = schemaUpgradeScripts();
  for (qsizetype n = fromVersion; n < std::min<qsizetype>(toVersion, upgrades.size()); ++n)
    statements << splitSqlScript(upgrades[n]);
  return statements;
}

}  // namespace

QString upgradeAwaited() { return QStringLiteral("Another tracker is upgrading the database"); }

fbc::LockWaited boundedWait(const QString& what, int limitSeconds,
                            std::function<void(const QString& what, int seconds)> step) {
  return [what, limitSeconds, step = std::move(step)](int seconds) {
    if (seconds >= limitSeconds)
      throw DbError(QStringLiteral("%1, and has not finished in %2 seconds: this tracker stopped waiting. Try again "
                                   "later.")
                        .arg(what)
                        .arg(limitSeconds)
                        .toStdString());
    if (step) step(what, seconds);
  };
}

// The schema version the database has reached, as committed now.
int schemaVersionOf(unsigned int db) {
  fbc::Transaction tr;
  tr.start(db);
  int version = 0;
  {
    fbc::Statement exists(db, tr, "select count(*) from rdb$relations where rdb$relation_name = 'QZSYS001'");
    exists.execute(tr);
    if (exists.fetch() && exists.value(0).toInt() > 0) {
      fbc::Statement max(db, tr, "select max(version) from qzsys001");
      max.execute(tr);
      if (max.fetch()) version = max.value(0).toInt();
    }
  }
  tr.commit();
  return version;
}

void createDatabaseFromSchema(const QString& name, const QString& user, const QString& password, int version) {
  const QStringList statements = splitSqlScript(schemaScript()) + upgradeStatements(0, version);
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  std::string dpb = userDpb(user, password);
  addDpb(dpb, isc_dpb_lc_ctype, "UTF8");
  addDpb(dpb, isc_dpb_set_db_charset, "UTF8");
  addDpbInt(dpb, isc_dpb_page_size, 8192);
  addDpbInt(dpb, isc_dpb_sql_dialect, 3);
  // Synchronous writes make each of the many schema commits wait for the
  // disk; they are switched on once the schema is in.
  std::string fastDpb = dpb;
  addDpbByte(fastDpb, isc_dpb_force_write, 0);
  const QByteArray dbName = name.toUtf8();
  if (isc_create_database(status, 0, dbName.constData(), &db, static_cast<short>(fastDpb.size()),
                          fastDpb.data(), 0))
    throw DbError(statusText(status).toStdString());

  const std::optional<DbError> failed = runStatements(db, statements, {});
  if (!failed) {
    if (isc_detach_database(status, &db)) throw DbError(statusText(status).toStdString());
    std::string safeDpb = userDpb(user, password);
    addDpbByte(safeDpb, isc_dpb_force_write, 1);
    if (isc_attach_database(status, 0, dbName.constData(), &db, static_cast<short>(safeDpb.size()),
                            safeDpb.data()) ||
        isc_detach_database(status, &db))
      throw DbError(statusText(status).toStdString());
    return;
  }
  ISC_STATUS_ARRAY ignore{};
  isc_drop_database(ignore, &db);  // removes the half-made file
  throw *failed;
}

void upgradeDatabase(const QString& name, const QString& user, const QString& password, int fromVersion,
                     const UpgradeProgress& progress, const fbc::LockWaited& waited) {
  if (fromVersion >= currentSchemaVersion()) return;
  const fbc::LockWaited wait = orDefault(waited);
  OwnAttachment db(name, user, password);
  for (int round = 1;; ++round) {
    std::optional<DbError> failed;
    {
      // Another tracker that reads the old version at the same moment waits
      // here until this one is done, and then finds nothing left to do.
      ComputersReserved reserved(db.handle(), wait);
      QStringList statements = upgradeStatements(schemaVersionOf(db.handle()), currentSchemaVersion());
      if (statements.isEmpty()) return;
      // Still reserved: no attachment that comes later saw the schema before.
      statements << QStringLiteral("EXECUTE PROCEDURE SPNOTEOLDERATTACHMENTS");
      failed = runStatements(db.handle(), statements, progress);
      if (!failed) return;
    }
    // A deadlock with an older tracker's file that holds a table this
    // upgrade alters and waits for the reservation: let go, that file goes
    // on, and the upgrade runs again after it. Against an older tracker
    // that does so with file after file too, the upgrade fails as the
    // server says.
    if (!failed->lockConflict() || round == kDeadlockRounds) throw *failed;
  }
}

bool repairDue(unsigned int db) {
  fbc::Transaction tr;
  tr.start(db);
  fbc::Statement due(db, tr, "select due from SPREPAIRDUE");
  due.execute(tr);
  const bool yes = due.fetch() && due.value(0).toInt() == 1;
  tr.commit();
  return yes;
}

void repairAfterOlderTrackers(const QString& name, const QString& user, const QString& password,
                              const UpgradeProgress& progress, const fbc::LockWaited& waited) {
  const fbc::LockWaited wait = orDefault(waited);
  OwnAttachment db(name, user, password);
  ComputersReserved reserved(db.handle(), wait);
  const QStringList repair{QStringLiteral("EXECUTE PROCEDURE SPREPAIRAFTEROLDER")};
  if (const std::optional<DbError> failed = runStatements(db.handle(), repair, progress)) throw *failed;
}
