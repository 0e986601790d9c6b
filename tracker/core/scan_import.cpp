#include "tracker/core/scan_import.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <variant>

#include "tracker/core/qzmeldm.h"

namespace scanimport {

namespace {

// Refusals listed per statement before the rest are only counted.
constexpr int kListedRefusals = 20;

// The import's statements, prepared on the shared transaction's attachment.
// A refused row is logged and the import goes on; any other failure passes
// on as DbError, for the caller to roll the whole text back.
class NativeSink : public RowSink {
 public:
  NativeSink(SharedTransaction& tx, const QDateTime& auditTime, const LogFn& problemLog)
      : tx_(tx), auditTime_(auditTime), log_(problemLog) {}

  bool store(Stmt stmt, const Values& values, const Where& where) override {
    const int s = static_cast<int>(stmt);
    fbc::Statement* st = statement(stmt, where);
    if (!st) return false;
    try {
      for (size_t i = 0; i < values.size(); ++i) bind(*st, static_cast<int>(i), values[i]);
      st->execute(tx_.native());
      ++rows;
      return true;
    } catch (const DbError& e) {
      if (!e.refusedRow()) throw;
      failWhenTheRecordIsGone(e);
      // Firebird undid the refused statement alone; the transaction goes on.
      ++problems;
      if (++refusals_[s] <= kListedRefusals)
        log_(placeOf(where) + ": not stored: " + e.what());
      else if (refusals_[s] == kListedRefusals + 1)
        log_(std::string(tagOf(where.kind)) + ": further refused rows are not listed");
      return false;
    }
  }

  int columnWidth(const char* table, const char* column) override {
    const std::string key = std::string(table) + "." + column;
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    fbc::Statement& q = tx_.prepared(
        "select f.rdb$character_length from rdb$relation_fields r "
        "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
        "where r.rdb$relation_name = ? and r.rdb$field_name = ?");
    q.setText(0, table);
    q.setText(1, column);
    q.execute(tx_.native());
    int width = -1;
    if (q.fetch() && !q.value(0).isNull()) width = q.value(0).toInt();
    widths_.emplace(key, width);
    return width;
  }

  // One audit row per computer and audit time.
  void addAuditRow(int computerId, const Totals& totals) {
    if (!auditTime_.isValid()) {
      ++problems;
      log_("No audit time is set; no audit row is added");
      return;
    }
    fbc::Statement& count = tx_.prepared("select count(auditdate) from qzcom001 where id=? and auditdate=?");
    count.setInt(0, computerId);
    count.setTimestamp(1, auditTime_);
    count.execute(tx_.native());
    if (!count.fetch() || count.value(0).toInt() != 0) return;
    fbc::Statement& insert =
        tx_.prepared("insert into qzcom001 (ID,AUDITDATE,RAMFREE,DISKFREE,CPUUSAGE) values (?,?,?,?,?)");
    insert.setInt(0, computerId);
    insert.setTimestamp(1, auditTime_);
    if (totals.ramFree) insert.setDouble(2, round2(*totals.ramFree));
    else insert.setNull(2);
    if (totals.diskFree) insert.setDouble(3, round2(*totals.diskFree));
    else insert.setNull(3);
    insert.setDouble(4, 0.0);
    try {
      insert.execute(tx_.native());
      ++rows;
    } catch (const DbError& e) {
      if (!e.refusedRow()) throw;
      failWhenTheRecordIsGone(e);
      ++problems;
      log_(std::string("Audit row not added: ") + e.what());
    }
  }

  // Folds waiting installation counts when one is due (the rows themselves
  // are counted by the database as they are stored). Part of storing the
  // text: a failure fails the whole file.
  void foldCountsWhenDue(int computerId) {
    fbc::Statement& count = tx_.prepared("execute procedure SPCOUNTSOFT(?)");
    count.setInt(0, computerId);
    count.execute(tx_.native());
  }

  int rows = 0;
  int problems = 0;

 private:
  static double round2(double v) { return std::round(v * 100.0) / 100.0; }

  // Every row the import stores refers to the computer's record alone: a
  // row refused for a missing reference means the record is gone.
  static void failWhenTheRecordIsGone(const DbError& e) {
    if (e.missingReference()) throw RecordGone(e.what());
  }

  fbc::Statement* statement(Stmt stmt, const Where& where) {
    const int s = static_cast<int>(stmt);
    if (failedPrepare_[s]) return nullptr;
    if (!statements_[s]) {
      try {
        statements_[s] = &tx_.prepared(sqlOf(stmt));
      } catch (const DbError& e) {
        // A statement the schema cannot take (a table, column or procedure
        // it lacks) stores nothing of its kind; the transaction itself is
        // sound. Any other failure is the database's.
        if (e.sqlcode() != -204 && e.sqlcode() != -206 && e.sqlcode() != -104) throw;
        failedPrepare_[s] = true;
        ++problems;
        log_(std::string(tagOf(where.kind)) + " not stored: " + e.what());
        return nullptr;
      }
    }
    return statements_[s];
  }

  void bind(fbc::Statement& st, int i, const Value& v) const {
    switch (v.index()) {
      case 1: st.setText(i, std::get<std::string>(v)); break;
      case 2: st.setInt(i, std::get<int64_t>(v)); break;
      case 3: st.setText(i, std::get<DecimalText>(v).digits); break;
      case 4: st.setTimestamp(i, auditTime_); break;
      default: st.setNull(i); break;
    }
  }

  SharedTransaction& tx_;
  QDateTime auditTime_;
  const LogFn& log_;
  std::array<fbc::Statement*, static_cast<size_t>(Stmt::kCount)> statements_{};
  std::array<bool, static_cast<size_t>(Stmt::kCount)> failedPrepare_{};
  std::array<int, static_cast<size_t>(Stmt::kCount)> refusals_{};
  std::unordered_map<std::string, int> widths_;
};

}  // namespace

ImportResult importScanText(SharedTransaction& tx, const ScanText& text, int computerId,
                            const QDateTime& auditTime, TextLog& logSink, const std::string& source) {
  const LogFn log = [&](const std::string& line) { logSink.addLine(line); };
  const LogFn problemLog = [&](const std::string& line) { log(problemLine(source, line)); };
  if (tx.active() && !tx.isNative())
    throw DbError("The import runs on a transaction of the client library, not of the Qt driver.");
  ImportResult result;
  TxScope scope(tx, SharedTransaction::Kind::Native);
  {
    const IndexedText indexed(text);
    NativeSink sink(tx, auditTime, problemLog);
    const Totals totals = readSections(indexed, computerId, sink, log, source);
    sink.addAuditRow(computerId, totals);
    sink.foldCountsWhenDue(computerId);  // once per file
    result.rows = sink.rows;
    result.problems = totals.problems + sink.problems;
  }
  scope.commit();
  return result;
}

ImportResult importScanText(SharedTransaction& tx, const QStringList& text, int computerId,
                            const QDateTime& auditTime, TextLog& log, const std::string& source) {
  ScanText lines;
  lines.reserve(static_cast<size_t>(text.size()));
  for (const QString& line : text) lines.push_back(line.toStdString());
  return importScanText(tx, lines, computerId, auditTime, log, source);
}

}  // namespace scanimport

void Tdm::ImportScanText(const QStringList& scanText, int computerId, TextLog& log) {
  scanimport::importScanText(QZIBTrans(), scanText, computerId, settings().AuditTime, log);
}
