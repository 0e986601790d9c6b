#include "tracker/tracker_startup.h"

#include <QApplication>
#include <QSessionManager>

#include "collect/kestrel_routines.h"
#include "platform/platform.h"
#include "tracker/computer_views.h"
#include "tracker/reports/qrbaseform.h"
#include "tracker/session_end.h"
#include "tracker/wait_box.h"

void initTracker(Globini& settings, const QString& programFilePath, const QString& localeShortDateFormat) {
  initSettings(settings, programFilePath, localeShortDateFormat);
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

Tracker::~Tracker() = default;

void endInOrder(Tracker& tracker) {
  Tfrmvyxmainform* window = tracker.window.get();
  const auto closeAll = [] { QApplication::closeAllWindows(); };
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, window, closeAll);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QWidget::close);
  // A signal that came while the window was being made closed what was open
  // then (a box), not this window.
  if (SessionEnd::requested()) QMetaObject::invokeMethod(window, closeAll, Qt::QueuedConnection);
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

int runTracker(Globini& settings, plat::Platform& platform, const KestrelState& state, ComputerInfo& qvcomputer,
               ErrorReporter& boxes, std::optional<VersionDetails> version,
               const std::function<void(Tracker&)>& shown) {
  // Before the first connection: the client library's own handlers of
  // these signals would shut its engine down under the open window.
  SessionEnd sessionEnd;
  DialogFolderChooser chooser;
  MessageBoxConfirm confirm;
  DialogReportUi reports;
  DialogWaitBox waits;
  // The import loop and the waits leave no room for the event loop: they
  // ask themselves.
  const auto tracker = createTracker(settings, platform, state, qvcomputer, boxes,
                                     {boxes, boxes, chooser, confirm, reports, waits, &SessionEnd::requested},
                                     std::move(version));
  endInOrder(*tracker);
  tracker->window->show();
  if (shown) shown(*tracker);
  return QCoreApplication::exec();
}
