#pragma once

// The two xterm forms of the function, cursor and editing keys. The modifier parameter is
// 1 + 1 for Shift + 2 for Alt + 4 for Ctrl.

#include <cstdint>
#include <string>

namespace korvane::terminal {

std::uint32_t modifier_parameter(bool shift, bool alt, bool ctrl);

// Modified: ESC [ 1 ; m F. Otherwise ESC O F in application mode, else ESC [ F.
std::string cursor_key_sequence(bool modified, std::uint32_t modifier, char final_char, bool application_mode);
// Modified: ESC [ code ; m ~. Otherwise ESC [ code ~.
std::string tilde_key_sequence(bool modified, std::uint32_t modifier, std::uint32_t key_code);

}  // namespace korvane::terminal
