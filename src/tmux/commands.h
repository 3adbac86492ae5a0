#pragma once

// What the tmux actions send: the side-channel commands, each built only from values that
// pass their checks, the texts typed into the terminal, the verdict on a command's output
// and the session-name rule.

#include <optional>
#include <string>
#include <string_view>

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

// None for success ("@@status 0" last), else the error to show.
std::optional<std::string> describe_tmux_error(std::string_view output);

}  // namespace korvane::tmux
