#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vt/cell.h"
#include "vt/color.h"
#include "vt/event.h"
#include "vt/grid.h"
#include "vt/modes.h"
#include "vt/params.h"
#include "vt/point.h"
#include "vt/selection.h"

namespace korvane::vt {

enum class CursorShape : uint8_t { Block, Underline, Beam, HollowBlock, Hidden };

struct CursorStyle {
  CursorShape shape = CursorShape::Block;
  bool blinking = false;
};

// What OSC 52 may do.
enum class Osc52 : uint8_t { Disabled, CopyOnly, PasteOnly, CopyPaste };

struct Config {
  size_t scrollback_lines = 10'000;
  int tab_width = 8;
  // Characters that end a word for semantic selection.
  std::u32string word_separators = U",\u2502`|:\"' ()[]{}<>\t";
  CursorStyle default_cursor_style;
  bool kitty_keyboard = true;
  Osc52 osc52 = Osc52::CopyOnly;
};

enum class Charset : uint8_t { Ascii, DecSpecialGraphics };

// The scroll region (DECSTBM) and the left and right margins (DECSLRM), screen lines and columns, inclusive.
struct Margins {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

struct Cursor {
  Point point;  // on screen: line 0 .. screen_lines() - 1
  bool pending_wrap = false;
};

// The VT state: two screens (the main one with its scrollback, the alternate one without), the cursor,
// modes, colours and the selection. Bytes reach it through a Processor (processor.h); the escape
// sequence actions below are its parser handler interface.
class Terminal {
 public:
  static constexpr size_t kMaxZeroWidthPerCell = 16;
  static constexpr size_t kMaxTitleStack = 64;
  static constexpr size_t kMaxKittyStack = 32;
  static constexpr size_t kMaxTitleBytes = 4096;
  // The longest DCS query (settings, termcap names) that is kept; longer ones get no answer.
  static constexpr size_t kMaxDcsQueryBytes = 4096;
  // How many names of one termcap query are answered; the rest are dropped.
  static constexpr size_t kMaxTermcapNames = 64;
  // The most bytes that all live OSC 8 links may take together.
  static constexpr size_t kMaxLinkBytes = 16 << 20;
  // The widest row, so that the cell indices of a row fit 16 bits.
  static constexpr int kMaxColumns = 65534;
  static constexpr int kMaxLines = 65534;

  Terminal(Config config, int columns, int lines, Listener* listener = nullptr);

  // --- geometry and content ---
  int columns() const { return active().grid.columns(); }
  int screen_lines() const { return active().grid.lines(); }
  int history_size() const { return int(active().grid.history()); }
  int total_lines() const { return active().grid.total_lines(); }
  int topmost_line() const { return -history_size(); }
  int bottommost_line() const { return screen_lines() - 1; }
  int display_offset() const { return display_offset_; }
  // Rows pushed into the main screen's scrollback so far; it goes on counting once the full
  // scrollback drops its oldest rows, so that a remembered position can follow its text.
  uint64_t history_pushed() const { return history_pushed_; }
  const Grid& grid() const { return active().grid; }
  const Row& row(int line) const { return active().grid.row(line); }
  Cell cell(Point p) const { return row(p.line).cells[size_t(p.column)]; }
  std::u32string_view zero_width(Point p) const;
  std::shared_ptr<const Hyperlink> hyperlink_ref(Point p) const;
  // The colour SGR 58 gave the cell's underline; none: the underline takes the text colour.
  std::optional<Color> underline_color(Point p) const;
  bool row_wrapped(int line) const { return row(line).wrapped(); }

  Cursor cursor() const { return {active().cursor.point, active().cursor.pending_wrap}; }
  // The style the program chose (DECSCUSR), else the configured default.
  CursorStyle cursor_style() const { return cursor_style_.value_or(config_.default_cursor_style); }
  uint32_t mode() const;
  bool alt_screen_active() const { return alt_active_; }
  uint8_t kitty_flags() const { return active().kitty_flags; }
  // Colours the program set (OSC 4/10/11/12), by named slot 0-268.
  const std::array<std::optional<Rgb>, named::kCount>& color_overrides() const { return colors_; }
  const Config& config() const { return config_; }
  void set_config(Config config);

  // --- operations of the terminal's user ---
  void resize(int columns, int lines);
  // Scrolls the view: positive `delta` goes up into the scrollback.
  void scroll_display(int delta);
  void set_display_offset(int offset);
  void scroll_to_bottom() { set_display_offset(0); }
  void set_selection(std::optional<Selection> s);
  const std::optional<Selection>& selection() const { return selection_; }
  void clear_selection() { set_selection(std::nullopt); }
  std::optional<SelectionRange> selection_range() const;
  std::optional<std::string> selection_to_string() const;
  // Moves the whole screen up by n rows (blank rows enter at the bottom) without touching the
  // scrollback, and the cursor with it.
  void scroll_screen_up_keep_history(int n);
  void clear_history();
  void leave_alt_screen();
  bool is_focused() const { return focused_; }
  void set_focused(bool f) { focused_ = f; }
  // Asks the listener for a repaint.
  void mark_dirty();
  // Sends the coalesced Wakeup when something changed since the last call.
  void notify_changes();

  // Semantic selection helpers.
  bool is_word_separator(char32_t c) const;

  // --- parser handler ---
  void print_ascii(const uint8_t* text, size_t n);
  void print(char32_t c);
  void print_run(const char32_t* text, size_t n);
  void execute(uint8_t c0);
  void esc_dispatch(std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
  void csi_dispatch(const Params& params, std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
  void osc_dispatch(std::string_view data, bool overflowed, bool bell_terminated);
  void dcs_hook(const Params& params, std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
  void dcs_put(uint8_t b);
  void dcs_unhook();
  bool pause_requested() const { return sync_requested_; }
  // The program opened a synchronized update; true once, then cleared.
  bool take_sync_request() {
    bool r = sync_requested_;
    sync_requested_ = false;
    return r;
  }

 private:
  friend struct TerminalWatch;  // the tests' look at the margins and the title (testing/)
  struct Charsets {
    std::array<Charset, 4> g{};
    uint8_t active = 0;
  };
  struct CursorState {
    Point point;
    bool pending_wrap = false;
    Cell tmpl;  // fg, bg and style flags of new cells
    std::shared_ptr<const Hyperlink> link;
    Color underline = kNoUnderlineColor;  // SGR 58; kept in cells only while they are underlined
    Charsets charsets;
    // New cells need the row's side table.
    bool side_attrs() const { return link || (underline != kNoUnderlineColor && (tmpl.flags & flags::kAnyUnderline)); }
  };
  struct SavedCursor {
    CursorState cursor;
    bool origin = false;
    bool valid = false;
  };
  struct Screen {
    Grid grid;
    CursorState cursor;
    SavedCursor saved;
    std::vector<uint8_t> kitty_stack;
    uint8_t kitty_flags = 0;
  };

  Screen& active() { return alt_active_ ? alt_ : main_; }
  const Screen& active() const { return alt_active_ ? alt_ : main_; }
  CursorState& cur() { return active().cursor; }
  const CursorState& cur() const { return active().cursor; }
  Grid& grid_mut() { return active().grid; }
  Row& row_mut(int line) { return active().grid.row(line); }

  // Output helpers (terminal.cpp).
  Cell blank() const;
  void write_cell(Row& row, int col, char32_t ch, uint16_t extra_flags);
  void clear_cells(Row& row, int from, int to, const Cell& blank);  // [from, to)
  void fix_wide_overwrite(Row& row, int from, int to);              // [from, to)
  void add_zero_width(char32_t c);
  void wrap_line();
  void linefeed();
  void reverse_index();
  void carriage_return();
  void scroll_up(int top, int bottom, int n);
  void scroll_down(int top, int bottom, int n);
  void tab(int count);
  void back_tab(int count);
  void backspace();
  void move_to(int line, int column);  // screen coordinates, clamped
  void move_to_origin_relative(int line, int column);
  void move_up(int n, bool in_region_only);
  void move_down(int n);
  void save_cursor();
  void restore_cursor();
  void insert_blank(int n);
  void delete_chars(int n);
  void erase_chars(int n);
  void insert_lines(int n);
  void delete_lines(int n);
  // Selective forms (DECSED, DECSEL) keep the cells that DECSCA protected.
  void erase_display(int how, bool selective = false);
  void erase_line(int how, bool selective = false);
  void erase_cells(Row& row, int from, int to, const Cell& blank, bool selective);  // [from, to)
  void set_column_mode();
  void set_scroll_region(int top, int bottom);
  // Left and right margins (terminal_margins.cpp).
  void set_lr_margins(int left, int right);
  void reset_lr_margins();
  bool partial_columns() const { return left_margin_ > 0 || right_margin_ < columns() - 1; }
  bool column_in_margins(int col) const { return col >= left_margin_ && col <= right_margin_; }
  // One past the last column printing may use from `col`: the right margin counts while the cursor
  // is not beyond it.
  int line_edge(int col) const { return col <= right_margin_ ? right_margin_ + 1 : columns(); }
  int origin_line() const { return cur().point.line - ((modes_ & mode::kOrigin) ? scroll_top_ : 0); }
  int origin_column() const { return cur().point.column - ((modes_ & mode::kOrigin) ? left_margin_ : 0); }
  void insert_cells(Row& row, int col, int right, int n);
  void delete_cells(Row& row, int col, int right, int n);
  void insert_columns(int n);
  void delete_columns(int n);
  void swap_screen(bool to_alt, bool save, bool clear);
  void reset_tabs();
  void full_reset();
  void soft_reset();
  void decaln();
  void reply(std::string text);
  void emit(Event e);
  int scroll_top() const { return scroll_top_; }
  int scroll_bottom() const { return scroll_bottom_; }
  void after_history_push(int pushed);

  // Sequence families (terminal_csi.cpp, terminal_sgr.cpp, terminal_osc.cpp).
  void set_private_mode(uint16_t m, bool on);
  void set_ansi_mode(uint16_t m, bool on);
  std::optional<bool> private_mode_state(uint16_t m) const;
  void sgr(const Params& params);
  void window_op(const Params& params);
  void kitty_keyboard(char marker, const Params& params);
  void set_cursor_shape(uint16_t ps);
  void device_status(uint16_t ps, bool private_form);
  void osc_color(uint16_t base_index, std::span<const std::string_view> parts, bool bell);
  void osc_palette(std::span<const std::string_view> parts, bool bell);
  void osc_reset_palette(std::span<const std::string_view> parts);
  void osc_clipboard(std::span<const std::string_view> parts, bool bell);
  void osc_hyperlink(std::span<const std::string_view> parts);
  void set_title(std::string_view t);
  void answer_setting_query(std::string_view setting);
  void answer_termcap_query(std::string_view names);
  std::string sgr_report() const;

  Config config_;
  Listener* listener_;
  Screen main_;
  Screen alt_;
  bool alt_active_ = false;
  uint32_t modes_ = mode::kShowCursor | mode::kLineWrap | mode::kAlternateScroll;
  int scroll_top_ = 0;
  int scroll_bottom_ = 0;
  int left_margin_ = 0;
  int right_margin_ = 0;
  bool lr_mode_ = false;  // DECLRMM
  std::vector<bool> tabs_;
  int display_offset_ = 0;
  uint64_t history_pushed_ = 0;
  std::array<std::optional<Rgb>, named::kCount> colors_{};
  std::string title_;
  std::vector<std::string> title_stack_;
  std::optional<CursorStyle> cursor_style_;
  std::optional<Selection> selection_;
  bool focused_ = false;
  bool dirty_ = false;
  bool sync_requested_ = false;
  std::shared_ptr<size_t> link_bytes_ = std::make_shared<size_t>(0);
  char32_t last_char_ = 0;
  int last_char_width_ = 0;
  enum class DcsQuery : uint8_t { None, Setting, Termcap };
  DcsQuery dcs_query_ = DcsQuery::None;
  std::string dcs_buf_;
};

}  // namespace korvane::vt
