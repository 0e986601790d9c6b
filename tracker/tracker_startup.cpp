#include "tracker/tracker_startup.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBoxErrors::showError(const std::string& caption, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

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
