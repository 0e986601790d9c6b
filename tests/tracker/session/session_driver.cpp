// The tracker as main() starts it, on a fixture computer, with what a user
// does before logging out: a company name typed and confirmed with Finish,
// then (when a folder is given) an import of that folder.
//
//   tracker_session_driver PROGRAM_FOLDER COMPANY_NAME [SCAN_FOLDER [WAIT_AT]]
//
// Prints "READY" once the window is shown and its event loop runs, and
// "STORING <name>" as each computer's record is made. At the computer named
// WAIT_AT it waits there, inside that file's transaction, for SIGTERM or
// SIGINT. A wait box that shows prints "WAIT <its first line>". Error boxes
// go to standard error; the import log goes to standard output as the
// program ends. QZ_SESSION_DBPATH, when set, is the DBPATH setting.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "gui/guarded_application.h"
#include "gui/message_box_errors.h"
#include "platform/fixture/fixture_platform.h"
#include "platform/platform.h"
#include "tracker/session_end.h"
#include "tracker/tracker_startup.h"
#include "tracker/wizard_pages.h"

namespace {

struct PrintedBoxes : ErrorReporter {
  void showError(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "BOX %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
};

void say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER COMPANY_NAME [SCAN_FOLDER [WAIT_AT]]\n", argv[0]);
    return 2;
  }
  const QString programFolder = QString::fromLocal8Bit(argv[1]);
  const QString company = QString::fromLocal8Bit(argv[2]);
  const QString scanFolder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  const QString waitAt = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

  auto computer = nlohmann::ordered_json::parse(R"({"system": {"computerName": "session-host"}})");
  if (const QString dbpath = qEnvironmentVariable("QZ_SESSION_DBPATH"); !dbpath.isEmpty())
    computer["registry"]["HKCU"]["Software\\Quarvane"]["values"]["DBPATH"] = dbpath.toStdString();
  auto platform = plat::makeFixturePlatform(computer);
  const KestrelState state = kestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);
  PrintedBoxes boxes;
  Globini& settings = Globini::instance();
  initTracker(settings, programFolder + "/quarvaneziva", QStringLiteral("dd/MM/yyyy"));
  GuardedApplication app(argc, argv, boxes);
  // A wait box runs the event loop while it shows (also while the window is
  // being made).
  QTimer boxWatch;
  QString waitShown;
  QObject::connect(&boxWatch, &QTimer::timeout, [&waitShown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QProgressDialog*>(w);
      if (!box || box->objectName() != QLatin1String("waitBox") || !box->isVisible()) continue;
      const QString first = box->labelText().section(u'\n', 0, 0);
      if (first != waitShown) say(QStringLiteral("WAIT ") + first);
      waitShown = first;
    }
  });
  boxWatch.start(100);
  return runTracker(settings, *platform, state, qvcomputer, boxes, std::nullopt, [&](Tracker& tracker) {
    Tfrmvyxmainform& window = *tracker.window;
    window.setActivePage(Tfrmvyxmainform::kSettings);
    window.settingsPage()->edCompName->setText(company);
    window.finishButton()->click();
    // The log as the window closes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
      for (const QString& line : window.importPage()->mmimportlog->toPlainText().split(u'\n', Qt::SkipEmptyParts))
        say(QStringLiteral("LOG ") + line);
    });
    QTimer::singleShot(0, &window, [&window, scanFolder, waitAt] {
      say(QStringLiteral("READY"));
      if (scanFolder.isEmpty()) return;
      window.setImportFolder(scanFolder);
      window.setImportHook([waitAt](const QString& name) {
        say(QStringLiteral("STORING ") + name);
        for (int i = 0; name == waitAt && !SessionEnd::requested() && i < 3000; ++i) QThread::msleep(10);
      });
      window.importPage()->import->click();
    });
  });
}
