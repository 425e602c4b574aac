/*
 * Builds the refusal text for a script that a publication does not list, or lists with another
 * SHA-256; a matching script gives an empty string.
 */
#include "schema/script_publication.h"

#include "platform/windows_1252_literal.h"

namespace vanta {

std::string ScriptPublicationRefusal(const ScriptPublication& publication, const std::string& programa,
                                     const std::string& versao, const std::string& sha256, const std::string& entry) {
  const auto listed = publication.sha256.find({programa, versao});
  const std::string release = std::to_string(publication.release);
  std::string what;
  // A missing (programa, versao) key and a different hash each get their own wording.
  if (listed == publication.sha256.end()) {
    what = "não consta da publicação "_cp1252 + release;
  } else if (listed->second != sha256) {
    what = "não confere com a publicação "_cp1252 + release;
  } else {
    return {};
  }
  return "O script " + versao + " de " + programa + " " + what + ": nada foi executado no banco " + entry + ".";
}

}  // namespace vanta
