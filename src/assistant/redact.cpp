#include "assistant/redact.h"

#include <re2/re2.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::assistant {
namespace {

struct Recogniser {
  const char* pattern;
  int group;  // 0: the whole match is the secret; 1: only the first group is
};

// A private key (PEM, or an OpenPGP armoured block) goes first and whole, before the token
// patterns can cut into it.
constexpr std::array<Recogniser, 12> kRecognisers = {{
    {R"((?s)-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----.*?(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))",
     0},
    {R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)", 0},
    {R"(\bgh[pousr]_[A-Za-z0-9]{30,}\b)", 0},
    {R"(\bgithub_pat_[A-Za-z0-9_]{20,}\b)", 0},
    {R"(\bglpat-[A-Za-z0-9_-]{20,}\b)", 0},
    {R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)", 0},
    {R"(\bsk-[A-Za-z0-9_-]{20,}\b)", 0},
    {R"(\beyJ[A-Za-z0-9_-]{7,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)", 0},
    {R"((?i)\b(?:authorization:\s*(?:bearer|basic)|bearer)\s+([A-Za-z0-9._~+/=-]{12,}))", 1},
    {R"((?i)\b[a-z0-9_]*?(?:password|passwd|pwd|passphrase|secret|token|api[_-]?key|access[_-]?key|client[_-]?secret)["']?\s*[:=]\s*["']?([^\s"',;\[][^\s"',;]{3,}))",
     1},
    {R"((?i)\b(?:mysql|mysqladmin|mysqldump|mariadb)\b[^\n]*?\s-p([^\s-][^\s]*))", 1},
    {R"((?i)\b[a-z][a-z0-9+.-]*://[^\s:/@]+:([^\s@/]+)@)", 1},
}};

// RE2's \s is ASCII only: a no-break or ideographic space after "Bearer" or around "="
// would let the secret through. Each \s becomes white space as Unicode defines it, in a
// class of its own or inside the class it stands in. (RE2's \b stays ASCII: a letter of
// another script next to a token then counts as a boundary, which removes more, not less.)
std::string with_unicode_white(std::string_view pattern) {
  constexpr std::string_view kWhite = R"(\t\n\v\f\r\x{85}\p{Z})";
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        out += in_class ? std::string(kWhite) : "[" + std::string(kWhite) + "]";
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
      continue;
    }
    if (c == '[' && !in_class)
      in_class = true;
    else if (c == ']' && in_class)
      in_class = false;
    out += c;
  }
  return out;
}

const std::vector<std::unique_ptr<RE2>>& compiled() {
  static const auto patterns = [] {
    std::vector<std::unique_ptr<RE2>> out;
    RE2::Options options;
    options.set_log_errors(false);
    for (const auto& r : kRecognisers) out.push_back(std::make_unique<RE2>(with_unicode_white(r.pattern), options));
    return out;
  }();
  return patterns;
}

std::string replace_all(const RE2& re, int group, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::array<re2::StringPiece, 2> found;
  std::size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, found.data(), 2)) {
    const std::size_t start = std::size_t(found[0].data() - text.data());
    const std::size_t end = start + found[0].size();
    out.append(text.substr(pos, start - pos));
    if (group == 1 && found[1].data()) {
      const std::size_t secret = std::size_t(found[1].data() - text.data());
      out.append(text.substr(start, secret - start));
      out.append(kSecretRemoved);
      out.append(text.substr(secret + found[1].size(), end - secret - found[1].size()));
    } else {
      out.append(kSecretRemoved);
    }
    if (end == start) {
      // None of the patterns matches empty text; a step keeps a future one from looping.
      if (start < text.size()) out.push_back(text[start]);
      pos = start + 1;
    } else {
      pos = end;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string current(text);
  for (std::size_t i = 0; i < kRecognisers.size(); ++i) {
    const RE2& re = *compiled()[i];
    if (!re.ok() || !RE2::PartialMatch(current, re)) continue;
    current = replace_all(re, kRecognisers[i].group, current);
  }
  return current;
}

}  // namespace korvane::assistant
