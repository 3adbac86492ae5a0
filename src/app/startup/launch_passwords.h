#pragma once

// Passwords in the program's own arguments: other users' processes may read those for the
// program's whole life (/proc/PID/cmdline), so they are taken out once collected.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace korvane::startup {

// Where one argument holds a password, as [first, last) byte offsets: ":secret" of
// "scheme://user:secret@host..." or of "user:secret@host", or "secret" of
// "PasswordPlain=secret". None when it holds none.
std::optional<std::pair<std::size_t, std::size_t>> launch_password_span(std::string_view arg);

// Takes every password out of argv[1..argc): the rest of the argument moves up over it
// and NULs fill its end. Call once the arguments were collected, before anything else
// (Qt among them) reads or copies argv.
void blank_launch_passwords(int argc, char** argv);

}  // namespace korvane::startup
