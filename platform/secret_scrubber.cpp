#include "platform/secret_scrubber.h"

#include <algorithm>
#include <cctype>

namespace vanta {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The words that name a password; found inside longer names too
// ("CataloguePassword", "senha_ftp").
constexpr std::string_view kPasswordWords[] = {"password", "passwd", "senha", "secret", "pwd"};

// Where the value after a password-like name at `at` begins and ends, when
// there is one: [valueBegin, valueEnd) is replaced.
struct ValueSpan {
  std::size_t begin = 0, end = 0;
};

// The value that follows position `i` (just after a name): an optional
// closing quote of the name, blanks, "=" or ":", blanks, then a quoted or
// bare value; or, with `allowBlankSeparator`, a value after blanks alone.
bool FindValue(std::string_view text, std::size_t i, bool allowBlankSeparator, ValueSpan& span) {
  if (i < text.size() && IsQuote(text[i])) ++i;  // "CataloguePassword"="..."
  const std::size_t afterName = i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool separated = false;
  if (i < text.size() && (text[i] == '=' || text[i] == ':')) {
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    separated = true;
  } else if (i < text.size() && IsQuote(text[i]) && i > afterName) {
    separated = true;  // SQL: PASSWORD 'x'
  } else if (allowBlankSeparator && i > afterName) {
    separated = true;  // FTP: PASS x
  }
  if (!separated || i >= text.size()) return false;
  if (IsQuote(text[i])) {
    const char quote = text[i];
    const std::size_t close = text.find(quote, i + 1);
    span = {i + 1, close == std::string_view::npos ? text.size() : close};
    return true;
  }
  std::size_t end = i;
  while (end < text.size() && !IsSpace(text[end]) && text[end] != '\r' && text[end] != '\n' && text[end] != ';' &&
         text[end] != ',' && text[end] != ')' && !IsQuote(text[end])) {
    ++end;
  }
  if (end == i) return false;
  span = {i, end};
  return true;
}

// Hides the values of password-like names.
std::string HidePasswordValues(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t nameEnd = 0;
    bool ftpCommand = false;
    for (std::string_view word : kPasswordWords) {
      if (StartsWithNoCase(text, i, word)) {
        nameEnd = i + word.size();
        break;
      }
    }
    // The FTP command PASS as a word of its own.
    if (nameEnd == 0 && StartsWithNoCase(text, i, "pass") && (i == 0 || !IsWordChar(text[i - 1])) &&
        (i + 4 == text.size() || !IsWordChar(text[i + 4]))) {
      nameEnd = i + 4;
      ftpCommand = true;
    }
    if (nameEnd == 0) continue;
    while (nameEnd < text.size() && IsWordChar(text[nameEnd])) ++nameEnd;
    ValueSpan span;
    if (!FindValue(text, nameEnd, ftpCommand, span) || span.begin < copied) continue;
    out.append(text.substr(copied, span.begin - copied));
    out += kScrubbedSecret;
    copied = span.end;
    i = span.end == 0 ? 0 : span.end - 1;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace

void SecretScrubber::AddSecret(std::string_view value) {
  if (value.empty()) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (std::find(secrets_.begin(), secrets_.end(), value) != secrets_.end()) return;
  secrets_.emplace_back(value);
  // Longer first, so that a secret that holds a shorter one is hidden whole.
  std::stable_sort(secrets_.begin(), secrets_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretScrubber::ScrubKnown(std::string_view text) const {
  std::string result(text);
  std::lock_guard<std::mutex> guard(mutex_);
  for (const std::string& secret : secrets_) {
    for (std::size_t at = result.find(secret); at != std::string::npos; at = result.find(secret, at)) {
      result.replace(at, secret.size(), kScrubbedSecret);
      at += std::string_view(kScrubbedSecret).size();
    }
  }
  return result;
}

std::string SecretScrubber::Scrub(std::string_view text) const { return HidePasswordValues(ScrubKnown(text)); }

SecretScrubber& ProgramSecrets() {
  static SecretScrubber scrubber;
  return scrubber;
}

std::string WithoutSecrets(std::string_view text) { return ProgramSecrets().Scrub(text); }

std::string WithoutKnownSecrets(std::string_view text) { return ProgramSecrets().ScrubKnown(text); }

}  // namespace vanta
