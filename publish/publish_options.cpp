#include "publish/publish_options.h"

#include <functional>
#include <map>

#include "platform/error.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

using ValueSetter = std::function<void(PublishOptions&, const std::string& option, const std::string& value)>;

const std::map<std::string, ValueSetter>& ValueOptions() {
  static const std::map<std::string, ValueSetter> options = {
      {"--secret-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.secretKey = v; }},
      {"--public-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.publicKey = v; }},
      {"--valid-days", [](PublishOptions& o, const std::string& n,
                          const std::string& v) { o.validDays = static_cast<int>(OptionNumber(n, v, 1, 3650)); }},
      {"--percent", [](PublishOptions& o, const std::string& n,
                       const std::string& v) { o.percent = static_cast<int>(OptionNumber(n, v, 1, 100)); }},
  };
  return options;
}

void RequireComplete(const PublishOptions& options) {
  if (options.lumoFolder.empty()) RefuseCommandLine("Falta a pasta lumo a publicar.");
  if (options.catalogue.user.empty()) RefuseCommandLine("Falta o usuário do catálogo (--user)."_cp1252);
  if (options.mode != PublishOptions::Mode::kCheck && options.secretKey.empty())
    RefuseCommandLine("Falta a chave secreta do minisign (--secret-key).");
  if (options.mode == PublishOptions::Mode::kCheck && options.publicKey.empty())
    RefuseCommandLine("Falta a chave pública (--public-key)."_cp1252);
  if (options.mode == PublishOptions::Mode::kRollout && options.percent == 0)
    RefuseCommandLine("Falta a porcentagem de lojas a liberar (--percent).");
}

}  // namespace

PublishOptions ParsePublishOptions(const std::vector<std::string>& args) {
  PublishOptions options;
  const bool rollout = !args.empty() && args.front() == "rollout";
  if (rollout) options.mode = PublishOptions::Mode::kRollout;
  for (std::size_t i = rollout ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.mode = PublishOptions::Mode::kHelp;
      return options;
    }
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

std::string PublishUsage() {
  return std::string(
             "Uso:\n"
             "  vanta-publish [opções do catálogo] --secret-key ARQUIVO [--valid-days N] PASTA_LUMO\n"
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
         "  --percent N         com rollout: a parte das lojas a liberar, de 1 a 100\n"
         "\n"
         "Saída: 0 tudo certo; 1 publicação recusada ou não gravada; 2 linha de comando inválida.\n"_cp1252;
}

}  // namespace vanta
