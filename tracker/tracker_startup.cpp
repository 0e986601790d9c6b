#include "tracker/tracker_startup.h"

#include <QCoreApplication>
#include <QLocale>

#include "collect/kestrel_routines.h"
#include "platform/platform.h"

std::unique_ptr<Tdm> StartTracker(Globini& settings, plat::RegistryHive& currentUser,
                                  ErrorReporter& errors, std::function<QString()> computerName,
                                  const QString& programFilePath, const QString& localeShortDateFormat) {
  InitSettings(settings, programFilePath, localeShortDateFormat);
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  auto module = std::make_unique<Tdm>(settings, currentUser, errors, std::move(computerName));
  dm = module.get();
  module->ConnectOrReport();
  return module;
}

std::unique_ptr<Tdm> StartTracker(Globini& settings, plat::Platform& platform, ErrorReporter& errors) {
  return StartTracker(
      settings, platform.hive(plat::Hive::CurrentUser), errors,
      [&platform] { return QString::fromStdString(ReadComputerName(platform)); }, ProgramFilePath(),
      QLocale::system().dateFormat(QLocale::ShortFormat));
}
