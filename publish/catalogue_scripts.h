#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/alias_database.h"

// The released scripts of the script catalogue, as a publication lists them:
// each script's key and version and the bytes of its text exactly as a
// store's catalogue connection reads them (the same driver, character set
// and statement as the schema stage), so that the hash taken here is the one
// a store takes before it runs the script.
namespace vanta {

// Where the catalogue is. The password never travels on a command line: the
// caller takes it from the environment.
struct CatalogueAddress {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string database = "sistema_my";
  std::string user;
  std::string password;
};

// A connection to the catalogue at `address` with the stores' driver and
// character set (latin1). Raises AliasDatabaseError with the driver's text
// when the catalogue cannot be reached.
std::unique_ptr<AliasDatabase::Backend> ConnectCatalogue(const CatalogueAddress& address);

// One released script (texts as the connection gives them, Windows-1252).
struct ReleasedScript {
  std::string programa;
  std::string versao;
  std::string text;  // `texto` of the first row with this key and version
};

// Every script with liberado = 'S', ordered by key and version (each pair
// once). Raises AliasDatabaseError with the driver's text when the catalogue
// cannot be reached or read.
std::vector<ReleasedScript> ReadReleasedScripts(const CatalogueAddress& address);

}  // namespace vanta
