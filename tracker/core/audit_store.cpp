#include "tracker/core/audit_store.h"

#include <QVariant>
#include <exception>
#include <optional>

#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/scan_import_reader.h"

namespace auditstore {

int CreateWorkstation(SharedTransaction& tx, const Workstation& computer) {
  TxScope scope(tx, SharedTransaction::Kind::Native);
  fbc::Statement& st = tx.prepared("EXECUTE PROCEDURE SPCREATENEWWS(?,?,?,?)");
  const QVariant inputs[] = {computer.workGroup, computer.machineName, computer.ipAddress, computer.userName};
  for (int i = 0; i < 4; ++i) st.set(i, inputs[i]);
  st.execute(tx.native());
  bool ok = false;
  const int id = st.fetch() && st.outputCount() > 0 ? st.value(0).toInt(&ok) : 0;
  // Never import under an ID that names no computer.
  if (!ok || id <= 0) throw DbError("SPCREATENEWWS returned no computer ID.");
  scope.commit();
  return id;
}

namespace {

// The reason the record could not be had when the database refused a value
// (or something other than the database failed); a failure of the database
// itself passes on.
std::optional<QString> createFailure(SharedTransaction& tx, const Workstation& computer, int& id) {
  try {
    id = CreateWorkstation(tx, computer);
    return std::nullopt;
  } catch (const DbError& e) {
    if (!e.refusedRow()) throw;
    return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

}  // namespace

AuditResult storeAudit(SharedTransaction& tx, const ScanText& text, const Workstation& computer,
                       const QDateTime& auditTime, TextLog& log, const std::string& source,
                       const AuditCallbacks& callbacks) {
  const auto problem = [&](const QString& line) {
    AddLogLine(QString::fromStdString(scanimport::problemLine(source, line.toStdString())), log);
  };
  AuditResult result;
  // A text cut short would replace the computer's audit with a part of one
  // and push its previous audit out.
  const std::string unended = scanimport::unendedSection(text);
  if (!unended.empty()) {
    problem(QStringLiteral("The scan text of %1 is incomplete (%2 has no end tag); nothing is stored")
                .arg(computer.machineName, QString::fromStdString(unended)));
    result.outcome = Outcome::Incomplete;
    return result;
  }
  try {
    TxScope scope(tx, SharedTransaction::Kind::Native);
    int id = 0;
    if (const auto failure = createFailure(tx, computer, id)) {
      scope.rollback();
      problem(QStringLiteral("The record of computer %1 could not be created or found, its audit details are "
                             "not stored: %2")
                  .arg(computer.machineName, *failure));
      return result;
    }
    if (callbacks.created) callbacks.created(id);
    try {
      result.rows = scanimport::importScanText(tx, text, id, auditTime, log, source);
    } catch (const scanimport::RecordGone& e) {
      scope.rollback();
      problem(QStringLiteral("The record of computer %1 was deleted while its audit was stored; nothing of this "
                             "file is stored: %2")
                  .arg(computer.machineName, QString::fromUtf8(e.what())));
      result.outcome = Outcome::RecordGone;
      return result;
    }
    scope.commit();
    result.outcome = Outcome::Stored;
    result.computerId = id;
    return result;
  } catch (const DbError& e) {
    // The transaction is rolled back (or its connection dropped): nothing of
    // this computer was kept.
    // The next action connects again before it reports.
    if (e.connectionLost()) tx.dropConnection();
    const QString reason = QString::fromUtf8(e.what());
    const QString line =
        QStringLiteral("The audit of %1 was not stored, its previous audit stays: %2")
            .arg(computer.machineName,
                 e.connectionLost() ? QStringLiteral("the connection to the database server was lost (%1)").arg(reason)
                                    : reason);
    problem(line);
    throw DbError(scanimport::problemLine(source, line.toStdString()), e.sqlcode(), e.status());
  }
}

}  // namespace auditstore
