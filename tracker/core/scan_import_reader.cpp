/*
 * Reads a scan text into database rows without touching the database itself. The raw lines are
 * decoded once into an IndexedText, which also looks up any line case-insensitively. readSections
 * walks the kinds in Kind order, finds each section between the first occurrence of its tag and
 * end tag, and hands that line range to a SectionReader. The reader turns the lines into typed
 * Values for a RowSink, by a fixed layout or by records of fixed size. A value that cannot be read
 * is stored as NULL, cut or skipped; each such case is logged and counted in the shared Totals,
 * which also gathers the free RAM and disk figures for the audit row.
 */
#include "tracker/core/scan_import_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/common/numbers.h"
#include "platform/common/text.h"

namespace scanimport {

// ---- text -----------------------------------------------------------------

using plat::charCount;
using plat::cutChars;
using plat::decodeLine;
using plat::dropFirstChar;

// Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c".
NameValue splitNameValue(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {std::string(), std::string(line)};
  return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

// An xor-then-multiply hash over each byte folded to upper case, so lines that differ only in
// ASCII case hash alike, as FoldEq requires for them to be treated as one key.
size_t IndexedText::FoldHash::operator()(std::string_view s) const noexcept {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(plat::upperAscii(c));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool IndexedText::FoldEq::operator()(std::string_view a, std::string_view b) const noexcept {
  return plat::sameText(a, b);
}

// The index is built only after every line is pushed, so the string_view keys never point into
// storage that a later push_back could move.
IndexedText::IndexedText(const ScanText& raw) {
  lines_.reserve(raw.size());
  for (const auto& line : raw) lines_.push_back(decodeLine(line));
  // Views into lines_, which does not change from here on.
  index_.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    // try_emplace leaves an existing entry untouched, so `first` stays at the earliest position
    // while `count` grows with each repeat: two lines "<CPU>" and "<cpu>" at 3 and 9 give first 3,
    // count 2.
    auto [it, added] = index_.try_emplace(lines_[i], Entry{static_cast<int>(i), 0});
    (void)added;
    ++it->second.count;
  }
}

int IndexedText::firstIndex(std::string_view line) const {
  auto it = index_.find(line);
  return it == index_.end() ? -1 : it->second.first;
}

int IndexedText::count(std::string_view line) const {
  auto it = index_.find(line);
  return it == index_.end() ? 0 : it->second.count;
}

// ---- sections and rows ----------------------------------------------------

namespace {

// Indexed by Kind: the order here must match the Kind enum, which is also the order readSections
// imports in.
constexpr const char* kTags[kKindCount] = {"<MACHINE>", "<CPU>",  "<DISPLAY>", "<DEVICES>",
                                           "<DISK>",    "<MEMORY>", "<NETW>",  "<OS>",
                                           "<PRINTER>", "<SOFTWARE>", "<EXELIST>"};

// Indexed by Stmt and kept in its order. The number of "?" in each statement must equal the number
// of Values its reader builds. For example, Software has 1 id, 9 lines and 2 empty strings, which
// gives 12.
constexpr const char* kSql[static_cast<int>(Stmt::kCount)] = {
    "update qzcom000 set MACHINENAME=?,PCUSER=?,PCBIOSNAME=?,PCBIOSCPYRGT=?,PCBIOSDATE=?,"
    "PCBIOSEXT=?,PCMODEL=?,PCMAN=?,ASSETTAG=?,SERIALNO=? where ID=?",
    "insert into qzcom010 (ID,VENDOR,VENDORID,VENDOREX,FREQUENCY,FAMILY,MODEL,STEPPING,"
    "TRANCOUNT,SERIALNO,CODENAME,CPUCOUNT) values (?,?,?,?,?,?,?,?,?,?,?,?)",
    "insert into qzcom020 (ID,ADAPTER,CHIPSET,DAC,MEMORY) values (?,?,?,?,?)",
    "insert into qzcom080 (ID,DEVICES,DEVDET) values (?,?,?)",
    "insert into qzcom060 (ID,DRIVENUM,DTYPE,FILESYSTEM,SERIAL,CAPACITY) values (?,?,?,?,?,?)",
    "update qzcom000 set RAMTOT=?,PAGTOT=?,VIRTOT=? where ID=?",
    "insert into qzcom100 (ID,NETWTYPE,DETAILS) values (?,?,?)",
    "update qzcom000 set IPADDRESS=? where ID=?",
    "update qzcom000 set OSNAME=?,OSVERSION=?,MAJOR=?,MINOR=?,BUILD=?,PRODUCTID=?,"
    "PRODUCTKEY=?,REGUSER=?,REGORG=?,LASTAUDIT=? where ID=?",
    "insert into qzcom070 (ID,PRINTER,PORT) values (?,?,?)",
    "execute procedure SPCREATESOFT(?,?,?,?,?,?,?,?,?,?,?,?)",
    "execute procedure SPCREATEEXE(?,?,?,?,?,?,?,?,?,?,?,?,?)",
};

// Marks a field that is stored whole. Such texts are checked against the column width only where
// fits or fitted is called.
constexpr int kUncut = -1;

enum class Type { Text, Upper, Int, Ceil, Decimal, AuditTime };

// One column of a fixed section: the section line it is read from, the character count it is cut
// to, and how the text is converted.
struct Field {
  const char* column;
  int line;
  int cut;
  Type type;
};

// Fixed-line sections: the row's values in statement order (the computer
// ID is added first for inserts, last for updates).
struct FixedLayout {
  Stmt stmt;
  // Fewer lines leave the missing fields empty or NULL; extra lines are logged and ignored (see
  // readFixed).
  int lines;  // lines the writer produces
  bool idFirst;
  std::vector<Field> fields;
};

// readSections reaches readFixed only for MACHINE, CPU, DISPLAY, MEMORY and OS, so the default
// case serves OS alone.
const FixedLayout& fixedLayout(int kind) {
  static const FixedLayout machine{Stmt::Machine, 13, false,
                                 {{"MACHINENAME", 0, 100, Type::Upper},
                                  {"PCUSER", 1, 100, Type::Text},
                                  {"PCBIOSNAME", 2, 100, Type::Text},
                                  {"PCBIOSCPYRGT", 3, 100, Type::Text},
                                  {"PCBIOSDATE", 4, 30, Type::Text},
                                  {"PCBIOSEXT", 5, 100, Type::Text},
                                  {"PCMODEL", 11, 100, Type::Text},
                                  {"PCMAN", 10, 100, Type::Text},
                                  {"ASSETTAG", 12, 100, Type::Text},
                                  {"SERIALNO", 9, 50, Type::Text}}};
  static const FixedLayout cpu{Stmt::Cpu, 11, true,
                             {{"VENDOR", 0, 50, Type::Text},
                              {"VENDORID", 1, 50, Type::Text},
                              {"VENDOREX", 2, 50, Type::Text},
                              {"FREQUENCY", 3, kUncut, Type::Int},
                              {"FAMILY", 4, kUncut, Type::Int},
                              {"MODEL", 5, kUncut, Type::Int},
                              {"STEPPING", 6, kUncut, Type::Int},
                              {"TRANCOUNT", 7, 20, Type::Text},
                              {"SERIALNO", 8, 50, Type::Text},
                              {"CODENAME", 9, 50, Type::Text},
                              {"CPUCOUNT", 10, kUncut, Type::Int}}};
  static const FixedLayout display{Stmt::Display, 4, true,
                                 {{"ADAPTER", 0, 100, Type::Text},
                                  {"CHIPSET", 1, 100, Type::Text},
                                  {"DAC", 2, 50, Type::Text},
                                  {"MEMORY", 3, 30, Type::Text}}};
  static const FixedLayout memory{Stmt::Memory, 4, false,
                                {{"RAMTOT", 0, kUncut, Type::Ceil},
                                 {"PAGTOT", 1, kUncut, Type::Decimal},
                                 {"VIRTOT", 2, kUncut, Type::Decimal}}};
  static const FixedLayout os{Stmt::Os, 12, false,
                            {{"OSNAME", 0, 100, Type::Text},
                             {"OSVERSION", 1, 100, Type::Text},
                             {"MAJOR", 2, kUncut, Type::Int},
                             {"MINOR", 3, kUncut, Type::Int},
                             {"BUILD", 4, kUncut, Type::Int},
                             {"PRODUCTID", 5, 100, Type::Text},
                             {"PRODUCTKEY", 6, 100, Type::Text},
                             {"REGUSER", 7, 100, Type::Text},
                             {"REGORG", 8, 100, Type::Text},
                             {"LASTAUDIT", -1, kUncut, Type::AuditTime}}};
  switch (kind) {
    case kMachine: return machine;
    case kCpu: return cpu;
    case kDisplay: return display;
    case kMemory: return memory;
    default: return os;
  }
}


// Formats a value for a log line: at most 60 characters, with control bytes turned into spaces so
// that the entry stays on one log line, and "..." inside the quotes when the value was cut.
std::string shown(std::string_view value) {
  std::string s = cutChars(value, 60);
  const bool more = s.size() < value.size();
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + s + (more ? "...\"" : "\"");
}

// The INTEGER and NUMERIC(18,2) columns the numbers go to.
constexpr double kDecimalLimit = 1e15;
// With the two decimals this gives up to 17 significant digits, more than a double keeps exactly;
// that is why these figures are bound as text.
constexpr size_t kDecimalDigits = 15;  // before the point, the same limit
constexpr size_t kDecimalScale = 2;    // after the point

// Adds one to a run of decimal digits ("199" -> "200", "99" -> "100").
void addOne(std::string& digits) {
  // Carries from the right. An all-nines or empty run falls through the loop and gains a leading
  // "1", so "" becomes "1".
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The digits of a decimal that parseDecimal read ("+007.50" -> "7.50"),
// more decimals than the columns keep rounded half away from zero, as the
// server rounds a shorter text ("2048.125" -> "2048.13"); empty when its
// whole part then has more than kDecimalDigits digits.
std::string decimalDigits(std::string_view value) {
  // A worked case: "-0.004" has fraction "004", and its third digit '4' rounds down. That leaves
  // digits "000", so the sign is dropped and the result is "0.00" rather than "-0.00".
  std::string t = plat::trimAnsi(value);
  bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
  const size_t dot = t.find('.');
  std::string whole = t.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  if (fraction.size() > kDecimalScale) {
    const bool up = fraction[kDecimalScale] >= '5';
    std::string digits = whole + fraction.substr(0, kDecimalScale);
    if (up) addOne(digits);
    // The digits hold at least kDecimalScale characters here, because the fraction was longer than
    // that, so both substr calls are in range. For example, "99.995" becomes "9999", rounds up to
    // "10000", and splits into whole "100" and fraction "00".
    whole = digits.substr(0, digits.size() - kDecimalScale);
    fraction = digits.substr(digits.size() - kDecimalScale);
    if (digits.find_first_not_of('0') == std::string::npos) negative = false;
  }
  // Strips leading zeros; an all-zero whole part becomes empty and is written back as "0" below.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > kDecimalDigits) return {};
  return (negative ? "-" : "") + (whole.empty() ? std::string("0") : whole) + (fraction.empty() ? "" : "." + fraction);
}

// The range of an INTEGER column. It is checked on a double, so the ceiling of a decimal can be
// tested before it is cast.
bool fitsInteger(double v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Reads one section: lines first_ to first_+count_-1 of the text, addressed from 0. Problems go to
// the shared Totals and the log, and rows go to the sink with their section line. A refusal by the
// sink does not stop the reader.
class SectionReader {
 public:
  SectionReader(const IndexedText& text, int kind, int first, int count, RowSink& sink,
                const LogFn& problemLog, Totals& totals)
      : text_(text), kind_(kind), first_(first), count_(count), sink_(sink), log_(problemLog), totals_(totals) {}

  // Line k of the section; "" past its end.
  bool has(int k) const { return k >= 0 && k < count_; }
  // The empty string stands for every line past the section's end, so a record that is cut short
  // reads as empty values instead of indexing out of range.
  const std::string& raw(int k) const {
    static const std::string empty;
    return has(k) ? text_.line(first_ + k) : empty;
  }
  // A value is its raw line without the first character.
  std::string value(int k) const { return dropFirstChar(raw(k)); }
  // True only for the earliest line in the whole text with the same case-folded content, which can
  // lie in another section.
  bool isFirst(int k) const { return text_.isFirst(first_ + k); }

  void problem(int line, const std::string& what) {
    ++totals_.problems;
    log_(placeOf({kind_, line}) + ": " + what);
  }
  void sectionProblem(const std::string& what) {
    ++totals_.problems;
    log_(std::string(tagOf(kind_)) + " " + what);
  }
  void store(Stmt stmt, const Values& values, int line) { sink_.store(stmt, values, {kind_, line}); }

  // A whole number for an INTEGER column; NULL (logged) when it is not one.
  Value integer(int k, const char* column) {
    // A missing line gives NULL without its own log line, because readFixed has already logged the
    // short section.
    if (!has(k)) return std::monostate{};
    const std::string v = value(k);
    auto n = plat::parseInteger(v);
    if (n && fitsInteger(static_cast<double>(*n))) return *n;
    problem(k, shown(v) + " is not a whole number; " + column + " stored empty");
    return std::monostate{};
  }
  // With roundUp the value is raised to a whole number for an INTEGER column: "2047.3" becomes
  // 2048, while "3000000000" overflows and is logged as NULL. Without roundUp it becomes exact
  // DecimalText, and the result is NULL only when its whole part exceeds 15 digits.
  Value decimal(int k, const char* column, bool roundUp) {
    if (!has(k)) return std::monostate{};
    const std::string v = value(k);
    auto d = plat::parseDecimal(v);
    if (d && !roundUp) {
      std::string digits = decimalDigits(v);
      if (!digits.empty()) return DecimalText{std::move(digits)};
    } else if (d && std::fabs(*d) < kDecimalLimit) {
      const double up = std::ceil(*d);
      if (fitsInteger(up)) return static_cast<int64_t>(up);
    }
    problem(k, shown(v) + " is not a number; " + column + " stored empty");
    return std::monostate{};
  }
  // A decimal read for the audit row; empty (logged) when it is not one.
  std::optional<double> figure(int k, const char* column) {
    if (!has(k)) return std::nullopt;
    const std::string v = value(k);
    auto d = plat::parseDecimal(v);
    if (d && std::fabs(*d) < kDecimalLimit) return *d;
    problem(k, shown(v) + " is not a number; " + column + " stored empty");
    return std::nullopt;
  }
  // A decimal added to a running total; a text that is no number adds 0.
  double amount(int k, const char* total) {
    if (!has(k)) return 0;
    const std::string v = value(k);
    auto d = plat::parseDecimal(v);
    if (d && std::fabs(*d) < kDecimalLimit) return *d;
    problem(k, shown(v) + " is not a number; it counts 0 in the " + total + " total");
    return 0;
  }
  // An uncut text that is longer than its column: logged, and false.
  bool fits(int k, const std::string& value, const char* table, const char* column) {
    // A width of -1 (unknown) lets every value through.
    const int width = sink_.columnWidth(table, column);
    if (width < 0 || charCount(value) <= static_cast<size_t>(width)) return true;
    problem(k, shown(value) + " is longer than the " + std::to_string(width) + " characters " + column +
                   " holds; not stored");
    return false;
  }
  // An uncut text cut to its column's width (logged), so that a value of
  // the computer's row never stays from an earlier audit.
  std::string fitted(int k, const std::string& value, const char* table, const char* column) {
    const int width = sink_.columnWidth(table, column);
    if (width < 0 || charCount(value) <= static_cast<size_t>(width)) return value;
    problem(k, shown(value) + " is longer than the " + std::to_string(width) + " characters " + column +
                   " holds; stored cut to " + std::to_string(width));
    return cutChars(value, static_cast<size_t>(width));
  }
  std::string text(int k, int cut) const {
    std::string v = value(k);
    return cut == kUncut ? v : cutChars(v, static_cast<size_t>(cut));
  }

  // Records of `size` lines: logs a last record that is cut short (a line
  // break inside a saved value shifts every line after it).
  void checkRecords(int size) {
    const int rest = count_ % size;
    if (rest != 0)
      problem(count_ - rest, "the record holds " + std::to_string(rest) + " of " + std::to_string(size) +
                                 " lines; its missing values are read as empty");
  }

  void readFixed(int64_t id);
  void readList(int64_t id, int nameCut, int valueCut, Stmt stmt);
  void readDisk(int64_t id);
  void readSoftware(int64_t id);
  void readExeList(int64_t id);

  int count() const { return count_; }

 private:
  const IndexedText& text_;
  int kind_;
  int first_;
  int count_;
  RowSink& sink_;
  const LogFn& log_;
  Totals& totals_;
};

// Always stores exactly one row, even for a short section, so the computer's columns are
// overwritten on every import.
void SectionReader::readFixed(int64_t id) {
  const FixedLayout& layout = fixedLayout(kind_);
  if (count_ < layout.lines)
    sectionProblem("holds " + std::to_string(count_) + " of " + std::to_string(layout.lines) +
                   " lines; the missing values are stored empty");
  else if (count_ > layout.lines)
    sectionProblem("holds " + std::to_string(count_) + " lines, " + std::to_string(layout.lines) +
                   " expected; the lines after them are not read");
  if (kind_ == kMemory) {
    const std::optional<double> free = figure(3, "RAMFREE");
    if (!free) totals_.ramFree.reset();
    else if (totals_.ramFree) *totals_.ramFree += *free;
  }

  Values row;
  row.reserve(layout.fields.size() + 1);
  // Inserts put the ID first; updates end with "where ID=?", so the ID is last for them.
  if (layout.idFirst) row.emplace_back(id);
  for (const Field& f : layout.fields) {
    switch (f.type) {
      case Type::Text: row.emplace_back(text(f.line, f.cut)); break;
      case Type::Upper: row.emplace_back(plat::upperCase(text(f.line, f.cut))); break;
      case Type::Int: row.push_back(integer(f.line, f.column)); break;
      case Type::Ceil: row.push_back(decimal(f.line, f.column, true)); break;
      case Type::Decimal: row.push_back(decimal(f.line, f.column, false)); break;
      case Type::AuditTime: row.emplace_back(AuditTimeValue{}); break;
    }
  }
  if (!layout.idFirst) row.emplace_back(id);
  store(layout.stmt, row, 0);
}

// One row for each distinct name=value line. A line that equals, ignoring case, one seen earlier
// in the text is skipped.
void SectionReader::readList(int64_t id, int nameCut, int valueCut, Stmt stmt) {
  for (int k = 0; k < count_; ++k) {
    if (!isFirst(k)) continue;
    NameValue nv = splitNameValue(raw(k));
    store(stmt,
          {id, cutChars(nv.name, static_cast<size_t>(nameCut)),
           cutChars(nv.value, static_cast<size_t>(valueCut))},
          k);
    // The comparison is case-sensitive. That line also updates the computer's IPADDRESS, cut to
    // the database's column width, so a value from an earlier audit does not remain.
    if (stmt == Stmt::Network && nv.name == "IPAddress")
      store(Stmt::IpAddress, {fitted(k, nv.value, "QZCOM000", "IPADDRESS"), id}, k);
  }
}

// Records of 6 lines: drive, type, file system, serial, capacity and free space. A record whose
// drive line was seen earlier in the text, or is longer than DRIVENUM, is skipped whole.
void SectionReader::readDisk(int64_t id) {
  double free = 0;
  checkRecords(6);
  for (int r = 0; r < count_; r += 6) {
    if (!isFirst(r) || !fits(r, value(r), "QZCOM060", "DRIVENUM")) continue;
    // Only drives whose type line is exactly "Fixed" add their free space to DISKFREE.
    if (value(r + 1) == "Fixed") free += amount(r + 5, "free-disk");
    store(Stmt::Disk, {id, text(r, kUncut), text(r + 1, 20), text(r + 2, 20), text(r + 3, 50), text(r + 4, 20)},
          r);
  }
  // A total past the column's range empties DISKFREE for the audit row. Once it has been emptied,
  // it stays empty for the rest of the import.
  if (std::fabs(free) < kDecimalLimit) {
    if (totals_.diskFree) *totals_.diskFree += free;
  } else {
    sectionProblem("free space of the Fixed drives adds up to more than DISKFREE holds; stored empty");
    totals_.diskFree.reset();
  }
}

// Records of 9 lines. A record whose first line was seen earlier in the text is skipped, and the
// statement's last two parameters are bound as empty strings.
void SectionReader::readSoftware(int64_t id) {
  checkRecords(9);
  for (int r = 0; r < count_; r += 9) {
    if (!isFirst(r)) continue;
    store(Stmt::Software,
          {id, plat::trimAnsi(text(r, 150)), text(r + 1, 20), text(r + 2, 20), text(r + 3, 100),
           text(r + 4, 100), text(r + 5, 100), text(r + 6, 100), text(r + 7, 100), text(r + 8, 100),
           std::string(), std::string()},
          r);
  }
}

void SectionReader::readExeList(int64_t id) {
  checkRecords(10);
  for (int r = 0; r < count_; r += 10) {
    const std::string& line0 = raw(r);
    const size_t bar = line0.find('|');
    const std::string namePart = bar == std::string::npos ? std::string() : line0.substr(0, bar);
    const std::string name = cutChars(dropFirstChar(namePart), 150);
    std::string product = text(r + 6, 150);
    if (plat::trimAnsi(product).empty()) product = text(r + 4, 150);
    if (plat::trimAnsi(product).empty()) product = name;
    store(Stmt::Exe,
          {id, plat::trimAnsi(name), plat::trimAnsi(text(r + 1, 150)), text(r + 2, 20), text(r + 3, 30),
           text(r + 4, 150), text(r + 5, 20), product, text(r + 7, 20), text(r + 8, 150),
           text(r + 9, 150), std::string(), std::string()},
          r);
  }
}

// The kinds that readFixed stores as one row. Only for these is an empty section counted as a
// problem.
bool isFixed(int kind) {
  return kind == kMachine || kind == kCpu || kind == kDisplay || kind == kMemory || kind == kOs;
}

}  // namespace

const char* tagOf(int kind) { return kTags[kind]; }

// "<CPU>" becomes "</CPU>".
std::string endTagOf(int kind) {
  std::string tag = kTags[kind];
  tag.insert(1, "/");
  return tag;
}

const char* sqlOf(Stmt stmt) { return kSql[static_cast<int>(stmt)]; }

// Returns the tag of the first kind, in Kind order, that has a tag but no end tag and no tag or
// end tag of another kind after it. A text that ends inside "<SOFTWARE>" returns "<SOFTWARE>".
std::string unendedSection(const ScanText& raw) {
  const IndexedText text(raw);
  for (int kind = 0; kind < kKindCount; ++kind) {
    const int start = text.firstIndex(tagOf(kind));
    if (start < 0 || text.firstIndex(endTagOf(kind)) >= 0) continue;
    // A section that another one follows lost only its end tag; the reader
    // skips it alone.
    bool followed = false;
    for (int other = 0; other < kKindCount && !followed; ++other)
      followed = other != kind && (text.firstIndex(tagOf(other)) > start || text.firstIndex(endTagOf(other)) > start);
    if (!followed) return tagOf(kind);
  }
  return {};
}

std::string placeOf(const Where& where) {
  return std::string(tagOf(where.kind)) + " line " + std::to_string(where.line);
}

std::string problemLine(const std::string& source, const std::string& text) {
  return source.empty() ? text : source + ": " + text;
}

// Each section is bounded by the first occurrences of its tag and its end tag, and its rows are
// the lines strictly between them. Every skip adds one to problems; the totals also carry the free
// figures that the caller uses for the audit row.
Totals readSections(const IndexedText& text, int64_t computerId, RowSink& sink, const LogFn& log,
                    const std::string& source) {
  Totals totals;
  const LogFn problemLog = [&](const std::string& line) { log(problemLine(source, line)); };
  for (int kind = 0; kind < kKindCount; ++kind) {
    const std::string tag = tagOf(kind);
    const std::string endTag = endTagOf(kind);
    // The tag ends in ">", so the line reads "Extract <CPU>details ...".
    log("Extract " + tag + "details ...");
    const int start = text.firstIndex(tag);
    const int end = text.firstIndex(endTag);
    auto skip = [&](const std::string& why) {
      ++totals.problems;
      problemLog(tag + " " + why);
    };
    if (start < 0 && end < 0) {
      if (kind != kExeList) skip("not found; nothing stored");  // no scanner writes EXELIST
      continue;
    }
    if (start < 0) {
      // Reading such a section from the text's first line would store the
      // scan time and MACHINE values as this section's.
      skip("skipped: its end tag has no tag before it");
      continue;
    }
    if (end < 0) {
      skip("skipped: it has no end tag");
      continue;
    }
    if (end < start) {
      skip("skipped: its end tag comes before its tag");
      continue;
    }
    // The section is still read between the first tag and the first end tag; only the repeats are
    // left out.
    if (text.count(tag) > 1 || text.count(endTag) > 1)
      skip("occurs more than once; only the first one is read");

    SectionReader section(text, kind, start + 1, end - start - 1, sink, problemLog, totals);
    if (section.count() == 0) {
      if (isFixed(kind)) skip("is empty; nothing stored");
      continue;
    }
    // All kinds without their own case (MACHINE, CPU, DISPLAY, MEMORY, OS) fall to readFixed.
    switch (kind) {
      case kDevices: section.readList(computerId, 150, 200, Stmt::Device); break;
      case kNetwork: section.readList(computerId, 30, 100, Stmt::Network); break;
      case kPrinter: section.readList(computerId, 100, 150, Stmt::Printer); break;
      case kDisk: section.readDisk(computerId); break;
      case kSoftware: section.readSoftware(computerId); break;
      case kExeList: section.readExeList(computerId); break;
      default: section.readFixed(computerId); break;
    }
  }
  return totals;
}

}  // namespace scanimport
