#pragma once
// The Firebird client library, used directly on the attachment of the data
// module's Qt connection: transactions whose end this code controls (the Qt
// driver forgets a transaction whose commit failed, and with it the only
// way to end it) and prepared statements that are executed again and again
// (the driver frees its statement on every execute).
#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class QSqlDatabase;

// A failure of the database: its text is Firebird's own message. SQLCODE and
// the first status code tell a refused row from a failure of the database.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& what, long sqlcode = 0, long status = 0)
      : std::runtime_error(what), sqlcode_(sqlcode), status_(status) {}
  long sqlcode() const { return sqlcode_; }
  long status() const { return status_; }
  // A value that a column or a constraint refused: Firebird undid that one
  // statement and the transaction goes on.
  bool refusedRow() const;
  // The server or the network went away.
  bool connectionLost() const;
  // A row refused because the row it refers to is not there (a foreign key).
  bool missingReference() const { return sqlcode_ == -530; }
  // Another transaction held what the statement needed: it changed or
  // deleted the record and committed while this one waited, the wait's
  // lock timeout ran out, or the two waited on each other. Run again, it
  // waits on.
  bool lockConflict() const;
  // A wait that was given up: by the user, or because the program ends.
  bool cancelled() const;
  static DbError waitGivenUp(const std::string& why);

 private:
  long sqlcode_;
  long status_;
};

namespace fbc {

using Handle = unsigned int;  // FB_API_HANDLE

// The attachment of an open QIBASE connection; 0 when there is none.
Handle attachmentOf(const QSqlDatabase& db);

// Ends an attachment at once, whatever it still holds (the engine rolls back
// its transactions). The handle is 0 afterwards.
void dropAttachment(Handle& db) noexcept;

// The client library catches SIGINT and SIGTERM itself and shuts its engine
// down, which leaves the program running with every connection dead. From
// this call on it declines that shutdown, so the program's own handlers
// decide how it ends (and close its connections in order).
void keepEngineOnSignals();

// Items of a parameter block (attachments' and transactions' share the
// form): the tag, the value's length in a byte, the value.
void addDpb(std::string& block, char tag, const QByteArray& value);
void addDpbByte(std::string& block, char tag, char value);
void addDpbInt(std::string& block, char tag, int value);

// The lock timeout of a wait made in steps: how soon a waiting tracker can
// stop.
inline constexpr int kLockStepSeconds = 1;

// Hears, after each lock timeout that a statement of a transaction ran
// into, how many seconds the statement has waited so far; it returns to
// wait on, and throws (DbError) to give the wait up.
using LockWaited = std::function<void(int secondsWaited)>;
// Whole seconds (rounded) since `start`: how long a wait has lasted.
int secondsSince(std::chrono::steady_clock::time_point start);

class Transaction {
 public:
  // What a transaction's reads see of what others commit while it runs.
  enum class Isolation {
    ReadCommitted,  // each read: what is committed by then
    Snapshot,       // every read: the database as it was at the start (as the Qt driver's transactions)
  };
  Transaction() = default;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  bool active() const { return handle_ != 0; }
  Handle* handle() { return &handle_; }
  // Waiting on locks: without a bound when lockTimeoutSeconds is 0, else
  // that long per wait. READ COMMITTED reads the newest committed record
  // versions.
  void start(Handle db, int lockTimeoutSeconds = 0, Isolation isolation = Isolation::ReadCommitted);
  int lockTimeout() const { return lockTimeout_; }
  // With a lock timeout, a statement that runs into it runs again after
  // telling `waited`, until it gets through or `waited` throws. Without
  // this, the lock conflict fails the statement.
  void setLockWait(LockWaited waited) { lockWaited_ = std::move(waited); }
  const LockWaited& lockWait() const { return lockWaited_; }
  // DbError when the server refuses; the transaction then stays open.
  void commit();
  // False when the server refused; the handle is forgotten either way.
  bool rollback() noexcept;
  // Forgets the handle of a transaction whose attachment is gone.
  void forget() { handle_ = 0; }

 private:
  Handle handle_ = 0;
  int lockTimeout_ = 0;
  LockWaited lockWaited_;
};

// One prepared statement. Values are bound by position before each execute;
// an output row (of a procedure or a select) is read with fetch() and value().
class Statement {
 public:
  Statement(Handle db, Transaction& tx, const std::string& sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  void setNull(int i);
  void setText(int i, std::string_view utf8);
  void setInt(int i, int64_t v);
  void setDouble(int i, double v);
  void setTimestamp(int i, const QDateTime& v);
  // By the value's type: null, integers, floating point, date-times, else text.
  void set(int i, const QVariant& v);

  // Runs the statement; one that meets another transaction's lock waits as
  // the transaction's lock wait says (each try is undone whole before the
  // next).
  void execute(Transaction& tx);
  bool fetch();
  int outputCount() const;
  // Output i's name (a select's alias for it) and Firebird SQL type (with
  // the null-flag bit).
  QString outputName(int i) const;
  int outputType(int i) const;
  // As the Qt driver reads it.
  QVariant value(int i) const;

 private:
  void executeOnce(Transaction& tx);

  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace fbc
