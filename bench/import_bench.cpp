// Import benchmark: realistic scan texts (about 1,000 programs each) for a
// few hundred computers with their own users, imported into a fresh
// embedded database one file per transaction, beside the raw rate of the
// same number of software rows through Firebird's own C client (one
// prepared INSERT, one transaction) on the same database. The two take
// turns file by file, so both meet the same machine load.
//
//   import_bench [files=300] [programs=1000]
#include <ibase.h>

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "collect/scan_text.h"
#include "tracker/core/audit_store.h"
#include "tracker/core/fbclient.h"
#include "tracker/core/globini.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/core/qzmeldm_schema.h"
#include "tracker/core/scan_import.h"

namespace {

using Clock = std::chrono::steady_clock;

long statusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// The software entry k of computer c: most programs are shared by many
// computers, a few are the computer's own, as in a real office.
void program(int c, int k, std::string out[9]) {
  const bool own = k % 10 == 0;
  out[0] = own ? "Tool " + std::to_string(c) + "-" + std::to_string(k) : "Application " + std::to_string(k);
  out[1] = std::to_string(1 + k % 17) + "." + std::to_string(k % 7) + "." + std::to_string(k * 31 % 1000);
  out[2] = "2023" + std::to_string(10 + k % 3) + std::to_string(10 + k % 19);
  out[3] = "C:\\Program Files\\Vendor " + std::to_string(k % 40) + "\\Application " + std::to_string(k);
  out[4] = k % 3 ? "" : "D:\\Setup\\app" + std::to_string(k) + ".msi";
  out[5] = k % 5 ? "" : "{" + std::to_string(100000 + k) + "-4F2A-9C1B-0000" + std::to_string(k % 10) + "}";
  out[6] = "Vendor " + std::to_string(k % 40) + " Corporation";
  out[7] = k % 4 ? "" : "Acme Ltd.";
  out[8] = "user" + std::to_string(c);
}

ScanText scanText(int c, int programs) {
  using namespace scantext;
  ScanText t{"20240302 09:15:00"};
  const std::string name = "bench-" + std::to_string(c);
  appendTag(t, "MACHINE");
  for (const std::string& v : {name, "user" + std::to_string(c), std::string("Phoenix BIOS"),
                               std::string("Version 1.07"), std::string("05/11/2021"), std::string(),
                               std::string("02/03/2024 08:00:00"), std::string("3 Hours, 1 Minutes, 0 Seconds."),
                               std::string("Desktop"), "SN" + std::to_string(c), std::string("Maker"),
                               std::string("Model 400"), "ASSET-" + std::to_string(c)})
    appendValue(t, v);
  appendEndTag(t, "MACHINE");
  appendTag(t, "CPU");
  for (const char* v : {"Intel", "GenuineIntel", "Intel", "3192", "6", "158", "10", "0", "",
                        "Intel(R) Core(TM) i5-9500 CPU @ 3.00GHz", "6"})
    appendValue(t, v);
  appendEndTag(t, "CPU");
  appendTag(t, "MEMORY");
  for (int64_t b : {int64_t(17041457152), int64_t(19327352832), int64_t(140737488224256), int64_t(9437184000)})
    appendMegabytes(t, b);
  appendEndTag(t, "MEMORY");
  appendTag(t, "OS");
  for (const char* v : {"Windows NT", "Windows 10 Pro", "10", "0", "19045", "00330-80000-00000-AA123",
                        "XXXXX", "Owner", "Acme Ltd.", "Professional", "0", "0"})
    appendValue(t, v);
  appendEndTag(t, "OS");
  appendTag(t, "DISK");
  for (const char* d : {"C:", "D:", "E:"}) {
    appendValue(t, d);
    appendValue(t, d[0] == 'E' ? "CDROM" : "Fixed");
    appendValue(t, "NTFS");
    appendValue(t, "1A2B-3C4D");
    appendMegabytes(t, 500107862016);
    appendMegabytes(t, 123456789012);
  }
  appendEndTag(t, "DISK");
  appendTag(t, "NETW");
  appendList(t, "Adapter", "Intel(R) Ethernet Connection I219-LM");
  appendList(t, "Protocol", "TCP/IP");
  appendList(t, "Client", "Client for Networks");
  appendList(t, "IPAddress", "10.0." + std::to_string(c / 250) + "." + std::to_string(c % 250));
  appendList(t, "MACAddress", "00:1A:2B:3C:" + std::to_string(10 + c / 100) + ":" + std::to_string(10 + c % 90));
  appendEndTag(t, "NETW");
  appendTag(t, "SOFTWARE");
  std::string p[9];
  for (int k = 0; k < programs; ++k) {
    program(c, k, p);
    for (const auto& v : p) appendValue(t, v);
  }
  appendEndTag(t, "SOFTWARE");
  appendTag(t, "DISPLAY");
  for (const char* v : {"Intel(R) UHD Graphics 630", "Intel", "Internal", "1073741824"}) appendValue(t, v);
  appendEndTag(t, "DISPLAY");
  appendTag(t, "DEVICES");
  for (int k = 0; k < 60; ++k)
    appendList(t, "Class " + std::to_string(k % 12), "Device " + std::to_string(k) + " of kind " + std::to_string(k % 12));
  appendEndTag(t, "DEVICES");
  appendTag(t, "PRINTER");
  appendList(t, "Office Laser", "LPT1:");
  appendList(t, "Label Printer", "USB001");
  appendEndTag(t, "PRINTER");
  return t;
}

// The raw side: Firebird's own C client on an attachment of its own, one
// prepared INSERT executed once per row in one transaction, values bound
// through an XSQLDA as a hand-written client would.
class RawInserter {
 public:
  explicit RawInserter(const std::string& path) {
    std::string dpb{char(isc_dpb_version1)};
    auto add = [&](char tag, const std::string& v) {
      dpb += tag;
      dpb += char(v.size());
      dpb += v;
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, "pondrible");
    add(isc_dpb_lc_ctype, "UTF8");
    check(isc_attach_database(status_, 0, path.c_str(), &db_, static_cast<short>(dpb.size()), dpb.data()));
    check(isc_start_transaction(status_, &tr_, 1, &db_, 0, nullptr));
    check(isc_dsql_allocate_statement(status_, &db_, &stmt_));
    check(isc_dsql_prepare(status_, &tr_, &stmt_, 0,
                           "insert into qztmp050 (ID,SOFTWARE,DISPVER,INSTDATE,INSTLOC,INSTSOURCE,PRODUCTID,"
                           "PUBLISHER,REGCOMP,REGOWNER,USER_DEF1,USER_DEF2) values (?,?,?,?,?,?,?,?,?,?,?,?)",
                           3, nullptr));
    in_ = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(12)));
    in_->version = SQLDA_VERSION1;
    in_->sqln = 12;
    check(isc_dsql_describe_bind(status_, &stmt_, 1, in_));
    for (int i = 0; i < 12; ++i) {
      XSQLVAR& v = in_->sqlvar[i];
      v.sqlind = &nulls_[i];
      if (i == 0) {
        v.sqltype = SQL_LONG + 1;
        v.sqldata = reinterpret_cast<char*>(&id_);
      } else {
        v.sqltype = SQL_VARYING + 1;
        v.sqldata = text_[i];
      }
    }
  }
  ~RawInserter() {
    std::free(in_);
    if (stmt_) isc_dsql_free_statement(status_, &stmt_, DSQL_drop);
    if (tr_) isc_rollback_transaction(status_, &tr_);
    if (db_) isc_detach_database(status_, &db_);
  }
  void insert(int id, const std::string values[9]) {
    id_ = id;
    for (int i = 1; i < 12; ++i) {
      const std::string& v = i <= 9 ? values[i - 1] : empty_;
      const auto len = static_cast<unsigned short>(std::min<size_t>(v.size(), sizeof text_[i] - 2));
      std::memcpy(text_[i], &len, 2);
      std::memcpy(text_[i] + 2, v.data(), len);
      in_->sqlvar[i].sqllen = static_cast<short>(len);
    }
    check(isc_dsql_execute(status_, &tr_, &stmt_, 1, in_));
  }
  void commit() { check(isc_commit_transaction(status_, &tr_)); }

 private:
  void check(ISC_STATUS r) {
    if (r == 0) return;
    char buf[512];
    const ISC_STATUS* p = status_;
    std::string text;
    while (fb_interpret(buf, sizeof buf, &p)) text += std::string(buf) + " ";
    throw std::runtime_error("raw insert: " + text);
  }
  ISC_STATUS_ARRAY status_{};
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  isc_stmt_handle stmt_ = 0;
  XSQLDA* in_ = nullptr;
  ISC_LONG id_ = 0;
  short nulls_[12] = {};
  char text_[12][604] = {};
  const std::string empty_;
};

// The computer of file `c` as the import files it.
auditstore::Workstation computerOf(int c) {
  // a fleet has as many users as computers
  return {QStringLiteral("Office"), QStringLiteral("bench-%1").arg(c), QString(), QStringLiteral("user%1").arg(c)};
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 300;
  const int programs = argc > 2 ? std::atoi(argv[2]) : 1000;

  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("lock")));
  qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("lock"))));
  const QString path = dir.filePath(QStringLiteral("quarvane.fdb"));
  createDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QStringLiteral("pondrible"));
  {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
    c.setDatabaseName(path);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.setPassword(QStringLiteral("pondrible"));
    if (!c.open()) {
      std::cerr << "cannot open the database: " << c.lastError().text().toStdString() << "\n";
      return 1;
    }
  }
  SharedTransaction tx(QStringLiteral("bench"));
  bench::NullLog log;

  // The raw rows: as many as the import stored, software rows of the same
  // texts, into qztmp050 (the columns and index of qzcom050) under a
  // computer of their own, so that neither side's commit writes the
  // other's pages. The two take turns file by file and meet the same load.
  const int rawId = [&] {
    return auditstore::CreateWorkstation(tx, computerOf(-1));
  }();
  std::unique_ptr<RawInserter> raw;
  try {
    raw = std::make_unique<RawInserter>(path.toStdString());
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  long long importRows = 0;
  long long softwareRows = 0;
  Clock::duration importTime{}, rawTime{};
  long rssEarly = -1;
  const QDateTime auditTime(QDate(2024, 3, 2), QTime(9, 15, 0));
  Clock::duration segmentImport{}, segmentRaw{};
  int segmentFirst = 0;
  long long segmentRows = 0;
  std::string p[9];
  Clock::duration commitTime{}, rawCommit{};
  try {
    for (int c = 0; c < files; ++c) {
      const ScanText text = scanText(c, programs);
      // The import of one file: the computer's record and its scan text in
      // one transaction. Timed: the record and the import (reading the
      // text, every insert); the commit's synchronous page writes are
      // counted apart, as the raw side's one commit is.
      long long rows = 0;
      {
        auto t0 = Clock::now();
        // The bench holds the transaction, so that the commit is timed apart.
        TxScope scope(tx, SharedTransaction::Kind::Native);
        const auditstore::AuditResult r = auditstore::storeAudit(tx, text, computerOf(c), auditTime, log);
        const auto tc = Clock::now();
        importTime += tc - t0;
        scope.commit();
        commitTime += Clock::now() - tc;
        rows = r.rows.rows + 1;
        if (r.rows.problems) std::cerr << "file " << c << ": " << r.rows.problems << " problems\n";
      }
      importRows += rows;
      softwareRows += programs;

      // The same number of rows through the C client; only the inserts are
      // timed (the values are made before).
      std::vector<std::array<std::string, 9>> values(static_cast<size_t>(rows));
      for (long long n = 0; n < rows; ++n) {
        program(c, static_cast<int>(n % programs), p);
        std::copy(p, p + 9, values[static_cast<size_t>(n)].begin());
      }
      const auto t0 = Clock::now();
      for (const auto& v : values) raw->insert(rawId, v.data());
      rawTime += Clock::now() - t0;

      if (c == files / 10) rssEarly = statusKb("VmRSS");
      if ((c + 1) % std::max(1, files / 6) == 0) {
        const double si = seconds(importTime - segmentImport), sr = seconds(rawTime - segmentRaw);
        const long long segRows = importRows - segmentRows;
        std::printf("  files %d-%d: import %.1f files/s, %.0f rows/s; raw %.0f rows/s; VmRSS %ld kB\n",
                    segmentFirst + 1, c + 1, (c + 1 - segmentFirst) / si, segRows / si, segRows / sr,
                    statusKb("VmRSS"));
        segmentImport = importTime;
        segmentRaw = rawTime;
        segmentFirst = c + 1;
        segmentRows = importRows;
      }
    }
    const auto t0 = Clock::now();
    raw->commit();
    rawCommit = Clock::now() - t0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  raw.reset();
  const long rssEnd = statusKb("VmRSS");

  const double importRate = importRows / seconds(importTime);
  const double rawRate = importRows / seconds(rawTime);
  std::printf("import: %d files, %lld rows (%lld programs) in %.2f s, %.0f rows/s; its %d commits %.2f s more\n",
              files, importRows, softwareRows, seconds(importTime), importRate, files, seconds(commitTime));
  std::printf("raw C client INSERT, one prepared statement, one transaction: %lld rows in %.2f s, %.0f rows/s; "
              "its commit %.2f s more\n",
              importRows, seconds(rawTime), rawRate, seconds(rawCommit));
  std::printf("ratio import/raw: %.2f (goal >= 0.50)\n", importRate / rawRate);
  std::printf("with the commits: import %.1f files/s; ratio %.2f\n", files / seconds(importTime + commitTime),
              seconds(rawTime + rawCommit) / seconds(importTime + commitTime));
  std::printf("memory: VmRSS %ld kB after %d files, %ld kB after %d files, peak %ld kB\n", rssEarly,
              files / 10 + 1, rssEnd, files, statusKb("VmHWM"));
  std::fflush(stdout);
  QSqlDatabase::database(QStringLiteral("bench"), false).close();
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  return 0;
}
