// Device control strings: the settings query (DECRQSS) and the termcap query (XTGETTCAP). Other
// strings are skipped without being kept.
#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "vt/terminal.h"

namespace korvane::vt {
namespace {

// Collects the body of a device control string and answers it if it is one of two known queries.
// dcs_hook() picks the kind of query, dcs_put() gathers the bytes in dcs_buf_, and dcs_unhook()
// sends the answer and empties the buffer, so they must run in that order. While dcs_query_ is
// None, bytes are dropped and no answer is sent. Settings are reported from the live terminal
// state, capabilities from a fixed table.
constexpr std::string_view kSt = "\x1b\\";

struct Capability {
  std::string_view name;
  std::optional<std::string_view> value;  // none for a flag
};
// Names are compared exactly, case included. The termcap and terminfo spellings of one capability
// are separate entries and should carry equal values.
constexpr std::array kCapabilities{
    Capability{"TN", "xterm-256color"}, Capability{"name", "xterm-256color"}, Capability{"Co", "256"},
    Capability{"colors", "256"},        Capability{"RGB", std::nullopt},
};

using base::hex_digit;

std::optional<std::string> hex_decode(std::string_view hex) {
  // Empty, odd-length and non-hex input all give no value, which the caller answers as an unknown
  // name. "544E" decodes to "TN".
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]);
    int lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
  }
  return out;
}

std::string hex_encode(std::string_view s) {
  std::string out;
  // The cast keeps bytes above 0x7F from being formatted as negative numbers.
  for (char c : s) out += fmt::format("{:02X}", uint8_t(c));
  return out;
}

// Writes a colour as the SGR parameters that would set it, each with a leading ';'. With bases 30
// and 90, named colour 1 gives ;31 and named colour 9 gives ;91. Named indexes from 16 up add
// nothing, as the leading 0 of the report already stands for the defaults.
void append_color(std::string& out, Color c, int base, int bright_base, int extended) {
  switch (c.kind()) {
    case Color::Kind::Named:
      if (c.index() < 8) out += fmt::format(";{}", base + c.index());
      if (c.index() >= 8 && c.index() < 16) out += fmt::format(";{}", bright_base + c.index() - 8);
      return;
    case Color::Kind::Indexed: out += fmt::format(";{};5;{}", extended, c.index()); return;
    case Color::Kind::Rgb: {
      Rgb v = c.as_rgb();
      out += fmt::format(";{};2;{};{};{}", extended, v.r, v.g, v.b);
      return;
    }
  }
}

}  // namespace

void Terminal::dcs_hook(const Params&, std::span<const uint8_t> inter, bool ignore, uint8_t final) {
  // Start clean, so that nothing left by an earlier string can leak into this one.
  dcs_query_ = DcsQuery::None;
  dcs_buf_.clear();
  if (ignore || final != 'q' || inter.size() != 1) return;
  if (inter[0] == '$') dcs_query_ = DcsQuery::Setting;
  if (inter[0] == '+') dcs_query_ = DcsQuery::Termcap;
}

void Terminal::dcs_put(uint8_t b) {
  if (dcs_query_ == DcsQuery::None) return;
  // A query that is too long is given up whole: a shortened one might name something else. With
  // the kind set to None, the remaining bytes are skipped and dcs_unhook() stays silent.
  if (dcs_buf_.size() >= kMaxDcsQueryBytes) {
    dcs_query_ = DcsQuery::None;
    dcs_buf_.clear();
    return;
  }
  dcs_buf_.push_back(char(b));
}

void Terminal::dcs_unhook() {
  DcsQuery q = dcs_query_;
  dcs_query_ = DcsQuery::None;
  if (q == DcsQuery::Setting) answer_setting_query(dcs_buf_);
  if (q == DcsQuery::Termcap) answer_termcap_query(dcs_buf_);
  // The answer methods read dcs_buf_ through a view, so it may be cleared only after they return.
  dcs_buf_.clear();
}

std::string Terminal::sgr_report() const {
  const CursorState& c = active().cursor;
  const uint16_t f = c.tmpl.flags;
  // The leading 0 resets first, so replaying the report gives this rendition whatever was set
  // before. Bold with named foreground 1 reads 0;1;31.
  std::string out = "0";
  if (f & flags::kBold) out += ";1";
  if (f & flags::kDim) out += ";2";
  if (f & flags::kItalic) out += ";3";
  if (f & flags::kUnderline) out += ";4";
  if (f & flags::kDoubleUnderline) out += ";4:2";
  if (f & flags::kUndercurl) out += ";4:3";
  if (f & flags::kDottedUnderline) out += ";4:4";
  if (f & flags::kDashedUnderline) out += ";4:5";
  if (f & flags::kInverse) out += ";7";
  if (f & flags::kHidden) out += ";8";
  if (f & flags::kStrikeout) out += ";9";
  append_color(out, c.tmpl.fg, 30, 90, 38);
  append_color(out, c.tmpl.bg, 40, 100, 48);
  // sgr() takes underline colours from read_color(), which builds them as indexed or RGB, so the
  // zero bases are mere filler.
  if (c.underline != kNoUnderlineColor) append_color(out, c.underline, 0, 0, 58);
  return out;
}

void Terminal::answer_setting_query(std::string_view setting) {
  std::string value;
  if (setting == "m") {
    value = sgr_report() + "m";
  } else if (setting == "r") {
    // Both margins are stored from 0 and inclusive, so each gets + 1: a region over all of 24
    // lines reads 1;24r.
    value = fmt::format("{};{}r", scroll_top_ + 1, scroll_bottom_ + 1);
  } else if (setting == "s") {
    value = fmt::format("{};{}s", left_margin_ + 1, right_margin_ + 1);
  } else if (setting == " q") {
    CursorStyle st = cursor_style();
    int n = 0;
    if (st.shape == CursorShape::Block) n = 1;
    if (st.shape == CursorShape::Underline) n = 3;
    if (st.shape == CursorShape::Beam) n = 5;
    // The reverse of set_cursor_shape(): the odd number blinks and the next one is steady, so a
    // steady beam is 5 + 1 = 6.
    if (n != 0 && !st.blinking) ++n;
    value = fmt::format("{} q", n);
  } else if (setting == "\"q") {
    value = (active().cursor.tmpl.flags & flags::kProtected) ? "1\"q" : "0\"q";
  } else if (setting == "\"p") {
    value = "62;1\"p";  // the level the device attributes announce, 7-bit controls
  } else {
    reply(fmt::format("\x1bP0$r{}", kSt));
    return;
  }
  reply(fmt::format("\x1bP1$r{}{}", value, kSt));
}

void Terminal::answer_termcap_query(std::string_view names) {
  size_t answered = 0;
  // Each name gets its own reply, and the count is bounded so that a short query cannot call forth
  // endless output.
  while (answered++ < kMaxTermcapNames) {
    size_t semi = names.find(';');
    // Without a ';' semi is npos, and substr() then takes all that is left, which is the last
    // name.
    std::string_view hex = names.substr(0, semi);
    std::optional<std::string> name = hex_decode(hex);
    const Capability* found = nullptr;
    for (const Capability& cap : kCapabilities) {
      if (name && cap.name == *name) found = &cap;
    }
    if (!found) {
      reply(fmt::format("\x1bP0+r{}", kSt));
    } else if (found->value) {
      // Name and value both go back in hex: "Co" is answered with 436F=323536. A flag is sent
      // without the '='.
      reply(fmt::format("\x1bP1+r{}={}{}", hex_encode(found->name), hex_encode(*found->value), kSt));
    } else {
      reply(fmt::format("\x1bP1+r{}{}", hex_encode(found->name), kSt));
    }
    if (semi == std::string_view::npos) break;
    names.remove_prefix(semi + 1);
  }
}

}  // namespace korvane::vt
