// Geometry, scrolling, selection, find and the visible rows of the engine.
#include <algorithm>

#include "terminal/engine.h"
#include "terminal/kept_output.h"

namespace korvane::terminal {

// size_, the shared size and the Resize command carry the size as given; just the grid is clamped.
// At 70000 columns the grid gets kMaxColumns, and 0 becomes 1.
void TerminalEngine::resize_terminal(const TerminalSize& size) {
  if (size == size_) return;
  size_ = size;
  session_.shared->size.set(size);
  {
    auto term = session_.terminal->lock();
    term->resize(int(std::clamp<std::uint64_t>(size.columns, 1, vt::Terminal::kMaxColumns)),
                 int(std::clamp<std::uint64_t>(size.rows, 1, vt::Terminal::kMaxLines)));
  }
  session_.commands.send(command::Resize{size});
  redraw();
}

// top_line counts from the oldest line, the display offset from the bottom. With 100 lines of
// history, top_line 30 gives offset 70 and 0 gives 100; values outside the range stop at the
// nearest end.
void TerminalEngine::scroll_to_line(int top_line) {
  {
    auto term = session_.terminal->lock();
    const int history = std::max(0, term->total_lines() - term->screen_lines());
    term->set_display_offset(std::clamp(history - top_line, 0, history));
  }
  redraw();
}

void TerminalEngine::scroll_page(bool up) {
  {
    auto term = session_.terminal->lock();
    term->scroll_display(up ? term->screen_lines() : -term->screen_lines());
  }
  redraw();
}

void TerminalEngine::scroll_lines(int delta) {
  {
    auto term = session_.terminal->lock();
    term->scroll_display(delta);
  }
  redraw();
}

void TerminalEngine::start_selection(vt::SelectionKind kind, vt::Point point, vt::Side side) {
  {
    auto term = session_.terminal->lock();
    term->set_selection(vt::Selection{kind, {point, side}, {point, side}});
  }
  redraw();
}

void TerminalEngine::extend_selection(vt::Point point, vt::Side side) {
  {
    auto term = session_.terminal->lock();
    if (auto sel = term->selection()) {
      sel->moving = {point, side};
      term->set_selection(sel);
    }
  }
  redraw();
}

void TerminalEngine::drag_selection(int scroll_delta, int column, int view_row, vt::Side side) {
  {
    auto term = session_.terminal->lock();
    // Scrolls first, because the line below is worked out from the new offset: view row 2 at
    // offset 5 is line -3, in the history.
    if (scroll_delta != 0) term->scroll_display(scroll_delta);
    if (auto sel = term->selection()) {
      int line = std::min(view_row, term->screen_lines() - 1) - term->display_offset();
      sel->moving = {{line, column}, side};
      term->set_selection(sel);
    }
  }
  redraw();
}

// Blank rows at the top and bottom stay outside the selection, and a terminal with nothing but
// blank rows ends up with none.
void TerminalEngine::select_all() {
  {
    auto term = session_.terminal->lock();
    auto blank_row = [&](int line) {
      const vt::Row& row = term->row(line);
      for (int c = 0; c < term->columns(); ++c)
        if (!vt::is_blank_cell(row.cells[std::size_t(c)], !term->zero_width({line, c}).empty())) return false;
      return true;
    };
    int first = term->topmost_line();
    while (first <= term->bottommost_line() && blank_row(first)) ++first;
    if (first > term->bottommost_line()) {
      term->clear_selection();
    } else {
      // Needs no lower bound: row first isn't blank, so the walk up stops there at the latest.
      int last = term->bottommost_line();
      while (blank_row(last)) --last;
      term->set_selection(vt::Selection{
          vt::SelectionKind::Simple, {{first, 0}, vt::Side::Left}, {{last, term->columns() - 1}, vt::Side::Right}});
    }
  }
  redraw();
}

std::optional<std::string> TerminalEngine::selected_text() {
  return with_terminal([](vt::Terminal& t) -> std::optional<std::string> {
    auto text = t.selection_to_string();
    if (text && text->empty()) return std::nullopt;
    return text;
  });
}

// Keeps the line the cursor is on and drops what is above it. On the alternate screen it does
// nothing, not even a redraw.
void TerminalEngine::clear_terminal() {
  {
    auto term = session_.terminal->lock();
    if (term->alt_screen_active()) return;
    term->scroll_to_bottom();
    term->clear_selection();
    int t = term->cursor().point.line;
    while (t > term->topmost_line() && term->row_wrapped(t - 1)) --t;
    // Comes before clear_history: the rows above the prompt move into the history and are then
    // cleared along with it.
    if (t > 0) term->scroll_screen_up_keep_history(t);
    term->clear_history();
    term->mark_dirty();
    term->notify_changes();
    // The old matches point at lines that are gone. The query is copied because run_find is also
    // handed the find state that holds it.
    if (find_) run_find(*find_, std::string(find_->query), *term);
  }
  redraw();
}

vt::CursorStyle TerminalEngine::cursor_style() {
  return with_terminal([](vt::Terminal& t) { return t.cursor_style(); });
}

std::optional<std::string> TerminalEngine::engine_kept_output() {
  return with_terminal([](vt::Terminal& t) { return capture_kept_output(t, 1000); });
}

void TerminalEngine::set_find_query(std::string_view query) {
  {
    auto term = session_.terminal->lock();
    if (!find_) find_.emplace();
    run_find(*find_, query, *term);
  }
  redraw();
}

void TerminalEngine::find_step(bool down) {
  {
    auto term = session_.terminal->lock();
    if (!find_) return;
    step_find(*find_, down, *term);
  }
  redraw();
}

void TerminalEngine::close_find() {
  if (!find_) return;
  find_.reset();
  redraw();
}

// Takes the previous snapshot by value and moves it on. The local rules holds on to the highlight
// rules while the snapshot uses the bare pointer.
VisibleContent TerminalEngine::visible_content(VisibleContent previous) {
  auto rules = highlights_->get();
  auto term = session_.terminal->lock();
  return snapshot_visible_rows(*term, find_ ? &*find_ : nullptr, links_, rules.get(), std::move(previous));
}

}  // namespace korvane::terminal
