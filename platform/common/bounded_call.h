#pragma once
// A call that may hang (a dead network mount, a name server that does not
// answer) run with a bound on the wait.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace plat {

// Runs `fn` on a helper thread and waits at most `timeout` for it; nullopt
// when it has not finished by then (the thread is left to end on its own,
// so `fn` must own everything it uses).
template <class T>
std::optional<T> runBounded(std::function<std::optional<T>()> fn, std::chrono::milliseconds timeout) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> value;
  };
  auto st = std::make_shared<State>();
  try {
    std::thread([st, fn = std::move(fn)] {
      std::optional<T> v = fn();
      std::lock_guard<std::mutex> lock(st->m);
      st->value = std::move(v);
      st->done = true;
      st->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(st->m);
  if (!st->cv.wait_for(lock, timeout, [&] { return st->done; })) return std::nullopt;
  return std::move(st->value);
}

}  // namespace plat
