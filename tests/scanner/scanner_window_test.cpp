// The scanner window offscreen: "Scan Now" writes today's scan file into the
// current folder, logs each section and handles failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/guarded_application.h"
#include "tests/gui/focus_arrivals.h"
#include "platform/common/numbers.h"
#include "scanner/frmvyxscanmain.h"
#include "support/case_names.h"
#include "support/full_disk.h"
#include "support/test_computer.h"

using namespace testsupport;

namespace {

RecordingErrors& appBoxes() {
  static RecordingErrors boxes;
  return boxes;
}

void ensureApp() {
  static int argc = 1;
  static char arg0[] = "scanner_tests";
  static char* argv[] = {arg0, nullptr};
  static GuardedApplication* app = nullptr;
  if (!app) {
    // The application object takes its locale from the environment: use a
    // comma-decimal one, so every test here shows numbers do not follow it.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) setenv("LC_ALL", "de_DE.UTF-8", 1);
    app = new GuardedApplication(argc, argv, appBoxes());
  }
}

struct FakeComputer : ComputerInfo {
  std::string name = "PC01";
  CpuSectionValues cpu() override {
    CpuSectionValues v;
    v.Manufacturer = "Intel";
    v.Name = "Xeon\xC2\xAE";
    return v;
  }
  int64_t processorCount() override { return 4; }
  std::string localComputerName() override { return name; }
};

// Writes tagged sections; the text length and a failing section can be set.
struct ScriptedContainer : CollectorSet {
  int extraLines;
  std::string failWriting;
  std::optional<ScanStep> slowStep;
  ScriptedContainer(int extra, std::string fail, std::optional<ScanStep> slow)
      : extraLines(extra), failWriting(std::move(fail)), slowStep(slow) {}
  void refresh(ScanStep s) override {
    if (s == slowStep) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  void write(ScanStep s, ScanText& list) override {
    static const char* names[] = {"MEMORY", "OS", "DISK", "NETW", "DISPLAY", "DEVICES", "PRINTER", "SOFTWARE", "MACHINE"};
    const char* tag = names[static_cast<int>(s)];
    if (failWriting == tag) throw std::runtime_error("writer failed");
    scantext::appendTag(list, tag);
    for (int i = 0; i < extraLines; ++i) scantext::appendValue(list, "v" + std::to_string(i));
    scantext::appendEndTag(list, tag);
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

QStringList memoLines(Tfrmvyxscanmainform& w) {
  return w.auditLog()->toPlainText().split('\n', Qt::SkipEmptyParts);
}

struct WindowRig {
  TestComputer pc{nlohmann::ordered_json{{"system", {{"now", "2024-02-29 23:59:58"}}}}};
  FakeComputer qvcomputer;
  RecordingErrors dialogs;
  QTemporaryDir dir;
  QString oldCwd = QDir::currentPath();
  std::unique_ptr<Tfrmvyxscanmainform> window;
  int extraLines = 1;
  std::string failWriting;
  std::optional<ScanStep> slowStep;

  WindowRig() {
    ensureApp();
    QDir::setCurrent(dir.path());
    window = std::make_unique<Tfrmvyxscanmainform>(*pc.platform, pc.state, qvcomputer, pc.errors, dialogs);
    window->setContainerFactory(
        [this] { return std::make_unique<ScriptedContainer>(extraLines, failWriting, slowStep); });
  }
  ~WindowRig() { QDir::setCurrent(oldCwd); }
  std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  void scan() { window->scanButton()->click(); }
};

}  // namespace

TEST(ScannerWindow, ScanWritesTheFileInTheCurrentFolderWithCrLf) {
  WindowRig rig;
  rig.scan();
  ASSERT_TRUE(rig.dialogs.boxes.empty());
  const std::string bytes = readFile(rig.path("PC01-20240229.vyx"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.rfind("20240229 23:59:58\r\n", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "</PRINTER>\r\n");
  EXPECT_NE(bytes.find("=Xeon\xC2\xAE\r\n"), std::string::npos);
  ScanText lines = scantext::fromFileBytes(bytes);
  std::vector<std::string> tags;
  for (const auto& l : lines)
    if (l.size() > 1 && l[0] == '<' && l[1] != '/') tags.push_back(l);
  EXPECT_EQ(tags, (std::vector<std::string>{"<MACHINE>", "<CPU>", "<MEMORY>", "<OS>", "<DISK>", "<NETW>",
                                            "<SOFTWARE>", "<DISPLAY>", "<DEVICES>", "<PRINTER>"}));
  QStringList memo = memoLines(*rig.window);
  ASSERT_EQ(memo.size(), 11);
  EXPECT_EQ(memo.first(), "Extracting machine details of PC01...");
  EXPECT_EQ(memo.last(), "Extract PC01 audit details completed");
  EXPECT_EQ(rig.window->progressBar()->value(), 100);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The scan runs on the window's thread, so only explicit painting shows its
// progress: after a long step the bar is painted with the position reached.
TEST(ScannerWindow, TheBarIsPaintedAfterALongStep) {
  struct PaintedValues : QObject {
    std::vector<int> values;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) values.push_back(static_cast<QProgressBar*>(o)->value());
      return false;
    }
  } painted;
  WindowRig rig;
  rig.slowStep = ScanStep::Software;  // followed by position 23
  rig.window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.window.get()));
  rig.window->progressBar()->installEventFilter(&painted);
  rig.scan();
  EXPECT_NE(std::find(painted.values.begin(), painted.values.end(), 23), painted.values.end())
      << ::testing::PrintToString(painted.values);
  EXPECT_EQ(rig.window->progressBar()->value(), 100);
}

TEST(ScannerWindow, SecondScanOfTheDayReplacesTheFileWhole) {
  WindowRig rig;
  rig.extraLines = 5;
  rig.scan();
  rig.extraLines = 0;
  rig.scan();
  const std::string bytes = readFile(rig.path("PC01-20240229.vyx"));
  EXPECT_EQ(bytes.find("=v0"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "</PRINTER>\r\n");
  EXPECT_EQ(memoLines(*rig.window).size(), 22);
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(rig.dir.path().toStdString())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(ScannerWindow, WriterFailureShowsOneDialogAndSavesNothing) {
  WindowRig rig;
  {
    std::ofstream old(rig.path("PC01-20240229.vyx"), std::ios::binary);
    old << "earlier scan\r\n";
  }
  rig.failWriting = "DISK";
  rig.scan();
  ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
  EXPECT_EQ(rig.dialogs.boxes[0].text, "writer failed");
  EXPECT_EQ(readFile(rig.path("PC01-20240229.vyx")), "earlier scan\r\n");
  EXPECT_EQ(memoLines(*rig.window).last(), "Extracting OS details of PC01...");
  EXPECT_EQ(rig.window->progressBar()->value(), 38);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ScannerWindow, FileThatCannotBeCreatedGivesOneClearError) {
  WindowRig rig;
  std::filesystem::create_directory(rig.path("PC01-20240229.vyx"));
  rig.scan();
  ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
  EXPECT_EQ(rig.dialogs.boxes[0].text, "Cannot save the scan file \"PC01-20240229.vyx\" in the folder \"" +
                                             QDir(rig.dir.path()).canonicalPath().toStdString() +
                                             "\": " + std::strerror(EISDIR) + ".");
  EXPECT_EQ(memoLines(*rig.window).last(), "Extracting printer details of PC01...");
  EXPECT_EQ(rig.window->progressBar()->value(), 70);
}

// Return and keypad Enter on the focused "Scan Now" scan, as Space does.
TEST(ScannerWindow, ReturnAndKeypadEnterOnScanNowScan) {
  WindowRig rig;
  ASSERT_TRUE(guitest::showActive(rig.window.get()));
  ASSERT_EQ(QApplication::focusWidget(), rig.window->scanButton());
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                             {Qt::Key_Enter, Qt::KeypadModifier}};
  int scans = 0;
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(key);
    std::filesystem::remove(rig.path("PC01-20240229.vyx"));
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.path("PC01-20240229.vyx")));
    EXPECT_EQ(memoLines(*rig.window).size(), 11 * ++scans);
  }
}

// Whichever way the focus comes (the window's start, Tab, the scan's error
// box closing), the control that has it shows it.
TEST(ScannerWindow, TheFocusShowsHoweverItArrives) {
  WindowRig rig;
  ASSERT_TRUE(guitest::showActive(rig.window.get()));
  EXPECT_EQ(QApplication::focusWidget(), rig.window->scanButton());
  EXPECT_EQ(guitest::focusNotShown(), "") << "start";
  EXPECT_EQ(guitest::tabStopsNotShown(), std::vector<std::string>()) << "Tab";
  rig.failWriting = "DISK";
  QTest::keyClick(rig.window->scanButton(), Qt::Key_Space);
  ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
  ASSERT_TRUE(guitest::aBoxComesAndGoes(rig.window.get()));
  EXPECT_EQ(QApplication::focusWidget(), rig.window->scanButton());
  EXPECT_EQ(guitest::focusNotShown(), "") << "a box closing";
}

// A scan file that does not fit (a file-size limit, a full tmpfs), saved
// through a temporary file or, where the folder refuses new files, in
// place: one error box names the file, the folder and the system's reason,
// and the folder holds just what it held before.
class ScannerFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(ScannerFullDisk, TheEarlierScanStaysWholeAndTheBoxSaysWhy) {
  WindowRig rig;
  rig.extraLines = 200;  // a scan file of some 10 KB
  FullDiskScene scene(GetParam(), QDir(rig.dir.path()).canonicalPath().toStdString());
  if (!scene.ready()) GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  const std::string folder = scene.folder();
  QDir::setCurrent(QString::fromStdString(folder));
  std::ofstream(folder + "/PC01-20240229.vyx", std::ios::binary) << "earlier scan\r\n";
  std::ofstream(folder + "/PC01-20240228.vyx", std::ios::binary) << "the day before\r\n";
  ASSERT_TRUE(scene.fill());
  const auto before = folderContents(folder);
  scene.startFailing();
  rig.scan();
  scene.stopFailing();
  ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
  EXPECT_EQ(rig.dialogs.boxes[0].text, "Cannot save the scan file \"PC01-20240229.vyx\" in the folder \"" + folder +
                                             "\": " + std::strerror(scene.reason()) + ".");
  EXPECT_EQ(folderContents(folder), before);
  EXPECT_EQ(memoLines(*rig.window).last(), "Extracting printer details of PC01...");
}

INSTANTIATE_TEST_SUITE_P(Roads, ScannerFullDisk, ::testing::ValuesIn(fullDiskCases()),
                         nameFrom(&FullDiskCase::name));

// A host name of 240 characters makes a 253-byte file name, which the
// folder takes; so must the temporary file's name.
TEST(ScannerWindow, ALongHostNameSaves) {
  WindowRig rig;
  rig.qvcomputer.name = std::string(240, 'h');
  rig.scan();
  EXPECT_TRUE(rig.dialogs.boxes.empty()) << rig.dialogs.boxes[0].text;
  const std::string file = std::string(240, 'h') + "-20240229.vyx";
  ASSERT_EQ(file.size(), 253u);
  const auto contents = folderContents(rig.dir.path().toStdString());
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents.begin()->first, file);
  EXPECT_EQ(memoLines(*rig.window).last().toStdString(), "Extract " + std::string(240, 'h') + " audit details completed");
}

// A current folder removed after the scanner started: the box names it by
// the path it had, never ".".
TEST(ScannerWindow, ARemovedCurrentFolderIsNamedInTheBox) {
  WindowRig rig;
  const std::string gone = QDir(rig.dir.path()).canonicalPath().toStdString() + "/gone";
  std::filesystem::create_directory(gone);
  QDir::setCurrent(QString::fromStdString(gone));
  std::filesystem::remove(gone);
  rig.scan();
  ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
  EXPECT_EQ(rig.dialogs.boxes[0].text,
            "Cannot save the scan file \"PC01-20240229.vyx\" in the folder \"" + gone + "\": " + std::strerror(ENOENT) + ".");
}

// What a file name or a log line cannot hold is replaced: a leading "."
// would hide the file, a line break would split every log line.
TEST(ScannerWindow, ComputerNamesInTheFileNameAndTheLog) {
  struct {
    const char* name;
    const char* file;
    const char* logged;
  } cases[] = {
      {"", "-20240229.vyx", ""},
      {"a-very-long-hostname-of-a-laptop", "a-very-long-hostname-of-a-laptop-20240229.vyx",
       "a-very-long-hostname-of-a-laptop"},
      {"../evil/x", "_._evil_x-20240229.vyx", "../evil/x"},
      {".hidden", "_hidden-20240229.vyx", ".hidden"},
      {"tab\there", "tab_here-20240229.vyx", "tab_here"},
      {"two\nlines", "two_lines-20240229.vyx", "two_lines"},
  };
  for (const auto& c : cases) {
    WindowRig rig;
    rig.qvcomputer.name = c.name;
    rig.scan();
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.path(c.file))) << c.file;
    const QStringList memo = memoLines(*rig.window);
    ASSERT_EQ(memo.size(), 11) << c.file;
    EXPECT_EQ(memo.first().toStdString(), std::string("Extracting machine details of ") + c.logged + "...");
    EXPECT_EQ(memo.last().toStdString(), std::string("Extract ") + c.logged + " audit details completed");
  }
}

// The real collectors on a fixture computer, through the window.
TEST(ScannerWindow, RealContainerScanOfAFixtureComputer) {
  WindowRig rig;
  rig.window->setContainerFactory(nullptr);
  rig.scan();
  ASSERT_TRUE(rig.dialogs.boxes.empty());
  ScanText lines = scantext::fromFileBytes(readFile(rig.path("PC01-20240229.vyx")));
  EXPECT_EQ(lines.size(), 65u);  // the smallest scan text: no drives, programs, devices or printers
  EXPECT_EQ(lines.back(), "</PRINTER>");
}

TEST(ScannerWindow, NumbersIgnoreTheApplicationLocale) {
  ensureApp();
  if (std::string(localeconv()->decimal_point) != ",") GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  EXPECT_EQ(plat::formatMegabytes(int64_t{536346624}), "511.5");
  EXPECT_EQ(plat::formatMegabytes(int64_t{1179648}), "1.13");
  EXPECT_EQ(plat::formatDecimal(1234.5, 2, 2), "1234.50");
  EXPECT_EQ(plat::parseDecimal("0.5"), 0.5);
}
