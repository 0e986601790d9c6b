// The import's reading of a scan text, without a database: decoding, cuts,
// section boundaries, first-occurrence tests and the rows each section gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tracker/core/scan_import_reader.h"

using namespace scanimport;

namespace {

// One call to the sink as it was made, so a test can check the statement kind, the bound values
// and the position the reader reports for them.
struct Recorded {
  Stmt stmt;
  Values values;
  Where where;
};

// Stands in for the database: every call is kept in call order and `store` always returns true, so
// the reader never takes a failed-store path in these tests.
class RecordingSink : public RowSink {
 public:
  bool store(Stmt stmt, const Values& values, const Where& where) override {
    rows.push_back({stmt, values, where});
    return true;
  }
  // Returns copies of the rows of one statement kind in the order they were stored, so index 0 is
  // the first such row; an empty vector means none was stored.
  std::vector<Recorded> of(Stmt stmt) const {
    std::vector<Recorded> r;
    for (const auto& row : rows)
      if (row.stmt == stmt) r.push_back(row);
    return r;
  }
  std::vector<Recorded> rows;
};

// Everything one import run gives: the stored rows, each log line in order, and the totals
// `readSections` returns.
struct ReadRun {
  RecordingSink sink;
  std::vector<std::string> log;
  Totals totals;
};

// The text is indexed once before reading, so first-occurrence tests see the whole text and not
// one section. The 7 is passed through as a number; the tests expect it back at Machine
// values[10], Cpu values[0] and Os values[10].
void runImport(const ScanText& text, ReadRun& run) {
  IndexedText indexed(text);
  run.totals = readSections(indexed, 7, run.sink, [&](const std::string& l) { run.log.push_back(l); });
}

// `std::get` throws `bad_variant_access` when the value holds another alternative, so a value of
// the wrong type fails the test instead of comparing unequal.
std::string str(const Value& v) { return std::get<std::string>(v); }

// An empty `lines` gives a tag directly followed by its end tag, which is how the minimal text
// writes the list sections that hold nothing.
void addSection(ScanText& t, const std::string& name, const std::vector<std::string>& lines) {
  t.push_back("<" + name + ">");
  for (const auto& l : lines) t.push_back(l);
  t.push_back("</" + name + ">");
}

// The smallest well-formed text; each test changes what it looks at.
ScanText minimalText() {
  // The timestamp comes before every section tag. No EXELIST section is added, yet the eleven-line
  // log test still expects no problems, so its absence is not counted.
  ScanText t{"20240105 10:00:00"};
  addSection(t, "MACHINE",
             {"=pc-one", "=alice", "=BIOS", "=1.0", "=01/02/2020", "=", "=01/05/2024 09:00:00",
              "=1 Hours, 0 Minutes, 0 Seconds.", "=Desktop", "=SN1", "=Maker", "=Model X", "=AT-1"});
  addSection(t, "CPU", {"=Intel", "=GenuineIntel", "=Intel", "=2400", "=6", "=158", "=10", "=0", "=",
                        "=Core i5", "=4"});
  addSection(t, "MEMORY", {"=16384", "=2048", "=131072", "=8000.5"});
  addSection(t, "OS", {"=Windows NT", "=Debian", "=6", "=1", "=0", "=", "=", "=", "=", "=Unknown", "=0", "=0"});
  addSection(t, "DISK", {});
  addSection(t, "NETW", {});
  addSection(t, "SOFTWARE", {});
  addSection(t, "DISPLAY", {"=Adapter", "=Chip", "=DAC", "=256"});
  addSection(t, "DEVICES", {});
  addSection(t, "PRINTER", {});
  return t;
}

// Keeps both tags and swaps only what lies between them. Matching is exact and case-sensitive; a
// name that is absent leaves the text as it was, a doubled section gets the new lines twice, and a
// missing end tag drops everything after the tag.
void replaceSection(ScanText& t, const std::string& name, const std::vector<std::string>& lines) {
  ScanText out;
  bool inside = false;
  for (const auto& l : t) {
    if (l == "<" + name + ">") {
      out.push_back(l);
      for (const auto& v : lines) out.push_back(v);
      inside = true;
      continue;
    }
    // Tested before the push so that the end tag itself is copied: `inside` is already false when
    // it reaches the check below.
    if (l == "</" + name + ">") inside = false;
    if (!inside) out.push_back(l);
  }
  t = out;
}

}  // namespace

// Decoding, cuts and counts are the shared text unit's (platform/common/text.h).
TEST(ScanImportText, SplitsNameAndValueAtTheFirstEquals) {
  // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c"; a line with no '=' gives
  // an empty name and the whole line as the value.
  auto nv = splitNameValue("a=b=c");
  EXPECT_EQ(nv.name, "a");
  EXPECT_EQ(nv.value, "b=c");
  nv = splitNameValue("novalue");
  EXPECT_EQ(nv.name, "");
  EXPECT_EQ(nv.value, "novalue");
}

TEST(ScanImportText, IndexFindsFirstOccurrenceWithoutRegardToCase) {
  IndexedText t(ScanText{"<CPU>", "Net=A", "x", "NET=a", "<cpu>"});
  EXPECT_EQ(t.firstIndex("<cpu>"), 0);
  EXPECT_EQ(t.count("<CPU>"), 2);
  EXPECT_TRUE(t.isFirst(1));
  EXPECT_FALSE(t.isFirst(3));
  EXPECT_EQ(t.firstIndex("absent"), -1);
  // A Windows-1252 line and its UTF-8 form are one line.
  IndexedText mixed(ScanText{"caf\xE9", "CAF\xC3\xA9"});
  // The comparison is made on decoded text, not on raw bytes.
  EXPECT_FALSE(mixed.isFirst(1));
}

TEST(ScanImportReader, LogsElevenExtractLinesInImportOrder) {
  ReadRun run;
  runImport(minimalText(), run);
  const std::vector<std::string> want = {
      "Extract <MACHINE>details ...", "Extract <CPU>details ...",     "Extract <DISPLAY>details ...",
      "Extract <DEVICES>details ...", "Extract <DISK>details ...",    "Extract <MEMORY>details ...",
      "Extract <NETW>details ...",    "Extract <OS>details ...",      "Extract <PRINTER>details ...",
      "Extract <SOFTWARE>details ...", "Extract <EXELIST>details ..."};
  // The log order is the import order, not the order of sections in the text: DISPLAY and DEVICES
  // come before DISK, and EXELIST is logged even though the text has none.
  EXPECT_EQ(run.log, want);
  EXPECT_EQ(run.totals.problems, 0);
  // The free-RAM total is taken from the fourth MEMORY line.
  EXPECT_EQ(run.totals.ramFree, 8000.5);
}

TEST(ScanImportReader, FixedSectionsGiveTypedValuesInStatementOrder) {
  ScanText t = minimalText();
  // 1023.2 shows the rounding of the first MEMORY value; 2048.25 shows that the second keeps its
  // exact digits.
  replaceSection(t, "MEMORY", {"=1023.2", "=2048.25", "=131072", "=0"});
  ReadRun run;
  runImport(t, run);
  auto machine = run.sink.of(Stmt::Machine);
  ASSERT_EQ(machine.size(), 1u);
  const Values& m = machine[0].values;
  // 13 lines give 11 values, and the last of them is the run number, not a line of the text.
  ASSERT_EQ(m.size(), 11u);
  EXPECT_EQ(str(m[0]), "PC-ONE");
  EXPECT_EQ(str(m[6]), "Model X");  // PCMODEL is line 11
  EXPECT_EQ(str(m[7]), "Maker");    // PCMAN is line 10
  EXPECT_EQ(std::get<int64_t>(m[10]), 7);

  auto cpu = run.sink.of(Stmt::Cpu)[0].values;
  EXPECT_EQ(std::get<int64_t>(cpu[0]), 7);
  EXPECT_EQ(std::get<int64_t>(cpu[4]), 2400);
  EXPECT_EQ(str(cpu[8]), "0");  // TRANCOUNT stays text
  EXPECT_EQ(std::get<int64_t>(cpu[11]), 4);

  auto mem = run.sink.of(Stmt::Memory)[0].values;
  EXPECT_EQ(std::get<int64_t>(mem[0]), 1024);  // rounded up
  // `DecimalText` holds the digits as text, so no rounding from binary floating point reaches the
  // stored value.
  EXPECT_EQ(std::get<DecimalText>(mem[1]).digits, "2048.25");

  auto os = run.sink.of(Stmt::Os)[0].values;
  // The test expects the AuditTimeValue alternative at os[9] rather than a string, and the run
  // number last at os[10].
  EXPECT_TRUE(std::holds_alternative<AuditTimeValue>(os[9]));
  EXPECT_EQ(std::get<int64_t>(os[10]), 7);
}

TEST(ScanImportReader, MachineNameUpperCasesAsciiOnly) {
  ScanText t = minimalText();
  // The literal is split after `\x9F` because a `\x` escape takes every hex digit that follows,
  // and 'e' is one. The non-ASCII bytes must come back unchanged.
  replaceSection(t, "MACHINE", {"=stra\xC3\x9F" "e-pc", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "=", "="});
  ReadRun run;
  runImport(t, run);
  EXPECT_EQ(str(run.sink.of(Stmt::Machine)[0].values[0]), "STRA\xC3\x9F" "E-PC");
}

TEST(ScanImportReader, ListLinesAreStoredOnlyAtTheirFirstOccurrence) {
  ScanText t = minimalText();
  replaceSection(t, "DEVICES", {"Disk drives=WD", "DISK DRIVES=wd", "Mice=USB mouse", "=alice"});
  // All four lines give Network rows, since the repeats differ in value. Only names spelled
  // exactly "IPAddress" give IpAddress rows, so "ipaddress=" gives none.
  replaceSection(t, "NETW", {"IPAddress=10.0.0.1", "Adapter=eth0", "IPAddress=10.0.0.2", "ipaddress=10.0.0.3"});
  replaceSection(t, "PRINTER", {"Laser=LPT1:", "laser=lpt1:"});
  ReadRun run;
  runImport(t, run);
  auto dev = run.sink.of(Stmt::Device);
  ASSERT_EQ(dev.size(), 2u);  // the case twin and the copy of MACHINE line 1 are left out
  EXPECT_EQ(str(dev[0].values[1]), "Disk drives");
  EXPECT_EQ(str(dev[1].values[2]), "USB mouse");
  EXPECT_EQ(dev[1].where.line, 2);
  auto net = run.sink.of(Stmt::Network);
  ASSERT_EQ(net.size(), 4u);
  auto ip = run.sink.of(Stmt::IpAddress);
  ASSERT_EQ(ip.size(), 2u);  // the name test is case-sensitive
  EXPECT_EQ(str(ip[1].values[0]), "10.0.0.2");
  EXPECT_EQ(run.sink.of(Stmt::Printer).size(), 1u);
}

TEST(ScanImportReader, DiskRecordsCountFreeSpaceOfFixedDrivesOnly) {
  ScanText t = minimalText();
  // Each disk record is six lines. In the worked total, C: gives 511.5 and E:'s "abc" counts 0; D:
  // is left out because its type "fixed" is not "Fixed", which is 511.5. The fourth record is
  // dropped whole because "=c:" repeats "=C:" ignoring case.
  replaceSection(t, "DISK", {"=C:", "=Fixed", "=NTFS", "=1234-ABCD", "=100000", "=511.5",
                             "=D:", "=fixed", "=FAT", "=", "=10", "=5",
                             "=E:", "=Fixed", "=NTFS", "=", "=10", "=abc",
                             "=c:", "=Fixed", "=NTFS", "=", "=10", "=7"});
  ReadRun run;
  runImport(t, run);
  auto disks = run.sink.of(Stmt::Disk);
  ASSERT_EQ(disks.size(), 3u);  // "=c:" repeats "=C:"
  EXPECT_EQ(str(disks[1].values[2]), "fixed");
  EXPECT_EQ(disks[2].where.line, 12);
  EXPECT_DOUBLE_EQ(run.totals.diskFree.value_or(0), 511.5);
  // Only "abc" counts as a problem; the dropped c: record and the lower-case type are not counted.
  ASSERT_EQ(run.totals.problems, 1);
  EXPECT_NE(std::find(run.log.begin(), run.log.end(),
                      "<DISK> line 17: \"abc\" is not a number; it counts 0 in the free-disk total"),
            run.log.end());
}

TEST(ScanImportReader, SoftwareAndExeRecords) {
  ScanText t = minimalText();
  // Software records are nine lines each. The second record's first line is a different text from
  // the padded one, so it passes the first-occurrence test, while the stored name of the first is
  // trimmed.
  replaceSection(t, "SOFTWARE", {"=  Editor  ", "=1.0", "=20240101", "=C:\\E", "=", "=", "=Pub", "=", "=",
                                 "=Editor", "=2.0", "=", "=", "=", "=", "=", "=", "="});
  // Exe records are ten lines each. The first two differ only in their description, and both are
  // stored.
  addSection(t, "EXELIST", {"=a.exe|x", "= C:\\a ", "=10", "=d", "=desc", "=1", "=", "=1", "=co", "=cr",
                            "=a.exe|x", "= C:\\a ", "=10", "=d", "=", "=1", "=", "=1", "=co", "=cr",
                            "=noname", "=", "=", "=", "=", "=", "=", "=", "=", "="});
  ReadRun run;
  runImport(t, run);
  auto soft = run.sink.of(Stmt::Software);
  ASSERT_EQ(soft.size(), 2u);  // "=Editor" differs from "=  Editor  "
  EXPECT_EQ(str(soft[0].values[1]), "Editor");
  EXPECT_EQ(soft[0].values.size(), 12u);
  auto exe = run.sink.of(Stmt::Exe);
  ASSERT_EQ(exe.size(), 3u);  // no first-occurrence test
  EXPECT_EQ(str(exe[0].values[1]), "a.exe");
  EXPECT_EQ(str(exe[0].values[2]), "C:\\a");
  EXPECT_EQ(str(exe[0].values[7]), "desc");   // product name falls back to the description
  EXPECT_EQ(str(exe[1].values[7]), "a.exe");  // then to the name part
  EXPECT_EQ(str(exe[2].values[1]), "");       // no "|": empty name part
}

// Malformed texts: each gives one clear log line and reads nothing from
// outside its section.
TEST(ScanImportReader, MalformedSectionsAreReportedAndReadSafely) {
  // One malformed text: the change made to the minimal text, the log line it must give, and how
  // many rows of one statement kind may still be stored.
  struct Case {
    const char* name;
    std::function<void(ScanText&)> change;
    std::string logLine;
    Stmt stmt;
    size_t rows;
  };
  const std::vector<Case> cases = {
      {"missing end tag",
       [](ScanText& t) { t.erase(std::find(t.begin(), t.end(), "</CPU>")); },
       "<CPU> skipped: it has no end tag", Stmt::Cpu, 0},
      {"missing section",
       [](ScanText& t) {
         // Both tags go, so no PRINTER line is left at all, which is a different case from an
         // empty section.
         t.erase(std::find(t.begin(), t.end(), "<PRINTER>"));
         t.erase(std::find(t.begin(), t.end(), "</PRINTER>"));
       },
       "<PRINTER> not found; nothing stored", Stmt::Printer, 0},
      {"missing tag",
       [](ScanText& t) { t.erase(std::find(t.begin(), t.end(), "<CPU>")); },
       "<CPU> skipped: its end tag has no tag before it", Stmt::Cpu, 0},
      {"end tag before its tag",
       [](ScanText& t) { t.insert(t.begin() + 1, "</DISPLAY>"); },
       "<DISPLAY> skipped: its end tag comes before its tag", Stmt::Display, 0},
      {"doubled tag",
       [](ScanText& t) { addSection(t, "CPU", {"=x"}); },
       "<CPU> occurs more than once; only the first one is read", Stmt::Cpu, 1},
      {"empty fixed section",
       [](ScanText& t) { replaceSection(t, "OS", {}); },
       "<OS> is empty; nothing stored", Stmt::Os, 0},
      {"short fixed section",
       [](ScanText& t) { replaceSection(t, "MACHINE", {"=pc", "=user"}); },
       "<MACHINE> holds 2 of 13 lines; the missing values are stored empty", Stmt::Machine, 1},
      {"truncated software record",
       [](ScanText& t) { replaceSection(t, "SOFTWARE", {"=A", "=1", "=", "=", "=", "=", "=", "=", "=", "=B", "=2"}); },
       "<SOFTWARE> line 9: the record holds 2 of 9 lines; its missing values are read as empty",
       Stmt::Software, 2},
      {"bad processor count",
       [](ScanText& t) { *std::find(t.begin(), t.end(), "=4") = "=(select count(*) from qzsys050)"; },
       "<CPU> line 10: \"(select count(*) from qzsys050)\" is not a whole number; CPUCOUNT stored empty",
       Stmt::Cpu, 1},
      {"count past INTEGER",
       [](ScanText& t) { *std::find(t.begin(), t.end(), "=4") = "=4294967297"; },
       "<CPU> line 10: \"4294967297\" is not a whole number; CPUCOUNT stored empty", Stmt::Cpu, 1},
      {"bad memory size",
       [](ScanText& t) { replaceSection(t, "MEMORY", {"=16,384", "=1", "=1", "=1"}); },
       "<MEMORY> line 0: \"16,384\" is not a number; RAMTOT stored empty", Stmt::Memory, 1},
  };
  // Each case starts from a fresh minimal text and a fresh run, so no change or log line carries
  // over to the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanText t = minimalText();
    c.change(t);
    ReadRun run;
    runImport(t, run);
    EXPECT_NE(std::find(run.log.begin(), run.log.end(), c.logLine), run.log.end())
        << "log was:\n" << ::testing::PrintToString(run.log);
    EXPECT_EQ(run.sink.of(c.stmt).size(), c.rows);
    // Every malformed case must count as at least one problem, even when a row is still stored.
    EXPECT_GE(run.totals.problems, 1);
    // Everything else of the text is still read: the OS row is there unless
    // the case is about OS.
    if (c.stmt != Stmt::Os) {
      EXPECT_EQ(run.sink.of(Stmt::Os).size(), 1u);
    }
  }
}

TEST(ScanImportReader, BadNumbersBindNullAndTheRestOfTheSectionGoesOn) {
  ScanText t = minimalText();
  // Three of the four values are not numbers ("abc", "x", "ram"), which is the three problems
  // expected; "1.5" is read normally.
  replaceSection(t, "MEMORY", {"=abc", "=1.5", "=x", "=ram"});
  ReadRun run;
  runImport(t, run);
  auto mem = run.sink.of(Stmt::Memory);
  ASSERT_EQ(mem.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(mem[0].values[0]));
  EXPECT_EQ(std::get<DecimalText>(mem[0].values[1]).digits, "1.5");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(mem[0].values[2]));
  EXPECT_EQ(run.totals.problems, 3);
  // The free RAM is no number either: the audit row's RAMFREE is empty, not 0.
  EXPECT_FALSE(run.totals.ramFree.has_value());
  EXPECT_NE(std::find(run.log.begin(), run.log.end(), "<MEMORY> line 3: \"ram\" is not a number; RAMFREE stored empty"),
            run.log.end());
  EXPECT_EQ(run.sink.of(Stmt::Os).size(), 1u);  // sections after MEMORY still read
}

TEST(ScanImportReader, LargeSoftwareSectionIsReadInFull) {
  ScanText t = minimalText();
  std::vector<std::string> lines;
  // 20000 / 9 is 2222 records of nine lines each (19998 lines); every name is different, so none
  // is dropped as a repeat.
  for (int i = 0; i < 20000 / 9; ++i) {
    lines.push_back("=Program " + std::to_string(i));
    for (int k = 1; k < 9; ++k) lines.push_back("=v" + std::to_string(k));
  }
  replaceSection(t, "SOFTWARE", lines);
  ReadRun run;
  runImport(t, run);
  EXPECT_EQ(run.sink.of(Stmt::Software).size(), 20000u / 9);
}
