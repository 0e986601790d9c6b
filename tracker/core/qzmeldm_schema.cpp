#include "tracker/core/qzmeldm_schema.h"

#include <ibase.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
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

// An item of a parameter block (attachments' and transactions' share the form).
void addDpb(std::string& dpb, char tag, const QByteArray& value) {
  dpb += tag;
  dpb += static_cast<char>(value.size());
  dpb += value.toStdString();
}

void addDpbByte(std::string& dpb, char tag, char value) {
  dpb += tag;
  dpb += static_cast<char>(1);
  dpb += value;
}

void addDpbInt(std::string& dpb, char tag, int value) {
  dpb += tag;
  dpb += static_cast<char>(4);
  for (int k = 0; k < 4; ++k) dpb += static_cast<char>((value >> (8 * k)) & 0xff);
}

std::string userDpb(const QString& user, const QString& password) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  addDpb(dpb, isc_dpb_user_name, user.toUtf8());
  addDpb(dpb, isc_dpb_password, password.toUtf8());
  return dpb;
}

// Runs each statement in a transaction of its own; the failure's text, or
// "" when all ran.
QString runStatements(isc_db_handle& db, const QStringList& statements, const UpgradeProgress& progress) {
  ISC_STATUS_ARRAY status{};
  for (qsizetype i = 0; i < statements.size(); ++i) {
    if (progress) progress(int(i), int(statements.size()));
    const QString& stmt = statements[i];
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) return statusText(status);
    const QByteArray sql = stmt.toUtf8();
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr)) {
      const QString failure = statusText(status) + QStringLiteral(" - ") + stmt.left(60);
      ISC_STATUS_ARRAY ignore{};
      isc_rollback_transaction(ignore, &tr);
      return failure;
    }
    if (isc_commit_transaction(status, &tr)) return statusText(status);
  }
  if (progress) progress(int(statements.size()), int(statements.size()));
  return {};
}

// The computer table reserved for this attachment's writes (protected) as
// long as it lives: an upgrade holds it, so that trackers upgrade one after
// the other and no import writes while the counts are made again. Taking it
// waits for the imports that have written to end.
class ComputersReserved {
 public:
  explicit ComputersReserved(isc_db_handle& db) {
    std::string tpb{char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency), char(isc_tpb_wait)};
    addDpbInt(tpb, isc_tpb_lock_timeout, kWaitSeconds);
    addDpb(tpb, isc_tpb_lock_write, "QZCOM000");
    tpb += char(isc_tpb_protected);
    ISC_STATUS_ARRAY status{};
    if (isc_start_transaction(status, &tr_, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data()))
      throw DbError(statusText(status).toStdString());
  }
  ~ComputersReserved() {
    ISC_STATUS_ARRAY ignore{};
    if (tr_) isc_commit_transaction(ignore, &tr_);
  }
  ComputersReserved(const ComputersReserved&) = delete;
  ComputersReserved& operator=(const ComputersReserved&) = delete;

 private:
  // Long enough for another tracker's upgrade of a large inventory.
  static constexpr int kWaitSeconds = 600;
  isc_tr_handle tr_ = 0;
};

QStringList upgradeStatements(int fromVersion, int toVersion) {
  QStringList statements;
  const QStringList upgrades = schemaUpgradeScripts();
  for (qsizetype n = fromVersion; n < std::min<qsizetype>(toVersion, upgrades.size()); ++n)
    statements << splitSqlScript(upgrades[n]);
  return statements;
}

}  // namespace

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

  const QString failure = runStatements(db, statements, {});
  if (failure.isEmpty()) {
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
  throw DbError(failure.toStdString());
}

void upgradeDatabase(const QString& name, const QString& user, const QString& password, int fromVersion,
                     const UpgradeProgress& progress) {
  if (fromVersion >= currentSchemaVersion()) return;
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  std::string dpb = userDpb(user, password);
  addDpb(dpb, isc_dpb_lc_ctype, "UTF8");
  const QByteArray dbName = name.toUtf8();
  if (isc_attach_database(status, 0, dbName.constData(), &db, static_cast<short>(dpb.size()), dpb.data()))
    throw DbError(statusText(status).toStdString());
  struct Detach {
    isc_db_handle& db;
    ~Detach() {
      ISC_STATUS_ARRAY ignore{};
      if (db) isc_detach_database(ignore, &db);
    }
  } detach{db};
  // Another tracker that reads the old version at the same moment waits
  // here until this one is done, and then finds nothing left to do.
  ComputersReserved reserved(db);
  const QStringList statements = upgradeStatements(schemaVersionOf(db), currentSchemaVersion());
  const QString failure = runStatements(db, statements, progress);
  if (!failure.isEmpty()) throw DbError(failure.toStdString());
}
