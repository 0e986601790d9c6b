// The scan-text import against a real embedded inventory database.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/common/text.h"
#include "support/case_names.h"
#include "tests/tracker/core/scan_import_db_fixture.h"
#include "tracker/core/audit_store.h"

using scanimport::ImportResult;

namespace {

// Reads the file under QZ_FIXTURES_DIR/import and splits it with scantext::fromFileBytes; a failed
// read is reported, but the decoded, possibly empty, text is still returned.
ScanText loadFixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(plat::readTextFile(std::string(QZ_FIXTURES_DIR) + "/import/" + name, bytes));
  return scantext::fromFileBytes(bytes);
}

// Replaces the lines between the section's tag and end tag.
void setSection(ScanText& t, const std::string& name, const std::vector<std::string>& lines) {
  auto tag = std::find(t.begin(), t.end(), "<" + name + ">");
  auto end = std::find(t.begin(), t.end(), "</" + name + ">");
  // With no tag the whole section, tag and end tag included, is appended at the end.
  if (tag == t.end()) {
    t.push_back("<" + name + ">");
    t.insert(t.end(), lines.begin(), lines.end());
    t.push_back("</" + name + ">");
    return;
  }
  // Kept as an index because the erase below invalidates tag; the new lines then go in right after
  // the tag.
  size_t at = static_cast<size_t>(tag - t.begin()) + 1;
  t.erase(tag + 1, end);
  t.insert(t.begin() + static_cast<long>(at), lines.begin(), lines.end());
}

std::vector<std::string> sectionLines(const ScanText& t, const std::string& name) {
  auto tag = std::find(t.begin(), t.end(), "<" + name + ">");
  auto end = std::find(t.begin(), t.end(), "</" + name + ">");
  // Both tags must be present; the lines strictly between them are copied.
  return {tag + 1, end};
}

// n characters of 1-, 2- and 3-byte UTF-8 mixed.
std::string longText(size_t n) {
  static const char* pieces[] = {"a", "\xC3\x84", "\xE2\x82\xAC", "b"};
  std::string s;
  for (size_t i = 0; i < n; ++i) s += pieces[i % 4];
  return s;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST_F(ImportDb, GoldenScanTextIsStoredColumnByColumn) {
  const int id = createComputer(QStringLiteral("ws-042"));
  ImportResult r = import(loadFixture("golden.txt"), id, at(2));
  EXPECT_EQ(r.problems, 0) << log_.all();

  const std::vector<std::string> wantLog = {
      "Extract <MACHINE>details ...", "Extract <CPU>details ...",      "Extract <DISPLAY>details ...",
      "Extract <DEVICES>details ...", "Extract <DISK>details ...",     "Extract <MEMORY>details ...",
      "Extract <NETW>details ...",    "Extract <OS>details ...",       "Extract <PRINTER>details ...",
      "Extract <SOFTWARE>details ...", "Extract <EXELIST>details ..."};
  // The log holds only these eleven Extract lines, in exactly this order, with no problem lines.
  EXPECT_EQ(log_.lines, wantLog);

  auto pc = rows(QStringLiteral(
                     "select MACHINENAME,PCUSER,PCBIOSNAME,PCBIOSCPYRGT,PCBIOSDATE,PCBIOSEXT,SERIALNO,PCMAN,"
                     "PCMODEL,ASSETTAG,RAMTOT,PAGTOT,VIRTOT,IPADDRESS,OSNAME,OSVERSION,MAJOR,MINOR,BUILD,"
                     "PRODUCTID,PRODUCTKEY,REGUSER,REGORG,LASTAUDIT from qzcom000 where id=?"),
                 {id});
  ASSERT_EQ(pc.size(), 1u);
  const QVariantList& m = pc[0];
  // The machine name is stored in upper case.
  EXPECT_EQ(m[0].toString(), "WS-042");
  EXPECT_EQ(m[1].toString(), "alice");
  EXPECT_EQ(m[2].toString(), "Phoenix BIOS");
  EXPECT_EQ(m[3].toString(), "Version 1.07");
  EXPECT_EQ(m[4].toString(), "05/11/2021");
  // An empty value is stored as empty text, not NULL.
  EXPECT_EQ(m[5].toString(), "");
  EXPECT_FALSE(m[5].isNull());
  EXPECT_EQ(m[6].toString(), "CZC1234XYZ");
  EXPECT_EQ(m[7].toString(), "Hewlett Maker");
  EXPECT_EQ(m[8].toString(), "ProDesk 400");
  EXPECT_EQ(m[9].toString(), "ASSET-0042");
  EXPECT_EQ(m[10].toInt(), 16251);  // 16250.5 rounded up
  EXPECT_DOUBLE_EQ(m[11].toDouble(), 18432);
  EXPECT_DOUBLE_EQ(m[12].toDouble(), 134217728);
  EXPECT_EQ(m[13].toString(), "10.0.0.2");  // the last IPAddress line
  EXPECT_EQ(m[14].toString(), "Windows NT");
  EXPECT_EQ(m[15].toString(), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(m[16].toInt(), 6);
  EXPECT_EQ(m[17].toInt(), 1);
  EXPECT_EQ(m[18].toInt(), 7601);
  EXPECT_EQ(m[19].toString(), "00371-OEM-8992671-00524");
  EXPECT_EQ(m[20].toString(), "XXXXX-XXXXX");
  EXPECT_EQ(m[21].toString(), "O'Brien");
  EXPECT_EQ(m[22].toString(), "Acme Ltd.");
  EXPECT_EQ(m[23].toDateTime(), at(2));

  auto cpu = rows(QStringLiteral("select VENDOR,VENDORID,VENDOREX,FREQUENCY,FAMILY,MODEL,STEPPING,TRANCOUNT,"
                                 "SERIALNO,CODENAME,CPUCOUNT from qzcom010 where id=?"),
                  {id});
  ASSERT_EQ(cpu.size(), 1u);
  EXPECT_EQ(cpu[0][0].toString(), "Intel");
  EXPECT_EQ(cpu[0][1].toString(), "GenuineIntel");
  EXPECT_EQ(cpu[0][2].toString(), "Intel");
  EXPECT_EQ(cpu[0][3].toInt(), 3192);
  EXPECT_EQ(cpu[0][4].toInt(), 6);
  EXPECT_EQ(cpu[0][5].toInt(), 158);
  EXPECT_EQ(cpu[0][6].toInt(), 10);
  // TRANCOUNT is a text column, so it reads back as the string 0.
  EXPECT_EQ(cpu[0][7].toString(), "0");
  EXPECT_EQ(cpu[0][8].toString(), "");
  // The file's Windows-1252 "®" and "™" arrive as those characters.
  EXPECT_EQ(cpu[0][9].toString(), QString::fromUtf8("Intel\u00AE Core\u2122 i5-9500 CPU @ 3.00GHz"));
  EXPECT_EQ(cpu[0][10].toInt(), 6);

  auto disp = rows(QStringLiteral("select ADAPTER,CHIPSET,DAC,MEMORY from qzcom020 where id=?"), {id});
  ASSERT_EQ(disp.size(), 1u);
  EXPECT_EQ(disp[0], (QVariantList{"Basic Display", "VGA", "Internal DAC", "268435456"}));

  auto dev = rows(QStringLiteral("select DEVICES,DEVDET from qzcom080 where id=? order by DEVICES"), {id});
  ASSERT_EQ(dev.size(), 3u);  // the case twin of the first disk line is left out
  EXPECT_EQ(dev[0], (QVariantList{"Disk drives", "Samsung SSD 860"}));
  EXPECT_EQ(dev[1], (QVariantList{"Display adapters", "Basic Display"}));
  EXPECT_EQ(dev[2], (QVariantList{"Keyboards", "HID Keyboard Device"}));

  auto disk = rows(QStringLiteral(
                       "select DRIVENUM,DTYPE,FILESYSTEM,SERIAL,CAPACITY from qzcom060 where id=? order by DRIVENUM"),
                   {id});
  ASSERT_EQ(disk.size(), 2u);
  // DTYPE keeps the file's letter case: D: is stored as fixed.
  EXPECT_EQ(disk[0], (QVariantList{"C:", "Fixed", "NTFS", "1A2B-3C4D", "476837.16"}));
  EXPECT_EQ(disk[1], (QVariantList{"D:", "fixed", "FAT32", "0000-0001", "1024"}));

  auto net = rows(QStringLiteral("select NETWTYPE,DETAILS from qzcom100 where id=? order by DETAILS"), {id});
  ASSERT_EQ(net.size(), 4u);
  EXPECT_EQ(net[0], (QVariantList{"MACAddress", "00:1A:2B:3C:4D:5E"}));
  EXPECT_EQ(net[1], (QVariantList{"IPAddress", "10.0.0.1"}));
  EXPECT_EQ(net[3], (QVariantList{"Adapter", "Intel Ethernet I219-LM"}));

  auto prn = rows(QStringLiteral("select PRINTER,PORT from qzcom070 where id=? order by PRINTER"), {id});
  ASSERT_EQ(prn.size(), 2u);
  EXPECT_EQ(prn[0], (QVariantList{"Label Printer", "USB001"}));
  EXPECT_EQ(prn[1], (QVariantList{"Office Laser", "LPT1:"}));

  auto soft = rows(QStringLiteral("select SOFTWARE,DISPVER,INSTDATE,INSTLOC,INSTSOURCE,PRODUCTID,PUBLISHER,REGCOMP,"
                                  "REGOWNER,USER_DEF1,USER_DEF2 from qzcom050 where id=? order by SOFTWARE"),
                   {id});
  ASSERT_EQ(soft.size(), 2u);
  EXPECT_EQ(soft[0], (QVariantList{"Mail Reader", "115.3", "20240101", "C:\\Program Files\\Mail", "", "{ABC-123}",
                                   "Mail Foundation", "Acme Ltd.", "alice", "", ""}));
  EXPECT_EQ(soft[1], (QVariantList{"Office Suite", "7.5.9", "20231105", "C:\\Office", "D:\\Setup", "",
                                   "Suite Makers", "", "", "", ""}));

  auto exe = rows(QStringLiteral("select FNAME,FPATH,FSIZE,FDATE,FDESC,FVERSION,FPRODNAME,FPRODVER,FCOMPANY,"
                                 "FCOPYRIGHT from qzcom090 where id=?"),
                  {id});
  ASSERT_EQ(exe.size(), 2u);  // identical records are both stored
  EXPECT_EQ(exe[0], (QVariantList{"mail.exe", "C:\\Program Files\\Mail\\", "1048576", "01/01/2024", "Mail client",
                                  "115.3", "Mail client", "115.3", "Mail Foundation", "(c) Mail Foundation"}));

  // The expected DISKFREE counts only the drive typed Fixed, not D:, whose type is fixed in lower
  // case.
  auto audit = rows(QStringLiteral("select AUDITDATE,RAMFREE,DISKFREE,CPUUSAGE from qzcom001 where id=?"), {id});
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0][0].toDateTime(), at(2));
  EXPECT_DOUBLE_EQ(audit[0][1].toDouble(), 9000.25);
  EXPECT_DOUBLE_EQ(audit[0][2].toDouble(), 120000.5);  // only the "Fixed" drive
  EXPECT_DOUBLE_EQ(audit[0][3].toDouble(), 0);
  // No transaction is left open after the import.
  EXPECT_FALSE(tx().active());
}

// Which line goes to which column, cut to how many characters.
TEST_F(ImportDb, EachLineReachesItsColumnCutByCharacters) {
  // Each case names a section line, the table and column it must reach, and how the stored value
  // must differ from what was written.
  enum Part { Line, Name, Value, ExeName };
  enum Expect { Cut, Upper, Trim, Number };
  struct Case {
    const char* section;
    Part part;
    int line;
    const char* table;
    const char* column;
    int cut;  // characters; for Number the text written
    Expect expect = Cut;
    const char* number = nullptr;
    double want = 0;
  };
  const std::vector<Case> cases = {
      {"MACHINE", Line, 0, "qzcom000", "MACHINENAME", 100, Upper},
      {"MACHINE", Line, 1, "qzcom000", "PCUSER", 100},
      {"MACHINE", Line, 2, "qzcom000", "PCBIOSNAME", 100},
      {"MACHINE", Line, 3, "qzcom000", "PCBIOSCPYRGT", 100},
      {"MACHINE", Line, 4, "qzcom000", "PCBIOSDATE", 30},
      {"MACHINE", Line, 5, "qzcom000", "PCBIOSEXT", 100},
      {"MACHINE", Line, 9, "qzcom000", "SERIALNO", 50},
      {"MACHINE", Line, 10, "qzcom000", "PCMAN", 100},
      {"MACHINE", Line, 11, "qzcom000", "PCMODEL", 100},
      {"MACHINE", Line, 12, "qzcom000", "ASSETTAG", 100},
      {"CPU", Line, 0, "qzcom010", "VENDOR", 50},
      {"CPU", Line, 1, "qzcom010", "VENDORID", 50},
      {"CPU", Line, 2, "qzcom010", "VENDOREX", 50},
      {"CPU", Line, 3, "qzcom010", "FREQUENCY", 0, Number, "2601", 2601},
      {"CPU", Line, 4, "qzcom010", "FAMILY", 0, Number, "23", 23},
      {"CPU", Line, 5, "qzcom010", "MODEL", 0, Number, "113", 113},
      {"CPU", Line, 6, "qzcom010", "STEPPING", 0, Number, "-1", -1},
      {"CPU", Line, 7, "qzcom010", "TRANCOUNT", 20},
      {"CPU", Line, 8, "qzcom010", "SERIALNO", 50},
      {"CPU", Line, 9, "qzcom010", "CODENAME", 50},
      {"CPU", Line, 10, "qzcom010", "CPUCOUNT", 0, Number, " 12 ", 12},
      {"DISPLAY", Line, 0, "qzcom020", "ADAPTER", 100},
      {"DISPLAY", Line, 1, "qzcom020", "CHIPSET", 100},
      {"DISPLAY", Line, 2, "qzcom020", "DAC", 50},
      {"DISPLAY", Line, 3, "qzcom020", "MEMORY", 30},
      {"DEVICES", Name, 0, "qzcom080", "DEVICES", 150},
      {"DEVICES", Value, 0, "qzcom080", "DEVDET", 200},
      {"DISK", Line, 0, "qzcom060", "DRIVENUM", 90},  // not cut: 90 characters stay
      {"DISK", Line, 1, "qzcom060", "DTYPE", 20},
      {"DISK", Line, 2, "qzcom060", "FILESYSTEM", 20},
      {"DISK", Line, 3, "qzcom060", "SERIAL", 50},
      {"DISK", Line, 4, "qzcom060", "CAPACITY", 20},
      {"MEMORY", Line, 0, "qzcom000", "RAMTOT", 0, Number, "1023.2", 1024},
      {"MEMORY", Line, 1, "qzcom000", "PAGTOT", 0, Number, "511.5", 511.5},
      {"MEMORY", Line, 2, "qzcom000", "VIRTOT", 0, Number, "0.07", 0.07},
      {"NETW", Name, 0, "qzcom100", "NETWTYPE", 30},
      {"NETW", Value, 0, "qzcom100", "DETAILS", 100},
      {"NETW", Value, -1, "qzcom000", "IPADDRESS", 200},  // an IPAddress line; not cut
      {"OS", Line, 0, "qzcom000", "OSNAME", 100},
      {"OS", Line, 1, "qzcom000", "OSVERSION", 100},
      {"OS", Line, 2, "qzcom000", "MAJOR", 0, Number, "10", 10},
      {"OS", Line, 3, "qzcom000", "MINOR", 0, Number, "0", 0},
      {"OS", Line, 4, "qzcom000", "BUILD", 0, Number, "19045", 19045},
      {"OS", Line, 5, "qzcom000", "PRODUCTID", 100},
      {"OS", Line, 6, "qzcom000", "PRODUCTKEY", 100},
      {"OS", Line, 7, "qzcom000", "REGUSER", 100},
      {"OS", Line, 8, "qzcom000", "REGORG", 100},
      {"PRINTER", Name, 0, "qzcom070", "PRINTER", 100},
      {"PRINTER", Value, 0, "qzcom070", "PORT", 150},
      {"SOFTWARE", Line, 0, "qzcom050", "SOFTWARE", 150, Trim},
      {"SOFTWARE", Line, 1, "qzcom050", "DISPVER", 20},
      {"SOFTWARE", Line, 2, "qzcom050", "INSTDATE", 20},
      {"SOFTWARE", Line, 3, "qzcom050", "INSTLOC", 100},
      {"SOFTWARE", Line, 4, "qzcom050", "INSTSOURCE", 100},
      {"SOFTWARE", Line, 5, "qzcom050", "PRODUCTID", 100},
      {"SOFTWARE", Line, 6, "qzcom050", "PUBLISHER", 100},
      {"SOFTWARE", Line, 7, "qzcom050", "REGCOMP", 100},
      {"SOFTWARE", Line, 8, "qzcom050", "REGOWNER", 100},
      {"EXELIST", ExeName, 0, "qzcom090", "FNAME", 150, Trim},
      {"EXELIST", Line, 1, "qzcom090", "FPATH", 150, Trim},
      {"EXELIST", Line, 2, "qzcom090", "FSIZE", 20},
      {"EXELIST", Line, 3, "qzcom090", "FDATE", 30},
      {"EXELIST", Line, 4, "qzcom090", "FDESC", 150},
      {"EXELIST", Line, 5, "qzcom090", "FVERSION", 20},
      {"EXELIST", Line, 6, "qzcom090", "FPRODNAME", 150},
      {"EXELIST", Line, 7, "qzcom090", "FPRODVER", 20},
      {"EXELIST", Line, 8, "qzcom090", "FCOMPANY", 150},
      {"EXELIST", Line, 9, "qzcom090", "FCOPYRIGHT", 150},
  };
  // One record per section, so each table gets one row per computer.
  const std::map<std::string, std::vector<std::string>> records = {
      {"DEVICES", {"Class=Device"}},
      {"NETW", {"Adapter=eth0"}},
      {"PRINTER", {"Laser=LPT1:"}},
      {"DISK", {"=Q:", "=Fixed", "=NTFS", "=1", "=2", "=3"}},
      {"SOFTWARE", {"=Prog", "=1", "=2", "=3", "=4", "=5", "=6", "=7", "=8"}},
      {"EXELIST", {"=f.exe|1", "=p", "=1", "=d", "=desc", "=v", "=prod", "=pv", "=co", "=cr"}},
  };
  const ScanText golden = loadFixture("golden.txt");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.column);
    ScanText text = golden;
    // List sections use the one-record lines from records, the others the fixture's lines. Number
    // cases write their text as given, Trim cases two blanks before it; the uncut columns (cut 90
    // or 200) get exactly that many characters, all others five more than the column keeps, so a
    // missing cut shows: PCBIOSDATE, cut 30, is written as 35 characters.
    auto lines = records.count(c.section) ? records.at(c.section) : sectionLines(golden, c.section);
    // Leading blanks show the trim; a long text shows the cut.
    const std::string raw = c.expect == Number ? c.number
                            : c.expect == Trim ? "  " + longText(static_cast<size_t>(c.cut) + 5)
                            : c.cut == 90 || c.cut == 200 ? longText(static_cast<size_t>(c.cut))
                                                        : longText(static_cast<size_t>(c.cut) + 5);
    // Line overwrites that line of the first record; Name puts the text before the = of the first
    // line, Value after Name= or, for line -1, after IPAddress=; ExeName writes it before the | of
    // the first EXELIST line.
    if (c.part == Line) lines[static_cast<size_t>(c.line)] = "=" + raw;
    if (c.part == Name) lines[0] = raw + "=value";
    if (c.part == Value) lines[0] = (c.line < 0 ? "IPAddress=" : "Name=") + raw;
    if (c.part == ExeName) lines[0] = "=" + raw + "|x";
    setSection(text, c.section, lines);

    // A new computer per case, so the select by ID sees only this case's row.
    const int id = createComputer(QStringLiteral("map-%1").arg(++n));
    log_.lines.clear();
    ImportResult r = import(text, id, at(3));
    EXPECT_EQ(r.problems, 0) << log_.all();
    auto got = rows(QStringLiteral("select %1 from %2 where id=?").arg(c.column, c.table), {id});
    ASSERT_EQ(got.size(), 1u);
    // Numbers are compared as doubles: RAMTOT's 1023.2 must come back as 1024, rounded up, and the
    // blanks around CPUCOUNT's 12 are accepted.
    if (c.expect == Number) {
      EXPECT_DOUBLE_EQ(got[0][0].toDouble(), c.want);
      continue;
    }
    // The expectation cuts first, then upper-cases or trims: an FNAME written as two blanks and
    // 155 characters is cut to 150 and leaves 148 characters after the trim.
    std::string want = c.cut == 90 || c.cut == 200 ? raw : plat::cutChars(raw, static_cast<size_t>(c.cut));
    if (c.expect == Upper) want = plat::upperCase(want);
    if (c.expect == Trim) want = plat::trimAnsi(want);
    EXPECT_EQ(got[0][0].toString(), q(want));
  }
}

// The second text renames one program and keeps only Office Laser; between the imports the
// computer is registered again as WS-042 with a trailing blank.
TEST_F(ImportDb, SecondAuditMovesTheFirstToThePreviousAuditTables) {
  const ScanText first = loadFixture("golden.txt");
  ScanText second = first;
  auto soft = sectionLines(first, "SOFTWARE");
  soft[0] = "=Mail Reader NG";  // one program replaced
  setSection(second, "SOFTWARE", soft);
  setSection(second, "PRINTER", {"Office Laser=LPT1:"});

  const int id = createComputer(QStringLiteral("ws-042"));
  import(first, id, at(2));
  EXPECT_EQ(createComputer(QStringLiteral("WS-042 ")), id);  // the same computer
  import(second, id, at(9));

  auto names = [&](const char* table, const char* column) {
    QStringList out;
    for (auto& r : rows(QStringLiteral("select %1 from %2 where id=? order by 1").arg(column, table), {id}))
      out << r[0].toString();
    return out;
  };
  EXPECT_EQ(names("qzcom050", "SOFTWARE"), (QStringList{"Mail Reader NG", "Office Suite"}));
  // The previous-audit tables hold the first import exactly, including the printer the second one
  // dropped.
  EXPECT_EQ(names("qztmp050", "SOFTWARE"), (QStringList{"Mail Reader", "Office Suite"}));
  EXPECT_EQ(names("qzcom070", "PRINTER"), (QStringList{"Office Laser"}));
  EXPECT_EQ(names("qztmp070", "PRINTER"), (QStringList{"Label Printer", "Office Laser"}));
  EXPECT_EQ(count("qzcom060", id), 2);
  EXPECT_EQ(count("qztmp060", id), 2);
  EXPECT_EQ(count("qzcom010", id), 1);  // not doubled
  // Two different audit times give two audit rows.
  EXPECT_EQ(count("qzcom001", id), 2);
  // What the change views read: new and removed programs.
  EXPECT_EQ(value(QStringLiteral("select count(*) from qzcom050 where id=? and software not in "
                                 "(select software from qztmp050 where id=?)"),
                  {id, id})
                .toInt(),
            1);
}

// Nothing registers the computer between the two imports, so no rows move to qztmp050 and the
// programs are added again, while the audit row for the same time is found and not added a second
// time.
TEST_F(ImportDb, SameAuditTimeTwiceAddsOneAuditRow) {
  const int id = createComputer(QStringLiteral("ws-042"));
  import(loadFixture("golden.txt"), id, at(2));
  // The audit row is looked for, not tried and refused by the key.
  ImportResult second = import(loadFixture("golden.txt"), id, at(2));
  EXPECT_EQ(second.problems, 0) << log_.all();
  EXPECT_EQ(count("qzcom001", id), 1);
  EXPECT_EQ(count("qzcom050", id), 4);  // detail rows are inserted twice
}

// A program listed again (in any letter case) is stored once.
TEST_F(ImportDb, AProgramListedTwiceIsStoredOnce) {
  // Two more nine-line records for the same program, the second in capitals; neither may be
  // stored, so the fixture's own Mail Reader with version 115.3 remains.
  ScanText text = loadFixture("golden.txt");
  auto soft = sectionLines(text, "SOFTWARE");
  for (const char* name : {"=Mail Reader", "=MAIL READER"}) {
    soft.push_back(name);
    soft.insert(soft.end(), {"=116.0", "=", "=", "=", "=", "=", "=", "="});
  }
  setSection(text, "SOFTWARE", soft);
  const int id = createComputer(QStringLiteral("ws-042"));
  ImportResult r = import(text, id, at(2));
  EXPECT_EQ(r.problems, 0) << log_.all();
  auto rows_ = rows(QStringLiteral("select software, dispver from qzcom050 where id=? order by software"), {id});
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[0], (QVariantList{"Mail Reader", "115.3"}));  // the first listing wins
  EXPECT_EQ(rows_[1][0].toString(), "Office Suite");
}

// Hostile scan texts: a clear log line each, no crash, and the computer is
// stored whole (its other sections and its audit row) with nothing injected.
TEST_F(ImportDb, HostileScanTextsAreLoggedAndTheRestIsStored) {
  // logLine is a prefix one log line must start with, or empty for no check; check runs extra
  // assertions on the stored computer.
  struct Case {
    const char* name;
    std::function<void(ScanText&)> change;
    std::string logLine;  // a log line that starts with this
    std::function<void(ImportDb&, int)> check = nullptr;
  };
  // Replaces the first line equal to from.
  auto replaceLine = [](ScanText& t, const std::string& from, const std::string& to) {
    *std::find(t.begin(), t.end(), from) = to;
  };
  // Text that would close a quoted SQL literal and add a delete; it must be stored as plain text.
  const std::string injection = "x'); delete from qzcom000; --";
  const std::vector<Case> cases = {
      {"missing end tag", [](ScanText& t) { t.erase(std::find(t.begin(), t.end(), "</PRINTER>")); },
       "<PRINTER> skipped: it has no end tag",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom070", id), 0); }},
      {"missing tag", [](ScanText& t) { t.erase(std::find(t.begin(), t.end(), "<CPU>")); },
       "<CPU> skipped: its end tag has no tag before it",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom010", id), 0); }},
      {"end tag before its tag", [](ScanText& t) { t.insert(t.begin() + 1, "</DISK>"); },
       "<DISK> skipped: its end tag comes before its tag",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom060", id), 0); }},
      {"doubled tag", [](ScanText& t) { setSection(t, "DISPLAY", {"=A", "=B", "=C", "=1", "<DISPLAY>"}); },
       "<DISPLAY> occurs more than once; only the first one is read",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom020", id), 1); }},
      {"truncated software record",
       [](ScanText& t) {
         auto s = sectionLines(t, "SOFTWARE");
         // Twelve lines: the first record's nine and three of the second, which is then six short.
         s.resize(12);
         setSection(t, "SOFTWARE", s);
       },
       "<SOFTWARE> line 9: the record holds 3 of 9 lines; its missing values are read as empty",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom050", id), 2); }},
      {"SQL as the processor count",
       [](ScanText& t) {
         auto s = sectionLines(t, "CPU");
         // The refused count is stored NULL and there is still one row, so the text never became
         // part of the SQL.
         s[10] = "=1), (1, 'x";
         setSection(t, "CPU", s);
       },
       "<CPU> line 10: \"1), (1, 'x\" is not a whole number; CPUCOUNT stored empty",
       [](ImportDb& f, int id) {
         EXPECT_EQ(f.count("qzcom010", id), 1);
         EXPECT_TRUE(f.value(QStringLiteral("select cpucount from qzcom010 where id=?"), {id}).isNull());
       }},
      {"bad memory numbers", [](ScanText& t) { setSection(t, "MEMORY", {"=lots", "=1", "=2", "=1,5"}); },
       "<MEMORY> line 0: \"lots\" is not a number; RAMTOT stored empty",
       [](ImportDb& f, int id) {
         EXPECT_TRUE(f.value(QStringLiteral("select ramtot from qzcom000 where id=?"), {id}).isNull());
         EXPECT_DOUBLE_EQ(f.value(QStringLiteral("select pagtot from qzcom000 where id=?"), {id}).toDouble(), 1);
         // Free RAM that is no number is stored empty, never as 0.00.
         EXPECT_TRUE(f.log_.has("<MEMORY> line 3: \"1,5\" is not a number; RAMFREE stored empty"));
         EXPECT_TRUE(f.value(QStringLiteral("select ramfree from qzcom001 where id=?"), {id}).isNull());
         EXPECT_DOUBLE_EQ(f.value(QStringLiteral("select diskfree from qzcom001 where id=?"), {id}).toDouble(),
                          120000.5);
       }},
      {"SQL in every field",
       [&](ScanText& t) {
         // Every value line and every name=value line becomes the injection; tag lines hold no =
         // and stay, so every section is still found.
         for (auto& l : t)
           if (!l.empty() && l[0] == '=') l = "=" + injection;
           else if (l.find('=') != std::string::npos) l = injection + "=" + injection;
       },
       "<CPU> line 3: \"x'); delete from qzcom000; --\" is not a whole number; FREQUENCY stored empty",
       [&](ImportDb& f, int id) {
         // One computer row left means the delete inside the text never ran.
         EXPECT_EQ(f.value(QStringLiteral("select count(*) from qzcom000")).toInt(), 1);
         EXPECT_EQ(f.value(QStringLiteral("select pcuser from qzcom000 where id=?"), {id}).toString(), q(injection));
         EXPECT_EQ(f.value(QStringLiteral("select details from qzcom100 where id=?"), {id}).toString(), q(injection));
       }},
      {"CR inside a value",
       [&](ScanText& t) { replaceLine(t, "=ProDesk 400", "=ProDesk\r400"); },
       "",
       [](ImportDb& f, int id) {
         EXPECT_EQ(f.value(QStringLiteral("select pcmodel from qzcom000 where id=?"), {id}).toString(),
                   "ProDesk\r400");
       }},
      {"NUL inside a value",
       [&](ScanText& t) { replaceLine(t, "=ProDesk 400", std::string("=ProDesk\0" "400", 12)); },
       "",
       [](ImportDb& f, int id) {
         // The explicit length keeps the NUL: 8 bytes before it, the NUL and 3 after make 12 with
         // the leading =, and the column must hold all 11 value characters.
         EXPECT_EQ(f.value(QStringLiteral("select pcmodel from qzcom000 where id=?"), {id}).toString(),
                   QString::fromUtf8("ProDesk\0" "400", 11));
       }},
      {"CR that split a saved line",
       [&](ScanText& t) {
         std::string bytes = scantext::toFileBytes(t);
         bytes.replace(bytes.find("=Mail Foundation"), 16, "=Mail\rFoundation");
         t = scantext::fromFileBytes(bytes);
       },
       "<SOFTWARE> line 18: the record holds 1 of 9 lines; its missing values are read as empty"},
      {"invalid UTF-8", [&](ScanText& t) { replaceLine(t, "=alice", "=Jos\xE9 \xC3"); }, "",
       [](ImportDb& f, int id) {
         EXPECT_EQ(f.value(QStringLiteral("select pcuser from qzcom000 where id=?"), {id}).toString(),
                   QString::fromUtf8("Jos\u00E9 \u00C3"));
       }},
      // The computer row never keeps an address of an earlier audit.
      {"value too long for its uncut column",
       [&](ScanText& t) { replaceLine(t, "IPAddress=10.0.0.2", "IPAddress=" + std::string(300, '9')); },
       "<NETW> line 2: \"999999999999999999999999999999999999999999999999999999999999...\" is longer than the 255 "
       "characters IPADDRESS holds; stored cut to 255",
       [](ImportDb& f, int id) {
         // 300 nines are cut to the 255 characters IPADDRESS holds, the log quotes the first 60
         // and an ellipsis, and the qzcom100 list row is still stored.
         EXPECT_EQ(f.value(QStringLiteral("select ipaddress from qzcom000 where id=?"), {id}).toString(),
                   QString(255, u'9'));
         EXPECT_EQ(f.count("qzcom100", id), 4);  // the cut list row is there
       }},
      {"value too long in bytes for its uncut column",
       [&](ScanText& t) {
         // 300 four-byte characters: the cut keeps 255 characters, 1,020 bytes, not 255 bytes.
         std::string wide;
         for (int i = 0; i < 300; ++i) wide += "\xF0\x9F\x98\x80";
         replaceLine(t, "IPAddress=10.0.0.2", "IPAddress=" + wide);
       },
       "<NETW> line 2: ",  // the 300 characters are 1,200 bytes
       [](ImportDb& f, int id) {
         EXPECT_EQ(f.value(QStringLiteral("select ipaddress from qzcom000 where id=?"), {id}).toString(),
                   QString::fromUtf8("\xF0\x9F\x98\x80").repeated(255));
       }},
      {"20,000-line software section",
       [](ScanText& t) {
         std::vector<std::string> s;
         for (int i = 0; i < 20000; ++i) s.push_back(i % 9 == 0 ? "=Program " + std::to_string(i / 9) : "=v");
         setSection(t, "SOFTWARE", s);
       },
       "<SOFTWARE> line 19998: the record holds 2 of 9 lines; its missing values are read as empty",
       [](ImportDb& f, int id) { EXPECT_EQ(f.count("qzcom050", id), 2223); }},
  };
  int n = 0;
  // Each case starts from the fixture under its own computer name; the import must not throw and
  // must leave one audit row and no open transaction.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanText text = loadFixture("golden.txt");
    c.change(text);
    const int id = createComputer(QStringLiteral("hostile-%1").arg(++n));
    log_.lines.clear();
    ASSERT_NO_THROW(import(text, id, at(4)));
    if (!c.logLine.empty()) {
      EXPECT_TRUE(log_.hasPrefix(c.logLine)) << log_.all();
    }
    if (c.check) c.check(*this, id);
    EXPECT_EQ(count("qzcom001", id), 1) << "no audit row";
    EXPECT_FALSE(tx().active());
    // Wiped between cases so the "one computer" checks see only this one.
    dm_->ExecSQLFmt(QStringLiteral("delete from qzcom000"));
  }
}

namespace {

// A log that fails (or kills its process) when the software section starts.
class FailingLog : public testsupport::RecordingLog {
 public:
  explicit FailingLog(bool kill) : kill_(kill) {}
  // The line is recorded first; then kill_ chooses between throwing runtime_error and SIGKILL,
  // which cannot be caught, so the process dies with its transaction still open.
  void addLine(const std::string& line) override {
    RecordingLog::addLine(line);
    if (line == "Extract <SOFTWARE>details ...") {
      if (kill_) ::kill(::getpid(), SIGKILL);
      throw std::runtime_error("disk full");
    }
  }

 private:
  bool kill_;
};

// The caller's road: the computer's record and the import in one transaction.
void auditInOneTransaction(Tdm& dm, const ScanText& text, const QDateTime& at, TextLog& log) {
  // The same group, name and user that createComputer passes, so storeAudit finds ws-042 and
  // imports, all on the shared transaction.
  const auditstore::Workstation ws042{QStringLiteral("Office"), QStringLiteral("ws-042"), QString(),
                                      QStringLiteral("alice")};
  auditstore::storeAudit(dm.QZIBTrans(), text, ws042, at, log);
}

}  // namespace

// The second audit changes the CPU and fails when the software section starts; afterwards the
// first audit is whole, qztmp050 empty shows the move to the previous tables was undone too, and
// the CPU is still Intel.
TEST_F(ImportDb, AFailureLeavesNothingOfTheAuditAndThePreviousOneIntact) {
  const int id = createComputer(QStringLiteral("ws-042"));
  import(loadFixture("golden.txt"), id, at(2));

  ScanText next = loadFixture("golden.txt");
  setSection(next, "CPU", {"=AMD"});
  FailingLog failing(false);
  EXPECT_THROW(auditInOneTransaction(*dm_, next, at(9), failing), std::runtime_error);
  EXPECT_FALSE(tx().active());

  EXPECT_EQ(count("qzcom050", id), 2);
  EXPECT_EQ(count("qztmp050", id), 0);
  EXPECT_EQ(count("qzcom001", id), 1);
  EXPECT_EQ(value(QStringLiteral("select vendor from qzcom010 where id=?"), {id}).toString(), "Intel");
}

// The import leaves the caller's transaction active, and the caller's rollback removes both the
// programs and the audit row.
TEST_F(ImportDb, ImportInsideTheCallersTransactionIsCommittedByTheCaller) {
  const int id = createComputer(QStringLiteral("ws-042"));
  {
    TxScope caller(tx(), SharedTransaction::Kind::Native);
    import(loadFixture("golden.txt"), id, at(2));
    EXPECT_TRUE(tx().active());
    caller.rollback();
  }
  EXPECT_EQ(count("qzcom050", id), 0);
  EXPECT_EQ(count("qzcom001", id), 0);
}

// The child half of the next test: imports and is killed half-way.
TEST_F(ImportDb, DISABLED_KilledChild) {
  // Set only by the parent test; the DISABLED_ prefix keeps this out of normal runs and the parent
  // starts it by name.
  const char* target = std::getenv("QZ_IMPORT_KILL_DB");
  if (!target) GTEST_SKIP() << "runs only as the child of KilledProcessLeavesThePreviousAudit";
  close();
  open(QString::fromLocal8Bit(target));
  FailingLog killing(true);
  auditInOneTransaction(*dm_, loadFixture("golden.txt"), at(9), killing);
  // Reached only if the SIGKILL did not happen.
  FAIL() << "the child was not killed";
}

TEST_F(ImportDb, KilledProcessLeavesThePreviousAudit) {
  const int id = createComputer(QStringLiteral("ws-042"));
  import(loadFixture("golden.txt"), id, at(2));
  close();  // the embedded engine lets one process at a time have the file

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child connects to this test's database folder.
  env.insert(QStringLiteral("QZ_IMPORT_KILL_DB"), databaseFolder());
  child.setProcessEnvironment(env);
  ASSERT_TRUE(qztest::startThisProgram(child, QStringLiteral("ImportDb.DISABLED_KilledChild")));
  // Up to two minutes; a process ended by SIGKILL shows as CrashExit.
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

  // After the killed child the first audit is as it was and nothing reached qztmp050.
  open();
  EXPECT_EQ(count("qzcom050", id), 2);
  EXPECT_EQ(count("qztmp050", id), 0);
  EXPECT_EQ(count("qzcom001", id), 1);
}

// ImportScanText takes decoded lines and stamps the audit with g_.AuditTime rather than a time
// passed in.
TEST_F(ImportDb, DataModuleImportsWithTheSettingsAuditTime) {
  const int id = createComputer(QStringLiteral("ws-042"));
  g_.AuditTime = at(5);
  QStringList lines;
  for (const auto& l : loadFixture("golden.txt")) lines << QString::fromStdString(plat::decodeLine(l));
  dm_->ImportScanText(lines, id, log_);
  EXPECT_EQ(value(QStringLiteral("select lastaudit from qzcom000 where id=?"), {id}).toDateTime(), at(5));
  EXPECT_EQ(value(QStringLiteral("select codename from qzcom010 where id=?"), {id}).toString(),
            QString::fromUtf8("Intel\u00AE Core\u2122 i5-9500 CPU @ 3.00GHz"));
  EXPECT_EQ(count("qzcom050", id), 2);
  EXPECT_EQ(count("qzcom001", id), 1);
  EXPECT_TRUE(errors_.boxes.empty());
}

// A program the database refuses is logged with its line; the programs
// after it and the rest of the text are stored.
TEST_F(ImportDb, ARefusedRowIsLoggedAndTheSectionGoesOn) {
  // An exception and a trigger that reject inserting Mail Reader into qzcom050, each created and
  // committed in its own scope before the import.
  for (const char* ddl :
       {"create exception QZ_TEST_REFUSED 'refused by the test'",
        "create trigger QZ_TEST_REFUSE for qzcom050 before insert as begin "
        "if (new.software = 'Mail Reader') then exception QZ_TEST_REFUSED; end"}) {
    TxScope scope(tx());
    {
      QSqlQuery q(db());
      ASSERT_TRUE(q.exec(QString::fromLatin1(ddl))) << q.lastError().text().toStdString();
    }
    scope.commit();
  }
  ScanText text = loadFixture("golden.txt");
  auto soft = sectionLines(text, "SOFTWARE");
  soft.insert(soft.begin(), {"=Archiver", "=1", "=", "=", "=", "=", "=", "=", "="});
  setSection(text, "SOFTWARE", soft);

  const int id = createComputer(QStringLiteral("ws-042"));
  ImportResult r = import(text, id, at(2));
  // The refused row is the only problem counted.
  EXPECT_EQ(r.problems, 1);
  EXPECT_TRUE(log_.hasPrefix("<SOFTWARE> line 9: not stored: ")) << log_.all();
  EXPECT_NE(log_.all().find("refused by the test"), std::string::npos);
  EXPECT_EQ(count("qzcom050", id), 2);  // Archiver and Office Suite
  EXPECT_EQ(count("qzcom090", id), 2);  // EXELIST after it
  EXPECT_EQ(count("qzcom001", id), 1);
}

// ---- every kind of value a scan file can put in a column ----------------------

namespace {

// One value on one line of a section, and what the column holds after the
// import: the value as stored (read back as text), or NULL and a log line
// that names the section and line.
struct ValueCase {
  const char* what;
  const char* section;
  int line;  // of the section's first record
  std::string value;
  const char* column;  // "TABLE.COLUMN"
  // Empty when the column must be NULL.
  std::optional<std::string> stored;
  std::string logged = {};  // the log line after "<SECTION> line N: ", "" when none
  int records = 1;          // DISK: records that all hold the value (their total is logged after "<DISK> ")
};

// One record per list section, so that each column gets one row.
std::vector<std::string> recordOf(const ScanText& golden, const std::string& section, int n) {
  // Only DISK is rebuilt, as n six-line Fixed records Q0:, Q1: and on, so a value can sit on the
  // same line of every record.
  if (section != "DISK") return sectionLines(golden, section);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.insert(lines.end(), {"=Q" + std::to_string(i) + ":", "=Fixed", "=NTFS", "=1", "=2", "=3"});
  return lines;
}

const std::string k60Zeros(60, '0');
const std::string kWideText(40000, 'x');

// A number the reader refuses: its column stays empty, and the log quotes
// it as "a number" or "a whole number".
ValueCase refused(const char* what, const char* section, int line, const std::string& value, const char* column,
                  const char* kind = "a number") {
  // The column after the dot goes into the log text: a PAGTOT case with 1,5 expects "1,5" is not a
  // number; PAGTOT stored empty.
  const std::string name = std::string(column).substr(std::string(column).find('.') + 1);
  return {what, section, line, value, column, std::nullopt,
          "\"" + value + "\" is not " + kind + "; " + name + " stored empty"};
}
const char* kWhole = "a whole number";

const ValueCase kValueCases[] = {
    // NUMERIC(18,2): rounded to two decimals as the server rounds a short one.
    {"page file 16 decimals", "MEMORY", 1, "2048.1111111111111111", "QZCOM000.PAGTOT", "2048.11"},
    {"page file 30 decimals", "MEMORY", 1, "2048.555555555555555555555555555555", "QZCOM000.PAGTOT", "2048.56"},
    {"page file 60 zeros then 1", "MEMORY", 1, "0." + k60Zeros + "1", "QZCOM000.PAGTOT", "0.00"},
    {"page file half rounds away from zero", "MEMORY", 1, "2048.125", "QZCOM000.PAGTOT", "2048.13"},
    {"page file negative half", "MEMORY", 1, "-2048.125", "QZCOM000.PAGTOT", "-2048.13"},
    {"page file carry into the whole part", "MEMORY", 1, "9.995", "QZCOM000.PAGTOT", "10.00"},
    {"page file 1000 nines", "MEMORY", 1, "1." + std::string(1000, '9'), "QZCOM000.PAGTOT", "2.00"},
    {"page file small negative", "MEMORY", 1, "-0.001", "QZCOM000.PAGTOT", "0.00"},
    {"page file plus sign", "MEMORY", 1, "+2048.5", "QZCOM000.PAGTOT", "2048.50"},
    {"page file blanks around", "MEMORY", 1, " 12.5 ", "QZCOM000.PAGTOT", "12.50"},
    {"page file point first", "MEMORY", 1, ".5", "QZCOM000.PAGTOT", "0.50"},
    {"page file point last", "MEMORY", 1, "5.", "QZCOM000.PAGTOT", "5.00"},
    {"page file leading zeros", "MEMORY", 1, std::string(100, '0') + "1.25", "QZCOM000.PAGTOT", "1.25"},
    {"page file 15 whole digits", "MEMORY", 1, "999999999999999.99", "QZCOM000.PAGTOT", "999999999999999.99"},
    refused("page file 16 whole digits", "MEMORY", 1, "1000000000000000", "QZCOM000.PAGTOT"),
    refused("page file rounds to 16 whole digits", "MEMORY", 1, "999999999999999.995", "QZCOM000.PAGTOT"),
    refused("page file two signs", "MEMORY", 1, "+-5", "QZCOM000.PAGTOT"),
    refused("page file exponent", "MEMORY", 1, "1E+300", "QZCOM000.PAGTOT"),
    refused("page file nan", "MEMORY", 1, "nan", "QZCOM000.PAGTOT"),
    refused("page file inf", "MEMORY", 1, "-inf", "QZCOM000.PAGTOT"),
    refused("page file empty", "MEMORY", 1, "", "QZCOM000.PAGTOT"),
    refused("page file comma", "MEMORY", 1, "1,5", "QZCOM000.PAGTOT"),
    {"virtual memory 16 decimals", "MEMORY", 2, "0.0000000000000001", "QZCOM000.VIRTOT", "0.00"},
    // INTEGER, rounded up from a decimal.
    {"memory 16 decimals", "MEMORY", 0, "2048.1111111111111111", "QZCOM000.RAMTOT", "2049"},
    {"memory largest integer", "MEMORY", 0, "2147483647", "QZCOM000.RAMTOT", "2147483647"},
    refused("memory rounds up past the integers", "MEMORY", 0, "2147483647.5", "QZCOM000.RAMTOT"),
    {"memory smallest integer", "MEMORY", 0, "-2147483648.5", "QZCOM000.RAMTOT", "-2147483648"},
    refused("memory inf", "MEMORY", 0, "inf", "QZCOM000.RAMTOT"),
    // INTEGER.
    refused("frequency past the integers", "CPU", 3, "2147483648", "QZCOM010.FREQUENCY", kWhole),
    {"frequency smallest integer", "CPU", 3, "-2147483648", "QZCOM010.FREQUENCY", "-2147483648"},
    refused("frequency 20 digits", "CPU", 3, "99999999999999999999", "QZCOM010.FREQUENCY", kWhole),
    {"frequency plus sign", "CPU", 3, "+12", "QZCOM010.FREQUENCY", "12"},
    refused("frequency decimal", "CPU", 3, "12.0", "QZCOM010.FREQUENCY", kWhole),
    refused("frequency exponent", "CPU", 3, "1e3", "QZCOM010.FREQUENCY", kWhole),
    refused("frequency empty", "CPU", 3, "", "QZCOM010.FREQUENCY", kWhole),
    // The audit row's free memory and free disk.
    {"free memory 16 decimals", "MEMORY", 3, "2048.1111111111111111", "QZCOM001.RAMFREE", "2048.11"},
    {"free memory 60 zeros then 1", "MEMORY", 3, "0." + k60Zeros + "1", "QZCOM001.RAMFREE", "0.00"},
    refused("free memory 16 whole digits", "MEMORY", 3, "1000000000000000", "QZCOM001.RAMFREE"),
    {"free disk 30 decimals", "DISK", 5, "512.555555555555555555555555555555", "QZCOM001.DISKFREE", "512.56"},
    {"free disk nan", "DISK", 5, "nan", "QZCOM001.DISKFREE", "0.00",
     "\"nan\" is not a number; it counts 0 in the free-disk total"},
    {"free disk total past the column", "DISK", 5, "999999999999999", "QZCOM001.DISKFREE", std::nullopt,
     "free space of the Fixed drives adds up to more than DISKFREE holds; stored empty", 93},
    // Texts: dates and times as the file gives them, long ones cut.
    {"BIOS date out of range", "MACHINE", 4, "31/13/99999 25:61:61", "QZCOM000.PCBIOSDATE", "31/13/99999 25:61:61"},
    {"install date out of range", "SOFTWARE", 2, "99991399", "QZCOM050.INSTDATE", "99991399"},
    {"model 40000 characters", "MACHINE", 11, kWideText, "QZCOM000.PCMODEL", std::string(100, 'x')},
    {"model noncharacter", "MACHINE", 11, "a\xEF\xBF\xBF" "b", "QZCOM000.PCMODEL", "a\xEF\xBF\xBF" "b"},
    {"drive name longer than its column", "DISK", 0, std::string(101, 'd'), "QZCOM060.DRIVENUM", std::nullopt,
     "\"" + std::string(60, 'd') + "...\" is longer than the 100 characters DRIVENUM holds; not stored"},
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class ImportValue : public ImportDb, public ::testing::WithParamInterface<ValueCase> {};

}  // namespace

TEST_P(ImportValue, IsStoredOrLoggedAsARefusedRowNeverADatabaseFailure) {
  const ValueCase& c = GetParam();
  const ScanText golden = loadFixture("golden.txt");
  ScanText text = golden;
  std::vector<std::string> lines = recordOf(golden, c.section, c.records);
  for (int r = 0; r < c.records; ++r) lines[static_cast<size_t>(r * 6 + c.line)] = "=" + c.value;
  setSection(text, c.section, lines);

  const int id = createComputer(QStringLiteral("ws-042"));
  ImportResult r;
  ASSERT_NO_THROW(r = import(text, id, at(3))) << log_.all();
  const std::string column = c.column;
  const QString table = q(column.substr(0, column.find('.'))), name = q(column.substr(column.find('.') + 1));
  // Cast to varchar so every column type is compared as the server's text, NUMERIC(18,2) for
  // example as 2048.11.
  const QVariant got =
      value(QStringLiteral("select cast(%1 as varchar(2000)) from %2 where id=?").arg(name, table), {id});
  if (c.stored) {
    EXPECT_EQ(got.toString(), q(*c.stored)) << log_.all();
  } else {
    EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
  }
  if (!c.logged.empty()) {
    // A value spread over several records is logged as a total without a line number.
    const std::string place = c.records > 1 ? "" : "line " + std::to_string(c.line) + ": ";
    EXPECT_TRUE(log_.has("<" + std::string(c.section) + "> " + place + c.logged)) << log_.all();
  } else if (c.stored) {
    // A value stored without a log line must not count as a problem.
    EXPECT_EQ(r.problems, 0) << log_.all();
  }
  // The rest of the text is stored: the audit row and the sections after it.
  EXPECT_EQ(count("qzcom001", id), 1) << log_.all();
  // Both programs are stored whichever section was changed.
  EXPECT_EQ(count("qzcom050", id), 2);
  EXPECT_FALSE(tx().active());
}

INSTANTIATE_TEST_SUITE_P(Values, ImportValue, ::testing::ValuesIn(kValueCases),
                         testsupport::nameFrom(&ValueCase::what));

// A value the server cannot convert to its column's type, bound as it is:
// Firebird undoes that statement alone, so it counts as a refused row and
// the transaction goes on to store the rest.
TEST_F(ImportDb, AValueTheServerCannotConvertIsARefusedRow) {
  struct Case {
    const char* what;
    const char* sql;
    std::function<void(fbc::Statement&)> bind;
  };
  // Each value goes straight to the server through a prepared statement and must fail as a refused
  // row; a second statement in the same transaction must then run and commit, and reading its
  // PCMODEL back proves the transaction went on. 2^40 is 1,099,511,627,776, beyond INTEGER's
  // 2,147,483,647.
  const Case cases[] = {
      {"16 decimals as text", "update qzcom000 set PAGTOT=? where ID=?",
       [](fbc::Statement& st) { st.setText(0, "2048.1111111111111111"); }},
      {"60 zeros then 1 as text", "update qzcom000 set PAGTOT=? where ID=?",
       [](fbc::Statement& st) { st.setText(0, "0." + std::string(60, '0') + "1"); }},
      {"1e300 as a double", "update qzcom000 set PAGTOT=? where ID=?",
       [](fbc::Statement& st) { st.setDouble(0, 1e300); }},
      {"2^40 for an INTEGER", "update qzcom000 set RAMTOT=? where ID=?",
       [](fbc::Statement& st) { st.setInt(0, int64_t(1) << 40); }},
      {"no number", "update qzcom000 set PAGTOT=? where ID=?",
       [](fbc::Statement& st) { st.setText(0, "lots"); }},
  };
  const int id = createComputer(QStringLiteral("ws-042"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TxScope scope(tx(), SharedTransaction::Kind::Native);
    fbc::Statement& st = tx().prepared(c.sql);
    c.bind(st);
    st.setInt(1, id);
    try {
      st.execute(tx().native());
      ADD_FAILURE() << "the value was taken";
    } catch (const DbError& e) {
      EXPECT_TRUE(e.refusedRow()) << e.sqlcode() << " " << e.what();
    }
    fbc::Statement& next = tx().prepared("update qzcom000 set PCMODEL=? where ID=?");
    next.setText(0, c.what);
    next.setInt(1, id);
    ASSERT_NO_THROW(next.execute(tx().native()));
    ASSERT_NO_THROW(scope.commit());
    EXPECT_EQ(value(QStringLiteral("select pcmodel from qzcom000 where id=?"), {id}).toString(), c.what);
  }
}
