#pragma once
// SIGTERM (a desktop logout), SIGINT (Ctrl+C) and the desktop session's end
// close the tracker as its window's close button does.
#include <QObject>

class QSocketNotifier;

class SessionEnd : public QObject {
  Q_OBJECT
 public:
  // Catches SIGTERM and SIGINT from now on, and keeps the client library's
  // engine up on them (it would shut itself down), so that the program ends
  // in order. Needs the application object; one at a time.
  explicit SessionEnd(QObject* parent = nullptr);
  // The handlers that were there before.
  ~SessionEnd() override;
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // A signal came. Safe to ask where the event loop does not run (between
  // two files of an import).
  static bool requested();

 signals:
  // From the event loop, for each signal.
  void endRequested();

 private:
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};
