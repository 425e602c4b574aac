#include "schema/script_publication.h"

#include "platform/sha256.h"

namespace vanta {

std::string ScriptPublicationRefusal(const ScriptPublication& publication, const std::string& programa,
                                     const std::string& versao, const std::string& text, const std::string& entry) {
  const auto listed = publication.sha256.find({programa, versao});
  const std::string release = std::to_string(publication.release);
  std::string what;
  if (listed == publication.sha256.end()) {
    what = "n\xE3o consta da publica\xE7\xE3o " + release;
  } else if (listed->second != Sha256Hex(text)) {
    what = "n\xE3o confere com a publica\xE7\xE3o " + release;
  } else {
    return {};
  }
  return "O script " + versao + " de " + programa + " " + what + ": nada foi executado no banco " + entry + ".";
}

}  // namespace vanta
