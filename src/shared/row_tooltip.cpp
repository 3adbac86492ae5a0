/*
 * An event filter on the list's viewport turns Qt's tooltip event into a note for the row under
 * the pointer. The builder decides per index whether there is a note, and the popover is made anew
 * for each one shown. The overlay and the row's rectangle are set and cleared together, and later
 * mouse moves are checked against that rectangle to tell when the pointer has left the row.
 */
#include "shared/row_tooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

QString one_line(QString text) {
  // The pair goes first; otherwise "a\r\nb" would show two marks instead of one.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" \u21B5 "));
  text.replace(u'\n', QStringLiteral(" \u21B5 "));
  text.replace(u'\r', QStringLiteral(" \u21B5 "));
  return text;
}

}  // namespace

RowNoteLine row_note_line(std::string_view name, RowNote note) {
  note.primary = one_line(std::move(note.primary));
  note.secondary = one_line(std::move(note.secondary));
  return RowNoteLine{std::string(name) + "-note", std::move(note)};
}

RowTooltipState::RowTooltipState(QAbstractItemView* view, std::string name, Builder builder)
    : QObject(view), view_(view), viewport_(view->viewport()), name_(std::move(name)), builder_(std::move(builder)) {
  install_kit();
  setObjectName(QString::fromStdString(name_));
  view->viewport()->installEventFilter(this);
  // Without tracking, moves arrive only while a button is held, and the note would not notice the
  // pointer leaving its row.
  view->viewport()->setMouseTracking(true);
  // Scrolling moves the rows under a still pointer, so the stored rectangle would no longer match
  // the note's row.
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hide_note(); });
}

RowTooltipState::~RowTooltipState() {
  // The frame is also a child of the view and may already be gone; the QPointer is null then, and
  // deleting null does nothing.
  delete overlay_;
}

void RowTooltipState::hide_note() {
  // Deferred deletion lets events already under way for the frame finish, while the cleared
  // pointer makes the note count as hidden at once.
  if (overlay_) overlay_->deleteLater();
  overlay_ = nullptr;
  row_ = {};
}

void RowTooltipState::show_note(const QPoint& global, const QRect& row, RowNoteLine line) {
  hide_note();
  const auto& style = kit_style();
  auto* frame = new QFrame(view_, Qt::ToolTip | Qt::FramelessWindowHint);
  ui::set_element_id(frame, line.element_id);
  set_block(frame, "popover");
  // The list's window keeps activation, so keyboard input stays where it was.
  frame->setAttribute(Qt::WA_ShowWithoutActivating);
  frame->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(style.px(0.5), style.px(0.375), style.px(0.5), style.px(0.375));
  column->setSpacing(2);
  auto* primary = plain_label(line.note.primary, frame);
  primary->setObjectName(QStringLiteral("note-primary"));
  set_text_size(primary, "small");
  set_mono(primary, line.note.mono);
  primary->setMaximumWidth(style.px(30));
  primary->setWordWrap(true);
  column->addWidget(primary);
  if (!line.note.secondary.isEmpty()) {
    auto* secondary = plain_label(line.note.secondary, frame);
    secondary->setObjectName(QStringLiteral("note-secondary"));
    set_text_size(secondary, "xsmall");
    set_tone(secondary, "muted");
    set_mono(secondary, true);
    column->addWidget(secondary);
  }
  // Sized before it is shown, so the popover first appears at its final size, a little right of
  // and below the pointer.
  frame->adjustSize();
  frame->move(global + QPoint(style.px(0.75), style.px(1)));
  frame->show();
  overlay_ = frame;
  row_ = row;
}

bool RowTooltipState::eventFilter(QObject* watched, QEvent* event) {
  if (!viewport_ || watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      if (over_button_ && over_button_(help->pos())) return false;
      const QModelIndex index = view_->indexAt(help->pos());
      if (!index.isValid()) {
        hide_note();
        return true;
      }
      QRect row = view_->visualRect(index);
      // Widened to the whole viewport width, so moving sideways past an indented or narrow item
      // doesn't hide the note.
      row.setLeft(0);
      row.setRight(view_->viewport()->width());
      // A repeated tooltip event on the same row keeps the present popover and doesn't call the
      // builder again.
      if (overlay_ && row == row_) return true;
      if (auto line = builder_(index)) {
        show_note(help->globalPos(), row, std::move(*line));
      } else {
        hide_note();
      }
      return true;  // the view's own tooltip would show the same row twice
    }
    case QEvent::MouseMove:
      if (overlay_ && !row_.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) hide_note();
      break;
    case QEvent::Leave:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::Hide: hide_note(); break;
    default: break;
  }
  // The filter only watches these events; the view still gets them for hover, selection and
  // scrolling.
  return false;
}

RowTooltipState* with_row_tooltip(QAbstractItemView* view, std::string name, RowTooltipState::Builder builder) {
  return new RowTooltipState(view, std::move(name), std::move(builder));
}

}  // namespace korvane::shared
