#pragma once
// The tracker's start-up as main() runs it: the settings unit's values and
// the application title before the application object is made, then the
// data module and the main window, which connects the database as it is
// created.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "collect/collector.h"
#include "collect/computer_info.h"
#include "tracker/core/qzmeldm.h"
#include "tracker/frmvyxmain.h"
#include "tracker/qzmeldm_widgets.h"

namespace plat {
class Platform;
}

// The settings unit's start-up values (from this program's file and the
// locale's short date format) and the application title.
void initTracker(Globini& settings, const QString& programFilePath, const QString& localeShortDateFormat);

// The data module and the main window, for the program's life.
struct Tracker {
  std::unique_ptr<Tdm> module;
  std::unique_ptr<TdmWidgets> moduleWidgets;
  std::unique_ptr<Tfrmvyxmainform> window;
  // Members end in reverse order: the window first, the module last.
  ~Tracker();
};

// SIGTERM and SIGINT (caught by a SessionEnd) and the end of the desktop
// session close every window as its close button does: an import under way
// stops at the end of the file being stored (a file that waits on another
// tracker is rolled back), a wait at start ends, the company name is kept
// and the database is closed; then the program ends. An application that
// quits by other means closes the main window first too.
void endInOrder(Tracker& tracker);

// main()'s steps once the application object is made: the signals caught,
// the data module and the main window with the program's own dialogs (error
// boxes through `boxes`), the window shown, the event loop run. `shown` gets
// the tracker once its window shows (tests script a user's steps there).
// The event loop's exit status.
int runTracker(Globini& settings, plat::Platform& platform, const KestrelState& state, ComputerInfo& qvcomputer,
               ErrorReporter& boxes, std::optional<VersionDetails> version,
               const std::function<void(Tracker&)>& shown = {});

// The data module over the platform's HKEY_CURRENT_USER (the DBSERVER
// default is the platform's computer name), with its widget part, then the
// main window. A database that cannot be opened is shown once, through
// `errors`, and the window opens all the same.
std::unique_ptr<Tracker> createTracker(Globini& settings, plat::Platform& platform, const KestrelState& state,
                                       ComputerInfo& qvcomputer, ErrorReporter& errors,
                                       const MainWindowServices& services, std::optional<VersionDetails> version);
