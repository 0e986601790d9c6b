#pragma once
// A scan text stored as a computer's new audit: SPCREATENEWWS (which moves
// the computer's current details aside) and the import of the text in one
// transaction of the client library, so that the whole audit is stored or
// nothing and the previous audit stays. The import page, the local scan,
// the benchmarks and the tests all store through here.
#include <QDateTime>
#include <QString>
#include <functional>
#include <string>

#include "collect/scan_text.h"
#include "platform/text_log.h"
#include "tracker/core/scan_import.h"

class SharedTransaction;

namespace auditstore {

// The computer record SPCREATENEWWS finds or creates.
struct Workstation {
  QString workGroup, machineName, ipAddress, userName;
};

// Runs SPCREATENEWWS on the shared transaction (started and committed here
// when inactive); the computer's ID. DbError when the call fails or names
// no computer.
int CreateWorkstation(SharedTransaction& tx, const Workstation& computer);

enum class Outcome {
  Stored,      // the record and the whole text, committed
  Incomplete,  // a section runs to the end without its end tag: nothing touched
  NoRecord,    // the record could not be created or found: nothing stored
  RecordGone,  // the record went while the text was stored: nothing stored
};

struct AuditResult {
  Outcome outcome = Outcome::NoRecord;
  int computerId = 0;  // set when stored
  scanimport::ImportResult rows;
};

// What the caller hears of a store on its way.
struct AuditCallbacks {
  std::function<void(int computerId)> created;  // the record is there; the import starts
};

// Stores `text` as the new audit of `computer`, taken at `auditTime`. Every
// line goes to `log`; problem lines name `source` (the scan file). A failure
// of the database rolls the whole audit back, is logged (file, computer,
// Firebird's reason) and passes on as DbError with that line as its text;
// a lost connection is dropped, for the next action to make it again. Any
// other exception (from a callback too) rolls back and passes on as it is.
AuditResult storeAudit(SharedTransaction& tx, const ScanText& text, const Workstation& computer,
                       const QDateTime& auditTime, TextLog& log, const std::string& source = {},
                       const AuditCallbacks& callbacks = {});

}  // namespace auditstore
