/*
 * Gathers a computer's scan text through ScanDriver, passing its progress to a plain callback.
 * Also finds the "<MACHINE>" line in scan text and reads the lines that follow it, loads scan text
 * from a file, and reads the workgroup from an smb.conf file.
 */
#include "tracker/local_scan.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "collect/scan_driver.h"
#include "platform/common/text.h"

namespace localscan {

namespace {

// Adapts a callback to ProgressSink. It keeps only a reference, so the callback must outlive it,
// as it does within collectLocalScanText. An empty callback makes setPosition do nothing.
class FnProgress : public ProgressSink {
 public:
  explicit FnProgress(const std::function<void(int)>& fn) : fn_(fn) {}
  void setPosition(int position) override {
    if (fn_) fn_(position);
  }

 private:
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
  // Empty when there is no tag or too few lines after it. For example, with the tag at index 5 of
  // 7 lines, distance 2 gives 7 - 5 = 2 <= 2, so the result is empty; distance 1 reads index 6.
  if (tag == text.end() || text.end() - tag <= distance) return {};
  const std::string line = plat::decodeLine(*(tag + distance));
  // Drops the line's first character, cuts it to 100 characters, then trims it.
  return QString::fromStdString(plat::trimAnsi(plat::cutChars(plat::dropFirstChar(line), 100)));
}

ScanText loadScanFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  // The device error is checked after readAll, so a read that fails partway raises an error
  // instead of passing on partial bytes.
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
  return scantext::fromFileBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString LocalWorkgroup(const QString& smbConfPath) {
  QFile file(smbConfPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool global = false;
  // Lines before any section header count as outside [global]. The first workgroup key in [global]
  // wins, and its value is cut to 100 characters. The result is empty when the file cannot be
  // opened or holds no such key.
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
    if (line.startsWith(u'[')) {
      global = line.compare(QStringLiteral("[global]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!global || eq < 0) continue;
    if (line.left(eq).trimmed().compare(QStringLiteral("workgroup"), Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed().left(100);
  }
  return {};
}

}  // namespace localscan
