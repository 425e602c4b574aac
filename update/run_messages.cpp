/*
 * Builds the texts of the run's server messages. Entry names and listing lines from the server
 * pass through EscapeControlCharacters before they are shown; folder names and reply codes are
 * inserted as they are.
 */
#include "update/run_messages.h"

#include "platform/strings.h"

namespace vanta {

std::string RefusedNameMessage(const std::string& name) {
  // Escaping keeps a server's control characters out of the message box.
  return "Arquivo \"" + EscapeControlCharacters(name) +
         "\" do servidor recusado: o nome não é de um arquivo da pasta de trabalho."_cp1252;
}

std::string ListingAbortedMessage(const std::string& folder, int replyCode) {
  return "A listagem da pasta \"" + folder + "\" do servidor foi interrompida (resposta " + std::to_string(replyCode) +
         ").";
}

std::string ListingTooLongMessage(const std::string& folder, const Error& tooLong) {
  return "A listagem da pasta \"" + folder + "\" do servidor passou do limite de " + ListingLimitText(tooLong) + ".";
}

std::string UnreadableListingMessage(const std::string& folder, const std::string& line) {
  // A message box holds a line, not a listing: a longer line is cut.
  constexpr std::size_t kShown = 200;
  // The cut comes before escaping, so the text shown may run longer than 200 characters. For
  // example, a 250-character line shows 200 characters plus "...", while a 200-character line is
  // shown whole.
  const std::string shown = line.size() > kShown ? line.substr(0, kShown) + "..." : line;
  return "A listagem da pasta \"" + folder + "\" do servidor tem uma linha ilegível: \""_cp1252 +
         EscapeControlCharacters(shown) + "\".";
}

}  // namespace vanta
