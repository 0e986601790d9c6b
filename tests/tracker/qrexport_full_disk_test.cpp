// Exports that do not fit, for real: a file-size limit or a full tmpfs,
// through temporary files or, where the folder refuses new files, in place.
// Every format, saved from the preview: the error box names the file, the
// folder and the system's reason, and the folder holds just what it held
// before (no cut file, no page of the new export, earlier files whole).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/case_names.h"
#include "support/full_disk.h"
#include "tests/tracker/qrtest_util.h"
#include "tracker/qrcompsumm.h"

namespace {

enum class Road { Aside, InPlace };
enum class Full { SizeLimit, Tmpfs };
struct ExportCase {
  std::string name;
  ExportFormat format;
  Road road;
  Full full;
};
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

std::vector<ExportCase> exportCases() {
  std::vector<ExportCase> cases;
  for (ExportFormat f : exportFormats())
    for (Road road : {Road::Aside, Road::InPlace})
      for (Full full : {Full::SizeLimit, Full::Tmpfs})
        cases.push_back({exportExtension(f).toStdString() + (road == Road::Aside ? " temporary file" : " in place") +
                             (full == Full::SizeLimit ? " past the size limit" : " on a full tmpfs"),
                         f, road, full});
  return cases;
}

bool onePerPage(ExportFormat f) {
  return f == ExportFormat::Html || f == ExportFormat::Gif || f == ExportFormat::Jpeg || f == ExportFormat::Bmp;
}

class ExportFullDisk : public qrtest::NoDatabaseTest, public ::testing::WithParamInterface<ExportCase> {
 protected:
  void SetUp() override {
    NoDatabaseTest::SetUp();
    g_.ReportTitle = QString::fromLatin1(kComputerSummaryTitle);
    form_ = std::make_unique<TqrCompSumm1>(*dm_);
    form_->now = qrtest::fixedNow;
    const QStringList names = {"MACHINENAME", "OS", "RAMTOT", "PAGTOT", "VIRTOT", "PCOUNT", "IPADDRESS", "LASTAUDIT"};
    for (int i = 1; i <= 100; ++i)
      form_->dataSet.push_back({names,
                                {QStringLiteral("PC-%1").arg(i), QStringLiteral("Windows 11 Pro"), 16384, 2048.5,
                                 8192.25, 1, QStringLiteral("10.0.0.%1").arg(i),
                                 QDateTime(QDate(2024, 3, 2), QTime(8, 5, 0))}});
  }
  std::unique_ptr<TqrCompSumm1> form_;
};

TEST_P(ExportFullDisk, TheFolderKeepsWhatItHeldAndTheBoxSaysWhy) {
  const ExportCase& c = GetParam();
  std::string folder = QDir(dir_.path()).canonicalPath().toStdString();
  std::filesystem::permissions(folder, std::filesystem::perms(0755));  // open to "nobody" on the way in
  std::unique_ptr<testsupport::SmallTmpfs> tmpfs;
  if (c.full == Full::Tmpfs) {
    tmpfs = std::make_unique<testsupport::SmallTmpfs>(folder + "/fs", 64);
    if (!tmpfs->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    folder += "/fs/out";
    std::filesystem::create_directory(folder);
  }
  const std::string ext = exportExtension(c.format).toStdString();
  // Earlier files of the same names: the first page's, and in place every
  // page's (a folder that refuses new files takes no new page).
  const size_t pages = form_->generate().size();
  ASSERT_GE(pages, 3u);
  const size_t earlier = c.road == Road::InPlace && onePerPage(c.format) ? pages : 2;
  for (size_t i = 0; i < earlier; ++i) {
    const std::string name = i == 0 ? "r." + ext : "r_" + std::to_string(i + 1) + "." + ext;
    std::ofstream(folder + "/" + name, std::ios::binary) << "earlier " << name << "\n";
  }
  if (tmpfs) {
    ASSERT_TRUE(tmpfs->fillLeaving(tmpfs->path() + "/filler", 4096));
  }
  const auto before = testsupport::folderContents(folder);

  qrtest::RecordingUi ui;
  ui.exportFormat = c.format;
  ui.exportPath = QString::fromStdString(folder + "/r." + ext);
  auto preview = makePreview(*form_, ui, nullptr);
  {
    std::optional<testsupport::FileSizeLimit> limit;
    if (c.full == Full::SizeLimit) limit.emplace(4096);
    std::optional<testsupport::NoNewFiles> refuse;
    if (c.road == Road::InPlace) refuse.emplace(folder);
    preview->findChild<QAction*>(QStringLiteral("actSave"))->trigger();
  }
  EXPECT_EQ(ui.errorText(), "Cannot save the report \"r." + ext + "\" in the folder \"" + folder + "\": " +
                                std::strerror(c.full == Full::SizeLimit ? EFBIG : ENOSPC) + ".");
  EXPECT_TRUE(ui.opened.isEmpty());
  EXPECT_EQ(testsupport::folderContents(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFullDisk, ::testing::ValuesIn(exportCases()),
                         testsupport::nameFrom(&ExportCase::name));

}  // namespace
