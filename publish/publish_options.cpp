#include "publish/publish_options.h"

#include <charconv>
#include <functional>
#include <map>

#include "platform/error.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Error(ErrorCode::kUsage, message); }

long Number(const std::string& option, const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high)
    Refuse("Valor inválido para "_cp1252 + option + ": \"" + Cp1252FromUtf8(text) + "\" (de " + std::to_string(low) +
           " a " + std::to_string(high) + ").");
  return value;
}

using ValueSetter = std::function<void(PublishOptions&, const std::string& option, const std::string& value)>;

const std::map<std::string, ValueSetter>& ValueOptions() {
  static const std::map<std::string, ValueSetter> options = {
      {"--host", [](PublishOptions& o, const std::string&, const std::string& v) { o.catalogue.host = v; }},
      {"--port", [](PublishOptions& o, const std::string& n,
                    const std::string& v) { o.catalogue.port = static_cast<unsigned>(Number(n, v, 1, 65535)); }},
      {"--database", [](PublishOptions& o, const std::string&, const std::string& v) { o.catalogue.database = v; }},
      {"--user", [](PublishOptions& o, const std::string&, const std::string& v) { o.catalogue.user = v; }},
      {"--secret-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.secretKey = v; }},
      {"--public-key", [](PublishOptions& o, const std::string&, const std::string& v) { o.publicKey = v; }},
      {"--valid-days", [](PublishOptions& o, const std::string& n,
                          const std::string& v) { o.validDays = static_cast<int>(Number(n, v, 1, 3650)); }},
      {"--earlier", [](PublishOptions& o, const std::string&, const std::string& v) { o.earlier = v; }},
      {"--earlier-keep", [](PublishOptions& o, const std::string& n,
                            const std::string& v) { o.earlierKeep = static_cast<int>(Number(n, v, 2, 100)); }},
      {"--patch-level", [](PublishOptions& o, const std::string& n,
                           const std::string& v) { o.patchLevel = static_cast<int>(Number(n, v, 1, 19)); }},
  };
  return options;
}

void RequireComplete(const PublishOptions& options) {
  if (options.lumoFolder.empty()) Refuse("Falta a pasta lumo a publicar.");
  if (options.catalogue.user.empty()) Refuse("Falta o usuário do catálogo (--user)."_cp1252);
  if (options.mode == PublishOptions::Mode::kPublish && options.secretKey.empty())
    Refuse("Falta a chave secreta do minisign (--secret-key).");
  if (options.mode == PublishOptions::Mode::kCheck && options.publicKey.empty())
    Refuse("Falta a chave pública (--public-key)."_cp1252);
}

}  // namespace

PublishOptions ParsePublishOptions(const std::vector<std::string>& args) {
  PublishOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.mode = PublishOptions::Mode::kHelp;
      return options;
    }
    if (arg == "--check") {
      options.mode = PublishOptions::Mode::kCheck;
    } else if (arg == "--password" || arg.starts_with("--password=")) {
      Refuse(std::string("A senha do catálogo não é aceita na linha de comando: use a variável de ambiente "_cp1252) +
             kPasswordVariable + ".");
    } else if (const auto found = ValueOptions().find(arg); found != ValueOptions().end()) {
      if (i + 1 >= args.size()) Refuse("Falta o valor de " + arg + ".");
      found->second(options, arg, args[++i]);
    } else if (arg.starts_with("-")) {
      Refuse("Opção desconhecida: "_cp1252 + Cp1252FromUtf8(arg) + ".");
    } else if (options.lumoFolder.empty()) {
      options.lumoFolder = arg;
    } else {
      Refuse("Mais de uma pasta lumo: " + Cp1252FromUtf8(arg) + ".");
    }
  }
  RequireComplete(options);
  return options;
}

std::string PublishUsage() {
  return std::string(
             "Uso:\n"
             "  vanta-publish [opções do catálogo] --secret-key ARQUIVO [--valid-days N]\n"
             "                [--earlier PASTA [--earlier-keep N] [--patch-level N]] PASTA_LUMO\n"
             "  vanta-publish --check --public-key CHAVE [opções do catálogo] PASTA_LUMO\n"
             "\n"
             "Publica a pasta lumo do servidor de atualização: grava PASTA_LUMO/release.manifest (a "
             "publicação\n"
             "seguinte, com o tamanho e o SHA-256 de cada arquivo das cinco pastas e de cada script liberado do\n"
             "catálogo) e o assina com o minisign (uma senha por publicação). Com --check, confere a pasta\n"
             "publicada como uma loja a conferiria e diz o que ela recusaria.\n"
             "\n"
             "  --host HOST         servidor do catálogo (127.0.0.1)\n"
             "  --port PORTA        porta do catálogo (3306)\n"
             "  --database BANCO    banco do catálogo (sistema_my)\n"
             "  --user USUÁRIO      usuário do catálogo; a senha vem da variável de ambiente "_cp1252) +
         kPasswordVariable +
         "\n"
         "  --secret-key ARQ    chave secreta do minisign\n"
         "  --valid-days N      dias de validade da publicação (14)\n"
         "  --public-key CHAVE  com --check: a linha base64 da chave pública (UpdatePublicKey) ou o arquivo .pub\n"
         "  --earlier PASTA     pasta do publicador com as publicações anteriores: guarda nela cada arquivo\n"
         "                      publicado e faz remendos (zstd) a partir das versões guardadas\n"
         "  --earlier-keep N    versões guardadas por arquivo, a publicada incluída (3)\n"
         "  --patch-level N     nível de compressão dos remendos, de 1 a 19 (12)\n"
         "\n"
         "Saída: 0 tudo certo; 1 publicação recusada ou não gravada; 2 linha de comando inválida.\n"_cp1252;
}

}  // namespace vanta
