#include "i18n/testing/key_scan.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvane::i18n {
namespace {

constexpr std::array<std::string_view, 34> kFeatures{
    "app",      "app_lock", "assistant", "cli",      "common",   "connection", "credential", "docker",   "editor",
    "explorer", "forward",  "gpu",       "history",  "host",     "k8s",        "monitor",    "netstat",  "processes",
    "project",  "secrets",  "serial",    "services", "settings", "sftp",       "shared",     "snippets", "ssh",
    "sync",     "telnet",   "terminal",  "tmux",     "tools",    "update",     "workspace"};

constexpr std::array<std::string_view, 24> kFileExtensions{
    "json", "db",  "sqlite", "txt", "log",      "exe",  "svg", "png",  "sh",  "md",   "toml", "yaml",
    "yml",  "xsh", "old",    "tmp", "filepart", "lock", "zip", "html", "ini", "conf", "cfg",  "pub"};

enum class Kind { Identifier, String, Punct };

struct Token {
  Kind kind;
  std::string_view text;  // a string's contents without the quotes
  int line;
};

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A small C++ lexer: enough to skip comments, character literals and raw strings.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  int line = 1;
  std::size_t i = 0;
  const auto count_lines = [&](std::size_t from, std::size_t to) {
    line += static_cast<int>(
        std::count(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (s.substr(i, 2) == "//") {
      i = s.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (s.substr(i, 2) == "/*") {
      const auto end = s.find("*/", i + 2);
      const auto stop = end == std::string_view::npos ? s.size() : end + 2;
      count_lines(i, stop);
      i = stop;
      continue;
    }
    if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !ident_char(s[i - 1]))) {
      const auto open = s.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string close = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
      const auto end = s.find(close, open);
      const auto stop = end == std::string_view::npos ? s.size() : end + close.size();
      count_lines(i, stop);
      i = stop;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      const auto end = std::min(j, s.size());
      if (c == '"') out.push_back({Kind::String, s.substr(i + 1, end - i - 1), line});
      i = end + 1;
      continue;
    }
    if (ident_char(c)) {
      std::size_t j = i;
      while (j < s.size() && ident_char(s[j])) ++j;
      out.push_back({Kind::Identifier, s.substr(i, j - i), line});
      i = j;
      continue;
    }
    out.push_back({Kind::Punct, s.substr(i, 1), line});
    ++i;
  }
  return out;
}

bool key_shaped(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  int segments = 1;
  char prev = '.';
  for (const char c : text) {
    if (c == '.') {
      if (prev == '.') return false;
      ++segments;
    } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
    prev = c;
  }
  return prev != '.' && segments >= 2 && segments <= 5;
}

bool names_feature(std::string_view text) {
  const auto first = text.substr(0, text.find('.'));
  const auto last = text.substr(text.rfind('.') + 1);
  return std::find(kFeatures.begin(), kFeatures.end(), first) != kFeatures.end() &&
         std::find(kFileExtensions.begin(), kFileExtensions.end(), last) == kFileExtensions.end();
}

bool is_punct(const std::vector<Token>& t, std::size_t i, char c) {
  return i < t.size() && t[i].kind == Kind::Punct && t[i].text[0] == c;
}

// The index of the string literal that is the call's argument of interest, or npos.
std::size_t call_argument(const std::vector<Token>& t, std::size_t name) {
  if (!is_punct(t, name + 1, '(')) return std::string::npos;
  std::size_t i = name + 2;
  if (t[name].text == "translate") {
    // Skip the first argument up to its comma at depth zero.
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (is_punct(t, i, '('))
        ++depth;
      else if (is_punct(t, i, ')')) {
        if (depth-- == 0) return std::string::npos;
      } else if (depth == 0 && is_punct(t, i, ','))
        break;
    }
    ++i;
  }
  return i < t.size() && t[i].kind == Kind::String ? i : std::string::npos;
}

// Lines (1-based) that carry the marker that exempts their literals from form 2.
std::vector<bool> exempt_lines(std::string_view source) {
  std::vector<bool> out{false};
  std::size_t start = 0;
  while (start <= source.size()) {
    const auto end = std::min(source.find('\n', start), source.size());
    out.push_back(source.substr(start, end - start).find("// not a translation key") != std::string_view::npos);
    start = end + 1;
  }
  return out;
}

bool prefix_shaped(std::string_view text) {
  if (text.size() < 2 || !text.ends_with('.')) return false;
  const std::string_view head = text.substr(0, text.size() - 1);
  if (head.find('.') == std::string_view::npos) {
    // One segment: a feature's name alone.
    return std::find(kFeatures.begin(), kFeatures.end(), head) != kFeatures.end();
  }
  return key_shaped(head) && names_feature(head);
}

// A literal right after a string prefix such as u8 is not plain.
bool string_prefix(const std::vector<Token>& tokens, std::size_t i) {
  if (i == 0) return false;
  const Token& before = tokens[i - 1];
  return before.kind == Kind::Identifier && before.line == tokens[i].line &&
         (before.text == "u8" || before.text == "u" || before.text == "U" || before.text == "L");
}

}  // namespace

std::vector<std::string> scan_key_prefixes(std::string_view source) {
  std::vector<std::string> out;
  const auto tokens = tokenize(source);
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == Kind::String && prefix_shaped(tokens[i].text) && !string_prefix(tokens, i))
      out.emplace_back(tokens[i].text);
  return out;
}

std::vector<std::string> scan_key_literals(std::string_view source) {
  std::vector<std::string> out;
  const auto tokens = tokenize(source);
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == Kind::String && key_shaped(tokens[i].text) && !string_prefix(tokens, i))
      out.emplace_back(tokens[i].text);
  return out;
}

std::vector<KeyUse> scan_keys(std::string_view source) {
  const auto tokens = tokenize(source);
  const auto exempt = exempt_lines(source);
  std::vector<KeyUse> out;
  std::vector<bool> taken(tokens.size(), false);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    if (t.kind != Kind::Identifier) continue;
    if (t.text != "localize" && t.text != "plural_key" && t.text != "has_translation" && t.text != "translate")
      continue;
    const auto arg = call_argument(tokens, i);
    if (arg == std::string::npos) continue;
    taken[arg] = true;
    out.push_back({std::string(tokens[arg].text), tokens[arg].line, t.text == "plural_key"});
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    if (taken[i] || t.kind != Kind::String || !key_shaped(t.text) || !names_feature(t.text)) continue;
    if (static_cast<std::size_t>(t.line) < exempt.size() && exempt[static_cast<std::size_t>(t.line)]) continue;
    if (string_prefix(tokens, i)) continue;
    out.push_back({std::string(t.text), t.line, true});
  }
  std::sort(out.begin(), out.end(), [](const KeyUse& a, const KeyUse& b) { return a.line < b.line; });
  return out;
}

}  // namespace korvane::i18n
