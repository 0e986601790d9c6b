#include "tracker/core/qzmeldm.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>
#include <ibase.h>

#include "platform/common/datetime.h"
#include "platform/common/numbers.h"
#include "platform/error_reporter.h"
#include "platform/registry.h"

namespace {

QString errorText(const QSqlError& e) {
  QString t = e.databaseText().trimmed();
  return t.isEmpty() ? e.text().trimmed() : t;
}

// The driver gives Firebird's text and SQLCODE (no status code).
DbError driverError(const QSqlError& e) {
  bool ok = false;
  const long sqlcode = e.nativeErrorCode().toLong(&ok);
  return DbError(errorText(e).toStdString(), ok ? sqlcode : 0);
}

// Firebird names a remote database "host:path" or "host/port:path"; a local
// file on this system is an absolute path.
bool isServerName(const QString& name) {
  return !name.startsWith(u'/') && name.indexOf(u':') > 0;
}

// The embedded engine keeps its lock files in /tmp/firebird; a user who may
// not write there gets a folder of their own.
void ensureLockFolder() {
  if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
  if (::access("/tmp/firebird", F_OK) != 0 || ::access("/tmp/firebird", W_OK | X_OK) == 0) return;
  QString dir = QDir::tempPath() + QStringLiteral("/quarvane-firebird-%1").arg(::getuid());
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
}

QString connectionNameFor() {
  static std::atomic<int> counter{0};
  int n = counter++;
  return n == 0 ? QStringLiteral("QZIBDB") : QStringLiteral("QZIBDB_%1").arg(n);
}

plat::DateTime toDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  plat::DateParts p;
  p.year = dt.date().year();
  p.month = dt.date().month();
  p.day = dt.date().day();
  p.hour = dt.time().hour();
  p.minute = dt.time().minute();
  p.second = dt.time().second();
  p.msec = dt.time().msec();
  return plat::encodeDateTime(p);
}

// A null QString binds SQL NULL in the driver, an empty one ''; text is
// never NULL by accident. A caller who means NULL passes QVariant().
QVariant bindable(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
    return QVariant(QString(QLatin1String("")));
  return v;
}

std::string std8(const QString& s) { return s.toStdString(); }
QString q8(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- shared transaction ----------------------------------------------------

SharedTransaction::~SharedTransaction() { releaseStatements(); }

QSqlDatabase SharedTransaction::database() const { return QSqlDatabase::database(connection_, false); }

fbc::Statement& SharedTransaction::prepared(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end())
    it = statements_.emplace(sql, std::make_unique<fbc::Statement>(attachment(), native_, sql)).first;
  return *it->second;
}

void SharedTransaction::releaseStatements() { statements_.clear(); }

fbc::Handle SharedTransaction::attachment() const { return fbc::attachmentOf(database()); }

void SharedTransaction::begin(Kind kind, int lockTimeoutSeconds) {
  QSqlDatabase db = database();
  if (!db.isValid() || !db.isOpen()) throw DbError("The inventory database is not connected.");
  if (kind != Kind::Driver) {
    const auto isolation = kind == Kind::NativeSnapshot ? fbc::Transaction::Isolation::Snapshot
                                                        : fbc::Transaction::Isolation::ReadCommitted;
    // A caller's own lock timeout is its own bound, and it runs the statement
    // again itself; else the waits go in steps that the window hears.
    const bool inSteps = lockTimeoutSeconds <= 0 && lockWaited_;
    native_.start(fbc::attachmentOf(db), inSteps ? fbc::kLockStepSeconds : lockTimeoutSeconds, isolation);
    native_.setLockWait(inSteps ? lockWaited_ : fbc::LockWaited{});
  } else if (!db.transaction()) {
    throw driverError(db.lastError());
  }
}

void SharedTransaction::start(Kind kind, int lockTimeoutSeconds) {
  if (active_) throw DbError("The transaction is already active.");
  if (check_) check_();
  // An open connection that cannot start a transaction lost its server.
  const bool open = database().isValid() && database().isOpen();
  try {
    begin(kind, lockTimeoutSeconds);
  } catch (const DbError&) {
    if (!reconnect_ || !(open || dropped_)) throw;
    // Connect again once after a lost or dropped connection; what fails
    // then is reported.
    dropConnection();
    reconnect_();
    begin(kind, lockTimeoutSeconds);
  }
  dropped_ = false;
  active_ = true;
  kind_ = kind;
}

void SharedTransaction::commit() {
  if (!active_) return;
  active_ = false;
  if (kind_ != Kind::Driver) {
    try {
      native_.commit();
    } catch (const DbError&) {
      if (!native_.rollback()) dropConnection();
      throw;
    }
    return;
  }
  QSqlDatabase db = database();
  if (!db.commit()) {
    // The driver lets go of a transaction it could not commit, though the
    // server keeps it open; only ending the connection ends it.
    DbError e = driverError(db.lastError());
    dropConnection();
    throw e;
  }
}

void SharedTransaction::rollback() {
  if (!active_) return;
  active_ = false;
  if (kind_ != Kind::Driver) {
    if (!native_.rollback()) dropConnection();
    return;
  }
  QSqlDatabase db = database();
  if (db.isValid() && db.isOpen() && !db.rollback()) dropConnection();
}

void SharedTransaction::dropConnection() {
  active_ = false;
  dropped_ = true;
  native_.forget();
  releaseStatements();
  QSqlDatabase db = database();
  if (!db.isValid()) return;
  fbc::Handle h = fbc::attachmentOf(db);
  fbc::dropAttachment(h);
  // The driver's own detach of the ended attachment fails quietly.
  db.close();
}

TxScope::TxScope(SharedTransaction& tx, SharedTransaction::Kind kind, int lockTimeoutSeconds) : tx_(tx) {
  if (!tx_.active()) {
    tx_.start(kind, lockTimeoutSeconds);
    started_ = true;
  }
}

TxScope::~TxScope() {
  if (!done_) rollback();
}

void TxScope::commit() {
  done_ = true;
  if (started_) tx_.commit();
}

void TxScope::rollback() {
  done_ = true;
  if (started_) tx_.rollback();
}

// --- data module -----------------------------------------------------------

Tdm::Tdm(Globini& settings, plat::RegistryHive& currentUser, ErrorReporter& errors,
         std::function<QString()> computerName, QObject* parent)
    : QObject(parent),
      g_(settings),
      currentUser_(currentUser),
      errors_(errors),
      computerName_(std::move(computerName)),
      connectionName_(connectionNameFor()),
      trans_(connectionName_) {
  trans_.setReconnect([this] { ConnectDatabase(); });
  trans_.setCheck([this] { checkDatabaseFile(); });
  trans_.setLockWait([this](int seconds) { waitOn(recordsAwaited())(seconds); });
  DataModuleCreate();
}

Tdm::~Tdm() {
  DisconnectDatabase();
  if (QSqlDatabase::contains(connectionName_)) QSqlDatabase::removeDatabase(connectionName_);
}

void Tdm::DataModuleCreate() {
  g_.DatabaseUser = QStringLiteral("SYSDBA");
  g_.DBPASS = settingDefault("DBPASS");
  g_.LNGPASS = languagePassPhraseDefault();
  // The connection settings are read before the first connection; a key
  // that does not exist is not created here.
  try {
    plat::Registry reg(currentUser_);
    if (!reg.openKeyReadOnly(std8(g_.SettingsKey))) return;
    if (reg.valueExists("DBPATH")) {
      QString path = q8(reg.readString("DBPATH"));
      if (!path.trimmed().isEmpty()) g_.DBPATH = path;
    }
    if (reg.valueExists("DBPASS")) g_.DBPASS = q8(reg.readString("DBPASS"));
    if (reg.valueExists(kLanguagePassSetting)) g_.LNGPASS = q8(reg.readString(kLanguagePassSetting));
  } catch (const plat::RegistryError&) {
    // A value of the wrong type keeps the start-up value.
  }
}

QString Tdm::databaseName() const {
  QString folder = g_.DBPATH.trimmed().isEmpty() ? defaultDatabaseFolder(g_.ProgramFolder) : g_.DBPATH;
  return UncToServerPath(folder) + QString::fromLatin1(kDatabaseFileName);
}

QSqlDatabase Tdm::QZIBDB() const { return QSqlDatabase::database(connectionName_, false); }

bool Tdm::connected() const {
  QSqlDatabase db = QZIBDB();
  return db.isValid() && db.isOpen();
}

void Tdm::ConnectDatabase() {
  if (connected()) return;
  try {
    openConnection();
  } catch (const std::exception&) {
    // Every later action that needs the database tries once more.
    trans_.dropConnection();
    throw;
  }
}

QString Tdm::recordsAwaited() {
  return QStringLiteral("Another tracker is storing the same computer, or upgrading the database");
}

fbc::LockWaited Tdm::waitOn(const QString& what) {
  return boundedWait(what, lockWaitLimitSeconds, waiting);
}

void Tdm::openConnection() {
  const QString name = databaseName();
  openedFile_.reset();
  // What was prepared on an earlier connection is not this one's.
  trans_.releaseStatements();
  if (!isServerName(name)) {
    ensureLockFolder();
    if (!QFileInfo::exists(name)) {
      // A file that was here before is gone: an empty inventory in its place
      // would hide that every computer in it is lost.
      if (missingReported_ || rememberedDatabase() == name) {
        missingReported_ = true;
        rememberDatabase(QString());
        throw DbError(QStringLiteral("The inventory database %1 is missing: this tracker used it before, and it has "
                                     "been deleted or moved since. No empty database is made in its place now. Put "
                                     "the file back (from a backup) and start the tracker again; if it is still "
                                     "missing then, the tracker starts a new, empty inventory there.")
                          .arg(QDir::toNativeSeparators(name))
                          .toStdString());
      }
      // A first start: the embedded database is made from the schema.
      QDir().mkpath(QFileInfo(name).absolutePath());
      createDatabaseFromSchema(name, g_.DatabaseUser, g_.DBPASS);
    }
  }
  QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                        ? QSqlDatabase::database(connectionName_, false)
                        : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName_);
  if (!db.isValid()) throw DbError("The Firebird database driver (QIBASE) is not installed.");
  db.setDatabaseName(name);
  db.setUserName(g_.DatabaseUser);
  db.setPassword(g_.DBPASS);
  db.setConnectOptions();
  const auto open = [&] {
    if (db.open()) return;
    QString msg = errorText(db.lastError());
    db.close();
    // The embedded engine of another process holds the file: Firebird's
    // words for it ("I/O error during lock operation ... engine instance")
    // tell the user nothing.
    if (!isServerName(name) && msg.contains(QLatin1String("engine instance")))
      msg = QStringLiteral("The inventory database %1 is in use by another program, probably another copy of "
                           "this tracker. Close that program and try again.")
                .arg(QDir::toNativeSeparators(name));
    throw DbError(msg.toStdString());
  };
  open();
  // A database made by an earlier version gets the upgrades it lacks
  // before anything reads it; then what older trackers left is repaired,
  // once they have all gone. Each on an attachment of its own.
  const auto onItsOwn = [&](const std::function<void()>& work) {
    db.close();
    try {
      work();
    } catch (const DbError& e) {
      throw DbError("The inventory database could not be updated for this version of the tracker: " +
                        std::string(e.what()),
                    e.sqlcode(), e.status());
    }
    open();
  };
  const fbc::LockWaited waited = waitOn(upgradeAwaited());
  const int version = schemaVersion();
  if (version < currentSchemaVersion())
    onItsOwn([&] { upgradeDatabase(name, g_.DatabaseUser, g_.DBPASS, version, upgradeProgress, waited); });
  if (repairDue(fbc::attachmentOf(db)))
    onItsOwn([&] { repairAfterOlderTrackers(name, g_.DatabaseUser, g_.DBPASS, upgradeProgress, waited); });
  if (!isServerName(name)) {
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) == 0) openedFile_ = OpenedFile{name, st.st_dev, st.st_ino};
    if (rememberedDatabase() != name) rememberDatabase(name);
  }
}

void Tdm::checkDatabaseFile() const {
  if (!openedFile_ || !connected()) return;
  const QString& name = openedFile_->path;
  const auto opened = [this](const struct stat& st) {
    return st.st_dev == openedFile_->device && st.st_ino == openedFile_->inode;
  };
  struct stat st {};
  if (::stat(QFile::encodeName(name).constData(), &st) == 0) {
    if (opened(st)) return;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return;  // cannot tell: the database says what is wrong, if anything
  }
  // The engine still holds the file open: while this process runs, its
  // descriptor is the one way left to what the file held.
  QString keep;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(::getpid());
  for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
    if (::stat(QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(), &st) == 0 && opened(st)) {
      keep = QStringLiteral(" To keep them, copy %1/%2 to a safe place before closing the tracker.").arg(fds, fd);
      break;
    }
  }
  throw DbError(QStringLiteral("The inventory database %1 has been deleted, moved or replaced while the tracker had "
                               "it open. Nothing more is stored in it. Unless it was moved, the computers it held are "
                               "lost when the tracker closes.%2")
                    .arg(QDir::toNativeSeparators(name), keep)
                    .toStdString());
}

QString Tdm::rememberedDatabase() {
  try {
    plat::Registry reg(currentUser_);
    if (reg.openKeyReadOnly(kDatabaseRecordKey) && reg.valueExists(kDatabaseRecordValue))
      return q8(reg.readString(kDatabaseRecordValue));
  } catch (const plat::RegistryError&) {
    // A value of another type remembers nothing.
  }
  return {};
}

void Tdm::rememberDatabase(const QString& file) {
  try {
    plat::Registry reg(currentUser_);
    if (!reg.openKey(kDatabaseRecordKey, true)) return;
    if (file.isEmpty()) reg.deleteValue(kDatabaseRecordValue);
    else reg.writeString(kDatabaseRecordValue, std8(file));
  } catch (const plat::RegistryError&) {
    // Not noted: a later start that finds the file gone takes it for a
    // first start, as before.
  }
}

int Tdm::schemaVersion() { return schemaVersionOf(fbc::attachmentOf(QZIBDB())); }

void Tdm::DisconnectDatabase() {
  if (!QSqlDatabase::contains(connectionName_)) return;
  QSqlDatabase db = QZIBDB();
  if (!db.isOpen()) return;
  trans_.rollback();
  trans_.releaseStatements();
  db.close();
  trans_.disconnected();
}

void Tdm::showError(const QString& message) { errors_.showError("Error", std8(message)); }

// --- settings --------------------------------------------------------------

void Tdm::ReadSettings() {
  plat::Registry reg(currentUser_);
  const std::string key = std8(g_.SettingsKey);
  struct Closer {
    plat::Registry& r;
    ~Closer() { r.closeKey(); }
  } closer{reg};

  if (reg.openKey(key, false)) {
    g_.DBPATH = q8(reg.readString("DBPATH"));
    g_.DBPASS = q8(reg.readString("DBPASS"));
    g_.DBSERVER = q8(reg.readString("DBSERVER"));
    g_.LOGFILE = q8(reg.readString("LOGFILE"));
    g_.LNGFILE = q8(reg.readString("LNGFILE"));
    g_.DATEFORMAT = q8(reg.readString("DATEFORMAT"));
    g_.SEARCHSTR = q8(reg.readString("SEARCHSTR"));
    g_.EXEAUDIT = reg.readBool("EXEAUDIT");
    g_.MAXSEARCHINT = reg.readInteger("MAXSEARCHINT");
    return;
  }

  g_.SEARCHSTR = settingDefault("SEARCHSTR");
  g_.EXEAUDIT = settingNumberDefault("EXEAUDIT") != 0;
  g_.MAXSEARCHINT = settingNumberDefault("MAXSEARCHINT");
  g_.DBSERVER = computerName_ ? computerName_() : QString();
  bool created = false;
  try {
    created = reg.openKey(key, true);
  } catch (const plat::RegistryError&) {
    created = false;
  }
  if (!created) throw plat::RegistryError("Failed to create key " + key);
  g_.DATEFORMAT = settingDefault("DATEFORMAT");

  // Every value with its first-use default; DBSERVER names this computer.
  for (const SettingDef& d : settingsTable()) {
    const std::string name = d.name;
    try {
      switch (d.kind) {
        case SettingKind::Text:
          reg.writeString(name, name == "DBSERVER" ? std8(g_.DBSERVER) : std::string(d.textDefault));
          break;
        case SettingKind::Boolean:
          reg.writeBool(name, d.numberDefault != 0);
          break;
        case SettingKind::Integer:
          reg.writeInteger(name, d.numberDefault);
          break;
      }
    } catch (const plat::RegistryError&) {
      throw plat::RegistryError("Failed to set data for '" + name + "'");
    }
  }
  g_.DBPATH = QString(QLatin1String(""));
  g_.DBPASS = settingDefault("DBPASS");
  g_.LNGPASS = languagePassPhraseDefault();
  g_.LOGFILE = QString(QLatin1String(""));
  g_.LNGFILE = QString(QLatin1String(""));
}

// --- statements --------------------------------------------------------------

QSqlQuery Tdm::run(const QString& sql, const QVariantList& args) {
  QSqlQuery q(QZIBDB());
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw driverError(q.lastError());
  for (const QVariant& a : args) q.addBindValue(bindable(a));
  if (!q.exec()) throw driverError(q.lastError());
  return q;
}

namespace {

class DriverRows : public SelectRows {
 public:
  explicit DriverRows(QSqlQuery q) : q_(std::move(q)) {}
  bool next() override { return q_.next(); }
  QVariant value(int i) const override { return q_.value(i); }
  int indexOf(const QString& name) const override { return record().indexOf(name); }
  int sqlType(int i) const override { return record().field(i).typeID() & ~1; }

 private:
  // The fields of the row the query is on: every row has the same.
  const QSqlRecord& record() const {
    if (!record_) record_ = q_.record();
    return *record_;
  }
  QSqlQuery q_;
  mutable std::optional<QSqlRecord> record_;
};

class KeptRows : public SelectRows {
 public:
  KeptRows(fbc::Statement& st, fbc::Transaction& tx) : st_(st) { st_.execute(tx); }
  bool next() override { return st_.fetch(); }
  QVariant value(int i) const override { return st_.value(i); }
  int indexOf(const QString& name) const override {
    for (int i = 0; i < st_.outputCount(); ++i)
      if (st_.outputName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  int sqlType(int i) const override { return st_.outputType(i) & ~1; }

 private:
  fbc::Statement& st_;
};

}  // namespace

std::unique_ptr<SelectRows> Tdm::select(const QString& sql, const QVariantList& args) {
  if (!trans_.isNative()) return std::make_unique<DriverRows>(run(sql, args));
  fbc::Statement& st = trans_.prepared(std8(sql));
  for (int i = 0; i < args.size(); ++i) st.set(i, bindable(args[i]));
  return std::make_unique<KeptRows>(st, trans_.native());
}

int Tdm::ExecSQLFmt(const QString& sql, const QVariantList& args) {
  if (hourglass) hourglass(true);
  int result = -1;
  try {
    TxScope tx(trans_);
    int rows;
    {
      QSqlQuery q = run(sql, args);
      rows = q.numRowsAffected();
    }
    tx.commit();
    result = rows;
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
    result = -1;
  }
  if (hourglass) hourglass(false);
  return result;
}

bool Tdm::ExecSQLInTurn(const QString& sql, const QVariantList& args, const QString& busyText) {
  using Clock = std::chrono::steady_clock;
  if (hourglass) hourglass(true);
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::seconds(turnWaitSeconds);
  bool ran = false;
  try {
    for (;;) {
      // Short waits, so that the turn is tried again at once when the other
      // transaction has committed.
      const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
      try {
        TxScope tx(trans_, SharedTransaction::Kind::Native, static_cast<int>(std::clamp<long long>(left, 1, 2)));
        fbc::Statement& st = trans_.prepared(std8(sql));
        for (int i = 0; i < args.size(); ++i) st.set(i, bindable(args[i]));
        st.execute(trans_.native());
        tx.commit();
        ran = true;
        break;
      } catch (const DbError& e) {
        if (!e.lockConflict()) throw;
        if (Clock::now() >= deadline) throw DbError(std8(busyText));
        // The window shows the wait; Give up, SIGTERM and the session's end
        // end it here.
        waitOn(recordsAwaited())(fbc::secondsSince(start));
      }
    }
  } catch (const DbError& e) {
    if (!e.cancelled()) showError(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
  if (hourglass) hourglass(false);
  return ran;
}

int Tdm::SelectInteger(const QString& sql, const QVariantList& args) {
  try {
    TxScope tx(trans_);
    int value = 0;
    {
      QSqlQuery q = run(sql, args);
      if (q.next()) value = q.value(0).toInt();
    }
    tx.commit();
    return value;
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
    return -1;
  }
}

QVariantList Tdm::execProc(const QString& name, const QVariantList& inputs) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
  if (!identifier.match(name).hasMatch()) throw DbError("Invalid procedure name.");
  QStringList marks;
  for (qsizetype i = 0; i < inputs.size(); ++i) marks << QStringLiteral("?");
  QString sql = QStringLiteral("EXECUTE PROCEDURE ") + name;
  if (!marks.isEmpty()) sql += u'(' + marks.join(u',') + u')';
  TxScope tx(trans_);
  QVariantList out;
  if (trans_.isNative()) {
    fbc::Statement& st = trans_.prepared(sql.toStdString());
    for (int i = 0; i < inputs.size(); ++i) st.set(i, inputs[i]);
    st.execute(trans_.native());
    if (st.fetch())
      for (int i = 0; i < st.outputCount(); ++i) out << st.value(i);
  } else {
    QSqlQuery q = run(sql, inputs);
    // A procedure without outputs has no row to fetch (and the driver must
    // not be asked for one).
    const int n = q.record().count();
    if (n > 0 && q.isSelect() && q.next())
      for (int i = 0; i < n; ++i) out << q.value(i);
  }
  tx.commit();
  return out;
}

// --- lists -------------------------------------------------------------------

QString Tdm::formatField(int sqlType, const QVariant& value) const {
  plat::FormatSettings fs;
  fs.shortDateFormat = std8(g_.ShortDateFormat);
  switch (sqlType & ~1) {
    case SQL_LONG:
      return QString::number(value.toInt());
    case SQL_TIMESTAMP: {
      QString pattern = g_.DATEFORMAT + QStringLiteral(" hh:mm:ss AM/PM");
      return q8(plat::formatDateTime(std8(pattern), toDateTime(value.toDateTime()), fs));
    }
    case SQL_TYPE_DATE: {
      QString pattern = g_.DATEFORMAT.isEmpty() ? QStringLiteral("c") : g_.DATEFORMAT;
      QDate d = value.toDate();
      return q8(plat::formatDateTime(std8(pattern), d.isValid() ? toDateTime(d.startOfDay()) : 0, fs));
    }
    case SQL_INT64:
      return q8(plat::formatDecimal(value.toDouble(), 2, 2));
    default:
      return value.toString();
  }
}
