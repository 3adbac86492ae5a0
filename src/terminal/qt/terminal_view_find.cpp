// The find bar: a query over the screen and its scrollback, stepped through both ways.
#include "terminal/qt/terminal_view.h"

#include "shared/input.h"
#include "terminal/qt/find_bar.h"

namespace korvane::terminal {

void TerminalView::open_find_bar() {
  std::optional<std::string> seed = engine_->selected_text();
  // A query is one line, so a selection across lines gives no seed.
  if (seed && seed->find('\n') != std::string::npos) seed.reset();
  if (!find_bar_) {
    find_bar_ = new FindBar(this);
    find_bar_->on_text_changed = [this] { find_debounce_.start(); };
    find_bar_->on_step = [this](bool next) { step_find_match(next); };
    find_bar_->on_close = [this] { close_find_bar(); };
    find_bar_->show();
    update_geometry();
    emit_event(view_event::FindOpened{});
  }
  if (seed && !seed->empty()) {
    find_bar_->input()->setText(QString::fromStdString(*seed));
    run_find_query();
  }
  find_bar_->input()->setFocus();
  find_bar_->input()->selectAll();
  update_find_status();
}

void TerminalView::run_find_query() {
  // Stopped first, so a query run directly, as for a seed, is not run again by the timer.
  find_debounce_.stop();
  if (!find_bar_) return;
  engine_->set_find_query(find_bar_->input()->text().toStdString());
  update_find_status();
}

void TerminalView::step_find_match(bool next) {
  if (!find_bar_) return;
  // While typed text still waits for its query, the matches belong to older text, so this runs the
  // query and the next step moves.
  if (find_debounce_.isActive()) return run_find_query();
  engine_->find_step(next);
  update_find_status();
}

void TerminalView::close_find_bar() {
  find_debounce_.stop();
  if (find_bar_) {
    // Deleted later because the bar's own on_close callback can be what called this; hidden now so
    // that it leaves the screen at once.
    find_bar_->deleteLater();
    find_bar_->hide();
    find_bar_ = nullptr;
  }
  engine_->close_find();
  setFocus();
  refresh();
}

void TerminalView::update_find_status() {
  if (!find_bar_) return;
  const auto& state = engine_->find_state();
  // A count found for older text is not shown beside newer text.
  if (!state || find_bar_->input()->text().isEmpty() || find_debounce_.isActive())
    return find_bar_->set_status(std::nullopt);
  find_bar_->set_status(std::pair(state->current_index, state->match_count));
}

}  // namespace korvane::terminal
