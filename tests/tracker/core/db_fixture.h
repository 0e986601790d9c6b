#pragma once
// What the tracker's core tests and window tests share: the application
// object and a fresh inventory database per test, copied from a template
// that is built from tracker/core/sql/ once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/recorders.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"

class QProcess;

namespace qztest {

// The application object of this test process; each test program makes its
// own kind (tests/tracker/core/core_app.cpp, tests/tracker/windows_app.cpp).
void ensureApp();

// This process's own FIREBIRD_LOCK folder (set before the first attach).
void ensureLockFolder();

// The template database built from the shipped schema; "" with `why` set
// when it cannot be built.
QString templateDatabase(std::string* why = nullptr);

// While it lives, a step that may wait forever (on locks a failed
// transaction kept, on another tracker) ends the test process after
// `seconds` instead.
struct HangGuard {
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Starts this test program again as `child`, running only the disabled test
// `test` ("Suite.DISABLED_Name"); false when the program's own file cannot
// be named.
bool startThisProgram(QProcess& child, const QString& test);

// A plain connection of the Qt driver, named `name`, to `database` as
// SYSDBA: it upgrades nothing. Open unless the server refused it (its
// lastError() says why).
QSqlDatabase plainConnection(const QString& name, const QString& database);
// Closes and forgets the connection `name`.
void dropConnection(const QString& name);

// SPCREATENEWWS for the computer `name` at 10.0.0.1: its ID, -1 when none
// came back.
int newComputer(Tdm& dm, const QString& name, const QString& group = "", const QString& user = "");

// A data module connected to its own copy of the template.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Rows of `table` for the computer `id` (the column `idColumn`).
  int countRows(const QString& table, int id, const QString& idColumn = "ID");

  QTemporaryDir dir_;
  Globini g_;
  plat::MemoryHive hkcu_{true};
  testsupport::RecordingErrors errors_;
  std::unique_ptr<Tdm> dm_;
};

}  // namespace qztest

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
