/*
 * DisplayRequired checks the environment for a display and installs a handler that turns Qt's
 * fatal message into a short note with exit status 1. GuardedApplication catches exceptions that
 * escape event delivery and shows them through ErrorReporter.
 */
#include "gui/guarded_application.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

// Set by DisplayRequired and named in its message.
const char* requiringProgram = "";
// A copy of previous_, because the free handler cannot reach the member.
QtMessageHandler passOn = nullptr;

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void noDisplay(const std::string& why) {
  std::fprintf(stderr, "%s needs a graphical display: %s\n", requiringProgram, why.c_str());
  std::fflush(stderr);
  // _exit runs no atexit handlers or static destructors.
  _exit(1);
}

void fatalIsNoDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // WAYLAND_DISPLAY is named over DISPLAY when both are set.
    const std::string display = envText("WAYLAND_DISPLAY").empty() ? envText("DISPLAY") : envText("WAYLAND_DISPLAY");
    noDisplay(display.empty() ? "none could be opened." : "the display \"" + display + "\" could not be opened.");
  }
  // Other messages go to the handler installed before, or are printed in Qt's format.
  if (passOn) passOn(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

DisplayRequired::DisplayRequired(const char* program) {
  requiringProgram = program;
  // Without a platform of its own choosing, the application object looks
  // for an X11 or a Wayland display.
  if (envText("QT_QPA_PLATFORM").empty() && envText("DISPLAY").empty() && envText("WAYLAND_DISPLAY").empty())
    noDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set.");
  previous_ = qInstallMessageHandler(fatalIsNoDisplay);
  passOn = previous_;
}

// Restored so messages after the application ends take their earlier path.
DisplayRequired::~DisplayRequired() { qInstallMessageHandler(previous_); }

void* applicationXDisplay() {
#if QT_CONFIG(xcb)
  if (auto* app = qGuiApp)
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) return x11->display();
#endif
  return nullptr;
}

GuardedApplication::GuardedApplication(int& argc, char** argv, ErrorReporter& boxes)
    : QApplication(argc, argv), boxes_(boxes) {
  std::signal(SIGXFSZ, SIG_IGN);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    boxes_.showError("Error", e.what());
  } catch (...) {
    boxes_.showError("Error", "An unexpected error occurred.");
  }
  // After an error box, the event counts as not handled.
  return false;
}
