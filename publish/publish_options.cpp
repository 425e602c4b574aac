/*
 * Turns the arguments after the program's name into PublishOptions and checks that the chosen mode
 * has what it needs. ParsePublishOptions walks the arguments once: catalogue options go to
 * TakeCatalogueOption, valued options to the setters of a static name table, the one bare argument
 * becomes the lumo folder, and any other argument starting with a dash is refused. RequireComplete
 * then applies the rules of each mode. Every refusal goes through RefuseCommandLine with a
 * Windows-1252 message.
 */
#include "publish/publish_options.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/error.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// A store's name as the manifest carries it (Windows-1252): not empty, no
// tab or other control character.
std::string Canary(const std::string& option, const std::string& utf8) {
  const std::string store = Cp1252FromUtf8(utf8);
  // The test runs on the Windows-1252 form the manifest will carry: bytes below 0x20, tab
  // included, and 0x7f are refused, so "LOJA 1" passes while an empty name or one holding a tab is
  // refused.
  const bool control = std::any_of(store.begin(), store.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (store.empty() || control) RefuseCommandLine("Valor inválido para "_cp1252 + option + ": \"" + store + "\".");
  return store;
}

using ValueSetter = std::function<void(PublishOptions&, const std::string& option, const std::string& value)>;

// Built once on the first call; each setter gets the option's own name so range errors can name
// it. Scalar options keep the last value given, while --canary accumulates.
const std::map<std::string, ValueSetter>& ValueOptions() {
  static const std::map<std::string, ValueSetter> options = {
      {"--secret-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.secretKey = v; }},
      {"--public-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.publicKey = v; }},
      {"--valid-days", [](PublishOptions& o, const std::string& n,
                          const std::string& v) { o.validDays = static_cast<int>(OptionNumber(n, v, 1, 3650)); }},
      {"--earlier", [](PublishOptions& o, const std::string&, const std::string& v) { o.earlier = v; }},
      {"--earlier-keep", [](PublishOptions& o, const std::string& n,
                            const std::string& v) { o.earlierKeep = static_cast<int>(OptionNumber(n, v, 2, 100)); }},
      {"--patch-level", [](PublishOptions& o, const std::string& n,
                           const std::string& v) { o.patchLevel = static_cast<int>(OptionNumber(n, v, 1, 19)); }},
      // A publication may start at 0% (its canaries only); a rollout widens.
      {"--percent",
       [](PublishOptions& o, const std::string& n, const std::string& v) {
         // The lower bound reads the mode already set: "rollout" is detected before the loop
         // starts, so under rollout --percent 0 is refused while publishing accepts 0.
         o.percent = static_cast<int>(OptionNumber(n, v, o.mode == PublishOptions::Mode::kRollout ? 1 : 0, 100));
       }},
      {"--canary",
       [](PublishOptions& o, const std::string& n, const std::string& v) { o.canaries.push_back(Canary(n, v)); }},
  };
  return options;
}

// Each check can refuse, in this order: the folder and the catalogue user in every mode, the
// secret key outside check, the public key with check, the percent with rollout, then the options
// that conflict with the mode.
void RequireComplete(const PublishOptions& options) {
  if (options.lumoFolder.empty()) RefuseCommandLine("Falta a pasta lumo a publicar.");
  if (options.catalogue.user.empty()) RefuseCommandLine("Falta o usuário do catálogo (--user)."_cp1252);
  if (options.mode != PublishOptions::Mode::kCheck && options.secretKey.empty())
    RefuseCommandLine("Falta a chave secreta do minisign (--secret-key).");
  if (options.mode == PublishOptions::Mode::kCheck && options.publicKey.empty())
    RefuseCommandLine("Falta a chave pública (--public-key)."_cp1252);
  if (options.mode == PublishOptions::Mode::kRollout && !options.percent)
    RefuseCommandLine("Falta a porcentagem de lojas a liberar (--percent).");
  if (options.mode == PublishOptions::Mode::kCheck && (options.percent || !options.canaries.empty()))
    RefuseCommandLine("--percent e --canary não valem com --check."_cp1252);
  if (options.mode == PublishOptions::Mode::kRollout && !options.canaries.empty())
    RefuseCommandLine("--canary vale só ao publicar."_cp1252);
}

}  // namespace

PublishOptions ParsePublishOptions(const std::vector<std::string>& args) {
  PublishOptions options;
  // "rollout" counts only as the first argument; anywhere else it is a bare argument and is taken
  // as the lumo folder or refused as a second one.
  const bool rollout = !args.empty() && args.front() == "rollout";
  if (rollout) options.mode = PublishOptions::Mode::kRollout;
  for (std::size_t i = rollout ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --help anywhere returns at once, before RequireComplete, so it works on an incomplete
    // command line; arguments after it are not read.
    if (arg == "--help" || arg == "-h") {
      options.mode = PublishOptions::Mode::kHelp;
      return options;
    }
    // Under rollout --check is not taken here and falls through to the later branches.
    if (arg == "--check" && !rollout) {
      options.mode = PublishOptions::Mode::kCheck;
    } else if (TakeCatalogueOption(args, i, options.catalogue)) {
      continue;
    } else if (const auto found = ValueOptions().find(arg); found != ValueOptions().end()) {
      found->second(options, arg, OptionValue(args, i));
    } else if (arg.starts_with("-")) {
      RefuseCommandLine("Opção desconhecida: "_cp1252 + Cp1252FromUtf8(arg) + ".");
    } else if (options.lumoFolder.empty()) {
      options.lumoFolder = arg;
    } else {
      RefuseCommandLine("Mais de uma pasta lumo: " + Cp1252FromUtf8(arg) + ".");
    }
  }
  RequireComplete(options);
  return options;
}

// The text is Windows-1252; RunPublishCommand converts it to UTF-8 when printing help.
std::string PublishUsage() {
  return std::string(
             "Uso:\n"
             "  vanta-publish [opções do catálogo] --secret-key ARQUIVO [--valid-days N]\n"
             "                [--earlier PASTA [--earlier-keep N] [--patch-level N]]\n"
             "                [--percent N] [--canary LOJA]... PASTA_LUMO\n"
             "  vanta-publish --check --public-key CHAVE [opções do catálogo] PASTA_LUMO\n"
             "  vanta-publish rollout --percent N [opções do catálogo] --secret-key ARQUIVO PASTA_LUMO\n"
             "\n"
             "Publica a pasta lumo do servidor de atualização: grava PASTA_LUMO/release.manifest (a "
             "publicação\n"
             "seguinte, com o tamanho e o SHA-256 de cada arquivo das cinco pastas e de cada script liberado do\n"
             "catálogo) e o assina com o minisign (uma senha por publicação). Com --check, confere a pasta\n"
             "publicada como uma loja a conferiria e diz o que ela recusaria. Com rollout, amplia a onda da\n"
             "publicação atual para N% das lojas (assinando-a de novo, com o mesmo número) enquanto menos de 2%\n"
             "das lojas que a informaram, e menos de 3, falharam nela; senão recusa e diz quais falharam.\n"
             "\n"_cp1252) +
         CatalogueOptionsUsage() +
         "  --secret-key ARQ    chave secreta do minisign\n"
         "  --valid-days N      dias de validade da publicação (14)\n"
         "  --public-key CHAVE  com --check: a linha base64 da chave pública (UpdatePublicKey) ou o arquivo .pub\n"
         "  --earlier PASTA     pasta do publicador com as publicações anteriores: guarda nela cada arquivo\n"
         "                      publicado e faz remendos (zstd) a partir das versões guardadas\n"
         "  --earlier-keep N    versões guardadas por arquivo, a publicada incluída (3)\n"
         "  --patch-level N     nível de compressão dos remendos, de 1 a 19 (12)\n"
         "  --percent N         a parte das lojas (em %) que recebe a publicação: ao publicar, de 0 a 100\n"
         "                      (sem ela, todas); com rollout, a nova parte, de 1 a 100\n"
         "  --canary LOJA       ao publicar: uma loja (StoreId) que a recebe seja qual for a parte\n"
         "\n"
         "Saída: 0 tudo certo; 1 publicação recusada ou não gravada; 2 linha de comando inválida.\n"_cp1252;
}

}  // namespace vanta
