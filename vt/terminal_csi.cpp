// Control sequences (CSI): cursor motion, editing, modes and the replies to queries.
#include <fmt/format.h>

#include <algorithm>

#include "vt/terminal.h"

namespace korvane::vt {

namespace {
// Acts on each parsed control sequence: csi_dispatch() picks the action from the final byte and
// the marker or intermediates, and hands it to a cursor, editing, mode or query method. What it
// changes is shared state: modes_, the margins, the cursor and the keyboard flags of the active
// screen. Answers the terminal can give itself go out through reply(). Those that need the window
// size are emitted as events carrying a function that formats the reply.
constexpr const char* kVersionReply = "\x1bP>|korvane-vt 0.1\x1b\\";
}

// inter holds private markers such as '?' and intermediates such as '$' in one span, so marker and
// second are simply its first two bytes. p.get() takes a default for counts and positions, while
// p.raw() is used where 0 has its own meaning.
void Terminal::csi_dispatch(const Params& p, std::span<const uint8_t> inter, bool ignore, uint8_t final) {
  if (ignore) return;
  // Set for every sequence that is not ignored, even one that turns out to be unknown or only a
  // query.
  dirty_ = true;
  CursorState& c = cur();
  const char marker = inter.empty() ? 0 : char(inter[0]);
  const char second = inter.size() > 1 ? char(inter[1]) : 0;

  // Each case here returns, the default too, so the code below this switch sees only sequences
  // with a marker or intermediate.
  if (marker == 0) {
    switch (final) {
      case '@': insert_blank(p.get(0, 1)); return;
      case 'A': move_up(p.get(0, 1), true); return;
      case 'B':
      case 'e': move_down(p.get(0, 1)); return;
      case 'C':
      case 'a':
        // The margin stops the cursor unless it is already beyond it.
        move_to(c.point.line, std::min(c.point.column + p.get(0, 1), line_edge(c.point.column) - 1));
        return;
      case 'D':
        // The left margin stops the cursor only if it starts at or right of it. With the margin at
        // column 10, moving left 5 from column 12 ends at 10, but from column 8 it ends at 3.
        move_to(c.point.line,
                std::max(c.point.column - p.get(0, 1), c.point.column >= left_margin_ ? left_margin_ : 0));
        return;
      case 'E':
        move_down(p.get(0, 1));
        carriage_return();
        return;
      case 'F':
        move_up(p.get(0, 1), true);
        carriage_return();
        return;
      case 'G':
      // Parameters count from 1 and the methods from 0, hence the - 1. The line passed is
      // origin_line(), so that only the column changes.
      case '`': move_to_origin_relative(origin_line(), p.get(0, 1) - 1); return;
      case 'H':
      case 'f': move_to_origin_relative(p.get(0, 1) - 1, p.get(1, 1) - 1); return;
      case 'I': tab(p.get(0, 1)); return;
      case 'J': erase_display(p.raw(0)); return;
      case 'K': erase_line(p.raw(0)); return;
      case 'L': insert_lines(p.get(0, 1)); return;
      case 'M': delete_lines(p.get(0, 1)); return;
      case 'P': delete_chars(p.get(0, 1)); return;
      case 'S': scroll_up(scroll_top_, scroll_bottom_, p.get(0, 1)); return;
      case 'T':
        // With more than one parameter this final is xterm's mouse highlight tracking, which must
        // not scroll the screen.
        if (p.size() <= 1) scroll_down(scroll_top_, scroll_bottom_, p.get(0, 1));
        return;
      case 'X': erase_chars(p.get(0, 1)); return;
      case 'Z': back_tab(p.get(0, 1)); return;
      case 'b':
        if (last_char_ != 0) {
          // Repeat the last printed character, at most a screen's worth.
          int n = std::min<int>(p.get(0, 1), columns() * screen_lines());
          // Copied before the loop, so each round prints the same character whatever print() does
          // to last_char_.
          char32_t ch = last_char_;
          for (int i = 0; i < n; ++i) print(ch);
        }
        return;
      case 'c':
        if (p.raw(0) == 0) reply("\x1b[?62;22c");
        return;
      case 'd': move_to_origin_relative(p.get(0, 1) - 1, origin_column()); return;
      case 'g':
        if (p.raw(0) == 0) {
          // Indexes by the cursor column without a check, so tabs_ must have an entry for each
          // column the cursor can reach.
          tabs_[size_t(c.point.column)] = false;
        } else if (p.raw(0) == 3) {
          std::fill(tabs_.begin(), tabs_.end(), false);
        }
        return;
      case 'h':
      case 'l':
        for (size_t i = 0; i < p.size(); ++i) set_ansi_mode(p.raw(i), final == 'h');
        return;
      case 'm': sgr(p); return;
      case 'n': device_status(p.raw(0), false); return;
      case 'r': set_scroll_region(p.raw(0), p.raw(1)); return;
      case 's':
        // The same final has two meanings: it sets the left and right margins while mode 69 is on,
        // and saves the cursor otherwise.
        if (lr_mode_) {
          set_lr_margins(p.raw(0), p.raw(1));
        } else {
          save_cursor();
        }
        return;
      case 't': window_op(p); return;
      case 'u': restore_cursor(); return;
      default: return;
    }
  }

  // The test on second keeps the mode query, '?' followed by '$', out of this switch, whose
  // default would swallow it.
  if (marker == '?' && second == 0) {
    switch (final) {
      case 'h':
      case 'l':
        for (size_t i = 0; i < p.size(); ++i) set_private_mode(p.raw(i), final == 'h');
        return;
      case 'J': erase_display(p.raw(0), true); return;
      case 'K': erase_line(p.raw(0), true); return;
      case 'n': device_status(p.raw(0), true); return;
      case 'u': kitty_keyboard('?', p); return;
      default: return;
    }
  }
  if (marker == '?' && second == '$' && final == 'p') {
    uint16_t m = p.raw(0);
    auto state = private_mode_state(m);
    // The answer is 0 for an unknown mode, 1 for set and 2 for reset. With the cursor shown, a
    // query for mode 25 gets ?25;1$y.
    int v = !state ? 0 : (*state ? 1 : 2);
    reply(fmt::format("\x1b[?{};{}$y", m, v));
    return;
  }
  // The same query for ANSI modes: only 4 and 20 are known, and others keep v at 0.
  if (marker == '$' && final == 'p') {
    uint16_t m = p.raw(0);
    int v = 0;
    if (m == 4) v = (modes_ & mode::kInsert) ? 1 : 2;
    if (m == 20) v = (modes_ & mode::kLineFeedNewLine) ? 1 : 2;
    reply(fmt::format("\x1b[{};{}$y", m, v));
    return;
  }
  if (marker == '>') {
    if (final == 'c' && p.raw(0) == 0) {
      reply("\x1b[>0;10;1c");
    } else if (final == 'q' && p.raw(0) == 0) {
      reply(kVersionReply);
    } else if (final == 'u') {
      kitty_keyboard('>', p);
    }
    return;
  }
  if ((marker == '<' || marker == '=') && final == 'u') {
    kitty_keyboard(marker, p);
    return;
  }
  if (marker == ' ' && final == 'q') {
    set_cursor_shape(p.raw(0));
    return;
  }
  if (marker == '"' && final == 'q') {
    // DECSCA; other values leave it as it is.
    uint16_t ps = p.raw(0);
    // The bit sits among the rendition flags, so sgr() masks with kProtected on a reset to keep
    // it.
    if (ps == 1) c.tmpl.flags |= flags::kProtected;
    if (ps == 0 || ps == 2) c.tmpl.flags &= uint16_t(~flags::kProtected);
    return;
  }
  if (marker == '!' && final == 'p') {
    soft_reset();
    return;
  }
  if (marker == '\'' && final == '}') {
    insert_columns(p.get(0, 1));
    return;
  }
  if (marker == '\'' && final == '~') {
    delete_columns(p.get(0, 1));
    return;
  }
}

void Terminal::set_ansi_mode(uint16_t m, bool on) {
  // An unknown mode gives bit 0, which makes both the set and the clear below change nothing.
  uint32_t bit = m == 4 ? mode::kInsert : m == 20 ? mode::kLineFeedNewLine : 0;
  if (on) {
    modes_ |= bit;
  } else {
    modes_ &= ~bit;
  }
}

namespace {
// Maps a private mode to its bit in modes_, or 0 if it has none. Modes kept elsewhere, such as the
// alternate screen or 69, are handled by the callers before they get here. Modes 6 and 12 are
// listed for private_mode_state(), although set_private_mode() treats them itself.
uint32_t private_mode_bit(uint16_t m) {
  switch (m) {
    case 1: return mode::kAppCursor;
    case 6: return mode::kOrigin;
    case 7: return mode::kLineWrap;
    case 12: return mode::kBlinkingCursor;
    case 25: return mode::kShowCursor;
    case 1000: return mode::kMouseReportClick;
    case 1002: return mode::kMouseDrag;
    case 1003: return mode::kMouseMotion;
    case 1004: return mode::kFocusInOut;
    case 1005: return mode::kUtf8Mouse;
    case 1006: return mode::kSgrMouse;
    case 1007: return mode::kAlternateScroll;
    case 2004: return mode::kBracketedPaste;
    default: return 0;
  }
}
}  // namespace

std::optional<bool> Terminal::private_mode_state(uint16_t m) const {
  // These modes differ in what they save and clear on a switch, but share one state, so they all
  // report whether the alternate screen is active.
  if (m == 47 || m == 1047 || m == 1049) return alt_active_;
  if (m == 2026) return false;  // an open update is applied before this answer is made
  if (m == 69) return lr_mode_;
  uint32_t bit = private_mode_bit(m);
  if (bit == 0) return std::nullopt;
  return (modes_ & bit) != 0;
}

// Modes with side effects return from the switch. The rest fall through to private_mode_bit() and
// merely set or clear a bit.
void Terminal::set_private_mode(uint16_t m, bool on) {
  switch (m) {
    // Set and reset do the same here: on is not passed along.
    case 3: set_column_mode(); return;
    case 6:
      if (on) {
        modes_ |= mode::kOrigin;
      } else {
        modes_ &= ~mode::kOrigin;
      }
      // The move comes after the bit has changed, so that home is worked out under the new origin
      // mode.
      move_to_origin_relative(0, 0);
      return;
    case 47: swap_screen(on, false, false); return;
    case 1047:
      if (on) {
        swap_screen(true, false, false);
      } else {
        // Clears the alternate screen while it is still the active one. After the swap the same
        // call would erase the primary screen.
        if (alt_active_) erase_display(2);
        swap_screen(false, false, false);
      }
      return;
    case 1048:
      if (on) {
        save_cursor();
      } else {
        restore_cursor();
      }
      return;
    case 1049: swap_screen(on, true, true); return;
    case 2026:
      // Only leaves a request in sync_requested_; a reset has no effect here.
      if (on) sync_requested_ = true;
      return;
    case 69:
      lr_mode_ = on;
      // Code such as cursor left reads left_margin_ without looking at lr_mode_, so the margins
      // must go back to the full width when the mode ends.
      if (!on) reset_lr_margins();
      return;
    case 12:
      if (on) {
        modes_ |= mode::kBlinkingCursor;
      } else {
        modes_ &= ~mode::kBlinkingCursor;
      }
      emit(event::CursorBlinkingChange{});
      return;
    default: break;
  }
  uint32_t bit = private_mode_bit(m);
  if (bit == 0) return;
  // One mouse tracking mode at a time, as xterm does.
  if (on && (bit & mode::kMouseModes)) modes_ &= ~mode::kMouseModes;
  if (on) {
    modes_ |= bit;
  } else {
    modes_ &= ~bit;
  }
}

void Terminal::device_status(uint16_t ps, bool private_form) {
  if (ps == 5 && !private_form) {
    reply("\x1b[0n");
    return;
  }
  if (ps == 6) {
    reply(fmt::format("\x1b[{}{};{}R", private_form ? "?" : "", origin_line() + 1, origin_column() + 1));
  }
}

void Terminal::window_op(const Params& p) {
  switch (p.raw(0)) {
    case 14:
      emit(event::TextAreaSizeRequest{[](WindowSize s) {
        // Height comes before width. For 24 rows of 16 pixels and 80 columns of 8, the reply is
        // 4;384;640t. The casts keep the products in unsigned arithmetic.
        return fmt::format("\x1b[4;{};{}t", unsigned(s.rows) * s.cell_height, unsigned(s.columns) * s.cell_width);
      }});
      return;
    case 16:
      emit(event::TextAreaSizeRequest{
          [](WindowSize s) { return fmt::format("\x1b[6;{};{}t", s.cell_height, s.cell_width); }});
      return;
    case 18:
      emit(event::TextAreaSizeRequest{[](WindowSize s) { return fmt::format("\x1b[8;{};{}t", s.rows, s.columns); }});
      return;
    case 22:
      // 0 and 2 include the window title; 1 means the icon title alone, which is not stacked.
      if (p.raw(1) == 0 || p.raw(1) == 2) {
        // A full stack loses its oldest title, so a program that only pushes cannot make it grow
        // without end.
        if (title_stack_.size() >= kMaxTitleStack) title_stack_.erase(title_stack_.begin());
        title_stack_.push_back(title_);
      }
      return;
    case 23:
      if ((p.raw(1) == 0 || p.raw(1) == 2) && !title_stack_.empty()) {
        std::string t = std::move(title_stack_.back());
        title_stack_.pop_back();
        // Copied, not moved, since t is still needed for the test and the event below. An empty
        // title is announced as a reset.
        title_ = t;
        if (t.empty()) {
          emit(event::ResetTitle{});
        } else {
          emit(event::Title{std::move(t)});
        }
      }
      return;
    default: return;
  }
}

void Terminal::kitty_keyboard(char marker, const Params& p) {
  // With the protocol switched off even the query stays unanswered, so a program sees a terminal
  // without it.
  if (!config_.kitty_keyboard) return;
  // Flags and stack belong to the screen, so the primary and alternate screens keep separate
  // keyboard states.
  Screen& s = active();
  switch (marker) {
    case '?': reply(fmt::format("\x1b[?{}u", s.kitty_flags)); return;
    case '>':
      if (s.kitty_stack.size() >= kMaxKittyStack) s.kitty_stack.erase(s.kitty_stack.begin());
      // The stack holds the earlier flags; the current ones live in kitty_flags. They must be
      // pushed before the next line overwrites them.
      s.kitty_stack.push_back(s.kitty_flags);
      s.kitty_flags = uint8_t(p.raw(0) & 0x1f);
      return;
    case '<': {
      size_t n = p.get(0, 1);
      // Popping as many entries as there are, or more, empties the stack and turns all flags off,
      // rather than restoring the oldest entry.
      if (n >= s.kitty_stack.size()) {
        s.kitty_stack.clear();
        s.kitty_flags = 0;
      } else {
        // Drops n - 1 entries, then takes the new top as the current flags. With the stack 0, 1, 3
        // and n = 2, it shrinks to 0, 1, the flags become 1 and 0 stays stacked.
        s.kitty_stack.resize(s.kitty_stack.size() - n + 1);
        s.kitty_flags = s.kitty_stack.back();
        s.kitty_stack.pop_back();
      }
      return;
    }
    case '=': {
      uint8_t f = uint8_t(p.raw(0) & 0x1f);
      // 1 replaces the flags, 2 adds to them and 3 removes from them: flags 5 with f = 4 become 4,
      // 5 and 1.
      switch (p.get(1, 1)) {
        case 1: s.kitty_flags = f; break;
        case 2: s.kitty_flags |= f; break;
        case 3: s.kitty_flags &= uint8_t(~f); break;
        default: break;
      }
      return;
    }
    default: return;
  }
}

// Odd values blink and the even ones after them are steady. 0 drops the style set by a program,
// and unknown values return without an event.
void Terminal::set_cursor_shape(uint16_t ps) {
  CursorStyle st;
  switch (ps) {
    case 0:
      cursor_style_.reset();
      emit(event::CursorBlinkingChange{});
      return;
    case 1: st = {CursorShape::Block, true}; break;
    case 2: st = {CursorShape::Block, false}; break;
    case 3: st = {CursorShape::Underline, true}; break;
    case 4: st = {CursorShape::Underline, false}; break;
    case 5: st = {CursorShape::Beam, true}; break;
    case 6: st = {CursorShape::Beam, false}; break;
    default: return;
  }
  cursor_style_ = st;
  emit(event::CursorBlinkingChange{});
}

}  // namespace korvane::vt
