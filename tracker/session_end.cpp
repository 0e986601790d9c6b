#include "tracker/session_end.h"

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "tracker/core/fbclient.h"

namespace {

volatile std::sig_atomic_t caught = 0;
std::atomic<int> wakeFd{-1};  // the pipe's write end (lock-free: safe in a handler)

void onSignal(int) {
  const int saved = errno;
  caught = 1;
  // The event loop wakes up on the byte; a full pipe already woke it.
  if (const int fd = wakeFd.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction previous[2];

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
  caught = 0;
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeFd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      char bytes[64];
      while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
      }
      // The last window closed ends the event loop.
      QApplication::closeAllWindows();
    });
  }
  fbc::keepEngineOnSignals();
  struct sigaction act {};
  act.sa_handler = onSignal;
  sigemptyset(&act.sa_mask);
  // The engine's calls under way go on rather than fail.
  act.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &act, &previous[i]);
}

SessionEnd::~SessionEnd() {
  for (int i = 0; i < 2; ++i) {
    struct sigaction now {};
    // The client library chains the handler it finds when it installs its
    // own; that one stays, and calls onSignal, which is harmless now.
    if (::sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == onSignal)
      ::sigaction(kSignals[i], &previous[i], nullptr);
  }
  wakeFd = -1;
  delete notifier_;
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

bool SessionEnd::requested() { return caught != 0; }
