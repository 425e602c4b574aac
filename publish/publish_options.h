#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "publish/catalogue_options.h"
#include "publish/catalogue_scripts.h"
#include "publish/earlier_publications.h"
#include "publish/patch_maker.h"

// The command line of vanta-publish:
//   vanta-publish [catalogue options] --secret-key FILE [--valid-days N]
//                 [--earlier DIR [--earlier-keep N] [--patch-level N]]
//                 [--percent N] [--canary STORE]... LUMO
//   vanta-publish --check --public-key KEY [catalogue options] LUMO
//   vanta-publish rollout --percent N [catalogue options] --secret-key FILE LUMO
//   vanta-publish --help
// Catalogue options: --host H (127.0.0.1), --port N (3306), --database D
// (sistema_my), --user U (required). The catalogue's password is read from
// the environment variable kPasswordVariable, never from the command line.
// "rollout" is a command only as the first argument.
namespace vanta {

inline constexpr int kDefaultValidDays = 14;

struct PublishOptions {
  enum class Mode { kPublish, kCheck, kRollout, kHelp };
  Mode mode = Mode::kPublish;
  std::filesystem::path lumoFolder;
  CatalogueAddress catalogue;  // password left empty: see ReadCataloguePassword
  std::filesystem::path secretKey;
  int validDays = kDefaultValidDays;
  std::string publicKey;  // a base64 key line, or the path of a .pub file
  // The folder of earlier publications (earlier_publications.h); empty: no
  // patches are made and nothing is kept.
  std::filesystem::path earlier;
  int earlierKeep = kDefaultEarlierKeep;
  int patchLevel = kDefaultPatchLevel;
  // Publishing: the share of stores the new publication reaches first, 0 to
  // 100 (none: every store); rollout: the share to widen it to, 1 to 100.
  std::optional<int> percent;
  // Publishing: the stores that take the publication whatever the share
  // (Windows-1252).
  std::vector<std::string> canaries;
};

// The options of `args` (the arguments after the program's name). Raises
// vanta::Error with code kUsage and a message naming the problem: an unknown
// option, an option without its value, a value that is not a number in range,
// a missing folder, user, key, percent; a password given as an option.
PublishOptions ParsePublishOptions(const std::vector<std::string>& args);

// The usage text.
std::string PublishUsage();

}  // namespace vanta
