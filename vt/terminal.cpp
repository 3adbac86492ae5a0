/*
 * Applies decoded terminal output to a grid of cells: printing, control characters, cursor moves,
 * margins, scrolling, erasing, resets and resizing. The main screen has a scrollback and the
 * alternate one has none; each keeps its own grid, cursor and saved cursor, and most operations
 * work on the active one. Printing and erasing tell the row through touch() how far it is used and
 * mend wide characters that they cut in half. Changes set a dirty mark, which notify_changes()
 * turns into one wakeup event. The selection and the scrolled-back view are moved or dropped as
 * rows move.
 */
#include "vt/terminal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vt/width.h"

namespace korvane::vt {
namespace {

// DEC special graphics for 0x5f-0x7e.
constexpr char32_t kDecGraphics[32] = {U' ',      U'\u25c6', U'\u2592', U'\u2409', U'\u240c', U'\u240d', U'\u240a',
                                       U'\u00b0', U'\u00b1', U'\u2424', U'\u240b', U'\u2518', U'\u2510', U'\u250c',
                                       U'\u2514', U'\u253c', U'\u23ba', U'\u23bb', U'\u2500', U'\u23bc', U'\u23bd',
                                       U'\u251c', U'\u2524', U'\u2534', U'\u252c', U'\u2502', U'\u2264', U'\u2265',
                                       U'\u03c0', U'\u2260', U'\u00a3', U'\u00b7'};

}  // namespace

// The grids read their scrollback size from config_ and not from the moved-from argument, so
// config_ must be declared before the screens in the class. The alternate grid gets a scrollback
// of 0 lines.
Terminal::Terminal(Config config, int columns, int lines, Listener* listener)
    : config_(std::move(config)),
      listener_(listener),
      main_{Grid(std::clamp(columns, 1, kMaxColumns), std::clamp(lines, 1, kMaxLines), config_.scrollback_lines),
            {},
            {},
            {},
            0},
      alt_{Grid(std::clamp(columns, 1, kMaxColumns), std::clamp(lines, 1, kMaxLines), 0), {}, {}, {}, 0} {
  scroll_bottom_ = main_.grid.lines() - 1;
  right_margin_ = main_.grid.columns() - 1;
  reset_tabs();
}

void Terminal::set_config(Config config) {
  config_ = std::move(config);
  main_.grid.set_max_history(config_.scrollback_lines);
  // A smaller scrollback may have dropped the lines in view, so the offset is cut to what is left
  // once the grid has its new limit.
  display_offset_ = std::min(display_offset_, history_size());
  if (!config_.kitty_keyboard) {
    main_.kitty_flags = alt_.kitty_flags = 0;
    main_.kitty_stack.clear();
    alt_.kitty_stack.clear();
  }
  mark_dirty();
}

uint32_t Terminal::mode() const {
  // The keyboard flags belong to a screen, not to modes_, so the low five bits are merged in here
  // and the result can change when the screens swap.
  return modes_ | (uint32_t(active().kitty_flags & 0x1f) << mode::kKittyShift);
}

std::u32string_view Terminal::zero_width(Point p) const {
  const CellExtra* e = row(p.line).extra(size_t(p.column));
  return e ? std::u32string_view(e->zero_width) : std::u32string_view();
}

std::shared_ptr<const Hyperlink> Terminal::hyperlink_ref(Point p) const {
  const CellExtra* e = row(p.line).extra(size_t(p.column));
  return e ? e->link : nullptr;
}

std::optional<Color> Terminal::underline_color(Point p) const {
  const CellExtra* e = row(p.line).extra(size_t(p.column));
  if (!e || e->underline == kNoUnderlineColor) return std::nullopt;
  return e->underline;
}

void Terminal::mark_dirty() {
  dirty_ = true;
}

void Terminal::notify_changes() {
  if (dirty_) {
    // Cleared before the event goes out, so a change made while the listener runs sets the mark
    // again.
    dirty_ = false;
    emit(event::Wakeup{});
  }
}

void Terminal::emit(Event e) {
  if (listener_) listener_->send_event(std::move(e));
}

void Terminal::reply(std::string text) {
  emit(event::PtyWrite{std::move(text)});
}

// Erased cells take the current background colour; everything else about them is a default cell.
Cell Terminal::blank() const {
  Cell c;
  c.bg = active().cursor.tmpl.bg;
  return c;
}

bool Terminal::is_word_separator(char32_t c) const {
  return config_.word_separators.find(c) != std::u32string::npos;
}

// --- printing ---

void Terminal::fix_wide_overwrite(Row& row, int from, int to) {
  // Called before cells [from, to) are overwritten or moved. If `from` is the second half of a
  // wide character, its first half outside the range becomes a space; if to - 1 is a first half,
  // the second half at `to` becomes one. With from == to, just the border in front of that column
  // is mended.
  const int cols = int(row.cells.size());
  if (from >= cols) return;
  if (from > 0 && (row.cells[size_t(from)].flags & flags::kWideCharSpacer)) {
    Cell& w = row.cells[size_t(from - 1)];
    w.ch = U' ';
    w.flags &= uint16_t(~flags::kWideChar);
    w.extra = 0;
  }
  if (to < cols && to > 0 && (row.cells[size_t(to - 1)].flags & flags::kWideChar)) {
    Cell& s = row.cells[size_t(to)];
    s.ch = U' ';
    s.flags &= uint16_t(~flags::kWideCharSpacer);
  }
  // With from == to, the first step has already turned the first half into a space, which leaves a
  // lone second half at `to`; its mark is taken off here.
  if (to < cols && to > 0 && (row.cells[size_t(to)].flags & flags::kWideCharSpacer) &&
      (row.cells[size_t(to - 1)].flags & flags::kWideChar) == 0) {
    row.cells[size_t(to)].flags &= uint16_t(~flags::kWideCharSpacer);
  }
}

void Terminal::write_cell(Row& row, int col, char32_t ch, uint16_t extra_flags) {
  const CursorState& c = active().cursor;
  Cell& cell = row.cells[size_t(col)];
  cell = c.tmpl;
  cell.ch = ch;
  cell.flags |= extra_flags;
  if (c.link) row.extra_for(size_t(col)).link = c.link;
  // An underline colour costs a side entry, so it is stored just for cells that are underlined.
  if (c.underline != kNoUnderlineColor && (cell.flags & flags::kAnyUnderline)) {
    row.extra_for(size_t(col)).underline = c.underline;
  }
}

void Terminal::wrap_line() {
  CursorState& c = cur();
  Row& r = row_mut(c.point.line);
  // Text wrapped inside margins does not continue on the next row as one line.
  if (!partial_columns()) {
    r.cells.back().flags |= flags::kWrapline;
    r.touch(r.cells.size());
  }
  // The column moves before the line feed because linefeed() scrolls only when the cursor is
  // inside the left and right margins.
  c.point.column = left_margin_;
  c.pending_wrap = false;
  linefeed();
}

void Terminal::print_ascii(const uint8_t* s, size_t n) {
  dirty_ = true;
  CursorState& c = cur();
  if (c.charsets.g[c.charsets.active] != Charset::Ascii) {
    for (size_t i = 0; i < n; ++i) print(s[i]);
    return;
  }
  const int cols = columns();
  const bool autowrap = modes_ & mode::kLineWrap;
  const bool insert = modes_ & mode::kInsert;
  while (n > 0) {
    if (c.pending_wrap) {
      if (autowrap) {
        wrap_line();
      } else {
        // Without autowrap the last column is written over and over.
        s += n - 1;
        n = 1;
        c.pending_wrap = false;
      }
    }
    Row& row = row_mut(c.point.line);
    const int col = c.point.column;
    const int edge = line_edge(col);
    size_t take = std::min(n, size_t(edge - col));
    // Insert mode shifts cells only inside the margins: a run that starts left of them overwrites
    // up to the left margin and inserts from there on, as one character at a time would.
    if (insert && col < left_margin_) take = std::min(take, size_t(left_margin_ - col));
    const int end = col + int(take);
    // Taken before touch() raises it, since the test below needs to know how far the row held
    // anything before this run.
    const int old_used = int(std::min<size_t>(row.used, size_t(cols)));
    row.touch(insert ? size_t(cols) : size_t(end) + 1);
    if (insert) insert_blank(int(take));
    constexpr uint16_t kHalves = flags::kWideChar | flags::kWideCharSpacer;
    // Only the two ends of the run can cut a wide character; one that lies inside is overwritten
    // whole. A run over columns 3 to 9 on a row used up to 6 looks at cells 3 and 5.
    if ((insert || col < old_used) &&
        ((row.cells[size_t(col)].flags | row.cells[size_t(std::min(end, std::max(old_used, col + 1)) - 1)].flags) &
         kHalves)) {
      fix_wide_overwrite(row, col, end);
    }
    Cell* out = row.cells.data() + col;
    // Links and underline colours are kept beside the cells, so these runs go through write_cell()
    // one character at a time.
    if (c.side_attrs()) {
      for (size_t i = 0; i < take; ++i) {
        out[i].extra = 0;
        write_cell(row, col + int(i), s[i], 0);
      }
    } else {
#ifdef __SSE2__
      // One store per cell: the template as a vector with the character moved into its first word.
      // The characters are widened to words four at a time.
      static_assert(offsetof(Cell, ch) == 0 && sizeof(Cell) == 16);
      const __m128 look = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.tmpl)));
      auto put = [&](size_t i, __m128i word0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_castps_si128(_mm_move_ss(look, _mm_castsi128_ps(word0))));
      };
      const __m128i zero = _mm_setzero_si128();
      size_t i = 0;
      for (; i + 4 <= take; i += 4) {
        uint32_t four;
        std::memcpy(&four, s + i, 4);
        const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
        put(i, words);
        put(i + 1, _mm_shuffle_epi32(words, 1));
        put(i + 2, _mm_shuffle_epi32(words, 2));
        put(i + 3, _mm_shuffle_epi32(words, 3));
      }
      for (; i < take; ++i) put(i, _mm_cvtsi32_si128(s[i]));
#else
      const Cell t = c.tmpl;
      for (size_t i = 0; i < take; ++i) {
        out[i] = t;
        out[i].ch = s[i];
      }
#endif
    }
    last_char_ = s[take - 1];
    last_char_width_ = 1;
    s += take;
    n -= take;
    // A run that reaches the edge leaves the cursor on the last column and puts off the wrap until
    // another character comes. Ten characters from column 0 on a ten-column row end at column 9
    // with the wrap pending, so a line that just fits does not scroll.
    if (end >= edge) {
      c.point.column = edge - 1;
      c.pending_wrap = true;
    } else {
      c.point.column = end;
    }
  }
}

void Terminal::add_zero_width(char32_t ch) {
  CursorState& c = cur();
  int col = c.point.column;
  // The mark joins the character printed last. That is normally the cell before the cursor, but
  // with a wrap pending the cursor still stands on it. At column 0 there is nothing to join, and
  // the mark is dropped.
  if (!c.pending_wrap) {
    if (col == 0) return;
    --col;
  }
  Row& row = row_mut(c.point.line);
  if ((row.cells[size_t(col)].flags & flags::kWideCharSpacer) && col > 0) --col;
  CellExtra& e = row.extra_for(size_t(col));
  // Further marks on a full cell are dropped, so a long run of them cannot grow the entry without
  // end.
  if (e.zero_width.size() < kMaxZeroWidthPerCell) e.zero_width.push_back(ch);
}

void Terminal::print(char32_t ch) {
  dirty_ = true;
  CursorState& c = cur();
  if (ch < 0x80 && ch >= 0x5f && c.charsets.g[c.charsets.active] == Charset::DecSpecialGraphics) {
    ch = kDecGraphics[ch - 0x5f];
  }
  int width = char_width(ch);
  if (width == 0) {
    add_zero_width(ch);
    return;
  }
  const int cols = columns();
  // A one-column grid has no room for a wide character, so a space takes its place.
  if (width == 2 && cols < 2) {
    ch = U' ';
    width = 1;
  }
  const bool autowrap = modes_ & mode::kLineWrap;
  if (c.pending_wrap) {
    if (autowrap) {
      wrap_line();
    } else {
      c.pending_wrap = false;
      if (width == 2) return;
    }
  }
  // A wide character is not split over two rows. When a single column is left, that cell becomes a
  // marked spacer and the character goes to the next row; without autowrap it is dropped.
  if (width == 2 && c.point.column == line_edge(c.point.column) - 1) {
    if (!autowrap) return;
    const int last = c.point.column;
    Row& row = row_mut(c.point.line);
    fix_wide_overwrite(row, last, last + 1);
    Cell lead = blank();
    lead.flags = flags::kLeadingWideCharSpacer;
    row.cells[size_t(last)] = lead;
    row.touch(size_t(cols));
    wrap_line();
  }
  Row& row = row_mut(c.point.line);
  const int col = c.point.column;
  const int edge = line_edge(col);
  // Insert mode moves the rest of the row, so the whole width counts as used; otherwise the count
  // goes one past the character, as mending may change that cell.
  row.touch((modes_ & mode::kInsert) ? size_t(cols) : size_t(col + width + 1));
  if (modes_ & mode::kInsert) insert_blank(width);
  fix_wide_overwrite(row, col, col + width);
  row.cells[size_t(col)].extra = 0;
  write_cell(row, col, ch, width == 2 ? flags::kWideChar : 0);
  if (width == 2) {
    row.cells[size_t(col + 1)].extra = 0;
    write_cell(row, col + 1, U' ', flags::kWideCharSpacer);
  }
  last_char_ = ch;
  last_char_width_ = width;
  if (col + width >= edge) {
    c.point.column = edge - 1;
    c.pending_wrap = true;
  } else {
    c.point.column = col + width;
  }
}

// Runs of decoded characters: the common case (a character that fits, no insert mode, no link or
// underline colour to keep beside the cells) writes cells directly; anything else goes through
// print().
void Terminal::print_run(const char32_t* s, size_t n) {
  dirty_ = true;
  CursorState& c = cur();
  const int cols = columns();
  size_t i = 0;
  while (i < n) {
    // These cases depend on state that one character can change, so print() takes one and the loop
    // looks again. The pending wrap, for one, is gone after that call and the next characters can
    // take the fast path.
    if (c.pending_wrap || (modes_ & mode::kInsert) || c.side_attrs()) {
      print(s[i++]);
      continue;
    }
    // Cells written here take no side entry; the entries of cells written over are left behind
    // for the row's next compaction, as print() leaves them.
    Row& row = row_mut(c.point.line);
    Cell* const cells = row.cells.data();
    const int start = c.point.column;
    const int edge = line_edge(start);
    int col = start;
    const Cell t = c.tmpl;
    Cell wide = t;
    wide.flags |= flags::kWideChar;
    Cell spacer = t;
    spacer.flags |= flags::kWideCharSpacer;
    // Cells from `old_used` on are blanks, so they hold no wide halves and need not be read.
    const int old_used = int(std::min<size_t>(row.used, size_t(cols)));
    row.touch(size_t(cols));
    char32_t last = 0;
    int last_w = 0;
    bool stopped = false;
    // Over cells that held something, a new character may cut a wide one in half, so these are
    // checked one by one.
    for (; i < n && col < old_used; ++i) {
      const char32_t ch = s[i];
      const int w = char_width(ch);
      // Zero-width characters and those that do not fit are left for print() at the end of this
      // pass.
      if (w == 0 || col + w > edge) {
        stopped = true;
        break;
      }
      constexpr uint16_t kHalves = flags::kWideChar | flags::kWideCharSpacer;
      if ((cells[col].flags | cells[std::min(col + w - 1, old_used - 1)].flags) & kHalves) {
        fix_wide_overwrite(row, col, col + w);
      }
      if (w == 2) {
        cells[col] = wide;
        cells[col].ch = ch;
        cells[col + 1] = spacer;
      } else {
        cells[col] = t;
        cells[col].ch = ch;
      }
      last = ch;
      last_w = w;
      col += w;
    }
    // Over blanks, the common case, the widths are looked up first so that the next column never
    // waits on a load. Every character writes two cells whatever its width; a narrow character's
    // second cell is overwritten by the next character, or blanked again below. A zero width
    // counts as wider than any row, and at the edge of the row the second cell must stay inside
    // it. Whatever stops this loop is left to print().
#ifdef __SSE2__
    // The same cells as whole vectors with no character yet; each character is or-ed into the
    // first word. They are made from the template in place, as vectors, because cells put
    // together field by field and then read back whole would wait on their stores.
    static_assert(offsetof(Cell, flags) == 12);
    const __m128i look = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.tmpl));
    // The template's first word is cleared so that or-ing in a character yields just that
    // character. `firsts` is indexed by width; entry 0 is not reached, because char_widths() is
    // told to give kNoFit for such characters.
    const __m128i narrow_first = _mm_and_si128(look, _mm_set_epi32(-1, -1, -1, 0));
    const __m128i firsts[3] = {narrow_first, narrow_first,
                               _mm_or_si128(narrow_first, _mm_set_epi32(flags::kWideChar, 0, 0, 0))};
    const __m128i spacer_cell = _mm_or_si128(look, _mm_set_epi32(flags::kWideCharSpacer, 0, 0, 0));
#else
    const Cell by_width[3] = {t, t, wide};
#endif
    // On a full-width row the limit is one short, since each write covers two cells. With 80
    // columns it is 79: a narrow character at column 78 still writes cells 78 and 79, and the one
    // for column 79 goes to print(). With a right margin the extra cell exists beyond the edge.
    const int limit = edge == cols ? cols - 1 : edge;
    bool blank_behind = false;
    while (!stopped && i < n) {
      constexpr int kNoFit = 1 << 20;
      static_assert(kNoFit > kMaxColumns);
      int widths[64];
      const size_t m = std::min(n - i, std::size(widths));
      char_widths(s + i, m, widths, kNoFit);
      size_t k = 0;
      for (; k < m; ++k) {
        const int w = widths[k];
        if (col + w > limit) break;
#ifdef __SSE2__
        const __m128i first = _mm_or_si128(firsts[w], _mm_cvtsi32_si128(int(s[i + k])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + col), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + col + 1), spacer_cell);
#else
        Cell first = by_width[w];
        first.ch = s[i + k];
        cells[col] = first;
        cells[col + 1] = spacer;
#endif
        col += w;
      }
      if (k > 0) {
        last = s[i + k - 1];
        last_w = widths[k - 1];
        blank_behind = last_w == 1;
      }
      i += k;
      stopped = k < m;
    }
    // After a narrow character the cell behind it still holds a spacer from the double write, so
    // it goes back to a default blank. After a wide one that position is already past its spacer
    // and is left alone.
    if (blank_behind) cells[col] = Cell{};
    if (col != start) {
      last_char_ = last;
      last_char_width_ = last_w;
    }
    // The row was touched to its full width before the loops; now that the end is known, the count
    // is set to one past it, or kept if the row held more. Five narrow characters on an empty wide
    // row give 6.
    row.used = uint32_t(std::max(old_used, std::min(col + 1, cols)));
    // Each pass either takes characters, hands one to print() or sets the pending wrap, which
    // sends the next one to print(), so the outer loop makes progress.
    if (col >= edge) {
      c.point.column = edge - 1;
      c.pending_wrap = true;
    } else {
      c.point.column = col;
      if (i < n) print(s[i++]);  // zero width, or a wide character at the edge
    }
  }
}

// --- controls ---

void Terminal::execute(uint8_t b) {
  dirty_ = true;
  switch (b) {
    case 0x07: emit(event::Bell{}); break;
    case 0x08: backspace(); break;
    case 0x09: tab(1); break;
    case 0x0a:
    case 0x0b:
    case 0x0c:
      linefeed();
      if (modes_ & mode::kLineFeedNewLine) carriage_return();
      break;
    case 0x0d: carriage_return(); break;
    case 0x0e: cur().charsets.active = 1; break;
    case 0x0f: cur().charsets.active = 0; break;
    case 0x18:
    case 0x1a:
      dcs_query_ = DcsQuery::None;  // cancels a string being read
      break;
    default: break;
  }
}

void Terminal::backspace() {
  CursorState& c = cur();
  if (c.pending_wrap) {
    c.pending_wrap = false;
  }
  // Stops at the left margin, unless the cursor is already left of it.
  if (c.point.column > 0 && c.point.column != left_margin_) --c.point.column;
}

void Terminal::carriage_return() {
  CursorState& c = cur();
  // A cursor left of the left margin returns to column 0, not to the margin, unless origin mode is
  // on.
  c.point.column = ((modes_ & mode::kOrigin) || c.point.column >= left_margin_) ? left_margin_ : 0;
  c.pending_wrap = false;
}

void Terminal::after_history_push(int pushed) {
  if (pushed <= 0) return;
  history_pushed_ += uint64_t(pushed);
  // A view that is scrolled back stays on the same lines while output arrives, so its offset grows
  // with the history until the scrollback is full. At offset 0 the view follows the output.
  if (display_offset_ > 0) display_offset_ = std::min(display_offset_ + pushed, history_size());
  if (selection_) {
    if (!selection_->shift_lines(-pushed, topmost_line(), bottommost_line())) selection_.reset();
  }
}

// Rows can enter the scrollback only when full rows scroll; with narrowed margins just a rectangle
// moves. If rows were pushed, the selection moves along with them. In the other cases part of its
// text may have moved and part not, so it is dropped.
void Terminal::scroll_up(int top, int bottom, int n) {
  if (partial_columns()) {
    grid_mut().scroll_rect_up(top, bottom, left_margin_, right_margin_, n, blank());
    if (selection_) selection_.reset();
    return;
  }
  int pushed = grid_mut().scroll_up(top, bottom, n, blank(), true);
  if (pushed > 0) {
    after_history_push(pushed);
  } else if (selection_) {
    selection_.reset();
  }
}

void Terminal::scroll_down(int top, int bottom, int n) {
  if (partial_columns()) {
    grid_mut().scroll_rect_down(top, bottom, left_margin_, right_margin_, n, blank());
  } else {
    grid_mut().scroll_down(top, bottom, n, blank());
  }
  if (selection_) selection_.reset();
}

void Terminal::linefeed() {
  CursorState& c = cur();
  c.pending_wrap = false;
  // Scrolling happens only on the region's bottom line. A cursor below the region moves down to
  // the last screen line and then stays there without scrolling.
  if (c.point.line == scroll_bottom_) {
    // Outside the margins the cursor stays put instead.
    if (column_in_margins(c.point.column)) scroll_up(scroll_top_, scroll_bottom_, 1);
  } else if (c.point.line < screen_lines() - 1) {
    ++c.point.line;
  }
}

void Terminal::reverse_index() {
  CursorState& c = cur();
  c.pending_wrap = false;
  if (c.point.line == scroll_top_) {
    if (column_in_margins(c.point.column)) scroll_down(scroll_top_, scroll_bottom_, 1);
  } else if (c.point.line > 0) {
    --c.point.line;
  }
}

void Terminal::reset_tabs() {
  tabs_.assign(size_t(columns()), false);
  // At least 1, or the loop below would not advance.
  int w = std::max(config_.tab_width, 1);
  for (int i = 0; i < columns(); i += w) tabs_[size_t(i)] = true;
}

void Terminal::tab(int count) {
  CursorState& c = cur();
  Row& row = row_mut(c.point.line);
  // A tab stops on the last column before the edge even where no stop is set. On a ten-column row
  // with stops every 8, a tab from column 3 goes to 8 and the next one to 9.
  const int last = line_edge(c.point.column) - 1;
  while (count-- > 0 && c.point.column < last) {
    // A tab over blank cells is kept in the first one, so copying gives the tab back.
    if (row.cells[size_t(c.point.column)].ch == U' ' && !c.pending_wrap) {
      row.cells[size_t(c.point.column)].ch = U'\t';
      row.touch(size_t(c.point.column) + 1);
    }
    int col = c.point.column + 1;
    while (col < last && !tabs_[size_t(col)]) ++col;
    c.point.column = col;
  }
  c.pending_wrap = false;
}

void Terminal::back_tab(int count) {
  CursorState& c = cur();
  c.pending_wrap = false;
  // A cursor at or right of the left margin stops there; one left of it may go back to column 0.
  const int first = c.point.column >= left_margin_ ? left_margin_ : 0;
  while (count-- > 0 && c.point.column > first) {
    int col = c.point.column - 1;
    while (col > first && !tabs_[size_t(col)]) --col;
    c.point.column = col;
  }
}

// Clears the pending wrap, since the next character belongs at the new position and not on the
// next row.
void Terminal::move_to(int line, int column) {
  CursorState& c = cur();
  c.point.line = std::clamp(line, 0, screen_lines() - 1);
  c.point.column = std::clamp(column, 0, columns() - 1);
  c.pending_wrap = false;
}

void Terminal::move_to_origin_relative(int line, int column) {
  if (modes_ & mode::kOrigin) {
    move_to(std::clamp(line + scroll_top_, scroll_top_, scroll_bottom_),
            std::clamp(column + left_margin_, left_margin_, right_margin_));
  } else {
    move_to(line, column);
  }
}

void Terminal::move_up(int n, bool) {
  CursorState& c = cur();
  int top = c.point.line >= scroll_top_ ? scroll_top_ : 0;
  move_to(std::max(c.point.line - n, top), c.point.column);
}

void Terminal::move_down(int n) {
  CursorState& c = cur();
  int bottom = c.point.line <= scroll_bottom_ ? scroll_bottom_ : screen_lines() - 1;
  move_to(std::min(c.point.line + n, bottom), c.point.column);
}

void Terminal::save_cursor() {
  // Each screen has its own save slot, so the result depends on which one is active; swap_screen()
  // orders its calls by this.
  Screen& s = active();
  s.saved.cursor = s.cursor;
  s.saved.origin = modes_ & mode::kOrigin;
  s.saved.valid = true;
}

void Terminal::restore_cursor() {
  Screen& s = active();
  if (s.saved.valid) {
    s.cursor = s.saved.cursor;
    if (s.saved.origin) {
      modes_ |= mode::kOrigin;
    } else {
      modes_ &= ~mode::kOrigin;
    }
  } else {
    // With nothing saved, the cursor goes home with default attributes and origin mode is turned
    // off.
    s.cursor = CursorState{};
    modes_ &= ~mode::kOrigin;
  }
  s.cursor.point.line = std::clamp(s.cursor.point.line, 0, screen_lines() - 1);
  s.cursor.point.column = std::clamp(s.cursor.point.column, 0, columns() - 1);
}

// --- editing ---

void Terminal::clear_cells(Row& row, int from, int to, const Cell& b) {
  from = std::max(from, 0);
  to = std::min(to, int(row.cells.size()));
  if (from >= to) return;
  // One cell past the range counts as touched too, because mending a cut wide character may change
  // it.
  row.touch(size_t(std::min(to + 1, int(row.cells.size()))));
  fix_wide_overwrite(row, from, to);
  std::fill(row.cells.begin() + from, row.cells.begin() + to, b);
  // When the whole row is cleared no old cell is left that could refer to a side entry, so the
  // entries go at once.
  if (from == 0 && to == int(row.cells.size())) row.extras.clear();
}

// Cells col..right move right by n; blanks enter at col.
void Terminal::insert_cells(Row& row, int col, int right, int n) {
  const int cols = int(row.cells.size());
  // With col 2, right 9 and n = 3, cells 2 to 6 move to 5 to 9 and 2 to 4 become blank. The clamp
  // keeps the count within the cells from col to right.
  n = std::clamp(n, 1, right + 1 - col);
  row.touch(size_t(cols));
  // Wide characters that straddle either end of the moved range are broken up first, or one half
  // would move and the other stay.
  fix_wide_overwrite(row, col, col);
  if (right + 1 < cols) fix_wide_overwrite(row, right + 1, right + 1);
  auto b = row.cells.begin();
  std::copy_backward(b + col, b + right + 1 - n, b + right + 1);
  std::fill(b + col, b + col + n, blank());
  // A wide character whose second half was pushed past `right` cannot stay as a lone first half.
  if (row.cells[size_t(right)].flags & flags::kWideChar) row.cells[size_t(right)] = blank();
  // The end of the row has changed, so it no longer counts as running on into the next one.
  if (right == cols - 1) row.cells.back().flags &= uint16_t(~flags::kWrapline);
}

// Cells col+n..right move left by n; blanks enter at right.
void Terminal::delete_cells(Row& row, int col, int right, int n) {
  const int cols = int(row.cells.size());
  // With col 2, right 9 and n = 3, cells 5 to 9 move to 2 to 6 and 7 to 9 become blank.
  n = std::clamp(n, 1, right + 1 - col);
  row.touch(size_t(cols));
  fix_wide_overwrite(row, col, col + n);
  if (right + 1 < cols) fix_wide_overwrite(row, right + 1, right + 1);
  auto b = row.cells.begin();
  std::copy(b + col + n, b + right + 1, b + col);
  std::fill(b + right + 1 - n, b + right + 1, blank());
  if (row.cells[size_t(col)].flags & flags::kWideCharSpacer) row.cells[size_t(col)] = blank();
}

void Terminal::insert_blank(int n) {
  CursorState& c = cur();
  c.pending_wrap = false;
  if (!column_in_margins(c.point.column)) return;
  insert_cells(row_mut(c.point.line), c.point.column, right_margin_, n);
}

void Terminal::delete_chars(int n) {
  CursorState& c = cur();
  c.pending_wrap = false;
  if (!column_in_margins(c.point.column)) return;
  delete_cells(row_mut(c.point.line), c.point.column, right_margin_, n);
}

void Terminal::erase_chars(int n) {
  CursorState& c = cur();
  c.pending_wrap = false;
  Row& row = row_mut(c.point.line);
  clear_cells(row, c.point.column, c.point.column + std::max(n, 1), blank());
}

void Terminal::insert_lines(int n) {
  CursorState& c = cur();
  if (c.point.line < scroll_top_ || c.point.line > scroll_bottom_ || !column_in_margins(c.point.column)) return;
  // Inserting lines is a downward scroll of a region that starts at the cursor's line, so rows
  // pushed past the region's bottom are lost.
  scroll_down(c.point.line, scroll_bottom_, std::max(n, 1));
  c.point.column = left_margin_;
  c.pending_wrap = false;
}

void Terminal::delete_lines(int n) {
  CursorState& c = cur();
  if (c.point.line < scroll_top_ || c.point.line > scroll_bottom_ || !column_in_margins(c.point.column)) return;
  if (partial_columns()) {
    grid_mut().scroll_rect_up(c.point.line, scroll_bottom_, left_margin_, right_margin_, std::max(n, 1), blank());
  } else {
    // Unlike scroll_up(), this passes false and does no history bookkeeping: deleted lines are not
    // output that scrolled away.
    grid_mut().scroll_up(c.point.line, scroll_bottom_, std::max(n, 1), blank(), false);
  }
  if (selection_) selection_.reset();
  c.point.column = left_margin_;
  c.pending_wrap = false;
}

void Terminal::erase_cells(Row& row, int from, int to, const Cell& b, bool selective) {
  if (!selective) {
    clear_cells(row, from, to, b);
    return;
  }
  to = std::min(to, int(row.cells.size()));
  // Both halves of a wide character carry its protection, so no run splits one.
  for (int col = std::max(from, 0); col < to;) {
    // Clears the runs between protected cells. With cell 4 protected in the range 0 to 9, cells 0
    // to 3 and 5 to 8 are cleared in two calls.
    if (row.cells[size_t(col)].flags & flags::kProtected) {
      ++col;
      continue;
    }
    int end = col + 1;
    while (end < to && !(row.cells[size_t(end)].flags & flags::kProtected)) ++end;
    clear_cells(row, col, end, b);
    col = end;
  }
}

void Terminal::erase_display(int how, bool selective) {
  CursorState& c = cur();
  const Cell b = blank();
  const int lines = screen_lines();
  const int cols = columns();
  // 0 erases from the cursor to the end, 1 from the start up to and including the cursor, and 2
  // the whole screen. 3 drops just the scrollback, so it returns before the pending wrap is
  // touched.
  switch (how) {
    case 0:
      erase_cells(row_mut(c.point.line), c.point.column, cols, b, selective);
      for (int l = c.point.line + 1; l < lines; ++l) erase_cells(row_mut(l), 0, cols, b, selective);
      break;
    case 1:
      for (int l = 0; l < c.point.line; ++l) erase_cells(row_mut(l), 0, cols, b, selective);
      erase_cells(row_mut(c.point.line), 0, c.point.column + 1, b, selective);
      break;
    case 2:
      for (int l = 0; l < lines; ++l) erase_cells(row_mut(l), 0, cols, b, selective);
      break;
    case 3: clear_history(); return;
    default: return;
  }
  c.pending_wrap = false;
  if (selection_) selection_.reset();
}

void Terminal::erase_line(int how, bool selective) {
  CursorState& c = cur();
  Row& row = row_mut(c.point.line);
  const Cell b = blank();
  switch (how) {
    case 0: erase_cells(row, c.point.column, columns(), b, selective); break;
    case 1: erase_cells(row, 0, c.point.column + 1, b, selective); break;
    case 2: erase_cells(row, 0, columns(), b, selective); break;
    default: return;
  }
  c.pending_wrap = false;
}

void Terminal::set_scroll_region(int top, int bottom) {
  // 1-based; 0 means the default.
  int lines = screen_lines();
  // On 24 lines, top 5 and bottom 0 give t = 5 and b = 24, stored as rows 4 to 23. A region needs
  // at least two rows; a smaller one is ignored and the old margins stay.
  int t = top == 0 ? 1 : top;
  int b = bottom == 0 ? lines : std::min(bottom, lines);
  if (t >= b) return;
  scroll_top_ = t - 1;
  scroll_bottom_ = b - 1;
  // Comes after the new margins are stored, because in origin mode the home position is taken from
  // them.
  move_to_origin_relative(0, 0);
}

void Terminal::swap_screen(bool to_alt, bool save, bool clear) {
  if (to_alt == alt_active_) {
    if (to_alt && clear) erase_display(2);
    return;
  }
  if (to_alt) {
    // Must run before alt_active_ changes, because save_cursor() writes to the active screen's
    // slot. On the way back the restore comes after the change for the same reason.
    if (save) save_cursor();
    alt_.cursor = main_.cursor;
    alt_active_ = true;
    modes_ |= mode::kAltScreen;
    if (clear) {
      // Taken after the cursor was copied, so the cleared cells get the background colour in use
      // on the main screen.
      Cell b = blank();
      for (int l = 0; l < screen_lines(); ++l) clear_cells(row_mut(l), 0, columns(), b);
    }
  } else {
    alt_active_ = false;
    modes_ &= ~mode::kAltScreen;
    // Both screens share one cursor, so leaving the alternate screen keeps its position. Only
    // the mode that saves the cursor restores the main screen's.
    main_.cursor = alt_.cursor;
    if (save) restore_cursor();
  }
  // The offset and the selection refer to lines of the screen being left.
  display_offset_ = 0;
  selection_.reset();
  dirty_ = true;
}

// DECCOLM: the column count stays the window's, but the screen is cleared as if it had changed.
void Terminal::set_column_mode() {
  scroll_top_ = 0;
  scroll_bottom_ = screen_lines() - 1;
  reset_lr_margins();
  erase_display(2);
  move_to(0, 0);
}

void Terminal::leave_alt_screen() {
  if (alt_active_) swap_screen(false, true, false);
}

void Terminal::decaln() {
  scroll_top_ = 0;
  scroll_bottom_ = screen_lines() - 1;
  reset_lr_margins();
  for (int l = 0; l < screen_lines(); ++l) {
    Row& r = row_mut(l);
    r.reset(size_t(columns()), Cell{});
    for (Cell& c : r.cells) c.ch = U'E';
    r.touch(r.cells.size());
  }
  move_to(0, 0);
}

// Resets modes, margins and attributes but leaves the text, the cursor's position and the
// scrollback alone. Of the two saved cursors just the active screen's is forgotten.
void Terminal::soft_reset() {
  modes_ &= ~(mode::kInsert | mode::kOrigin | mode::kAppCursor | mode::kAppKeypad);
  modes_ |= mode::kShowCursor | mode::kLineWrap;
  scroll_top_ = 0;
  scroll_bottom_ = screen_lines() - 1;
  lr_mode_ = false;
  reset_lr_margins();
  CursorState& c = cur();
  c.tmpl = Cell{};
  c.link.reset();
  c.underline = kNoUnderlineColor;
  c.charsets = {};
  active().saved = {};
}

void Terminal::full_reset() {
  int cols = columns();
  int lines = screen_lines();
  // Goes back to the main screen first, which clears alt_active_ and its mode bit; the size was
  // read before, as both grids are replaced next.
  if (alt_active_) swap_screen(false, false, false);
  main_ = Screen{Grid(cols, lines, config_.scrollback_lines), {}, {}, {}, 0};
  alt_ = Screen{Grid(cols, lines, 0), {}, {}, {}, 0};
  modes_ = mode::kShowCursor | mode::kLineWrap | mode::kAlternateScroll;
  scroll_top_ = 0;
  scroll_bottom_ = lines - 1;
  lr_mode_ = false;
  reset_lr_margins();
  dcs_query_ = DcsQuery::None;
  reset_tabs();
  display_offset_ = 0;
  colors_ = {};
  title_stack_.clear();
  cursor_style_.reset();
  selection_.reset();
  last_char_ = 0;
  // The event is sent only if a title had been set.
  if (!title_.empty()) {
    title_.clear();
    emit(event::ResetTitle{});
  }
  dirty_ = true;
}

// --- escape sequences ---

void Terminal::esc_dispatch(std::span<const uint8_t> inter, bool ignore, uint8_t final) {
  if (ignore) return;
  dirty_ = true;
  if (inter.empty()) {
    switch (final) {
      case '7': save_cursor(); break;
      case '8': restore_cursor(); break;
      case 'D': linefeed(); break;
      case 'E':
        linefeed();
        carriage_return();
        break;
      case 'H': tabs_[size_t(cur().point.column)] = true; break;
      case 'M': reverse_index(); break;
      case 'Z': reply("\x1b[?62;22c"); break;
      case 'c': full_reset(); break;
      case '=': modes_ |= mode::kAppKeypad; break;
      case '>': modes_ &= ~mode::kAppKeypad; break;
      default: break;
    }
    return;
  }
  if (inter.size() == 1) {
    uint8_t i = inter[0];
    // The four characters from '(' to '+' choose slots 0 to 3, so ')' sets slot 1. A final byte
    // other than '0' selects ASCII.
    if (i >= '(' && i <= '+') {
      Charset cs = final == '0' ? Charset::DecSpecialGraphics : Charset::Ascii;
      cur().charsets.g[size_t(i - '(')] = cs;
    } else if (i == '#' && final == '8') {
      decaln();
    }
  }
}

// --- user operations ---

void Terminal::scroll_display(int delta) {
  set_display_offset(display_offset_ + delta);
}

void Terminal::set_display_offset(int offset) {
  int o = std::clamp(offset, 0, history_size());
  // An unchanged offset, such as scrolling further at the oldest line, causes no wakeup.
  if (o != display_offset_) {
    display_offset_ = o;
    dirty_ = true;
    notify_changes();
  }
}

void Terminal::set_selection(std::optional<Selection> s) {
  selection_ = std::move(s);
  dirty_ = true;
  notify_changes();
}

std::optional<SelectionRange> Terminal::selection_range() const {
  if (!selection_) return std::nullopt;
  return selection_->range(*this);
}

std::optional<std::string> Terminal::selection_to_string() const {
  if (!selection_) return std::nullopt;
  return selection_text(*this, *selection_);
}

void Terminal::scroll_screen_up_keep_history(int n) {
  if (n <= 0) return;
  n = std::min(n, screen_lines());
  Grid& g = grid_mut();
  // A region scroll that does not start at the top keeps the scrollback untouched; do it in two
  // steps when the whole screen moves.
  for (int l = 0; l + n < screen_lines(); ++l) std::swap(g.row(l), g.row(l + n));
  // The swaps have carried the old top rows to the bottom. With five rows and n = 2, rows 0 to 2
  // now hold the old 2 to 4, and rows 3 and 4 hold leftovers to be blanked.
  Cell b;
  for (int l = screen_lines() - n; l < screen_lines(); ++l) g.row(l).reset(size_t(columns()), b);
  CursorState& c = cur();
  c.point.line = std::max(0, c.point.line - n);
  selection_.reset();
  dirty_ = true;
  notify_changes();
}

void Terminal::clear_history() {
  main_.grid.clear_history();
  // The scrollback belongs to the main screen, so while the alternate one is shown its selection
  // is not affected.
  if (!alt_active_) {
    display_offset_ = 0;
    selection_.reset();
  }
  dirty_ = true;
}

void Terminal::resize(int columns, int lines) {
  columns = std::clamp(columns, 1, kMaxColumns);
  lines = std::clamp(lines, 1, kMaxLines);
  if (columns == this->columns() && lines == screen_lines()) return;
  const bool columns_changed = columns != this->columns();
  // Read before the reflow, since the change in history tells below how far the lines moved.
  const int old_history = int(main_.grid.history());
  auto resize_saved = [&](SavedCursor& s) {
    s.cursor.point.line = std::clamp(s.cursor.point.line, 0, lines - 1);
    s.cursor.point.column = std::clamp(s.cursor.point.column, 0, columns - 1);
    // A pending wrap only means something in the last column.
    s.cursor.pending_wrap = s.cursor.pending_wrap && s.cursor.point.column == columns - 1;
  };
  {
    // The cursor goes through the reflow with the text, so it comes back at its new place. Saved
    // cursors are just clamped to the new size.
    GridCursor gc{main_.cursor.point.line, main_.cursor.point.column, main_.cursor.pending_wrap};
    main_.grid.reflow(columns, lines, gc);
    main_.cursor.point = {gc.line, gc.column};
    main_.cursor.pending_wrap = gc.pending_wrap;
    resize_saved(main_.saved);
  }
  {
    GridCursor gc{alt_.cursor.point.line, alt_.cursor.point.column, alt_.cursor.pending_wrap};
    alt_.grid.resize_plain(columns, lines, gc);
    alt_.cursor.point = {gc.line, gc.column};
    alt_.cursor.pending_wrap = gc.pending_wrap;
    resize_saved(alt_.saved);
  }
  scroll_top_ = 0;
  scroll_bottom_ = lines - 1;
  reset_lr_margins();
  display_offset_ = std::min(display_offset_, history_size());
  // With a new width the text may wrap at other columns, so the selection's points no longer name
  // the same cells.
  if (columns_changed) {
    reset_tabs();
    selection_.reset();
  } else if (selection_ && !alt_active_) {
    // If the history grew from 5 to 7 lines, two rows left the screen at the top, so delta is -2
    // and the selection moves up with them.
    int delta = old_history - int(main_.grid.history());
    if (!selection_->shift_lines(delta, topmost_line(), bottommost_line())) selection_.reset();
  } else if (selection_) {
    selection_.reset();
  }
  dirty_ = true;
  notify_changes();
}

}  // namespace korvane::vt
