#pragma once

// The bytes that typing, pasting and sending command lines write to the program.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::terminal {

// CR LF and lone CR become LF; with bracketed paste on, ESC bytes are removed and the
// text is framed by ESC [ 200 ~ and ESC [ 201 ~ (even when empty).
std::string encode_paste(std::string_view text, bool bracketed_paste);

// One timed piece of paced text, for hosts that need delays.
struct PastedChunk {
  std::uint32_t delay_ms = 0;
  std::string bytes;
  bool operator==(const PastedChunk&) const = default;
};

// Lines end in CR; a line's first chunk waits the larger delay, each further character of
// it the character delay (when set, every character is a chunk of its own).
std::vector<PastedChunk> normalize_pasted_text(std::string_view text, std::uint32_t line_delay_ms,
                                               std::uint32_t char_delay_ms);

// A command as it is typed into a shell: C0 controls but TAB and LF, DEL and C1 are
// dropped, CR LF and a lone CR become LF (so a multi-line command is seen as one). A
// stored command (or one that came by sync, import or a host's history) holding Ctrl-C or
// Ctrl-O would otherwise act on the shell instead of being typed.
std::string typed_command_text(std::string_view command);

// ESC [ I when gaining the focus, ESC [ O when losing it.
std::string_view focus_report(bool focused);

}  // namespace korvane::terminal
