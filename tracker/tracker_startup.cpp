#include "tracker/tracker_startup.h"

#include <QCoreApplication>

#include "collect/kestrel_routines.h"
#include "platform/platform.h"

void initTracker(Globini& settings, const QString& programFilePath, const QString& localeShortDateFormat) {
  initSettings(settings, programFilePath, localeShortDateFormat);
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

Tracker::~Tracker() {
  window.reset();
  moduleWidgets.reset();
}

std::unique_ptr<Tracker> createTracker(Globini& settings, plat::Platform& platform, const KestrelState& state,
                                       ComputerInfo& qvcomputer, ErrorReporter& errors,
                                       const MainWindowServices& services, std::optional<VersionDetails> version) {
  auto tracker = std::make_unique<Tracker>();
  tracker->module = std::make_unique<Tdm>(settings, platform.hive(plat::Hive::CurrentUser), errors,
                                          [&platform] { return QString::fromStdString(ReadComputerName(platform)); });
  tracker->moduleWidgets = std::make_unique<TdmWidgets>(*tracker->module);
  tracker->window = std::make_unique<Tfrmvyxmainform>(*tracker->moduleWidgets, platform, state, qvcomputer, services,
                                                      std::move(version));
  return tracker;
}
