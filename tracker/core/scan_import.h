#pragma once
// Import of one scan text into the inventory database: the reader's rows
// (scan_import_reader.h) bound to statements prepared on the shared
// transaction, the whole text in one transaction.
#include <QStringList>
#include <stdexcept>
#include <string>

#include "collect/scan_text.h"
#include "platform/text_log.h"
#include "tracker/core/scan_import_reader.h"

class QDateTime;
class SharedTransaction;

namespace scanimport {

// The computer's record is not there (deleted while its text was stored):
// the whole text fails, it is no row's refusal.
class RecordGone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImportResult {
  int rows = 0;      // rows and procedure calls the database took
  int problems = 0;  // log lines about what was not stored as given
};

// Stores one scan text for the computer `computerId` on the shared
// transaction, as a transaction of the client library (started here when
// inactive and then committed here; a caller that started one keeps it, and
// may add its own statements on tx.native() before it commits). The whole
// text is stored or nothing. A row that the database refuses (a value a
// column or a constraint refuses) is logged with `source` (the scan file),
// its section and line, and the import goes on. Any other failure of the
// database (I/O error, disk full, lost connection, lock conflict) passes on
// as DbError, and a row refused because the computer's record is not there
// as RecordGone; the caller's scope then rolls the whole text back.
ImportResult importScanText(SharedTransaction& tx, const ScanText& text, int computerId,
                            const QDateTime& auditTime, TextLog& log, const std::string& source = {});
// The same for a text already decoded (each line as UTF-8).
ImportResult importScanText(SharedTransaction& tx, const QStringList& text, int computerId,
                            const QDateTime& auditTime, TextLog& log, const std::string& source = {});

}  // namespace scanimport
