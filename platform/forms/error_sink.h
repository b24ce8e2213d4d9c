#pragma once

// Where an error that escapes an event handler goes. Handlers run from Qt's event loop, where an
// exception must not unwind; the program installs its error reporter here, and until then the
// error is written to the Qt log.

#include <exception>
#include <functional>

namespace velkin::forms {

using ErrorSink = std::function<void(const std::exception&)>;

void SetErrorSink(ErrorSink sink);

// Runs `f`, passing any exception it throws to the sink.
void Guarded(const std::function<void()>& f) noexcept;

}  // namespace velkin::forms
