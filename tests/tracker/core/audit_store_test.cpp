// A scan text stored as a computer's new audit, against a real embedded
// inventory database: the whole audit or nothing, with its log lines.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/common/text.h"
#include "tests/tracker/core/scan_import_db_fixture.h"
#include "tracker/core/audit_store.h"

using auditstore::Outcome;
using auditstore::Workstation;

namespace {

ScanText golden() {
  std::string bytes;
  EXPECT_TRUE(plat::readTextFile(std::string(QZ_FIXTURES_DIR) + "/import/golden.txt", bytes));
  return scantext::fromFileBytes(bytes);
}

Workstation ws042() { return {QStringLiteral("Office"), QStringLiteral("ws-042"), QString(), QStringLiteral("alice")}; }

class AuditStore : public ImportDb {
 protected:
  auditstore::AuditResult store(const ScanText& text, const Workstation& computer = ws042(),
                                const auditstore::AuditCallbacks& callbacks = {}, int day = 2) {
    return auditstore::storeAudit(tx(), text, computer, at(day), log_, "a.vyx", callbacks);
  }
  void ddl(const char* statement) {
    TxScope scope(tx());
    {
      QSqlQuery q(db());
      ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << q.lastError().text().toStdString();
    }
    scope.commit();
  }
  int computers() { return value(QStringLiteral("select count(*) from qzcom000")).toInt(); }
};

TEST_F(AuditStore, StoresTheRecordAndTheWholeTextAndCommits) {
  int createdId = 0;
  const auto r = store(golden(), ws042(), {[&](int id) { createdId = id; }});
  ASSERT_EQ(r.outcome, Outcome::Stored);
  EXPECT_GT(r.computerId, 0);
  EXPECT_EQ(createdId, r.computerId);
  EXPECT_GT(r.rows.rows, 0);
  EXPECT_FALSE(tx().active());
  EXPECT_EQ(value(QStringLiteral("select g.name from qzcom000 c join qzsys100 g on g.id = c.groupid where c.id = ?"),
                  {r.computerId})
                .toString(),
            "Office");
  EXPECT_EQ(count("qzcom001", r.computerId), 1);
  EXPECT_GT(count("qzcom050", r.computerId), 0);
  // The same computer again: the same record.
  EXPECT_EQ(store(golden()).computerId, r.computerId);
}

TEST_F(AuditStore, ATextCutShortTouchesNothing) {
  ScanText cut = golden();
  cut.erase(std::find(cut.begin(), cut.end(), "</SOFTWARE>"), cut.end());
  bool created = false;
  const auto r = store(cut, ws042(), {[&](int) { created = true; }});
  EXPECT_EQ(r.outcome, Outcome::Incomplete);
  EXPECT_FALSE(created);
  EXPECT_EQ(computers(), 0);
  EXPECT_TRUE(log_.has("a.vyx: The scan text of ws-042 is incomplete (<SOFTWARE> has no end tag); nothing is stored"))
      << testing::PrintToString(log_.lines);
}

// The database refuses a blank computer name: that file's record is not
// made, the next file goes on.
TEST_F(AuditStore, ARecordTheDatabaseRefusesIsLoggedAndNothingIsStored) {
  const auto r = store(golden(), {QString(), QStringLiteral("   "), QString(), QString()});
  EXPECT_EQ(r.outcome, Outcome::NoRecord);
  EXPECT_EQ(r.computerId, 0);
  EXPECT_FALSE(tx().active());
  EXPECT_EQ(computers(), 0);
  EXPECT_TRUE(log_.hasPrefix("a.vyx: The record of computer     could not be created or found, its audit details "
                             "are not stored: "))
      << testing::PrintToString(log_.lines);
  EXPECT_EQ(store(golden()).outcome, Outcome::Stored);
}

TEST_F(AuditStore, CreateWorkstationFindsTheRecordByNameOrThrows) {
  const int id =
      auditstore::CreateWorkstation(tx(), {QString(), QStringLiteral("PC7"), QString(), QStringLiteral("joe")});
  ASSERT_GT(id, 0);
  EXPECT_FALSE(tx().active());
  EXPECT_EQ(auditstore::CreateWorkstation(tx(), {QString(), QStringLiteral("pc7 "), QString(), QString()}), id);
  EXPECT_THROW(auditstore::CreateWorkstation(tx(), {QString(), QStringLiteral("   "), QString(), QString()}), DbError);
  EXPECT_FALSE(tx().active());
}

// A failure after the record (here the caller's own) leaves the previous
// audit as it was: SPCREATENEWWS moved it aside in the same transaction.
TEST_F(AuditStore, AFailureAfterTheRecordLeavesThePreviousAuditWhole) {
  const int id = store(golden()).computerId;
  const int software = count("qzcom050", id), previous = count("qztmp050", id);
  ASSERT_GT(software, 0);
  EXPECT_THROW(store(golden(), ws042(), {[](int) { throw std::runtime_error("disk full"); }}), std::runtime_error);
  EXPECT_FALSE(tx().active());
  EXPECT_EQ(count("qzcom050", id), software);
  EXPECT_EQ(count("qztmp050", id), previous);
  EXPECT_EQ(count("qzcom001", id), 1);
}

// The computer's record goes while its text is stored (here within the
// file's own transaction): every row is refused for the missing record,
// and that fails the file, never counts as refused rows of a stored one.
TEST_F(AuditStore, ARecordGoneWhileItsTextIsStoredFailsTheFileAndKeepsThePreviousAudit) {
  const int id = store(golden()).computerId;
  const int software = count("qzcom050", id);
  ASSERT_GT(software, 0);
  log_.lines.clear();
  const auto r = store(golden(), ws042(),
                       {[&](int created) {
                         fbc::Statement& remove = tx().prepared("delete from qzcom000 where id=?");
                         remove.setInt(0, created);
                         remove.execute(tx().native());
                       }},
                       3);
  EXPECT_EQ(r.outcome, Outcome::RecordGone);
  EXPECT_EQ(r.computerId, 0);
  EXPECT_FALSE(tx().active());
  EXPECT_TRUE(log_.hasPrefix("a.vyx: The record of computer ws-042 was deleted while its audit was stored; nothing "
                             "of this file is stored: "))
      << testing::PrintToString(log_.lines);
  EXPECT_EQ(computers(), 1);
  EXPECT_EQ(count("qzcom050", id), software);
  EXPECT_EQ(count("qzcom001", id), 1);
}

// Another transaction holds the computer's record (here a connection on
// a thread of its own) longer than the file's transaction may wait: the
// wait ends with the lock timeout as a failure of the database, and is
// not begun again.
TEST_F(AuditStore, AWaitForAHeldRecordEndsWithTheTransactionsLockTimeout) {
  const int id = store(golden()).computerId;
  const QString path = dm_->databaseName();
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    {
      QSqlDatabase db = qztest::plainConnection(QStringLiteral("holder"), path);
      if (db.isOpen() && db.transaction()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select id from qzcom000 where id = ? with lock"));
        q.addBindValue(id);
        holding = q.exec() && q.next();
        for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        db.commit();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
  });
  for (int i = 0; i < 400 && !holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(holding);
  QElapsedTimer waited;
  waited.start();
  EXPECT_THROW(
      {
        TxScope scope(tx(), SharedTransaction::Kind::Native, 1);
        auditstore::CreateWorkstation(tx(), ws042());
      },
      DbError);
  EXPECT_LT(waited.elapsed(), 10000);
  release = true;
  holder.join();
  EXPECT_EQ(auditstore::CreateWorkstation(tx(), ws042()), id);
}

// The server refuses the commit: the audit is rolled back, the failure
// logged and passed on with the file and the computer named.
TEST_F(AuditStore, ARefusedCommitIsLoggedAndPassedOnAndStoresNothing) {
  const int id = store(golden()).computerId;
  const int software = count("qzcom050", id);
  ddl("create exception QZ_TEST_COMMIT 'commit refused by the test'");
  ddl("create trigger QZ_TEST_ON_COMMIT on transaction commit as begin "
      "if (exists(select 1 from qzcom000 where lastaudit = timestamp '2024-03-09 10:00:00')) then "
      "exception QZ_TEST_COMMIT; end");
  log_.lines.clear();
  std::string what;
  try {
    store(golden(), ws042(), {}, 9);
  } catch (const DbError& e) {
    what = e.what();
  }
  const std::string line = "a.vyx: The audit of ws-042 was not stored, its previous audit stays: ";
  EXPECT_EQ(what.rfind(line, 0), 0u) << what;
  EXPECT_NE(what.find("commit refused by the test"), std::string::npos) << what;
  EXPECT_TRUE(log_.has(what)) << testing::PrintToString(log_.lines);
  EXPECT_FALSE(tx().active());
  EXPECT_EQ(count("qzcom050", id), software);
  EXPECT_EQ(value(QStringLiteral("select lastaudit from qzcom000 where id=?"), {id}).toDateTime(), at(2));
}

}  // namespace
