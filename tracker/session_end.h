#pragma once
// SIGTERM (a desktop logout) and SIGINT (Ctrl+C) close the tracker's windows
// as their close buttons do.
#include <QObject>

class QSocketNotifier;

class SessionEnd : public QObject {
 public:
  // Catches SIGTERM and SIGINT from now on, and keeps the client library's
  // engine up on them (it would shut itself down), so that the program ends
  // in order: on each, once the event loop runs (a modal box's too), every
  // open window is closed, dialogs first. Needs the application object; one
  // at a time.
  explicit SessionEnd(QObject* parent = nullptr);
  // The handlers that were there before.
  ~SessionEnd() override;
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // A signal came. Safe to ask where the event loop does not run (between
  // two files of an import).
  static bool requested();

 private:
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};
