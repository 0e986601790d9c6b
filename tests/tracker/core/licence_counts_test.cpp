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
#include "tracker/core/audit_store.h"
#include "tracker/core/fbclient.h"

namespace {

using qztest::scanTextWithPrograms;

class LicenceCounts : public ImportDb {
 protected:
  // The computer's record and its scan text in one transaction, as the
  // import page stores a file.
  int store(const std::string& name, const std::vector<std::string>& titles) {
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    const int id = createComputer(QString::fromStdString(name));
    import(scanTextWithPrograms(name, titles), id, at(2));
    scope.commit();
    return id;
  }
  void exec(const QString& sql, const QVariantList& args = {}) {
    ASSERT_GE(dm_->ExecSQLFmt(sql, args), 0) << sql.toStdString();
  }
  qint64 waiting() { return value("select count(*) from qzsys113").toLongLong(); }
  // The counts are folded every so many imports and deletes: the next one's
  // number becomes a multiple of any such period.
  void makeTheNextCallFold() {
    const qint64 calls = value("select gen_id(gen_qzsys113_step, 0) from rdb$database").toLongLong();
    const qint64 due = ((calls >> 20) + 1) << 20;
    value(QStringLiteral("select gen_id(gen_qzsys113_step, %1) from rdb$database").arg(due - 1 - calls));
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
         import(scanTextWithPrograms("pc-d", {"Editor", "Archiver"}), pcD, at(3));
         scope.commit();
       }},
      {"imports and deletes that fold the counts", [&] {
         for (int i = 0; i < 10; ++i) store("pc-" + std::to_string(100 + i), {"Editor", "Title " + std::to_string(i % 3)});
         for (int i = 0; i < 5; ++i)
           exec("delete from qzcom000 where machinename=?", {QString::fromStdString("PC-" + std::to_string(100 + i))});
       }},
      {"rows written by hand: added, retitled, removed, without a title", [&] {
         exec("insert into qzcom050 (id, software) values (?, 'Hand Tool')", {pcD});
         exec("insert into qzcom050 (id, software) values (?, 'Hand Tool')", {pcD});
         exec("insert into qzcom050 (id, software) values (?, null)", {pcD});
         exec("update qzcom050 set software = 'Archiver Pro' where id = ? and software = 'Archiver'", {pcD});
         exec("update qzcom050 set software = 'Untitled' where id = ? and software is null", {pcD});
         exec("update qzcom050 set dispver = '9.9' where id = ?", {pcD});
         exec("delete from qzcom050 where id = ? and software = 'Editor'", {pcD});
       }},
      {"a re-audit after the rows written by hand", [&] { store("pc-d", {"Editor", "Hand Tool"}); }},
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
    import(scanTextWithPrograms("pc-a", {"Editor", "Player"}), id, at(3));
    scope.rollback();
  }
  {
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    import(scanTextWithPrograms("pc-new", {"Editor"}), createComputer("pc-new"), at(3));
    scope.rollback();
  }
  expectAsCountingEveryRow("after two rolled-back files");
}

// Counts left waiting (here rows written by hand, which fold nothing) are
// taken in a little at a time: an import or a delete folds at most about
// as many as the last few changes added, never the whole backlog, and the
// report stays exact.
TEST_F(LicenceCounts, AnImportOrADeleteFoldsABoundedShareOfTheWaitingCounts) {
  const int base = store("pc-base", {"Editor"});
  exec("insert into qzcom050 (id, software) select ?, 'Waiting ' || mod(a.rdb$relation_id * 7 + b.rdb$relation_id, 90) "
       "from rdb$relations a cross join rdb$relations b",
       {base});
  const qint64 backlog = waiting();
  ASSERT_GT(backlog, 2000);
  std::vector<std::string> titles;
  for (int k = 0; k < 12; ++k) titles.push_back("Program " + std::to_string(k));
  qint64 before = backlog;
  bool foldedAny = false;
  // A step and the rows it added to the counts.
  const auto expectBounded = [&](const std::string& step, qint64 added) {
    const qint64 after = waiting();
    const qint64 folded = before + added - after;
    EXPECT_LE(folded, 36 * added + 100) << step << ": folded " << folded << " of " << before + added;
    foldedAny = foldedAny || folded > 0;
    before = after;
  };
  // Enough steps to pass any fold that comes every so many calls.
  for (int i = 0; i < 70; ++i) {
    const std::string name = "pc-" + std::to_string(200 + i % 30);
    if (i < 30) {
      store(name, titles);
      expectBounded("new " + name, 12);
    } else if (i < 60) {
      store(name, {"Editor", "Program 0", "Program 1"});
      expectBounded("re-audit of " + name, 12 + 3);
    } else {
      exec("delete from qzcom000 where machinename=?", {QString::fromStdString(name).toUpper()});
      expectBounded("delete of " + name, 3);
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(foldedAny);  // the waiting counts are taken in, a share at a time
  expectAsCountingEveryRow("after the imports and deletes");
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
        QSqlDatabase db = qztest::plainConnection(name, path);
        if (!db.isOpen()) {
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
    testsupport::RecordingLog log;
    const QString computer = QString::fromStdString(name);
    const auditstore::AuditResult r =
        auditstore::storeAudit(tx, scanTextWithPrograms(name, titles),
                               {QStringLiteral("Office"), computer, QString(), QStringLiteral("bob")}, ImportDb::at(4),
                               log);
    if (r.outcome != auditstore::Outcome::Stored) throw std::runtime_error(name + " was not stored");
  }
};

TEST_F(TwoTrackers, AnImportDoesNotWaitForAnotherTrackersOpenImport) {
  store("pc-a", {"Editor", "Browser"});
  TxScope open(tx(), SharedTransaction::Kind::Native);  // this tracker's file, not yet committed
  import(scanTextWithPrograms("pc-b", {"Editor", "Browser", "Player"}), createComputer("pc-b"), at(3));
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
  QSqlDatabase monitor = qztest::plainConnection(QStringLiteral("monitor"), dm_->databaseName());
  ASSERT_TRUE(monitor.isOpen());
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
