#pragma once
// The import's reader: walks the sections of a scan text in import order and
// turns every line into typed row values for a sink. Plain C++ with no
// database, so it is tested on its own; scan_import.h stores its rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "collect/scan_text.h"

namespace scanimport {

// ---- text -----------------------------------------------------------------

// Lines are decoded, cut and counted by platform/common/text.h.
struct NameValue {
  std::string name;
  std::string value;
};
// Split at the first "="; no "=" gives an empty name and the whole line.
NameValue splitNameValue(std::string_view line);

// The decoded lines with a case-insensitive (ASCII) index of each distinct
// line: first position and number of occurrences.
class IndexedText {
 public:
  explicit IndexedText(const ScanText& raw);
  IndexedText(const IndexedText&) = delete;
  IndexedText& operator=(const IndexedText&) = delete;

  int size() const { return static_cast<int>(lines_.size()); }
  const std::string& line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int firstIndex(std::string_view line) const;  // -1 when absent
  int count(std::string_view line) const;
  bool isFirst(int i) const { return firstIndex(lines_[static_cast<size_t>(i)]) == i; }

 private:
  struct Entry {
    int first;
    int count;
  };
  struct FoldHash {
    size_t operator()(std::string_view s) const noexcept;
  };
  struct FoldEq {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  std::vector<std::string> lines_;
  std::unordered_map<std::string_view, Entry, FoldHash, FoldEq> index_;
};

// ---- sections and rows ----------------------------------------------------

enum Kind : int {
  kMachine = 0,
  kCpu,
  kDisplay,
  kDevices,
  kDisk,
  kMemory,
  kNetwork,
  kOs,
  kPrinter,
  kSoftware,
  kExeList,
  kKindCount
};
// "<MACHINE>" ... "<EXELIST>", in import order.
const char* tagOf(int kind);
std::string endTagOf(int kind);

enum class Stmt {
  Machine,
  Cpu,
  Display,
  Device,
  Disk,
  Memory,
  Network,
  IpAddress,
  Os,
  Printer,
  Software,
  Exe,
  kCount
};
// The statement with "?" for every value, in the order of the row values.
const char* sqlOf(Stmt stmt);

// The audit time stands in a row as this marker; the executor binds it.
struct AuditTimeValue {
  bool operator==(const AuditTimeValue&) const = default;
};
// A figure for a NUMERIC column as its decimal digits ("-2048.25", more
// decimals than the column keeps rounded): bound as text, the server
// converts it exactly, where a double would change the last of 16 or 17
// digits.
struct DecimalText {
  std::string digits;
  bool operator==(const DecimalText&) const = default;
};
// monostate is NULL (a value that could not be read as its number).
using Value = std::variant<std::monostate, std::string, int64_t, DecimalText, AuditTimeValue>;
using Values = std::vector<Value>;

// Where a row comes from: its section and the section line of its first
// value (line 0 is the line after the tag).
struct Where {
  int kind = 0;
  int line = 0;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Stores one row; false when it was refused (the sink has logged why).
  virtual bool store(Stmt stmt, const Values& values, const Where& where) = 0;
  // Characters the text column holds, -1 when unknown. Asked for the values
  // that are stored uncut, which the reader checks before storing.
  virtual int columnWidth(const char* table, const char* column) {
    (void)table;
    (void)column;
    return -1;
  }
};

using LogFn = std::function<void(const std::string&)>;

struct Totals {
  std::optional<double> diskFree = 0;  // MB of the "Fixed" drives; empty when past what the column holds
  std::optional<double> ramFree = 0;   // MB; empty when MEMORY's value is no number
  int problems = 0;     // log lines about values or sections that were not stored as given
};

// A problem line: "source: text" (the scan file's name), or the text alone.
std::string problemLine(const std::string& source, const std::string& text);

// Reads every section in import order: logs "Extract <TAG>details ..." per
// kind and one line per problem (naming `source`), hands every row to the
// sink.
Totals readSections(const IndexedText& text, int64_t computerId, RowSink& sink, const LogFn& log,
                    const std::string& source = {});

// The tag of a section that opens and runs to the end of the text without
// its end tag (a file cut short while it was written); "" when there is
// none. A section without its end tag that other sections follow is only
// skipped by the reader.
std::string unendedSection(const ScanText& text);

// "<CPU> line 10" for log lines.
std::string placeOf(const Where& where);

}  // namespace scanimport
