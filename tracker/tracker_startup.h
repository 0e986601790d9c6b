#pragma once
// The tracker's start-up up to its main window: the settings unit's values,
// the application title, the data module and the database connection.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "collect/collector.h"
#include "scanner/error_boxes.h"
#include "tracker/qzmeldm.h"

namespace plat {
class Platform;
class RegistryHive;
}

// Runs the start-up and returns the data module (also set as `dm`). A
// database that cannot be opened gives one error box and the tracker goes
// on without a connection.
std::unique_ptr<Tdm> StartTracker(Globini& settings, plat::RegistryHive& currentUser,
                                  ErrorReporter& errors, std::function<QString()> computerName,
                                  const QString& programFilePath, const QString& localeShortDateFormat);

// The same on a platform: its HKEY_CURRENT_USER (the user's settings
// store, on the live platform), its computer name (ReadComputerName) for
// the DBSERVER default, this program's file and the locale's date format.
std::unique_ptr<Tdm> StartTracker(Globini& settings, plat::Platform& platform, ErrorReporter& errors);
