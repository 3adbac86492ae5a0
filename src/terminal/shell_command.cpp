/*
 * Turns command text into argument words, quotes text in the other direction, and finds the shells
 * installed on this computer. Splitting and quoting work on the string alone. Discovery asks the
 * password database, /etc/shells and PATH, and accepts a candidate once executable_file agrees. No
 * state is kept between calls, so a later call sees shells installed meanwhile.
 */
#include "terminal/shell_command.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "base/unicode.h"

namespace korvane::terminal {
namespace {

// The regular-file test matters because folders usually carry execute permission too and would
// pass access() alone. stat follows links, so a link to a program counts.
bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Takes any character from 0x80 up, white space included, so shell_quote tests for Unicode white
// space before asking here.
bool plain_word_char(char32_t c) {
  if (c >= 0x80) return true;  // letters and digits of other scripts; quoting them changes nothing
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("/._-+@%:,=~").find(char(c)) != std::string_view::npos;
}

std::optional<std::string> login_shell() {
  // The strings in pw point into this buffer, so the shell is copied out before the function
  // returns. An entry too large for it makes the lookup fail, which counts as no login shell.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_shell) return std::nullopt;
  std::string shell = pw.pw_shell;
  // Accounts that may not log in carry a shell that only says so.
  if (shell.empty() || shell.ends_with("/nologin") || shell.ends_with("/false") || !executable_file(shell))
    return std::nullopt;
  return shell;
}

std::vector<std::string> etc_shells() {
  std::vector<std::string> out;
  std::ifstream in("/etc/shells");
  std::string line;
  while (std::getline(in, line)) {
    auto text = base::trim_unicode_white(line);
    // Demanding a leading slash also skips the "#" comment lines of the file.
    if (text.empty() || text.front() != '/') continue;
    std::string path(text);
    if (executable_file(path)) out.push_back(path);
  }
  return out;
}

constexpr std::string_view kKnownShells[] = {"bash", "zsh", "fish", "sh"};

}  // namespace

std::optional<std::vector<std::string>> split_shell_command(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted word from no word at all: "" yields one empty argument, while blanks
  // yield none.
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    auto decoded = base::decode_utf8(text, pos);
    // A malformed byte is stepped over singly. The replacement character merely steers the
    // branches below; the word receives the original byte through raw.
    if (!decoded) pos = start + 1;
    char32_t c = decoded.value_or(0xFFFD);
    std::string_view raw = text.substr(start, pos - start);
    if (decoded && base::is_unicode_white_space(c)) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (pos >= text.size()) return std::nullopt;
      std::size_t next = pos;
      // Finds the end of the whole escaped character, so a multi-byte one is not cut after its
      // first byte.
      if (!base::decode_utf8(text, next)) next = pos + 1;
      if (text[pos] != '\n') word += text.substr(pos, next - pos);  // backslash-newline joins lines
      pos = next;
    } else if (c == '\'') {
      auto close = text.find('\'', pos);
      if (close == std::string_view::npos) return std::nullopt;
      word += text.substr(pos, close - pos);
      pos = close + 1;
    } else if (c == '"') {
      for (;;) {
        if (pos >= text.size()) return std::nullopt;
        char q = text[pos];
        if (q == '"') {
          ++pos;
          break;
        }
        // Before other characters the backslash stays, so "\n" typed in double quotes remains two
        // characters. A backslash at the very end is kept here, and the next round then reports
        // the open quote.
        if (q == '\\' && pos + 1 < text.size() &&
            std::string_view("$`\"\\\n").find(text[pos + 1]) != std::string_view::npos) {
          if (text[pos + 1] != '\n') word.push_back(text[pos + 1]);
          pos += 2;
          continue;
        }
        word.push_back(q);
        ++pos;
      }
    } else {
      word += raw;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// Uses the bare form when nothing in the text is special to a shell. A=~/x is quoted, while a
// tilde elsewhere, as in d%~, stays bare. Empty text needs the quotes, or the word would vanish
// from the command line.
std::string shell_quote(std::string_view text) {
  // A tilde at the start of a word, or after = or : in one that reads as an assignment,
  // would be expanded to a home folder.
  bool plain = !text.empty() && !text.starts_with('~') && text.find("=~") == std::string_view::npos &&
               text.find(":~") == std::string_view::npos;
  std::size_t pos = 0;
  while (plain && pos < text.size()) {
    auto c = base::decode_utf8(text, pos);
    // Malformed UTF-8 forces quotes as well; the bytes themselves are copied unchanged.
    if (!c || (*c >= 0x80 && base::is_unicode_white_space(*c)) || !plain_word_char(*c)) plain = false;
  }
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped ' added and
    // a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

std::string shell_double_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Escape has the value 27, octal 033, and becomes \0033. Writing three digits throughout keeps a
// following digit apart: a line feed and then "7" give \00127. The percent sign passes because the
// result is an argument, not the format.
std::string printf_escape(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b >= 32 && b <= 126 && b != '!' && b != '"' && b != '\'' && b != '\\') {
      out.push_back(char(b));
      continue;
    }
    out += "\\0";
    out.push_back(char('0' + ((b >> 6) & 7)));
    out.push_back(char('0' + ((b >> 3) & 7)));
    out.push_back(char('0' + (b & 7)));
  }
  return out;
}

std::optional<std::string> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return executable_file(path) ? std::optional(path) : std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string_view dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry, as in "/bin::/usr/bin", means the current folder.
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::string> default_local_shell() {
  if (auto shell = login_shell()) return shell;
  if (auto listed = etc_shells(); !listed.empty()) return listed.front();
  for (auto name : kKnownShells)
    if (auto found = find_program(name)) return found;
  return std::nullopt;
}

std::string default_local_shell_name() {
  auto shell = default_local_shell();
  if (!shell) return {};
  return std::filesystem::path(*shell).filename().string();
}

std::vector<std::string> local_shell_choices() {
  std::vector<std::string> out;
  std::vector<std::filesystem::path> seen;
  auto add = [&](const std::string& path) {
    std::error_code ec;
    // Compares resolved paths, so a shell reached through a link or a second folder is listed
    // once, under the spelling met first. A path that cannot be resolved is left out.
    auto real = std::filesystem::canonical(path, ec);
    if (ec) return;
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) return;
    seen.push_back(real);
    out.push_back(path);
  };
  for (const auto& path : etc_shells()) add(path);
  for (auto name : kKnownShells)
    if (auto found = find_program(name)) add(*found);
  return out;
}

}  // namespace korvane::terminal
