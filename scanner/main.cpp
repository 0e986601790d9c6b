// Gathrel: scans the computer it runs on into a scan file.
#include <optional>

#include "collect/computer_info.h"
#include "collect/kestrel_routines.h"
#include "gui/guarded_application.h"
#include "gui/message_box_errors.h"
#include "platform/live/live_platform.h"
#include "platform/platform.h"
#include "scanner/frmvyxscanmain.h"

int main(int argc, char** argv) {
  // The screen is read through the X connection the application object
  // holds once it is made, not through one opened for each scan.
  plat::LiveRoots roots;
  roots.xDisplay = applicationXDisplay;
  auto platform = plat::makeLivePlatform(roots);
  const KestrelState state = kestrelStartup(*platform);
  PlatformComputerInfo qvcomputer(*platform);

  MessageBoxErrors boxes;
  std::optional<DisplayRequired> display(std::in_place, "Gathrel");
  GuardedApplication app(argc, argv, boxes);
  display.reset();
  Tfrmvyxscanmainform window(*platform, state, qvcomputer, boxes, boxes);
  window.show();
  return app.exec();
}
