#pragma once

// Command lines of local shells: the Shell setting split into a program and its
// arguments, texts quoted for a POSIX shell, and the shells this computer has.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::terminal {

// Words as a POSIX shell splits them, without expansions: white space separates words,
// '...' keeps everything literally, "..." keeps everything but \ before $ ` " \ and a
// line break, and a backslash outside quotes takes the next character literally. None
// when a quote is left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> split_shell_command(std::string_view text);

// The text as one word for a POSIX shell: unchanged when it holds only letters, digits
// and /._-+@%:,=~; otherwise in single quotes, each ' written '\''.
std::string shell_quote(std::string_view text);
// The text in double quotes, with \ before each ", $, \ and `.
std::string shell_double_quote(std::string_view text);

// Bytes for a printf "%b" argument inside single quotes: 32-126 as they are except
// ! " ' \, everything else as \0 and three octal digits.
std::string printf_escape(std::string_view bytes);

// The shell an empty Shell setting starts: the login shell of the password database,
// else the first usable entry of /etc/shells, else bash, zsh, fish or sh on PATH.
std::optional<std::string> default_local_shell();
// Its file name ("bash"), for "Automatic (%{shell})"; empty when there is none.
std::string default_local_shell_name();
// The installed shells for the settings page: /etc/shells, then bash, zsh, fish and sh
// found on PATH, each program once.
std::vector<std::string> local_shell_choices();

// `name` with a folder is checked as it stands; without one it is looked up on PATH.
std::optional<std::string> find_program(std::string_view name);

}  // namespace korvane::terminal
