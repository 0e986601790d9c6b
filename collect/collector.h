#pragma once
// What every collector receives, and the rule by which it reports a
// failure: one error box captioned "Class.Method", then the scan goes on.
#include <exception>
#include <string>

#include "collect/kestrel_routines.h"
#include "platform/error_reporter.h"
#include "platform/platform.h"

struct CollectorContext {
  plat::Platform& platform;
  ErrorReporter& errors;
  const KestrelState& state;
};

// Runs `body`; an exception derived from std::exception becomes one error
// box with `caption`, and the caller goes on with what was filled. Other
// exceptions pass on.
template <class Body>
void guarded(CollectorContext& ctx, const std::string& caption, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ctx.errors.showError(caption, e.what());
  }
}
