/*
 * Command-line helpers shared by the tools. TakeCatalogueOption walks an argument index through
 * args and fills a CatalogueAddress. Bad values are thrown as Error with kUsage. RunTool turns
 * whatever a tool's body throws into a message and an exit status. Messages are built in
 * Windows-1252 and converted to UTF-8 only when written.
 */
#include "publish/catalogue_options.h"

#include <charconv>
#include <cstdlib>
#include <exception>

#include "platform/error.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

void RefuseCommandLine(const std::string& message) { throw Error(ErrorCode::kUsage, message); }

long OptionNumber(const std::string& option, const std::string& text, long low, long high) {
  long value = 0;
  // from_chars must consume the whole text, so "12x", " 12", "+12" and an empty text are refused.
  // A value outside low to high is refused too, e.g. "0" for --port against 1 to 65535.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high)
    RefuseCommandLine("Valor inválido para "_cp1252 + option + ": \"" + Cp1252FromUtf8(text) + "\" (de " +
                      std::to_string(low) + " a " + std::to_string(high) + ").");
  return value;
}

const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& at) {
  // `at` indexes the option itself. When it is the last argument there is no value, and args[at]
  // names the option in the message. Otherwise `at` ends on the value, so the caller's loop goes
  // on after it.
  if (at + 1 >= args.size()) RefuseCommandLine("Falta o valor de " + args[at] + ".");
  return args[++at];
}

bool TakeCatalogueOption(const std::vector<std::string>& args, std::size_t& at, CatalogueAddress& address) {
  const std::string& arg = args[at];
  // This test comes first so that "--password=x" is refused outright. Otherwise it would return
  // false like any argument that is not a catalogue option.
  if (arg == "--password" || arg.starts_with("--password="))
    RefuseCommandLine(
        std::string("A senha do catálogo não é aceita na linha de comando: use a variável de ambiente "_cp1252) +
        kPasswordVariable + ".");
  if (arg == "--host") {
    address.host = OptionValue(args, at);
  } else if (arg == "--port") {
    // The 1 to 65535 range check makes the cast to unsigned lossless.
    address.port = static_cast<unsigned>(OptionNumber(arg, OptionValue(args, at), 1, 65535));
  } else if (arg == "--database") {
    address.database = OptionValue(args, at);
  } else if (arg == "--user") {
    address.user = OptionValue(args, at);
  } else {
    return false;
  }
  return true;
}

std::string CataloguePasswordFromEnvironment() {
  const char* password = std::getenv(kPasswordVariable);
  return password == nullptr ? std::string() : std::string(password);
}

std::string CatalogueOptionsUsage() {
  return std::string(
             "  --host HOST         servidor do catálogo (127.0.0.1)\n"
             "  --port PORTA        porta do catálogo (3306)\n"
             "  --database BANCO    banco do catálogo (sistema_my)\n"
             "  --user USUÁRIO      usuário do catálogo; a senha vem da variável de ambiente "_cp1252) +
         kPasswordVariable + "\n";
}

int RunTool(const std::function<int()>& body, const std::string& usage, std::ostream& err, int failedStatus,
            int usageStatus) {
  try {
    return body();
  } catch (const Error& e) {
    err << Utf8FromCp1252(e.Message()) << '\n';
    if (e.Code() != ErrorCode::kUsage) return failedStatus;
    err << Utf8FromCp1252(usage);
    return usageStatus;
  } catch (const std::exception& e) {
    err << Utf8FromCp1252(e.what()) << '\n';
    return failedStatus;
  }
}

}  // namespace vanta
