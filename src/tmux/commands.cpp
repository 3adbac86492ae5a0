/*
 * Turns tmux actions into shell text and reads back how they went. The tmux_*_command builders
 * check their arguments, give none if a check fails, and pass the rest to wrapped(), which makes
 * an "sh -c" line ending in an echoed "@@status N". describe_tmux_error judges such output by that
 * last line. The typed_* functions make plain text for an interactive shell instead, and
 * check_session_name decides whether a dialog's text can serve as a name. Nothing here keeps
 * state.
 */
#include "tmux/commands.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/unicode.h"
#include "terminal/translate.h"
#include "tmux/listing.h"

namespace korvane::tmux {
namespace {

bool is_letter_or_digit(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The session id goes after a backslash, so the inner shell hands tmux "$3" as it is.
std::string wrapped(std::string_view tmux_command) {
  // The command stands inside single quotes, so it must hold none itself; the argument checks let
  // none through. tmux's errors join its output, and $? is the status of the command just before
  // the echo.
  return "sh -c '" + std::string(kTmuxPathPrefix) + std::string(tmux_command) + " 2>&1; echo @@status $?'";
}

}  // namespace

bool is_valid_session_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = base::decode_utf8(name, i);
    // The limit counts code points, not bytes: 64 times "開" is 192 bytes and passes, while a 65th
    // is refused. Broken UTF-8 fails here too.
    if (!c || ++count > 64) return false;
    if (*c != '-' && *c != '_' && !is_letter_or_digit(*c)) return false;
  }
  return true;
}

bool is_session_id(std::string_view id) {
  if (id.size() < 2 || id.front() != '$') return false;
  for (char c : id.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_terminal_tty(std::string_view tty) {
  if (!tty.starts_with("/dev/") || tty.size() == 5) return false;
  for (char c : tty.substr(5))
    if (!is_ascii_alnum(c) && c != '/') return false;
  return true;
}

std::optional<std::string> tmux_new_session_command(const std::optional<std::string>& name, std::string_view tty) {
  if ((name && !is_valid_session_name(*name)) || !is_terminal_tty(tty)) return std::nullopt;
  // A failed new-session leaves its error text in id; it is echoed, and false then sets status 1,
  // since echo alone would report 0. On success id holds the new session's id for the switch.
  return wrapped("if id=$(tmux new-session -d" + (name ? " -s " + *name : std::string()) +
                 " -P -F \"#{session_id}\" 2>&1); then tmux switch-client -c " + std::string(tty) +
                 " -t \"$id\"; else echo \"$id\"; false; fi");
}

std::optional<std::string> tmux_switch_command(std::string_view tty, std::string_view id) {
  if (!is_terminal_tty(tty) || !is_session_id(id)) return std::nullopt;
  return wrapped("tmux switch-client -c " + std::string(tty) + " -t \\" + std::string(id));
}

std::optional<std::string> tmux_detach_command(std::string_view tty) {
  if (!is_terminal_tty(tty)) return std::nullopt;
  return wrapped("tmux detach-client -t " + std::string(tty));
}

std::optional<std::string> tmux_rename_command(std::string_view id, std::string_view name) {
  if (!is_session_id(id) || !is_valid_session_name(name)) return std::nullopt;
  return wrapped("tmux rename-session -t \\" + std::string(id) + " " + std::string(name));
}

std::optional<std::string> tmux_kill_command(std::string_view id) {
  if (!is_session_id(id)) return std::nullopt;
  return wrapped("tmux kill-session -t \\" + std::string(id));
}

std::string typed_new_session(const std::optional<std::string>& name) {
  return name ? "tmux new -s " + *name : std::string("tmux new");
}

std::string typed_attach(std::string_view id, std::string_view name) {
  // A name such as "my.work" fails the rule, so the id is used, quoted to keep the shell from
  // expanding "$4".
  if (is_valid_session_name(name)) return "tmux attach -t " + std::string(name);
  return "tmux attach -t '" + std::string(id) + "'";
}

NameCheck check_session_name(std::string_view typed, const std::optional<std::string>& initial,
                             const std::vector<std::string>& taken) {
  const std::string name(base::trim_unicode_white(typed));
  // Tested before the other rules, so a rename left unchanged closes even if the name is in taken
  // or breaks the name rule.
  if (initial && name == *initial) return name_check::Close{};
  if (name.empty()) {
    if (initial) return name_check::Refuse{terminal::tr("tmux.name.missing")};
    return name_check::Accept{std::nullopt};
  }
  if (!is_valid_session_name(name)) return name_check::Refuse{terminal::tr("tmux.name.invalid")};
  if (std::find(taken.begin(), taken.end(), name) != taken.end())
    return name_check::Refuse{terminal::tr("tmux.name.taken", {{"name", name}})};
  return name_check::Accept{name};
}

std::optional<std::string> describe_tmux_error(std::string_view output) {
  // The last marker counts, as the output before it could hold the same text.
  const std::size_t marker = output.rfind("@@status");
  if (marker == std::string_view::npos) return terminal::tr("tools.no_answer");
  const std::string status(base::trim_unicode_white(output.substr(marker + 8)));
  if (status == "0") return std::nullopt;
  std::string_view before = output.substr(0, marker);
  while (!before.empty()) {
    const std::size_t lf = before.find('\n');
    const std::string_view line = base::trim_unicode_white(before.substr(0, lf));
    if (!line.empty()) return std::string(line);
    if (lf == std::string_view::npos) break;
    before.remove_prefix(lf + 1);
  }
  return terminal::tr("tmux.error.status", {{"status", status}});
}

}  // namespace korvane::tmux
