/*
 * Wraps the Firebird C client calls in DbError, Transaction and Statement. Every call fills a
 * status vector that check() turns into a DbError holding the joined messages, the SQLCODE and the
 * first status code, and DbError's predicates sort these into refused rows, lost connections, lock
 * conflicts and given-up waits. A Transaction starts on an attachment handle taken from the Qt
 * connection by attachmentOf. A Statement is prepared against that transaction's handle, so the
 * transaction must be active first; its input and output areas are sized by describing them, and
 * the statement can then be bound, executed and fetched again and again. execute retries lock
 * conflicts through the transaction's lock-wait callback.
 */
#include "tracker/core/fbclient.h"

#include <ibase.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

// Decided by SQLCODE alone; the length check in setText raises -802, so a text that is too long
// counts as a refused row, the same as the server's own truncation.
bool DbError::refusedRow() const {
  switch (sqlcode_) {
    case -803:  // unique or primary key
    case -530:  // foreign key
    case -625:  // not null, validation
    case -297:  // check constraint
    case -802:  // arithmetic overflow, string right truncation
    case -413:  // conversion
    case -303:  // a bound value its parameter's type cannot take (range, digits, text)
    case -836:  // an exception raised by a trigger or procedure
      return true;
    default:
      return false;
  }
}

// Decided by the first status code that errorOf keeps, so a DbError built without a status (0) is
// never a lost connection.
bool DbError::connectionLost() const {
  switch (status_) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_att_shutdown:
    case isc_shutdown:
      return true;
    default:
      return false;
  }
}

bool DbError::lockConflict() const {
  switch (status_) {
    case isc_lock_timeout:
    case isc_deadlock:
    case isc_update_conflict:
    case isc_lock_conflict:
      return true;
    case isc_except:
      // SPCREATENEWWS's word for a name key that another transaction holds.
      return std::string_view(what()).find("QZ_NAME_TAKEN") != std::string_view::npos;
    default:
      return false;
  }
}

bool DbError::cancelled() const { return status_ == isc_cancelled; }

// A callback that throws this from inside execute's handler leaves execute at once, and
// cancelled() tells it apart from a failure of the database.
DbError DbError::waitGivenUp(const std::string& why) { return DbError(why, 0, isc_cancelled); }

namespace fbc {

namespace {

// Firebird's message lines joined; SQLCODE and the first status code kept.
DbError errorOf(const ISC_STATUS* status) {
  // fb_interpret moves p along the vector and returns each message's length, 0 when none is left,
  // so two messages become "first; second".
  std::string text;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!text.empty()) text += "; ";
    text += buf;
  }
  if (text.empty()) text = "The database reported an unknown error.";
  // The vector starts with the isc_arg_gds marker, so status[1] is the first error code.
  return DbError(text, isc_sqlcode(status), status[1]);
}

// A vector of 1 followed by a zero code reports no error.
bool failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

void check(const ISC_STATUS* status) {
  if (failed(status)) throw errorOf(status);
}

// At least one slot is always allocated, so a statement with no parameters or columns still has an
// area. The memset clears every sqlvar pointer before describe fills the slots in.
XSQLDA* newArea(int n) {
  const size_t size = XSQLDA_LENGTH(std::max(n, 1));
  auto* area = static_cast<XSQLDA*>(::operator new(size));
  std::memset(area, 0, size);
  area->version = SQLDA_VERSION1;
  area->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
  return area;
}

void freeArea(XSQLDA* area) { ::operator delete(area); }

}  // namespace

// Appends the tag, a one-byte length and the bytes; for example, tag t with "SYSDBA" appends t, 6,
// and then the six letters.
void addDpb(std::string& block, char tag, const QByteArray& value) {
  block += tag;
  block += static_cast<char>(value.size());
  block += value.toStdString();
}

void addDpbByte(std::string& block, char tag, char value) {
  block += tag;
  block += static_cast<char>(1);
  block += value;
}

void addDpbInt(std::string& block, char tag, int value) {
  block += tag;
  block += static_cast<char>(4);
  // Little-endian: 300 becomes the length 4 followed by the bytes 44, 1, 0, 0.
  for (int k = 0; k < 4; ++k) block += static_cast<char>((value >> (8 * k)) & 0xff);
}

int secondsSince(std::chrono::steady_clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Rounds half up on milliseconds: 1499 ms gives 1 and 1500 ms gives 2.
  return static_cast<int>((ms.count() + 500) / 1000);
}

Handle attachmentOf(const QSqlDatabase& db) {
  // A connection that is invalid, closed or has no driver gives 0, and so does a driver handle
  // that holds no value.
  if (!db.isValid() || !db.isOpen() || !db.driver()) return 0;
  const QVariant h = db.driver()->handle();
  return h.isValid() ? static_cast<Handle>(h.toUInt()) : 0;
}

void dropAttachment(Handle& db) noexcept {
  if (!db) return;
  ISC_STATUS_ARRAY status;
  // The abort ends the attachment's work on the engine's side, so the
  // detach that follows is not refused for the transactions it holds.
  fb_cancel_operation(status, &db, fb_cancel_abort);
  // If the first detach fails it is tried once more; the caller's handle is set to 0 whatever the
  // result.
  if (isc_detach_database(status, &db) != 0) isc_detach_database(status, &db);
  db = 0;
}

void keepEngineOnSignals() {
  // The static initializer registers the callback only once per process, however often this is
  // called.
  static const bool registered = [] {
    ISC_STATUS_ARRAY status;
    // Asked before every shutdown: non-zero turns down the one a signal
    // started.
    const FB_SHUTDOWN_CALLBACK decline = [](const int reason, const int, void*) {
      // Only a shutdown started by a signal is declined; a shutdown for any other reason goes
      // ahead.
      return reason == fb_shutrsn_signal ? 1 : 0;
    };
    fb_shutdown_callback(status, decline, fb_shut_confirmation, nullptr);
    return !failed(status);
  }();
  (void)registered;
}

// ---- transaction ----------------------------------------------------------

Transaction::~Transaction() { rollback(); }

void Transaction::start(Handle db, int lockTimeoutSeconds, Isolation isolation) {
  // A Transaction object holds at most one engine transaction at a time.
  if (handle_) throw DbError("The transaction is already active.");
  ISC_STATUS_ARRAY status;
  // READ COMMITTED: a tracker that waited on another's new computer sees
  // that record once it is committed and stores its file under it (in a
  // snapshot it would see neither the record nor leave to change it).
  // A snapshot is the server's default, which the Qt driver's transactions
  // have.
  std::string tpb{char(isc_tpb_version3), char(isc_tpb_write)};
  if (isolation == Isolation::ReadCommitted) {
    tpb += char(isc_tpb_read_committed);
    tpb += char(isc_tpb_rec_version);
  } else {
    tpb += char(isc_tpb_concurrency);
  }
  tpb += char(isc_tpb_wait);
  // With 5 seconds, the block gains the lock-timeout item with a four-byte 5, and each wait ends
  // after 5 s with an error that execute can retry. Zero or less adds nothing, and lockTimeout()
  // then reports 0.
  if (lockTimeoutSeconds > 0) addDpbInt(tpb, isc_tpb_lock_timeout, lockTimeoutSeconds);
  lockTimeout_ = std::max(lockTimeoutSeconds, 0);
  isc_start_transaction(status, &handle_, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data());
  if (failed(status)) {
    // The handle is cleared on failure, so active() stays false and the destructor's rollback does
    // nothing.
    handle_ = 0;
    throw errorOf(status);
  }
}

void Transaction::commit() {
  ISC_STATUS_ARRAY status;
  // On failure the handle stays set, so the caller can still roll back, or the destructor will.
  if (isc_commit_transaction(status, &handle_) != 0) throw errorOf(status);
  handle_ = 0;
}

bool Transaction::rollback() noexcept {
  // With no active transaction this does nothing and reports success. After a refusal the handle
  // is still forgotten, so the rollback cannot be tried again.
  if (!handle_) return true;
  ISC_STATUS_ARRAY status;
  const bool ok = isc_rollback_transaction(status, &handle_) == 0;
  handle_ = 0;
  return ok;
}

// ---- statement --------------------------------------------------------------

struct Statement::Impl {
  isc_stmt_handle stmt = 0;
  XSQLDA* in = nullptr;
  XSQLDA* out = nullptr;
  int type = 0;
  // Set by executing a select; cleared when fetch reaches the end or when the next execute closes
  // the cursor.
  bool cursorOpen = false;
  bool rowWaiting = false;  // a procedure's output row, read at execute
  // Keeps the server's own description apart from the XSQLVAR, because bind overwrites the XSQLVAR
  // with the type actually sent.
  struct Param {
    short type, subtype, scale, len;  // as described by the server
    std::vector<char> buffer;
    short null = 0;
  };
  std::vector<Param> params;
  std::vector<std::vector<char>> outBuffers;
  std::vector<short> outNulls;

  ~Impl() {
    if (stmt) {
      ISC_STATUS_ARRAY status;
      // DSQL_drop releases the statement on the server; the areas' sqldata pointers point into
      // member vectors, which free themselves.
      isc_dsql_free_statement(status, &stmt, DSQL_drop);
    }
    freeArea(in);
    freeArea(out);
  }
  XSQLVAR& var(int i) { return in->sqlvar[i]; }
  Param& param(int i) {
    if (i < 0 || i >= static_cast<int>(params.size())) throw DbError("No such statement parameter.");
    return params[static_cast<size_t>(i)];
  }
  // Points parameter i at `bytes` bytes of its buffer, typed `sqlType`.
  char* bind(int i, short sqlType, size_t bytes, short subtype = 0) {
    Param& p = param(i);
    if (p.buffer.size() < bytes) p.buffer.resize(bytes);
    XSQLVAR& v = var(i);
    // Bit 1 marks the parameter as nullable so that the server reads sqlind; bind sets the flag to
    // 0, so a value is sent unless setNull sets -1 afterwards.
    v.sqltype = static_cast<ISC_SHORT>(sqlType | 1);
    v.sqlsubtype = subtype;
    v.sqlscale = 0;
    // For VARYING the length leaves out the two-byte prefix: 12 bytes give an sqllen of 10.
    v.sqllen = static_cast<ISC_SHORT>(sqlType == SQL_VARYING ? bytes - 2 : bytes);
    v.sqldata = p.buffer.data();
    p.null = 0;
    v.sqlind = &p.null;
    return p.buffer.data();
  }
};

Statement::Statement(Handle db, Transaction& tx, const std::string& sql) : d_(std::make_unique<Impl>()) {
  ISC_STATUS_ARRAY status;
  isc_dsql_allocate_statement(status, &db, &d_->stmt);
  check(status);
  // Prepared in dialect 3. If a check throws, d_ is already built, so the Impl destructor frees
  // whatever has been allocated so far.
  isc_dsql_prepare(status, tx.handle(), &d_->stmt, 0, sql.c_str(), 3, nullptr);
  check(status);
  // Each area is described into once it is large enough for what it holds.
  const auto describe = [&](XSQLDA*& area, bool inputs) {
    // Starts with 16 slots; if the server reports more, for example 20 columns, the area is made
    // again with exactly 20 slots and described once more.
    for (int n = 16;;) {
      area = newArea(n);
      if (inputs) isc_dsql_describe_bind(status, &d_->stmt, 1, area);
      else isc_dsql_describe(status, &d_->stmt, 1, area);
      check(status);
      if (area->sqld <= area->sqln) return;
      n = area->sqld;
      freeArea(area);
      area = nullptr;
    }
  };
  describe(d_->out, false);
  describe(d_->in, true);
  // Parameters point into `params`: it does not move once filled.
  d_->params.reserve(static_cast<size_t>(d_->in->sqld));
  for (int i = 0; i < d_->in->sqld; ++i) {
    const XSQLVAR& v = d_->in->sqlvar[i];
    // The type is stored without its null bit. setNull then gives each parameter a buffer, so a
    // parameter that is never bound is sent as NULL.
    d_->params.push_back({static_cast<short>(v.sqltype & ~1), v.sqlsubtype, v.sqlscale, v.sqllen, {}, -1});
    setNull(i);
  }
  // Output buffers as described.
  d_->outBuffers.resize(static_cast<size_t>(d_->out->sqld));
  d_->outNulls.assign(static_cast<size_t>(d_->out->sqld), 0);
  for (int i = 0; i < d_->out->sqld; ++i) {
    XSQLVAR& v = d_->out->sqlvar[i];
    // A VARYING column needs two more bytes for its length prefix; every buffer gets at least 8
    // bytes.
    size_t bytes = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    d_->outBuffers[static_cast<size_t>(i)].resize(std::max<size_t>(bytes, 8));
    v.sqldata = d_->outBuffers[static_cast<size_t>(i)].data();
    v.sqlind = &d_->outNulls[static_cast<size_t>(i)];
  }
  char item = isc_info_sql_stmt_type;
  char info[16] = {};
  isc_dsql_sql_info(status, &d_->stmt, 1, &item, sizeof info, info);
  check(status);
  // The reply is the item byte, a two-byte little-endian length and then the value. If the item is
  // missing, type stays 0, and executeOnce treats the statement as neither a procedure nor a
  // select.
  if (info[0] == isc_info_sql_stmt_type) {
    const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
    d_->type = static_cast<int>(isc_vax_integer(info + 3, len));
  }
}

Statement::~Statement() = default;

int Statement::outputCount() const { return d_->out->sqld; }

QString Statement::outputName(int i) const {
  // An index out of range gives an empty result instead of throwing; outputType and value do the
  // same.
  if (i < 0 || i >= d_->out->sqld) return {};
  const XSQLVAR& v = d_->out->sqlvar[i];
  return QString::fromUtf8(v.aliasname, v.aliasname_length);
}

int Statement::outputType(int i) const { return i < 0 || i >= d_->out->sqld ? 0 : d_->out->sqlvar[i].sqltype; }

void Statement::setNull(int i) {
  Impl::Param& p = d_->param(i);
  // Text parameters get a VARYING buffer and every other type an 8-byte INT64, both keeping the
  // column's subtype; only the indicator of -1 makes the value NULL.
  d_->bind(i, p.type == SQL_VARYING || p.type == SQL_TEXT ? SQL_VARYING : SQL_INT64, 8, p.subtype);
  p.null = -1;
}

void Statement::setText(int i, std::string_view utf8) {
  if (utf8.size() > 32765) throw DbError("A text value is longer than Firebird takes.", -802);
  const Impl::Param& p = d_->param(i);
  // A text parameter keeps its column's character set; text for another
  // type is converted by the server from the connection's.
  const short charset = p.type == SQL_VARYING || p.type == SQL_TEXT ? p.subtype : 0;
  char* b = d_->bind(i, SQL_VARYING, utf8.size() + 2, charset);
  const auto len = static_cast<ISC_USHORT>(utf8.size());
  // The two-byte length prefix is written in host byte order, followed by the bytes themselves.
  std::memcpy(b, &len, 2);
  std::memcpy(b + 2, utf8.data(), utf8.size());
}

// Every integer is sent as INT64, and conversion to the column's type is left to the server.
void Statement::setInt(int i, int64_t v) { std::memcpy(d_->bind(i, SQL_INT64, 8), &v, 8); }

void Statement::setDouble(int i, double v) { std::memcpy(d_->bind(i, SQL_DOUBLE, 8), &v, 8); }

void Statement::setTimestamp(int i, const QDateTime& v) {
  if (!v.isValid()) {
    setNull(i);
    return;
  }
  std::tm t{};
  t.tm_year = v.date().year() - 1900;
  t.tm_mon = v.date().month() - 1;
  t.tm_mday = v.date().day();
  t.tm_hour = v.time().hour();
  t.tm_min = v.time().minute();
  t.tm_sec = v.time().second();
  ISC_TIMESTAMP ts;
  isc_encode_timestamp(&t, &ts);
  // isc_encode_timestamp takes whole seconds, and the time part counts in units of 1/10000 s, so
  // milliseconds are added times 10: 250 ms adds 2500.
  ts.timestamp_time += static_cast<ISC_TIME>(v.time().msec() * 10);
  std::memcpy(d_->bind(i, SQL_TIMESTAMP, sizeof ts), &ts, sizeof ts);
}

void Statement::set(int i, const QVariant& v) {
  if (v.isNull()) {
    // A null text is the empty text (text columns never get NULL by accident).
    if (v.metaType().id() == QMetaType::QString) setText(i, {});
    else setNull(i);
    return;
  }
  switch (v.metaType().id()) {
    // Bool is bound as 0 or 1 through toLongLong.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
      setInt(i, v.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      setDouble(i, v.toDouble());
      break;
    case QMetaType::QDateTime:
      setTimestamp(i, v.toDateTime());
      break;
    case QMetaType::QDate:
      setTimestamp(i, v.toDate().startOfDay());
      break;
    default: {
      // Every other type, QString included, is bound as the UTF-8 of its toString() text.
      const QByteArray utf8 = v.toString().toUtf8();
      setText(i, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
  }
}

void Statement::execute(Transaction& tx) {
  const auto start = std::chrono::steady_clock::now();
  // Only a lock conflict is retried, and only when the transaction has both a lock timeout and a
  // callback. With 1-second timeouts the callback hears roughly 1, 2, 3 as the tries go on.
  for (;;) {
    try {
      executeOnce(tx);
      return;
    } catch (const DbError& e) {
      // Firebird undid the statement: it can run again as it was.
      if (!e.lockConflict() || tx.lockTimeout() <= 0 || !tx.lockWait()) throw;
      tx.lockWait()(secondsSince(start));
    }
  }
}

void Statement::executeOnce(Transaction& tx) {
  ISC_STATUS_ARRAY status;
  // Before running again, closes the cursor left open by the previous execute.
  if (d_->cursorOpen) {
    isc_dsql_free_statement(status, &d_->stmt, DSQL_close);
    d_->cursorOpen = false;
  }
  d_->rowWaiting = false;
  // execute2 runs a procedure that has outputs and returns its single row at once; fetch then
  // hands that row out one time.
  if (d_->type == isc_info_sql_stmt_exec_procedure && d_->out->sqld > 0) {
    isc_dsql_execute2(status, tx.handle(), &d_->stmt, 1, d_->in, d_->out);
    check(status);
    d_->rowWaiting = true;
    return;
  }
  isc_dsql_execute(status, tx.handle(), &d_->stmt, 1, d_->in);
  check(status);
  d_->cursorOpen = d_->type == isc_info_sql_stmt_select;
}

bool Statement::fetch() {
  if (d_->rowWaiting) {
    d_->rowWaiting = false;
    return true;
  }
  // With no cursor and no waiting row, fetch simply returns false, for example after an update.
  if (!d_->cursorOpen) return false;
  ISC_STATUS_ARRAY status;
  const ISC_STATUS r = isc_dsql_fetch(status, &d_->stmt, 1, d_->out);
  // 100 marks the end of the rows; the cursor is closed at that point, so the next fetch returns
  // false without calling the server.
  if (r == 100) {
    isc_dsql_free_statement(status, &d_->stmt, DSQL_close);
    d_->cursorOpen = false;
    return false;
  }
  check(status);
  return true;
}

QVariant Statement::value(int i) const {
  // A null QVariant comes back for an index out of range, a NULL column, or a type not handled
  // below.
  if (i < 0 || i >= d_->out->sqld) return {};
  const XSQLVAR& v = d_->out->sqlvar[i];
  if ((v.sqltype & 1) && *v.sqlind < 0) return {};
  const char* p = v.sqldata;
  // Divides by ten once per scale step: 12345 with scale -2 gives 123.45 as a double; scale 0
  // stays an integer.
  auto scaled = [&](int64_t n) -> QVariant {
    if (v.sqlscale == 0) return QVariant(static_cast<qlonglong>(n));
    double d = static_cast<double>(n);
    for (int s = v.sqlscale; s < 0; ++s) d /= 10;
    return d;
  };
  switch (v.sqltype & ~1) {
    case SQL_SHORT: {
      int16_t n;
      std::memcpy(&n, p, 2);
      // Unscaled SMALLINT and INTEGER are returned as int, and INT64 as qlonglong.
      return v.sqlscale ? scaled(n) : QVariant(static_cast<int>(n));
    }
    case SQL_LONG: {
      int32_t n;
      std::memcpy(&n, p, 4);
      return v.sqlscale ? scaled(n) : QVariant(static_cast<int>(n));
    }
    case SQL_INT64: {
      int64_t n;
      std::memcpy(&n, p, 8);
      return scaled(n);
    }
    case SQL_DOUBLE: {
      double d;
      std::memcpy(&d, p, 8);
      return d;
    }
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return static_cast<double>(f);
    }
    case SQL_VARYING: {
      ISC_USHORT len;
      std::memcpy(&len, p, 2);
      return QString::fromUtf8(p + 2, len);
    }
    case SQL_TEXT:
      // CHAR is read at its full declared length, padding included.
      return QString::fromUtf8(p, v.sqllen);
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      std::tm t{};
      isc_decode_timestamp(&ts, &t);
      // Fractions count in 1/10000 s, so % 10000 / 10 gives milliseconds: 2500 becomes 250.
      return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                       QTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ts.timestamp_time % 10000 / 10)));
    }
    case SQL_TYPE_DATE: {
      ISC_DATE date;
      std::memcpy(&date, p, sizeof date);
      std::tm t{};
      isc_decode_sql_date(&date, &t);
      return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME time;
      std::memcpy(&time, p, sizeof time);
      std::tm t{};
      isc_decode_sql_time(&time, &t);
      return QTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(time % 10000 / 10));
    }
    default:
      return {};
  }
}

}  // namespace fbc
