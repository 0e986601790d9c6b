// QuarvaneZiva: the inventory tracker.
#include <QLocale>
#include <optional>

#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "platform/platform.h"
#include "scanner/error_boxes.h"
#include "tracker/computer_views.h"
#include "tracker/frmvyxmain.h"
#include "tracker/qrbaseform.h"
#include "tracker/qzmeldm.h"

int main(int argc, char** argv) {
  auto platform = plat::makeLivePlatform();
  const KestrelState state = KestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);
  MessageBoxErrors boxes;

  Globini& settings = Globini::instance();
  InitSettings(settings, ProgramFilePath(), QLocale::system().dateFormat(QLocale::ShortFormat));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  std::optional<DisplayRequired> display(std::in_place, "QuarvaneZiva");
  // An exception that escapes a handler is shown, and the program goes on.
  GuardedApplication app(argc, argv, boxes);
  display.reset();
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));

  // The window connects the database as it is created.
  Tdm module(settings, platform->hive(plat::Hive::CurrentUser), boxes,
             [&platform] { return QString::fromStdString(ReadComputerName(*platform)); });
  dm = &module;

  DialogFolderChooser chooser;
  MessageBoxConfirm confirm;
  DialogReportUi reports;
  int rc = 0;
  {
    Tfrmvyxmainform window(module, *platform, state, qvcomputer, {boxes, boxes, chooser, confirm, reports},
                           ProgramVersionDetails());
    window.show();
    rc = app.exec();
  }
  dm = nullptr;
  return rc;
}
