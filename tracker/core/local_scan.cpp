/*
 * Runs the scan driver for this computer and reads names back from scan texts and a Samba
 * configuration. collectLocalScanText wraps the caller's progress function in a ProgressSink and
 * gives the ScanDriver fixed options: a date format, a null and an empty string. The driver then
 * fills a ScanText, which the function returns. machineLine finds the first "<MACHINE>" line and
 * reads the line a given distance after it. LocalWorkgroup walks the configuration line by line
 * and remembers whether the current section is [global].
 */
#include "tracker/core/local_scan.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "collect/scan_driver.h"
#include "platform/common/text.h"

namespace localscan {

namespace {

// Adapts a std::function to ProgressSink; an empty function drops the positions.
class FnProgress : public ProgressSink {
 public:
  explicit FnProgress(const std::function<void(int)>& fn) : fn_(fn) {}
  void setPosition(int position) override {
    if (fn_) fn_(position);
  }

 private:
  // Only a reference is kept, so the function must outlive the sink; collectLocalScanText's
  // argument does.
  const std::function<void(int)>& fn_;
};

}  // namespace

ScanText collectLocalScanText(CollectorContext& ctx, ComputerInfo& qvcomputer,
                              const std::function<void(int)>& setPosition) {
  FnProgress progress(setPosition);
  ScanDriver driver(ctx, qvcomputer, progress, {"dd/mm/yyyy hh:mm:ss", nullptr, ""});
  ScanText text;
  driver.CollectScanText(text);
  return text;
}

bool HasScanText(const QString& name, const ScanText& text) {
  return ScanDriver::HasScanText(name.toStdString(), text);
}

namespace {

ScanText::const_iterator machineTag(const ScanText& text) {
  return std::find_if(text.begin(), text.end(), [](const std::string& line) { return plat::sameText(line, "<MACHINE>"); });
}

}  // namespace

bool HasMachineSection(const ScanText& text) { return machineTag(text) != text.end(); }

QString machineLine(const ScanText& text, int distance) {
  const auto tag = machineTag(text);
  // This guards the step past the tag: if the tag is the last of 5 lines, end - tag is 1, so
  // distance 1 yields "".
  if (tag == text.end() || text.end() - tag <= distance) return {};
  const std::string line = plat::decodeLine(*(tag + distance));
  return QString::fromStdString(plat::trimAnsi(plat::cutChars(plat::dropFirstChar(line), 100)));
}

ScanText loadScanFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
  return scantext::fromFileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString workgroupField(const QString& group) {
  return QString::fromStdString(plat::trimRightAnsi(plat::cutChars(group.toStdString(), 100)));
}

QString LocalWorkgroup(const QString& smbConfPath) {
  QFile file(smbConfPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // CR (a file from another system) and NUL bytes are no part of any name.
  std::string text = file.readAll().toStdString();
  std::erase_if(text, [](char c) { return c == '\r' || c == '\0'; });
  bool global = false;
  for (std::string_view raw : plat::eachLine(text)) {
    const std::string line = plat::decodeLine(plat::trimView(raw));
    // Trimming comes first, so indented '#' or ';' comment lines are skipped too.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Every header resets the flag, so keys count only until the next section that is not
      // [global].
      global = plat::sameText(line, "[global]");
      continue;
    }
    const size_t eq = line.find('=');
    if (!global || eq == std::string::npos) continue;
    // The key is trimmed and case folded, so "  WorkGroup = X" matches; the first match returns.
    if (plat::sameText(plat::trimView(std::string_view(line).substr(0, eq)), "workgroup"))
      return workgroupField(QString::fromStdString(plat::trimAnsi(std::string_view(line).substr(eq + 1))));
  }
  return {};
}

}  // namespace localscan
