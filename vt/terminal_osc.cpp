// Operating system commands: title, colours, clipboard, hyperlinks.
#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "base/base64.h"
#include "vt/color_spec.h"
#include "vt/terminal.h"

namespace korvane::vt {
namespace {

// Splits an operating system command at its semicolons and acts on the number in front. Colours go
// into colors_, the title into title_, and a hyperlink onto the cursor. Queries for colours and
// the clipboard are emitted as events with a function that formats the reply once the value is
// known. That function remembers how the query was terminated, so the reply ends the same way.
constexpr size_t kMaxOscParts = 64;
constexpr size_t kMaxUriBytes = 8192;
constexpr size_t kMaxLinkIdBytes = 256;

// The whole text must be a decimal number: "4x", "-1", an empty string and an overflowing value
// all give none.
std::optional<unsigned> number(std::string_view s) {
  unsigned v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Clipboard data from programs is often unpadded: take what comes before any '='.
std::optional<std::string> base64_decode(std::string_view in) {
  std::string out;
  if (!base::base64_decode(in, out, {.lenient = true})) return std::nullopt;
  return out;
}

std::string terminator(bool bell) {
  return bell ? "\x07" : "\x1b\\";
}

}  // namespace

void Terminal::osc_dispatch(std::string_view data, bool overflowed, bool bell) {
  if (overflowed) return;  // a cut-off string would mean something else: drop it whole
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Stops one short of the limit, because the part added after the loop takes the whole rest, with
  // any further ';' still in it.
  while (parts.size() + 1 < kMaxOscParts) {
    size_t semi = data.find(';', start);
    if (semi == std::string_view::npos) break;
    parts.push_back(data.substr(start, semi - start));
    start = semi + 1;
  }
  parts.push_back(data.substr(start));
  auto code = number(parts[0]);
  if (!code) return;
  switch (*code) {
    case 0:
    case 2:
      if (parts.size() >= 2) {
        // Taken from data and not from parts[1], since a title may itself contain ';'. The + 1
        // skips the separator after the code.
        set_title(data.substr(parts[0].size() + 1));
      }
      return;
    case 4: osc_palette(parts, bell); return;
    case 8: osc_hyperlink(parts); return;
    case 10:
    case 11:
    // The three codes follow each other as the colour slots do, so 11 lands one past kForeground.
    // subspan(1) leaves out the code.
    case 12: osc_color(uint16_t(named::kForeground + (*code - 10)), std::span(parts).subspan(1), bell); return;
    case 52: osc_clipboard(parts, bell); return;
    case 104: osc_reset_palette(parts); return;
    case 110:
    case 111:
    case 112:
      colors_[named::kForeground + (*code - 110)].reset();
      dirty_ = true;
      return;
    default: return;
  }
}

void Terminal::set_title(std::string_view t) {
  if (t.size() > kMaxTitleBytes) t = t.substr(0, kMaxTitleBytes);
  title_ = std::string(t);
  emit(event::Title{title_});
}

void Terminal::osc_palette(std::span<const std::string_view> parts, bool bell) {
  // Reads pairs of index and colour; a last index without a colour is left alone. A bad index ends
  // the command, though earlier pairs stay applied, while a colour that does not parse skips just
  // its own pair.
  for (size_t i = 1; i + 1 < parts.size(); i += 2) {
    auto index = number(parts[i]);
    if (!index || *index > 255) return;
    if (parts[i + 1] == "?") {
      unsigned idx = *index;
      emit(event::ColorRequest{uint16_t(idx), [idx, bell](Rgb c) {
                                 return fmt::format("\x1b]4;{};{}{}", idx, format_color_spec(c), terminator(bell));
                               }});
    } else if (auto c = parse_color_spec(parts[i + 1])) {
      colors_[*index] = *c;
      dirty_ = true;
    }
  }
}

void Terminal::osc_color(uint16_t index, std::span<const std::string_view> specs, bool bell) {
  // xterm: further values set the colours that follow (10, 11, 12 ...).
  for (const std::string_view& spec : specs) {
    // The slots advance with each value, and those past the cursor colour are not handled. For
    // 11;a;b, a sets the background and b the cursor.
    if (index > named::kCursor) return;
    if (spec == "?") {
      // Turns the slot back into its code, so every query in a list is answered under its own
      // number.
      unsigned code = 10u + (index - named::kForeground);
      emit(event::ColorRequest{index, [code, bell](Rgb c) {
                                 return fmt::format("\x1b]{};{}{}", code, format_color_spec(c), terminator(bell));
                               }});
    } else if (auto c = parse_color_spec(spec)) {
      colors_[index] = *c;
      dirty_ = true;
    }
    ++index;
  }
}

void Terminal::osc_reset_palette(std::span<const std::string_view> parts) {
  dirty_ = true;
  // Without an index the whole palette of 256 is reset, but not the foreground, background and
  // cursor slots, which have codes 110 to 112.
  if (parts.size() == 1 || (parts.size() == 2 && parts[1].empty())) {
    for (size_t i = 0; i < 256; ++i) colors_[i].reset();
    return;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    if (auto index = number(parts[i]); index && *index < 256) colors_[*index].reset();
  }
}

void Terminal::osc_clipboard(std::span<const std::string_view> parts, bool bell) {
  if (parts.size() < 3) return;
  std::string_view targets = parts[1];
  ClipboardKind kind = ClipboardKind::Clipboard;
  // 'c' wins wherever it stands: "pc" means the clipboard and "p" the selection. Empty or other
  // targets fall back to the clipboard.
  if (!targets.empty() && targets.find('c') == std::string_view::npos &&
      (targets.find('p') != std::string_view::npos || targets.find('s') != std::string_view::npos)) {
    kind = ClipboardKind::Selection;
  }
  std::string_view payload = parts[2];
  if (payload == "?") {
    // Reading needs a setting that allows paste, as it hands the user's clipboard to the program.
    // Otherwise no reply is sent at all.
    if (config_.osc52 != Osc52::PasteOnly && config_.osc52 != Osc52::CopyPaste) return;
    // A copy, since the view points into the command's data and the function may run after that is
    // gone.
    std::string which(targets.empty() ? "c" : targets.substr(0, 1));
    emit(event::ClipboardLoad{kind, [which, bell](std::string_view text) {
                                static constexpr char kAlphabet[] =
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                                std::string b64;
                                size_t i = 0;
                                // Three bytes become four characters of 6 bits. The uint8_t casts
                                // stop bytes above 0x7F from being sign-extended into their
                                // neighbours.
                                for (; i + 2 < text.size(); i += 3) {
                                  unsigned v = (unsigned(uint8_t(text[i])) << 16) |
                                               (unsigned(uint8_t(text[i + 1])) << 8) | uint8_t(text[i + 2]);
                                  for (int k = 18; k >= 0; k -= 6) b64.push_back(kAlphabet[(v >> k) & 63]);
                                }
                                // One or two bytes are left over: the missing ones count as zero
                                // and '=' fills the group. "Hi" becomes SGk=.
                                if (i < text.size()) {
                                  unsigned v = unsigned(uint8_t(text[i])) << 16;
                                  if (i + 1 < text.size()) v |= unsigned(uint8_t(text[i + 1])) << 8;
                                  b64.push_back(kAlphabet[(v >> 18) & 63]);
                                  b64.push_back(kAlphabet[(v >> 12) & 63]);
                                  b64.push_back(i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=');
                                  b64.push_back('=');
                                }
                                return fmt::format("\x1b]52;{};{}{}", which, b64, terminator(bell));
                              }});
    return;
  }
  // Writing is allowed separately from reading. A payload that does not decode leaves the
  // clipboard as it was.
  if (config_.osc52 != Osc52::CopyOnly && config_.osc52 != Osc52::CopyPaste) return;
  if (auto text = base64_decode(payload)) emit(event::ClipboardStore{kind, std::move(*text)});
}

void Terminal::osc_hyperlink(std::span<const std::string_view> parts) {
  CursorState& c = cur();
  if (parts.size() < 3) {
    c.link.reset();
    return;
  }
  // The URI may hold ';': it is everything after the parameters.
  std::string uri;
  for (size_t i = 2; i < parts.size(); ++i) {
    // Puts back the separators that osc_dispatch() split at.
    if (i > 2) uri.push_back(';');
    uri.append(parts[i]);
  }
  // An empty URI is how a program ends a link. One that is too long also ends the current link, so
  // the text after it does not carry the previous target.
  if (uri.empty() || uri.size() > kMaxUriBytes) {
    c.link.reset();
    return;
  }
  std::string id;
  std::string_view params = parts[1];
  // Parameters are key=value pairs joined by ':'. Only id is used, cut to kMaxLinkIdBytes; if it
  // is repeated, the last one counts.
  while (!params.empty()) {
    size_t colon = params.find(':');
    std::string_view kv = params.substr(0, colon);
    if (kv.starts_with("id=")) id = std::string(kv.substr(3, kMaxLinkIdBytes));
    if (colon == std::string_view::npos) break;
    params.remove_prefix(colon + 1);
  }
  // Links live as long as cells hold them; all of them together stay within a budget, past which
  // text is printed without a link.
  size_t cost = uri.size() + id.size() + sizeof(Hyperlink);
  if (*link_bytes_ + cost > kMaxLinkBytes) {
    c.link.reset();
    return;
  }
  *link_bytes_ += cost;
  // The deleter shares ownership of the counter, so a link that outlives the terminal can still
  // give its cost back.
  std::shared_ptr<size_t> budget = link_bytes_;
  c.link = std::shared_ptr<const Hyperlink>(new Hyperlink{std::move(id), std::move(uri)},
                                            [budget, cost](const Hyperlink* h) {
                                              *budget -= cost;
                                              delete h;
                                            });
}

}  // namespace korvane::vt
