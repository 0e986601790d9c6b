// QuarvaneZiva: the inventory tracker.
#include <QLocale>
#include <optional>

#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "gui/guarded_application.h"
#include "gui/message_box_errors.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "tracker/tracker_startup.h"

int main(int argc, char** argv) {
  // The screen is read through the X connection the application object
  // holds once it is made, not through one opened for each scan.
  plat::LiveRoots roots;
  roots.xDisplay = applicationXDisplay;
  auto platform = plat::makeLivePlatform(roots);
  const KestrelState state = kestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);
  MessageBoxErrors boxes;

  Globini& settings = Globini::instance();
  initTracker(settings, programFilePath(), QLocale::system().dateFormat(QLocale::ShortFormat));
  std::optional<DisplayRequired> display(std::in_place, "QuarvaneZiva");
  // An exception that escapes a handler is shown, and the program goes on.
  GuardedApplication app(argc, argv, boxes);
  display.reset();
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));

  return runTracker(settings, *platform, state, qvcomputer, boxes, programVersionDetails());
}
