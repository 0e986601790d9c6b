#pragma once
// The tracker's data module: the inventory database connection, the one
// shared transaction every database routine runs on, the settings read, and
// the statement routines. What of it shows in widgets (the image lists, the
// language component, the list fillers) is tracker/qzmeldm_widgets.h. Every
// value reaches SQL as a bound parameter ("?"):
//  - a "?" joined with "||" needs a type: cast(? as varchar(n));
//  - the driver turns text bound to a number column into 0 without a word,
//    so numbers are parsed first and bound as numbers; date-times are bound
//    as QDateTime;
//  - a null QString is bound as '' (text columns never get NULL by
//    accident); QVariant() binds NULL.
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <stdexcept>
#include <string>

#include "tracker/core/fbclient.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm_schema.h"

class ErrorReporter;
namespace plat {
class RegistryHive;
}

// A statement and the values of its "?" in order, in the form the tree and
// the reports run it (their tests run the same).
struct BoundStatement {
  QString sql;
  QVariantList args;
};

// The one shared transaction of a connection. Nothing else may start or end
// a transaction on that connection, so active() always tells the truth.
//
// Two kinds: the Qt driver's (what QSqlQuery on database() runs in) and the
// client library's own (what fbc::Statement runs in; the import uses it, see
// scan_import.h, and the change views read through statements it keeps
// prepared). While a native transaction is active, statements belong on
// native(), never on a QSqlQuery: those would run apart from it.
class SharedTransaction {
 public:
  enum class Kind {
    Driver,
    Native,          // READ COMMITTED
    NativeSnapshot,  // reads the database as it was at the start, as the driver's does
  };
  explicit SharedTransaction(QString connectionName) : connection_(std::move(connectionName)) {}
  ~SharedTransaction();
  SharedTransaction(const SharedTransaction&) = delete;
  SharedTransaction& operator=(const SharedTransaction&) = delete;
  bool active() const { return active_; }
  bool isNative() const { return active_ && kind_ != Kind::Driver; }
  // DbError when already active or the server refuses. A connection that
  // was dropped or lost is made again once (setReconnect) before a failure
  // is reported. A native transaction waits on locks lockTimeoutSeconds
  // at most (0: without a bound).
  void start(Kind kind = Kind::Driver, int lockTimeoutSeconds = 0);
  // DbError. Inactive afterwards either way: a transaction that fails to
  // commit is rolled back, and when that fails too the connection is
  // dropped, so that nothing is left holding locks.
  void commit();
  // Never throws; inactive afterwards. A failed rollback drops the
  // connection.
  void rollback();
  QSqlDatabase database() const;
  fbc::Handle attachment() const;
  fbc::Transaction& native() { return native_; }
  // `sql` prepared once on this connection (within a native transaction)
  // and kept for every later transaction, until the connection ends.
  fbc::Statement& prepared(const std::string& sql);
  // Frees the kept statements; before the connection is closed.
  void releaseStatements();
  // Ends the connection at once, with whatever it holds; the next start()
  // connects again.
  void dropConnection();
  // How the connection is made again.
  void setReconnect(std::function<void()> reconnect) { reconnect_ = std::move(reconnect); }
  // The connection was closed on purpose: start() does not make it again.
  void disconnected() { dropped_ = false; }
  // Run before every start(); a DbError it throws refuses the start.
  void setCheck(std::function<void()> check) { check_ = std::move(check); }
  // A native transaction started from now on waits on another's locks in
  // steps (fbc::kLockStepSeconds), each told to `waited`; without it, it
  // waits without a bound.
  void setLockWait(fbc::LockWaited waited) { lockWaited_ = std::move(waited); }

 private:
  void begin(Kind kind, int lockTimeoutSeconds);

  QString connection_;
  bool active_ = false;
  bool dropped_ = false;  // by a failure: the next start() connects again
  Kind kind_ = Kind::Driver;
  fbc::Transaction native_;
  std::unordered_map<std::string, std::unique_ptr<fbc::Statement>> statements_;
  std::function<void()> reconnect_;
  std::function<void()> check_;
  fbc::LockWaited lockWaited_;
};

// The discipline of every database routine: starts the shared transaction
// (of `kind`) when it is inactive; commit() and rollback() end it only when
// this scope started it; a scope left without either rolls back what it
// started.
class TxScope {
 public:
  explicit TxScope(SharedTransaction& tx, SharedTransaction::Kind kind = SharedTransaction::Kind::Driver,
                   int lockTimeoutSeconds = 0);
  ~TxScope();
  TxScope(const TxScope&) = delete;
  TxScope& operator=(const TxScope&) = delete;
  bool started() const { return started_; }
  void commit();
  void rollback();

 private:
  SharedTransaction& tx_;
  bool started_ = false;
  bool done_ = false;
};

// The rows of a select, read forward once.
class SelectRows {
 public:
  virtual ~SelectRows() = default;
  // DbError when a fetch fails.
  virtual bool next() = 0;
  virtual QVariant value(int i) const = 0;
  // The place of the field `name` (case aside); -1 when there is none.
  virtual int indexOf(const QString& name) const = 0;
  // The Firebird SQL type of the field at `i` (the null-flag bit aside).
  virtual int sqlType(int i) const = 0;
};

class Tdm : public QObject {
  Q_OBJECT
 public:
  // `settings`: the settings variables; `currentUser`: the HKEY_CURRENT_USER
  // hive that holds the settings key; `errors`: where error boxes go;
  // `computerName`: the DBSERVER default. Runs DataModuleCreate.
  Tdm(Globini& settings, plat::RegistryHive& currentUser, ErrorReporter& errors,
      std::function<QString()> computerName, QObject* parent = nullptr);
  ~Tdm() override;

  // DatabaseUser := "SYSDBA", DBPASS := the DBPASS setting's default; then
  // DBPATH and DBPASS are read from the settings key when it exists,
  // without creating anything.
  void DataModuleCreate();
  // Opens UncToServerPath(DBPATH) + "quarvane.fdb". An embedded database
  // file that does not exist is created from the shipped schema (never a
  // server one), unless the settings remember it (kDatabaseRecordKey) from
  // an earlier run: a missing file is then reported, and the record
  // dropped, so that the next start may make a new one. One made by an
  // earlier version is upgraded first (upgradeProgress is told how far it
  // is); so is the repair of what older trackers left, when it is due.
  // Nothing happens when already connected. DbError with Firebird's
  // message on failure.
  void ConnectDatabase();
  std::function<void(int done, int total)> upgradeProgress;
  // Told about every fbc::kLockStepSeconds while the tracker waits on
  // another tracker (its upgrade at connect, the records a file needs):
  // what it waits for and the seconds so far. Throws (DbError::waitGivenUp)
  // to stop waiting.
  std::function<void(const QString& what, int seconds)> waiting;
  // A wait on another tracker ends with a DbError that says so after this.
  int lockWaitLimitSeconds = kLockWaitLimitSeconds;
  // What an import waits for when another tracker holds its records.
  static QString recordsAwaited();
  // The schema version of the connected database (0: made by the first
  // schema, before any upgrade). DbError on failure.
  int schemaVersion();
  void DisconnectDatabase();
  bool connected() const;
  // The file or server name ConnectDatabase opens.
  QString databaseName() const;

  // Reads the settings values under SettingsKey, or creates them with their
  // defaults. RegistryError ("Invalid data type for '%s'", "Failed to get
  // data for '%s'", "Failed to create key %s", "Failed to set data for
  // '%s'") passes to the caller.
  void ReadSettings();

  // Runs one statement, with the hourglass; rows affected, or -1 after an
  // error box.
  int ExecSQLFmt(const QString& sql, const QVariantList& args = {});
  // Runs one statement that changes or deletes a computer's records in its
  // turn, with the hourglass: READ COMMITTED, it waits while another
  // transaction holds a record (a file of that computer being stored) and
  // runs again once that one has committed, for turnWaitSeconds at most.
  // True when it ran; false after an error box, which says `busyText` when
  // the turn did not come.
  bool ExecSQLInTurn(const QString& sql, const QVariantList& args, const QString& busyText);
  int turnWaitSeconds = 20;
  // Shows (true) and ends (false) the hourglass; set by the windows, which
  // draw it.
  std::function<void(bool shown)> hourglass;
  // First column of the first row as an integer; 0 when there is no row;
  // -1 after an error box.
  int SelectInteger(const QString& sql, const QVariantList& args = {});
  // `sql` prepared with `args` bound and run forward-only on the
  // connection, in whatever transaction is active. DbError on failure.
  QSqlQuery run(const QString& sql, const QVariantList& args);
  // The rows of `sql` with `args` bound, in whatever transaction is active:
  // in a native one through the statement the shared transaction keeps
  // prepared for the connection (so a statement run again is not prepared
  // again), else as run() runs it. DbError on failure.
  std::unique_ptr<SelectRows> select(const QString& sql, const QVariantList& args);

  // EXECUTE PROCEDURE `name`(?, ...) with `inputs` bound in order, on the
  // shared transaction (started and committed here when inactive). Returns
  // the output row (empty for a procedure without outputs). DbError on
  // failure, after rolling back what it started; no error box.
  QVariantList execProc(const QString& name, const QVariantList& inputs);

  // Stores one scan text for the computer `computerId`; defined with the
  // scan-text import (scan_import.cpp).
  void ImportScanText(const QStringList& scanText, int computerId, TextLog& log);

  // The text a list shows for a field value of Firebird SQL type `sqlType`
  // (the null-flag bit cleared): SQL_LONG "%d", SQL_TIMESTAMP DATEFORMAT +
  // " hh:mm:ss AM/PM", SQL_TYPE_DATE DATEFORMAT, SQL_INT64 (a scaled number)
  // "0.00", else the value's text. NULL reads as zero / the zero date-time / "".
  QString formatField(int sqlType, const QVariant& value) const;

  QSqlDatabase QZIBDB() const;
  SharedTransaction& QZIBTrans() { return trans_; }
  Globini& settings() { return g_; }
  ErrorReporter& errors() { return errors_; }

 private:
  void showError(const QString& message);
  void openConnection();
  // DbError when the embedded database file behind the connection is no
  // longer the file at its path (deleted, moved or replaced).
  void checkDatabaseFile() const;
  QString rememberedDatabase();
  void rememberDatabase(const QString& file);
  fbc::LockWaited waitOn(const QString& what);

  Globini& g_;
  plat::RegistryHive& currentUser_;
  ErrorReporter& errors_;
  std::function<QString()> computerName_;
  QString connectionName_;
  SharedTransaction trans_;
  // The embedded database file as it was opened.
  struct OpenedFile {
    QString path;
    quint64 device = 0, inode = 0;
  };
  std::optional<OpenedFile> openedFile_;
  bool missingReported_ = false;
};
