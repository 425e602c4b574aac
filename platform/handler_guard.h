#pragma once

#include <functional>
#include <string>

// The application's default error handler: every window handler runs inside
// RunHandler, so no exception reaches the window toolkit. An error that
// escapes a handler is shown by the reporter (a message box, installed by the
// application) and the handler is abandoned; the program goes on.
namespace vanta {

using ErrorReporter = std::function<void(const std::string& messageCp1252)>;

// Replaces the reporter; the default writes the message to standard error.
void SetErrorReporter(ErrorReporter reporter);

// Runs `handler`; never throws.
void RunHandler(const std::function<void()>& handler) noexcept;

}  // namespace vanta
