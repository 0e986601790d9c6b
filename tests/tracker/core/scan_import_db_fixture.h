/*
 * Extends DbTest with what the import tests need: the raw connection, the shared transaction, the
 * database folder, reconnecting, computer creation through SPCREATENEWWS, query readers and a
 * wrapper around importScanText that writes to log_. rows runs each query in a TxScope on the
 * shared transaction and commits it, so reads happen between imports, not inside one; value and
 * count build on that. A test that moves to another folder calls close before open.
 */
#pragma once
// The import tests' fixture on the database helper's fresh database per
// test.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

#include "support/recorders.h"
#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/scan_import.h"

// The database helper's fresh database per test, with what the import
// tests read back.
class ImportDb : public qztest::DbTest {
 public:
  QSqlDatabase db() const { return dm_->QZIBDB(); }
  SharedTransaction& tx() { return dm_->QZIBTrans(); }
  QString databaseFolder() const { return g_.DBPATH; }
  void close() { dm_->DisconnectDatabase(); }
  // Connects to quarvane.fdb in `folder` (default: this test's own).
  void open(const QString& folder = QString()) {
    // An empty folder keeps DBPATH, so open() alone reconnects to this test's database after
    // close().
    if (!folder.isEmpty()) g_.DBPATH = folder;
    ASSERT_NO_THROW(dm_->ConnectDatabase());
  }

  // SPCREATENEWWS on the shared transaction: the computer's ID.
  int createComputer(const QString& name) {
    const QVariantList out =
        dm_->execProc(QStringLiteral("SPCREATENEWWS"), {QStringLiteral("Office"), name, QStringLiteral(""),
                                                         QStringLiteral("alice")});
    // -1 when the procedure gave no output row.
    return out.isEmpty() ? -1 : out[0].toInt();
  }

  std::vector<QVariantList> rows(const QString& sql, const QVariantList& args = {}) {
    std::vector<QVariantList> out;
    TxScope scope(tx());
    {
      // The query lives in its own block so it is finished before the scope commits.
      QSqlQuery q(db());
      q.setForwardOnly(true);
      EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
      for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
      EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
      while (q.next()) {
        QVariantList row;
        for (int c = 0; c < q.record().count(); ++c) row << q.value(c);
        out.push_back(row);
      }
    }
    scope.commit();
    return out;
  }
  QVariant value(const QString& sql, const QVariantList& args = {}) {
    auto r = rows(sql, args);
    // A null QVariant when no row or no column came back.
    return r.empty() || r[0].empty() ? QVariant() : r[0][0];
  }
  int count(const QString& table, int id) { return countRows(table, id); }

  scanimport::ImportResult import(const ScanText& text, int id, const QDateTime& at) {
    return scanimport::importScanText(tx(), text, id, at, log_);
  }

  // Only day and hour vary, so stored audit times can be compared exactly.
  static QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0, 0)); }

  testsupport::RecordingLog log_;
};
