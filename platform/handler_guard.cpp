/*
 * Runs each window handler inside a try block and turns any exception that escapes it into a
 * Windows-1252 message. The message goes to a replaceable reporter, whose default converts it to
 * UTF-8 and prints it to standard error.
 */
#include "platform/handler_guard.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/error.h"
#include "platform/text_encoding.h"

namespace vanta {

namespace {

ErrorReporter& Reporter() {
  static ErrorReporter reporter = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", Utf8FromCp1252(message).c_str());
  };
  return reporter;
}

}  // namespace

void SetErrorReporter(ErrorReporter reporter) { Reporter() = std::move(reporter); }

void RunHandler(const std::function<void()>& handler) noexcept {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "Erro desconhecido.";
  }
  // A reporter that throws must not break the noexcept promise, so its failure falls back to
  // printing the message directly.
  try {
    Reporter()(message);
  } catch (...) {
    std::fprintf(stderr, "%s\n", Utf8FromCp1252(message).c_str());
  }
}

}  // namespace vanta
