#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// The catalogue scripts a signed publication lists, by the SHA-256 of their
// text: with one set, the schema stage runs on a database only when every
// pending script of it is listed with the hash of the text the catalogue
// gives. Texts are Windows-1252.
namespace vanta {

struct ScriptPublication {
  std::int64_t release = 0;
  // SHA-256 (lower-case hex) by (programa, versao).
  std::map<std::pair<std::string, std::string>, std::string> sha256;
};

// Empty when the script `versao` of `programa`, whose catalogue text has
// the SHA-256 `sha256` (Sha256Hex), is listed in `publication` with that
// hash; otherwise the
// message that names the program, the version and the publication, e.g.
// "O script 0105 de LUMOFILIAIS não confere com a publicação 42: nada foi
// executado no banco F-LOJA1." (or "não consta da publicação 42").
std::string ScriptPublicationRefusal(const ScriptPublication& publication, const std::string& programa,
                                     const std::string& versao, const std::string& sha256, const std::string& entry);

}  // namespace vanta
