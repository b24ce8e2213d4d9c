/*
 * Guarded runs a callback and hands whatever it throws to the installed sink, or to qWarning when
 * there is no sink or the sink itself throws, so nothing escapes to the caller.
 */
#include "platform/forms/error_sink.h"

#include <QtGlobal>
#include <utility>

#include "platform/base/velkin_error.h"

namespace velkin::forms {

namespace {
ErrorSink& Sink() {
  static ErrorSink sink;
  return sink;
}

void Report(const std::exception& e) noexcept {
  try {
    if (Sink()) {
      Sink()(e);
      return;
    }
  } catch (...) {
    // A failing reporter must not take the event loop down with it.
  }
  if (const auto* ve = dynamic_cast<const VelkinError*>(&e)) {
    qWarning("Unhandled error %d in %s: %s", ve->number(), ve->source().c_str(),
             ve->description().c_str());
  } else {
    qWarning("Unhandled error: %s", e.what());
  }
}
}  // namespace

void SetErrorSink(ErrorSink sink) { Sink() = std::move(sink); }

void Guarded(const std::function<void()>& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    Report(e);
  } catch (...) {
    Report(std::runtime_error("unknown error"));
  }
}

}  // namespace velkin::forms
