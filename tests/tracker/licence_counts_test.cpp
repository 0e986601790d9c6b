// The licence report reads kept installation counts; through imports,
// re-audits, deletes, folds and exclusions its rows and printed lines stay
// those of counting every software row, as the report did before.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "collect/scan_text.h"
#include "tests/tracker/core/scan_import_db_fixture.h"
#include "tests/tracker/licence_rows.h"
#include "tests/tracker/qrtest_util.h"
#include "tracker/core/fbclient.h"

namespace {

// A scan text with its machine name and the given programs.
ScanText scanText(const std::string& name, const std::vector<std::string>& titles) {
  using namespace scantext;
  ScanText t{"20240301 09:00:00"};
  appendTag(t, "MACHINE");
  appendValue(t, name);
  for (int i = 1; i < 13; ++i) appendValue(t, "");
  appendEndTag(t, "MACHINE");
  appendTag(t, "SOFTWARE");
  for (const std::string& title : titles) {
    appendValue(t, title);
    for (int i = 1; i < 9; ++i) appendValue(t, i == 1 ? "1.0" : "");
  }
  appendEndTag(t, "SOFTWARE");
  return t;
}

class LicenceCounts : public ImportDb {
 protected:
  // The computer's record and its scan text in one transaction, as the
  // import page stores a file.
  int store(const std::string& name, const std::vector<std::string>& titles) {
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    const int id = createComputer(QString::fromStdString(name));
    import(scanText(name, titles), id, at(2));
    scope.commit();
    return id;
  }
  void exec(const QString& sql, const QVariantList& args = {}) {
    ASSERT_GE(dm_->ExecSQLFmt(sql, args), 0) << sql.toStdString();
  }
  // The counts are folded every so many imports and deletes: the next one's
  // number becomes a multiple of any such period.
  void makeTheNextCallFold() {
    const qint64 calls = value("select gen_id(gen_qzsys113_fold, 0) from rdb$database").toLongLong();
    const qint64 due = ((calls >> 20) + 1) << 20;
    value(QStringLiteral("select gen_id(gen_qzsys113_fold, %1) from rdb$database").arg(due - 1 - calls));
  }

  // The report's rows and printed lines against those of counting every row.
  void expectAsCountingEveryRow(const std::string& step) {
    SCOPED_TRACE(step);
    qztest::LicenceForms forms(*dm_);
    TqrslForm1 &kept = forms.kept, &counted = forms.counted;
    EXPECT_EQ(qztest::sortedLicenceRows(kept.dataSet), qztest::sortedLicenceRows(counted.dataSet));
    kept.now = counted.now = qrtest::fixedNow;
    const auto keptPages = kept.generate(), countedPages = counted.generate();
    ASSERT_EQ(keptPages.size(), countedPages.size());
    for (size_t p = 0; p < keptPages.size(); ++p) EXPECT_EQ(qrtest::lines(keptPages[p]), qrtest::lines(countedPages[p]));
  }
};

TEST_F(LicenceCounts, EveryChangeOfTheInventoryKeepsTheReportAsCountingEveryRow) {
  int pcB = 0, pcD = 0;
  const struct {
    const char* step;
    std::function<void()> run;
  } steps[] = {
      {"three computers, titles that differ in case only and one not in ASCII",
       [&] {
         store("pc-a", {"Editor", "Browser", "Mail", "Notes"});
         pcB = store("pc-b", {"Editor", "Browser", "Player", "editor"});
         store("pc-c", {"Editor", "Viewer", "Notes", "Éditeur Pro"});
       }},
      {"purchases, twice for one title, and exclusions",
       [&] {
         exec("insert into qzsys110 (software,liccount) values ('Editor',25)");
         exec("insert into qzsys110 (software,liccount) values ('Editor',25)");
         exec("insert into qzsys110 (software,liccount) values ('Browser',1200)");
         exec("insert into qzsys110 (software,liccount) values ('Spreadsheet',10)");  // bought, not installed
         exec("insert into qzsys110 (software,liccount) values ('Viewer',3)");        // bought and excluded
         exec("insert into qzsys112 (software) values ('Viewer')");
         exec("insert into qzsys112 (software) values ('Mail')");
       }},
      {"a re-audit drops one title and adds another", [&] { store("pc-a", {"Editor", "Mail", "Notes", "Tool"}); }},
      {"a deleted computer", [&] { exec("delete from qzcom000 where id=?", {pcB}); }},
      {"the counts folded",
       [&] {
         exec("execute procedure SPFOLDSOFTCOUNT");
         EXPECT_EQ(value("select count(*) from qzsys113").toInt(), 0);
       }},
      {"a title uninstalled everywhere after the fold",
       [&] {
         store("pc-a", {"Editor", "Mail", "Tool"});
         store("pc-c", {"Editor", "Viewer", "Éditeur Pro"});
       }},
      {"a text imported twice under one record", [&] {
         pcD = store("pc-d", {"Editor", "Archiver"});
         TxScope scope(tx(), SharedTransaction::Kind::Native);
         import(scanText("pc-d", {"Editor", "Archiver"}), pcD, at(3));
         scope.commit();
       }},
      {"an import that folds the counts", [&] {
         for (int i = 0; i < 10; ++i) store("pc-" + std::to_string(100 + i), {"Editor", "Title " + std::to_string(i % 3)});
         makeTheNextCallFold();
         store("pc-110", {"Editor", "Browser", "Tool"});
         // The fold took everything before; only this file's rows wait.
         EXPECT_EQ(value("select count(*) from qzsys113").toInt(), 3);
       }},
      {"a deleted computer that folds the counts", [&] {
         for (int i = 0; i < 5; ++i)
           exec("delete from qzcom000 where machinename=?", {QString::fromStdString("PC-" + std::to_string(100 + i))});
         makeTheNextCallFold();
         exec("delete from qzcom000 where machinename='PC-110'");
         EXPECT_EQ(value("select count(*) from qzsys113").toInt(), 3);
       }},
  };
  for (const auto& s : steps) {
    s.run();
    if (HasFatalFailure()) return;
    expectAsCountingEveryRow(s.step);
  }
  EXPECT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
}

// The import counts its programs inside the file's transaction: a file
// that is rolled back leaves the counts as they were.
TEST_F(LicenceCounts, AFileRolledBackLeavesTheCountsAsTheyWere) {
  store("pc-a", {"Editor", "Browser"});
  {
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    const int id = createComputer("pc-a");
    import(scanText("pc-a", {"Editor", "Player"}), id, at(3));
    scope.rollback();
  }
  {
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    import(scanText("pc-new", {"Editor"}), createComputer("pc-new"), at(3));
    scope.rollback();
  }
  expectAsCountingEveryRow("after two rolled-back files");
}

// Two trackers on one database: each file's counts go in as rows of their
// own, so an import never waits for another tracker's open import, nor
// fails on it.
class TwoTrackers : public LicenceCounts {
 protected:
  // `work` run on a connection of its own in another thread.
  struct Other {
    std::thread thread;
    std::atomic<bool> done{false};
    std::string error;
  };
  void startOther(Other& other, const std::function<void(SharedTransaction&)>& work) {
    const QString path = dm_->databaseName();
    other.thread = std::thread([&other, path, work] {
      const QString name = QStringLiteral("other-tracker");
      {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(settingDefault("DBPASS"));
        if (!db.open()) {
          other.error = db.lastError().text().toStdString();
        } else {
          {
            SharedTransaction tx(name);
            try {
              work(tx);
            } catch (const std::exception& e) {
              other.error = e.what();
            }
          }
          db.close();
        }
      }
      QSqlDatabase::removeDatabase(name);
      other.done = true;
    });
  }
  static bool waitFor(const std::function<bool()>& ready, int seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The other tracker's file: its record and its scan text.
  static void storeOn(SharedTransaction& tx, const std::string& name, const std::vector<std::string>& titles) {
    TxScope scope(tx, SharedTransaction::Kind::Native);
    fbc::Statement& create = tx.prepared("execute procedure SPCREATENEWWS(?,?,?,?)");
    create.setText(0, "Office");
    create.setText(1, name);
    create.setText(2, "");
    create.setText(3, "bob");
    create.execute(tx.native());
    if (!create.fetch()) throw DbError("SPCREATENEWWS returned no ID");
    const int id = create.value(0).toInt();
    testsupport::RecordingLog log;
    scanimport::importScanText(tx, scanText(name, titles), id, ImportDb::at(4), log);
    scope.commit();
  }
};

TEST_F(TwoTrackers, AnImportDoesNotWaitForAnotherTrackersOpenImport) {
  store("pc-a", {"Editor", "Browser"});
  TxScope open(tx(), SharedTransaction::Kind::Native);  // this tracker's file, not yet committed
  import(scanText("pc-b", {"Editor", "Browser", "Player"}), createComputer("pc-b"), at(3));
  Other other;
  startOther(other, [](SharedTransaction& tx) { storeOn(tx, "pc-c", {"Editor", "Browser", "Viewer"}); });
  const bool ended = waitFor([&] { return other.done.load(); });
  open.commit();
  other.thread.join();
  EXPECT_TRUE(ended) << "the other tracker waited for this one's import";
  EXPECT_EQ(other.error, "");
  expectAsCountingEveryRow("both imports committed");
}

TEST_F(TwoTrackers, AFoldGivesWayToAnotherTrackersFold) {
  store("pc-a", {"Editor", "Browser"});
  store("pc-b", {"Editor", "Mail"});
  makeTheNextCallFold();  // the other tracker's next file
  // This tracker folds the counts and has not committed yet.
  TxScope open(tx());
  exec("execute procedure SPFOLDSOFTCOUNT");
  Other other;
  startOther(other, [](SharedTransaction& tx) { storeOn(tx, "pc-c", {"Editor", "Viewer"}); });
  // The other tracker's fold has begun (its connection's second
  // transaction) and meets this one's; the monitoring tables are read on a
  // connection of their own, each time afresh.
  QSqlDatabase monitor = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("monitor"));
  monitor.setDatabaseName(dm_->databaseName());
  monitor.setUserName(QStringLiteral("SYSDBA"));
  monitor.setPassword(settingDefault("DBPASS"));
  ASSERT_TRUE(monitor.open());
  const bool folding = waitFor([&] {
    QSqlQuery q(monitor);
    return q.exec(QStringLiteral("select count(*) from (select t.mon$attachment_id from mon$transactions t "
                                 "group by t.mon$attachment_id having count(*) >= 2)")) &&
           q.next() && q.value(0).toInt() > 0;
  });
  open.commit();
  other.thread.join();
  monitor.close();
  monitor = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
  EXPECT_TRUE(folding);
  EXPECT_EQ(other.error, "");
  EXPECT_GT(value("select count(*) from qzsys113").toInt(), 0);  // its counts wait for the next fold
  expectAsCountingEveryRow("after both folds");
}

}  // namespace
