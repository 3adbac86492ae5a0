/*
 * Prepares pasted, typed and focus input as bytes for the program in the terminal. The three text
 * functions first reduce line breaks to a single LF, so the later steps deal with one form only.
 * They then differ: a paste may be bracketed, a command loses control characters, and a delayed
 * paste is cut into timed chunks that end lines with CR.
 */
#include "terminal/input.h"

#include <algorithm>

#include "base/unicode.h"

namespace korvane::terminal {
namespace {

// "a\r\nb\rc" becomes "a\nb\nc": a CR LF pair counts as one break, a lone CR as one too.
std::string unify_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string encode_paste(std::string_view text, bool bracketed_paste) {
  std::string body = unify_line_breaks(text);
  if (!bracketed_paste) return body;
  // Without ESC the text cannot contain the closing mark and end the bracket early.
  std::erase(body, '\x1b');
  return "\x1b[200~" + body + "\x1b[201~";
}

std::string typed_command_text(std::string_view command) {
  const std::string text = unify_line_breaks(command);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = base::next_char_lossy(text, i);
    // Tab and line feed are kept; the other C0 controls, DEL and the C1 range are dropped.
    const bool c0 = c < 0x20 && c != '\t' && c != '\n';
    if (c0 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) continue;
    // Copies the source bytes rather than encoding the decoded character again.
    out.append(text, at, i - at);
  }
  return out;
}

std::vector<PastedChunk> normalize_pasted_text(std::string_view text, std::uint32_t line_delay_ms,
                                               std::uint32_t char_delay_ms) {
  std::string body = unify_line_breaks(text);
  std::vector<std::string_view> pieces;
  std::string_view rest = body;
  for (;;) {
    auto lf = rest.find('\n');
    // The pieces are views into body, which must stay unchanged while they are used. "a\n" gives
    // "a" and an empty last piece.
    pieces.push_back(rest.substr(0, lf));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::vector<PastedChunk> chunks;
  // With a line delay of 100 and a character delay of 10, "ab\nc" gives a after 0, b after 10, CR
  // after 10 and c after 100.
  const std::uint32_t first_delay = std::max(line_delay_ms, char_delay_ms);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    std::uint32_t delay = i == 0 ? 0 : first_delay;
    if (char_delay_ms == 0) {
      // The break before an empty last piece already went out with the piece before it; empty text
      // gives no chunks at all.
      if (last && pieces[i].empty()) break;
      std::string bytes(pieces[i]);
      if (!last) bytes.push_back('\r');
      chunks.push_back({delay, std::move(bytes)});
      continue;
    }
    std::string_view piece = pieces[i];
    std::size_t pos = 0;
    while (pos < piece.size()) {
      std::size_t start = pos;
      // A byte that does not decode is sent as a chunk of its own, which also keeps the loop
      // moving.
      if (!base::decode_utf8(piece, pos)) pos = start + 1;
      chunks.push_back({delay, std::string(piece.substr(start, pos - start))});
      delay = char_delay_ms;
    }
    if (!last) chunks.push_back({delay, "\r"});
  }
  return chunks;
}

std::string_view focus_report(bool focused) {
  return focused ? "\x1b[I" : "\x1b[O";
}

}  // namespace korvane::terminal
