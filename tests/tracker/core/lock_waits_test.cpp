// Waits on another tracker, against a real embedded database with a second
// attachment that holds what the tracker needs: a computer's name key, its
// record, the upgrade's reservation of the computer table. Every wait is
// told in steps to the data module's `waiting`, ends with a message once
// its bound runs out, ends at once when `waiting` gives it up, and leaves
// nothing of the file or the upgrade under way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <string>
#include <utility>
#include <vector>

#include "support/case_names.h"
#include "tests/tracker/core/other_tracker.h"
#include "tests/tracker/core/scan_import_db_fixture.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/qzmeldm_schema.h"

namespace {

enum class Held { NameKey, Record, Reservation };

struct WaitCase {
  const char* name;
  Held held;
  bool giveUp;  // `waiting` gives up at its first call, else the bound runs out
};

const WaitCase kCases[] = {
    {"NameKeyBoundRunsOut", Held::NameKey, false}, {"NameKeyGivenUp", Held::NameKey, true},
    {"RecordBoundRunsOut", Held::Record, false},   {"RecordGivenUp", Held::Record, true},
    {"UpgradeBoundRunsOut", Held::Reservation, false}, {"UpgradeGivenUp", Held::Reservation, true},
};

const int kBound = 3;

using qztest::HangGuard;

class LockWait : public ImportDb, public ::testing::WithParamInterface<WaitCase> {
 protected:
  ScanText scanText() {
    ScanText t{"20240301 09:00:00"};
    scantext::appendTag(t, "SOFTWARE");
    for (const char* v : {"Editor", "2.0", "", "", "", "", "", "", ""}) scantext::appendValue(t, v);
    scantext::appendEndTag(t, "SOFTWARE");
    return t;
  }
  auditstore::AuditResult storeWaiting(Tdm& dm, int day) {
    return auditstore::storeAudit(dm.QZIBTrans(), scanText(),
                                  {QString(), QStringLiteral("pc-wait"), QString(), QString()}, at(day), log_,
                                  "w.vyx");
  }
  int audits() {
    return value(QStringLiteral("select count(*) from qzcom001 a join qzcom000 c on c.id = a.id "
                                "where c.machinename = 'PC-WAIT'"))
        .toInt();
  }
};

TEST_P(LockWait, EndsWithItsMessageOrWhenGivenUpAndStoresNothing) {
  const WaitCase& c = GetParam();
  HangGuard guard(120);
  // The upgrade's case: a database one version back, and a tracker that
  // starts on it.
  const QString oldFolder = dir_.filePath(QStringLiteral("old/"));
  std::unique_ptr<Tdm> starting;
  Tdm* waiter = dm_.get();
  if (c.held == Held::Reservation) {
    ASSERT_TRUE(QDir().mkpath(oldFolder));
    ASSERT_NO_THROW(createDatabaseFromSchema(oldFolder + "quarvane.fdb", QStringLiteral("SYSDBA"),
                                             settingDefault("DBPASS"), currentSchemaVersion() - 1));
    g_.DBPATH = oldFolder;
    starting = std::make_unique<Tdm>(g_, hkcu_, errors_, [] { return QStringLiteral("H"); });
    waiter = starting.get();
  } else if (c.held == Held::Record) {
    ASSERT_EQ(storeWaiting(*dm_, 1).outcome, auditstore::Outcome::Stored);
  }
  waiter->lockWaitLimitSeconds = c.giveUp ? 60 : kBound;
  std::vector<std::pair<QString, int>> heard;
  waiter->waiting = [&](const QString& what, int seconds) {
    heard.emplace_back(what, seconds);
    if (c.giveUp) throw DbError::waitGivenUp("given up");
  };

  qztest::OtherTracker other(c.held == Held::Reservation ? oldFolder + "quarvane.fdb" : databaseFolder() + "quarvane.fdb");
  switch (c.held) {
    case Held::NameKey:
      other.run("insert into qzsys002 (machinekey, id) values ('PC-WAIT', -1)");
      break;
    case Held::Record:
      other.run("execute procedure SPCREATENEWWS(?,?,?,?)", {QString(), QStringLiteral("PC-WAIT"), QString(), QString()});
      break;
    case Held::Reservation:
      other.reserveComputers();
      break;
  }
  ASSERT_FALSE(HasFailure());
  const auto act = [&] {
    if (c.held == Held::Reservation) waiter->ConnectDatabase();
    else storeWaiting(*waiter, 2);
  };
  QElapsedTimer t;
  t.start();
  try {
    act();
    ADD_FAILURE() << "it did not wait";
  } catch (const DbError& e) {
    if (c.giveUp) {
      EXPECT_TRUE(e.cancelled()) << e.what();
    } else {
      EXPECT_FALSE(e.cancelled()) << e.what();
      const std::string what = c.held == Held::Reservation ? upgradeAwaited().toStdString()
                                                           : Tdm::recordsAwaited().toStdString();
      EXPECT_NE(std::string(e.what()).find(what + ", and has not finished in 3 seconds: this tracker stopped "
                                                  "waiting. Try again later."),
                std::string::npos)
          << e.what();
    }
  }
  const qint64 ms = t.elapsed();
  if (!c.giveUp) {
    EXPECT_GE(ms, (kBound - 1) * 1000);
  }
  EXPECT_LT(ms, c.giveUp ? 10000 : 30000);
  ASSERT_GE(heard.size(), 1u);
  if (c.giveUp) {
    EXPECT_EQ(heard.size(), 1u);
  }
  // Each step tells what is waited for and how long the wait has lasted.
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].first, c.held == Held::Reservation ? upgradeAwaited() : Tdm::recordsAwaited());
    EXPECT_GE(heard[i].second, i == 0 ? 0 : heard[i - 1].second) << "step " << i;
    EXPECT_LT(heard[i].second, kBound) << "step " << i;
  }
  EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;

  // Nothing of it stayed, and nothing of it holds on: once the other lets
  // go, the same goes through.
  other.release();
  waiter->waiting = nullptr;
  if (c.held == Held::Reservation) {
    EXPECT_FALSE(waiter->connected());
    ASSERT_NO_THROW(waiter->ConnectDatabase());
    EXPECT_EQ(waiter->schemaVersion(), currentSchemaVersion());
    return;
  }
  EXPECT_EQ(audits(), c.held == Held::Record ? 1 : 0);
  EXPECT_EQ(value(QStringLiteral("select count(*) from qzsys002 where machinekey = 'PC-WAIT'")).toInt(),
            c.held == Held::Record ? 1 : 0);
  EXPECT_EQ(storeWaiting(*waiter, 3).outcome, auditstore::Outcome::Stored);
  EXPECT_EQ(audits(), c.held == Held::Record ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Holds, LockWait, ::testing::ValuesIn(kCases), testsupport::nameFrom(&WaitCase::name));

}  // namespace
