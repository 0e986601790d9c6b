// Import benchmark: realistic scan texts (about 1,000 programs each) for a
// few hundred computers, imported into a fresh embedded database one file
// per transaction, beside the raw rate of the same number of software rows
// through one prepared INSERT in one transaction on the same database. The
// two take turns file by file, so both meet the same machine load.
//
//   import_bench [files=300] [programs=1000]
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "collect/scan_text.h"
#include "tracker/globini.h"
#include "tracker/qzmeldm.h"
#include "tracker/qzmeldm_schema.h"
#include "tracker/scan_import.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullLog : public TextLog {
 public:
  void addLine(const QString&) override {}
};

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

int createComputer(QSqlDatabase db, const std::string& name) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("execute procedure SPCREATENEWWS(?,?,?,?)"));
  q.addBindValue(QStringLiteral("Office"));
  q.addBindValue(QString::fromStdString(name));
  q.addBindValue(QStringLiteral(""));
  q.addBindValue(QStringLiteral("user"));
  if (!q.exec() || !q.next()) throw DbError(q.lastError().text().toStdString());
  return q.value(0).toInt();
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
  CreateDatabaseFromSchema(path, QStringLiteral("SYSDBA"), QStringLiteral("pondrible"));
  // The raw rows go through a second connection, so that its one long
  // transaction and the import's transactions take turns file by file and
  // meet the same machine load.
  for (const char* name : {"bench", "bench_raw"}) {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QString::fromLatin1(name));
    c.setDatabaseName(path);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.setPassword(QStringLiteral("pondrible"));
    if (!c.open()) {
      std::cerr << "cannot open the database: " << c.lastError().text().toStdString() << "\n";
      return 1;
    }
  }
  SharedTransaction tx(QStringLiteral("bench"));
  QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"), false);
  NullLog log;

  // The raw rows: as many as the import stored, software rows of the same
  // texts, through one prepared INSERT in one transaction. They go to
  // qztmp050 (the columns and index of qzcom050), so that neither side's
  // commit writes the other's pages.
  QSqlDatabase rawDb = QSqlDatabase::database(QStringLiteral("bench_raw"), false);
  const int rawId = [&] {
    TxScope scope(tx);
    int id = createComputer(db, "raw-insert");
    scope.commit();
    return id;
  }();
  Clock::duration rawTime{};
  long long rawRows = 0;
  rawDb.transaction();
  auto rawInsert = std::make_unique<QSqlQuery>(rawDb);
  rawInsert->prepare(QStringLiteral("insert into qztmp050 (ID,SOFTWARE,DISPVER,INSTDATE,INSTLOC,INSTSOURCE,PRODUCTID,"
                                    "PUBLISHER,REGCOMP,REGOWNER,USER_DEF1,USER_DEF2) values (?,?,?,?,?,?,?,?,?,?,?,?)"));

  // The import road of one file: the computer record and its scan text in
  // one transaction.
  long long importRows = 0;
  long long softwareRows = 0;
  Clock::duration importTime{};
  long rssEarly = -1;
  const QDateTime auditTime(QDate(2024, 3, 2), QTime(9, 15, 0));
  Clock::duration segmentImport{}, segmentRaw{};
  int segmentFirst = 0;
  long long segmentRows = 0;
  std::string p[9];
  Clock::duration commitTime{};  // synchronous page writes of each file's commit
  for (int c = 0; c < files; ++c) {
    const ScanText text = scanText(c, programs);
    auto t0 = Clock::now();
    long long rows = 0;
    {
      TxScope scope(tx);
      const int id = createComputer(db, "bench-" + std::to_string(c));
      scanimport::ImportResult r = scanimport::importScanText(tx, text, id, auditTime, log);
      const auto tc = Clock::now();
      scope.commit();
      commitTime += Clock::now() - tc;
      rows = r.rows + 1;
      if (r.problems) std::cerr << "file " << c << ": " << r.problems << " problems\n";
    }
    importTime += Clock::now() - t0;
    importRows += rows;
    softwareRows += programs;

    t0 = Clock::now();
    for (long long n = 0; n < rows; ++n) {
      program(c, static_cast<int>(n % programs), p);
      rawInsert->bindValue(0, rawId);
      for (int k = 0; k < 9; ++k) rawInsert->bindValue(k + 1, QString::fromStdString(p[k]));
      rawInsert->bindValue(10, QStringLiteral(""));
      rawInsert->bindValue(11, QStringLiteral(""));
      if (!rawInsert->exec()) {
        std::cerr << "raw insert failed: " << rawInsert->lastError().text().toStdString() << "\n";
        return 1;
      }
    }
    rawRows += rows;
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
  const long rssEnd = statusKb("VmRSS");
  {
    const auto t0 = Clock::now();
    rawInsert.reset();
    if (!rawDb.commit()) {
      std::cerr << "raw commit failed: " << rawDb.lastError().text().toStdString() << "\n";
      return 1;
    }
    rawTime += Clock::now() - t0;
  }

  const double importRate = importRows / seconds(importTime);
  const double rawRate = rawRows / seconds(rawTime);
  std::printf("import: %d files, %lld rows (%lld programs) in %.2f s\n", files, importRows, softwareRows,
              seconds(importTime));
  std::printf("import: %.1f files/s, %.0f rows/s (commits: %.2f s of it)\n", files / seconds(importTime),
              importRate, seconds(commitTime));
  std::printf("raw prepared INSERT, one transaction: %lld rows in %.2f s, %.0f rows/s\n", rawRows,
              seconds(rawTime), rawRate);
  std::printf("ratio import/raw: %.2f (goal >= 0.50)\n", importRate / rawRate);
  std::printf("memory: VmRSS %ld kB after %d files, %ld kB after %d files, peak %ld kB\n", rssEarly,
              files / 10 + 1, rssEnd, files, statusKb("VmHWM"));
  std::fflush(stdout);
  db = QSqlDatabase();
  rawDb = QSqlDatabase();
  for (const char* name : {"bench", "bench_raw"}) {
    QSqlDatabase::database(QString::fromLatin1(name), false).close();
    QSqlDatabase::removeDatabase(QString::fromLatin1(name));
  }
  return 0;
}
