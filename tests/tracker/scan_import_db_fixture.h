/*
 * Gives each test its own embedded Firebird database file. SetUpTestSuite makes a template once
 * per process in a temporary directory that lives until the process ends. SetUp copies that
 * template into the test's own directory and opens it under a connection name unique within the
 * process. The SharedTransaction made in open() is what createComputer, rows and import run on,
 * each query helper committing its own TxScope. TearDown rolls back and drops the connection.
 * RecordingLog keeps the lines an import writes so tests can look them up by whole text or prefix.
 */
#pragma once
// A fresh embedded inventory database per test (a template made once per
// process from the shipped schema, copied per test), its shared
// transaction, and a log recorder.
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

#include "tracker/globini.h"
#include "tracker/qzmeldm.h"
#include "tracker/qzmeldm_schema.h"
#include "tracker/scan_import.h"

class RecordingLog : public LogSink {
 public:
  void addLine(const QString& line) override { lines.push_back(line.toStdString()); }
  bool has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // rfind from position 0 can only match at the start, so this checks prefixes without scanning
  // each line; an empty prefix matches any line.
  bool hasPrefix(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;
};

class ImportDb : public ::testing::Test {
 public:
  static QTemporaryDir* templateDir() {
    // Made on first call and kept for the whole process, so every suite reuses one template.
    static QTemporaryDir* dir = new QTemporaryDir();
    return dir;
  }
  static QString templatePath() { return templateDir()->filePath(QStringLiteral("template.fdb")); }

  static void SetUpTestSuite() {
    // Points Firebird's lock files into the template directory unless FIREBIRD_LOCK is already
    // set.
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
      QDir().mkpath(templateDir()->filePath(QStringLiteral("lock")));
      qputenv("FIREBIRD_LOCK", QFile::encodeName(templateDir()->filePath(QStringLiteral("lock"))));
    }
    // The template is made only once, so later suites find the file and skip creation.
    if (!QFile::exists(templatePath()))
      CreateDatabaseFromSchema(templatePath(), QStringLiteral("SYSDBA"), QStringLiteral("pondrible"));
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("quarvane.fdb"));
    // QFile::copy fails if the target exists. dir_ is new for each test, so the copy can go ahead.
    ASSERT_TRUE(QFile::copy(templatePath(), path_));
    // Owner read and write are set so the copy is writable whatever mode the template file has.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    // Qt keeps connections by name per process, and the counter keeps each test's name distinct
    // from the ones before.
    static int counter = 0;
    connection_ = QStringLiteral("import_test_%1").arg(++counter);
    open();
  }

  void TearDown() override {
    close();
  }

  void open() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection_);
    db.setDatabaseName(path_);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(QStringLiteral("pondrible"));
    // On failure the assertion returns from open(), leaving tx_ null.
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    tx_ = std::make_unique<SharedTransaction>(connection_);
  }

  void close() {
    // Work not committed through a TxScope is dropped, so the file copy is thrown away clean.
    if (tx_) tx_->rollback();
    tx_.reset();
    { QSqlDatabase::database(connection_, false).close(); }
    QSqlDatabase::removeDatabase(connection_);
  }

  QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }
  SharedTransaction& tx() { return *tx_; }

  // SPCREATENEWWS on the shared transaction: the computer's ID.
  int createComputer(const QString& name) {
    TxScope scope(tx());
    QSqlQuery q(db());
    q.prepare(QStringLiteral("execute procedure SPCREATENEWWS(?,?,?,?)"));
    q.bindValue(0, QStringLiteral("Office"));
    q.bindValue(1, name);
    q.bindValue(2, QStringLiteral(""));
    q.bindValue(3, QStringLiteral("alice"));
    // The procedure returns the new computer's ID in its first column; a failed call yields -1.
    bool ok = q.exec() && q.next();
    EXPECT_TRUE(ok) << q.lastError().text().toStdString();
    int id = ok ? q.value(0).toInt() : -1;
    // The statement is finished and released before the scope commits.
    q.finish();
    q = QSqlQuery();
    scope.commit();
    return id;
  }

  std::vector<QVariantList> rows(const QString& sql, const QVariantList& args = {}) {
    std::vector<QVariantList> out;
    TxScope scope(tx());
    {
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
    // An empty result, or a row with no columns, gives a null QVariant.
    return r.empty() || r[0].empty() ? QVariant() : r[0][0];
  }
  int count(const QString& table, int id) {
    // The table name goes into the SQL text, while the id is bound.
    return value(QStringLiteral("select count(*) from %1 where id=?").arg(table), {id}).toInt();
  }

  scanimport::ImportResult import(const ScanText& text, int id, const QDateTime& at) {
    return scanimport::importScanText(tx(), text, id, at, log_);
  }

  // at(5, 14) is the fifth day of the fixed month at 14:00.
  static QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0, 0)); }

  QTemporaryDir dir_;
  QString path_;
  QString connection_;
  std::unique_ptr<SharedTransaction> tx_;
  RecordingLog log_;
};
