#pragma once

// What the tmux actions send: the side-channel commands, each built only from values that
// pass their checks, the texts typed into the terminal, the verdict on a command's output
// and the session-name rule.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::tmux {

// Letters and digits of any script, "-" and "_"; 1 to 64 code points; no leading "-".
bool is_valid_session_name(std::string_view name);
bool is_session_id(std::string_view id);
bool is_terminal_tty(std::string_view tty);

std::optional<std::string> tmux_new_session_command(const std::optional<std::string>& name, std::string_view tty);
std::optional<std::string> tmux_switch_command(std::string_view tty, std::string_view id);
std::optional<std::string> tmux_detach_command(std::string_view tty);
std::optional<std::string> tmux_rename_command(std::string_view id, std::string_view name);
std::optional<std::string> tmux_kill_command(std::string_view id);

// Typed into a terminal outside tmux.
std::string typed_new_session(const std::optional<std::string>& name);
std::string typed_attach(std::string_view id, std::string_view name);

// What the session-name dialog does with a confirmed text.
namespace name_check {
struct Close {  // a rename to the same name: nothing to do
  bool operator==(const Close&) const = default;
};
struct Accept {
  std::optional<std::string> name;  // none: tmux numbers the new session
  bool operator==(const Accept&) const = default;
};
struct Refuse {
  std::string message;  // translated
  bool operator==(const Refuse&) const = default;
};
}  // namespace name_check
using NameCheck = std::variant<name_check::Close, name_check::Accept, name_check::Refuse>;
// `initial`: the session's name for a rename, none for a new session.
NameCheck check_session_name(std::string_view typed, const std::optional<std::string>& initial,
                             const std::vector<std::string>& taken);

// None for success ("@@status 0" last), else the error to show.
std::optional<std::string> describe_tmux_error(std::string_view output);

}  // namespace korvane::tmux
