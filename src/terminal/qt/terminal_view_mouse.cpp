// The mouse over the grid: reports to a program that asked for them, selection by click and
// drag (scrolling while the pointer is past an edge), the context menu's click and the wheel.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QRect>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "shared/tip.h"
#include "vt/modes.h"

namespace korvane::terminal {
namespace {

MouseButton button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::RightButton: return MouseButton::Right;
    default: return MouseButton::None;  // back and forward are nobody's
  }
}

}  // namespace

TerminalView::GridPoint TerminalView::grid_point_at(QPointF position) const {
  const auto& m = painter_.metrics();
  const QPointF o = grid_origin();
  const double cw = m.cell_width, lh = m.line_height;
  const std::int32_t C = std::int32_t(content_.columns), R = std::int32_t(content_.rows);
  GridPoint gp;
  const double dx = position.x() - o.x();
  const double ox = std::clamp(dx, 0.0, C * cw);
  if (dx <= 0)
    gp.side = vt::Side::Left;
  else if (dx >= C * cw)
    gp.side = vt::Side::Right;
  else
    gp.side = std::fmod(ox, cw) / cw >= 0.5 ? vt::Side::Right : vt::Side::Left;
  const double rawy = position.y() - o.y();
  const double dy = std::clamp(rawy, 0.0, R * lh);
  const std::int32_t column = std::min(std::int32_t(ox / cw), std::max(C - 1, 0));
  const std::int32_t row = std::min(std::int32_t(dy / lh), std::max(R - 1, 0));
  gp.point = {row - std::int32_t(content_.display_offset), column};
  gp.shown_row = std::uint32_t(row);
  gp.inside = dx >= 0 && rawy >= 0 && dx < C * cw && rawy < R * lh;
  return gp;
}

bool TerminalView::report_mouse(MouseButton button, MouseKind kind, const GridPoint& at, Qt::KeyboardModifiers mods) {
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  MouseReport report{button,
                     kind,
                     std::uint32_t(at.point.column),
                     at.shown_row,
                     bool(mods & Qt::ShiftModifier),
                     bool(mods & Qt::AltModifier),
                     bool(mods & Qt::ControlModifier)};
  MouseOutcome out = encode_mouse_report(report, modes, mouse_memory_);
  if (out.taken && !out.bytes.empty() && engine_->lifecycle().state == LifecycleState::Running)
    engine_->write_raw(out.bytes);
  return out.taken;
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  const MouseButton button = button_of(e->button());
  if (button == MouseButton::None || !at.inside) return;
  if (button == MouseButton::Left && (e->modifiers() & Qt::ControlModifier)) {
    if (auto link = link_at(e->position())) {
      hovered_link_.reset();
      handle_link_click(content_.links[*link]);
      return;
    }
  }
  setFocus(Qt::MouseFocusReason);
  if (report_mouse(button, MouseKind::Press, at, e->modifiers())) return;
  if (button == MouseButton::Left) {
    const bool near = (e->position() - last_click_position_).manhattanLength() < 4;
    if (last_click_.isValid() && near && last_click_.elapsed() < QApplication::doubleClickInterval())
      ++click_count_;
    else
      click_count_ = 1;
    last_click_.restart();
    last_click_position_ = e->position();
    vt::SelectionKind kind = click_count_ == 2                    ? vt::SelectionKind::Semantic
                             : click_count_ >= 3                  ? vt::SelectionKind::Lines
                             : (e->modifiers() & Qt::AltModifier) ? vt::SelectionKind::Block
                                                                  : vt::SelectionKind::Simple;
    selecting_ = true;
    engine_->start_selection(kind, at.point, at.side);
    return;
  }
  auto interaction = context_ ? context_->terminal_interaction.get().value_or(settings::TerminalInteraction{})
                              : settings::TerminalInteraction{};
  show_terminal_menu(button == MouseButton::Right ? interaction.right_click : interaction.middle_click,
                     e->globalPosition().toPoint());
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* e) {
  mousePressEvent(e);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  const MouseButton button = button_of(e->button());
  if (button != MouseButton::None && mouse_memory_.held == button) {
    report_mouse(button, MouseKind::Release, at, e->modifiers());
    mouse_memory_.held.reset();
  }
  if (button == MouseButton::Left && selecting_) finish_selection(true, at);
}

void TerminalView::finish_selection(bool move_end, const GridPoint& at) {
  if (move_end) engine_->extend_selection(at.point, at.side);
  selecting_ = false;
  end_mouse_drag();
  selection_made();
}

// As on every Linux terminal, what is selected becomes the primary selection, which a
// middle click pastes in other programs; the clipboard takes it only with copy on select.
void TerminalView::selection_made() {
  auto* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection()) {
    if (auto text = engine_->selected_text(); text && !text->empty())
      clipboard->setText(QString::fromStdString(*text), QClipboard::Selection);
  }
  if (context_ && context_->terminal_interaction.get().value_or(settings::TerminalInteraction{}).copy_on_select)
    copy_selection();
}

// The address, and below it how to open it, in the theme's quieter colour, on a line of its
// own that does not break: the tip's text is fitted to a squarish shape, and a hint in a
// language without spaces would otherwise break between any two of its characters. The address comes from the remote side: escaped, so it never
// reads as markup.
QString TerminalView::link_tooltip(const std::string& link) const {
  const QColor hint = shared::kit_style().color("muted.foreground", palette().color(QPalette::PlaceholderText));
  return "<qt>" + QString::fromStdString(link).toHtmlEscaped() +
         "<div style=\"white-space:nowrap; color:" + hint.name() + "\">" +
         i18n::localize("terminal.link.open_hint", {{"key", "Ctrl"}}).toHtmlEscaped() + "</div></qt>";
}

// Qt fits a tip to the screen, and an address that does not break ran across all of it: the
// link's tip is fitted to the window instead, and placed inside it under the pointer. It
// leaves every line of the link and the line under it readable where the window has the room.
bool TerminalView::show_link_tooltip(const QPoint& pointer) {
  if (!hovered_link_ || toolTip().isEmpty()) return false;
  const QWidget* top = window();
  const double lh = std::max(1.0, painter_.metrics().line_height);
  const double origin = grid_origin().y();
  const auto [first, last] = link_rows(*hovered_link_, int(std::floor((mapFromGlobal(pointer).y() - origin) / lh)));
  const int y = int(std::floor(origin + first * lh));
  const QRect lines(0, y, width(), int(std::ceil(origin + (last + 2) * lh)) - y);
  shared::show_tip_inside(pointer, toolTip(), this, QRect(top->mapToGlobal(QPoint(0, 0)), top->size()), {},
                          QRect(mapToGlobal(lines.topLeft()), lines.size()));
  return true;
}

// The shown rows next to `row` that hold a cell of the link: a long address wraps over several.
std::pair<int, int> TerminalView::link_rows(std::uint32_t link, int row) const {
  const auto holds = [&](int r) {
    if (r < 0 || std::uint32_t(r) >= content_.rows) return false;
    for (std::uint32_t c = 0; c < content_.columns; ++c)
      if (content_.at(std::uint32_t(r), c).link == link) return true;
    return false;
  };
  int first = row, last = row;
  while (holds(first - 1)) --first;
  while (holds(last + 1)) ++last;
  return {first, last};
}

void TerminalView::mouseMoveEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  auto link = link_at(e->position());
  if (link != hovered_link_) {
    hovered_link_ = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    setToolTip(link ? link_tooltip(content_.links[*link]) : QString());
    refresh();
  }
  if (mouse_memory_.held || at.inside) report_mouse(MouseButton::None, MouseKind::Motion, at, e->modifiers());
  if (!selecting_) return;
  if (!(e->buttons() & Qt::LeftButton)) return finish_selection(false, at);
  const double top = grid_origin().y();
  const double lh = std::max(1.0, painter_.metrics().line_height);
  const double bottom = top + lh * content_.rows;
  int lines = 0;
  if (e->position().y() < top) lines = std::min(int((top - e->position().y()) / lh) + 1, 10);
  if (e->position().y() > bottom) lines = -std::min(int((e->position().y() - bottom) / lh) + 1, 10);
  drag_selection_to(at, lines);
}

void TerminalView::drag_selection_to(const GridPoint& at, int lines) {
  engine_->extend_selection(at.point, at.side);
  if (lines == 0) return end_mouse_drag();
  auto_scroll_step_ = std::pair(at, lines);
  if (!auto_scroll_.isActive()) auto_scroll_.start();
}

void TerminalView::end_mouse_drag() {
  auto_scroll_step_.reset();
  auto_scroll_.stop();
}

void TerminalView::scroll_while_dragging() {
  if (!auto_scroll_step_ || !selecting_) return end_mouse_drag();
  const auto& [at, lines] = *auto_scroll_step_;
  int row = lines > 0 ? 0 : int(std::max<std::uint32_t>(content_.rows, 1) - 1);
  engine_->drag_selection(lines, at.point.column, row, at.side);
}

void TerminalView::wheelEvent(QWheelEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  int mode = 0;
  if (!shift && (modes & vt::mode::kMouseModes))
    mode = 2;
  else if ((modes & vt::mode::kAltScreen) && (modes & vt::mode::kAlternateScroll))
    mode = 1;
  if (scroll_mode_ != mode) {
    wheel_remainder_ = 0;
    scroll_mode_ = mode;
  }
  int n = 0;
  if (!e->pixelDelta().isNull()) {
    float v = float(e->pixelDelta().y()) / float(std::max(painter_.metrics().line_height, 1.0)) + wheel_remainder_;
    float t = std::trunc(v);
    wheel_remainder_ = v - t;
    n = int(std::clamp(t, -12.0f, 12.0f));
  } else {
    // One notch of 120 is three lines.
    n = int(std::lround(e->angleDelta().y() / 40.0));
    wheel_remainder_ = 0;
  }
  e->accept();
  if (n == 0) return;
  hovered_link_.reset();
  const int count = std::min(std::abs(n), 12);
  if (mode == 2) {
    for (int i = 0; i < count; ++i)
      report_mouse(n > 0 ? MouseButton::WheelUp : MouseButton::WheelDown, MouseKind::Press, at, e->modifiers());
  } else if (mode == 1) {
    for (int i = 0; i < count; ++i)
      if (engine_->lifecycle().state == LifecycleState::Running) engine_->write_raw(n > 0 ? "\x1bOA" : "\x1bOB");
  } else if (selecting_) {
    engine_->drag_selection(n, at.point.column, int(at.shown_row), at.side);
  } else {
    engine_->scroll_lines(n);
  }
}

}  // namespace korvane::terminal
