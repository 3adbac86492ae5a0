/*
 * Builds the widgets that tool panels share and switches what they show. Labels get their id,
 * plain format, size and tone in one helper, and later text goes through set_label_text so that
 * the screen reader's name follows it. make_list_frame creates the loader, message, header and
 * failure line; faces_of then decides which face applies, and show_faces puts it on that frame.
 * RowList swaps its rows with an empty line, while RowPointer filters the view's events and hands
 * clicks and menus to callbacks.
 */
#include "tool_panel/panel_parts.h"

#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <string>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "ui/element_id.h"

namespace korvane::tool_panel {

namespace {

QLabel* styled(QLabel* label, std::string_view id, std::string_view size, std::string_view tone) {
  ui::set_element_id(label, id);
  // Set before any text arrives: with Qt's automatic detection, a name such as "<b>web</b>" would
  // be drawn as markup instead of as written.
  label->setTextFormat(Qt::PlainText);
  shared::set_text_size(label, size);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

}  // namespace

QLabel* text_label(std::string_view id, std::string_view size, std::string_view tone, QWidget* parent) {
  return styled(new QLabel(parent), id, size, tone);
}

QLabel* wrapped_text_label(std::string_view id, std::string_view size, std::string_view tone, QWidget* parent) {
  return styled(shared::wrapped_label(QString(), parent), id, size, tone);
}

void set_label_text(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleName(text);
}

void show_notice(QLabel* label, const QString& text, std::string_view tone) {
  set_label_text(label, text);
  shared::set_tone(label, tone);
}

// The layout is created without a parent, so the caller must add it to another layout or a widget,
// which then owns it; the label and the button belong to `parent` from the start.
Header make_header(std::string_view name, QWidget* parent, std::function<void()> on_refresh) {
  const std::string prefix(name);
  Header header;
  header.layout = new QHBoxLayout;
  header.summary = text_label(prefix + "-summary", "xsmall", "muted", parent);
  // Ignoring the width hint keeps a long summary from widening the panel; the stretch of 1 below
  // gives it the room Refresh leaves.
  header.summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Wrapped rather than cut: a translation may put the counts at the end of each part.
  header.summary->setWordWrap(true);
  header.refresh =
      new shared::IconButton(prefix + "-refresh", "icons/refresh-cw.svg", i18n::localize("tools.refresh"), parent);
  header.refresh->on_click(std::move(on_refresh));
  header.layout->addWidget(header.summary, 1);
  header.layout->addWidget(header.refresh);
  return header;
}

void show_busy(shared::IconButton& refresh, bool busy) {
  refresh.set_icon(busy ? "icons/loader.svg" : "icons/refresh-cw.svg");
}

RowList::RowList(std::string_view list_id, std::string_view rows_id, std::string_view empty_id, QWidget* parent)
    : QWidget(parent) {
  const auto& s = shared::kit_style();
  ui::set_element_id(this, list_id);
  stack_ = new QStackedLayout(this);
  rows_ = new shared::ListView(rows_id, this);
  rows_->set_bare(true);
  // Lets move events arrive with no button held, which the hover repaint in RowPointer depends on.
  rows_->setMouseTracking(true);
  rows_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Cards span the width: laid out again when the vertical scroll bar narrows the view,
  // they never need a horizontal one.
  rows_->setResizeMode(QListView::Adjust);
  rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  empty_ = text_label(empty_id, "small", "muted", this);
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->setContentsMargins(0, s.px(2), 0, s.px(2));
  // Added first, so the rows are the current page until show_rows(false) is called.
  stack_->addWidget(rows_);
  stack_->addWidget(empty_);
}

void RowList::watch(QObject* filter) {
  // Mouse events reach the viewport while key events reach the view itself, so the filter has to
  // sit on both.
  rows_->viewport()->installEventFilter(filter);
  rows_->installEventFilter(filter);
}

void RowList::show_rows(bool any) {
  stack_->setCurrentWidget(any ? static_cast<QWidget*>(rows_) : empty_);
}

// Being a child of the view, the filter is deleted with it and needs no other owner.
RowPointer::RowPointer(shared::ListView* rows, Click click, Menu menu)
    : QObject(rows), rows_(rows), viewport_(rows->viewport()), click_(std::move(click)), menu_(std::move(menu)) {
  viewport_->installEventFilter(this);
  rows_->installEventFilter(this);
}

// Looks at the event's kind first: while the rows are taken down they still send other
// events here, and must not be called then.
bool RowPointer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      // `click_` runs only for a left release on the viewport, whose coordinates it expects. Its
      // true consumes the event; otherwise the view handles the release as usual.
      return watched == viewport_ && e->button() == Qt::LeftButton && click_(e->position().toPoint());
    }
    case QEvent::MouseMove:
      // Repaints the whole viewport because the pointer can pass from one button to another within
      // a row, with no change of row to prompt a repaint. Returning false leaves the move to the
      // view as well.
      if (watched == viewport_) viewport_->update();
      return false;
    case QEvent::ContextMenu: {
      const auto [index, global] = shared::context_menu_target(*rows_, *static_cast<QContextMenuEvent*>(event));
      menu_(index, global);
      return true;
    }
    default: return false;
  }
}

QScrollArea* body_scroll(std::string_view id, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  if (!id.empty()) ui::set_element_id(scroll, id);
  // The content follows the viewport's width, so it has to wrap or shrink: with the horizontal bar
  // off, anything wider is cut.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

void reselect(shared::ListView& rows, int count, const std::function<bool(int row)>& matches) {
  for (int i = 0; i < count; ++i)
    if (matches(i)) {
      // The view must already have its model here. Returning at once keeps a later match from
      // taking the selection over.
      rows.setCurrentIndex(rows.model()->index(i, 0));
      return;
    }
}

Faces faces_of(bool has_listing, bool has_notice, bool notice_keeps_listing) {
  Faces faces;
  // Exactly one face comes out true. With a listing and a notice that does not keep it, `listing`
  // is false and `notice` true; with one that does, `listing` is true and the notice is left to
  // the failure line.
  faces.listing = has_listing && (!has_notice || notice_keeps_listing);
  faces.notice = has_notice && !faces.listing;
  faces.reading = !faces.listing && !faces.notice;
  return faces;
}

void show_faces(const ListFrame& frame, const Faces& faces, bool failed, bool busy, const QString& notice,
                std::string_view tone) {
  frame.loading->setVisible(faces.reading);
  frame.message->setVisible(faces.notice);
  frame.list_part->setVisible(faces.listing);
  show_busy(*frame.header.refresh, busy);
  // The text is written only for the face on show, so a hidden message keeps its old words until
  // its next turn.
  if (faces.notice) show_notice(frame.message, notice, tone);
  // `failed` counts only beside a listing; without one the notice already stands in the message,
  // and the failure line stays hidden.
  const bool failure = faces.listing && failed;
  frame.failure->setVisible(failure);
  if (failure) set_label_text(frame.failure, notice);
}

void set_summary(const Header& header, const QString& text) {
  set_label_text(header.summary, text);
  header.summary->setToolTip(text);
}

ListFrame make_list_frame(std::string_view name, QVBoxLayout* column, QWidget* panel, double top_rem,
                          std::function<void()> on_refresh) {
  const auto& s = shared::kit_style();
  const std::string id(name);
  ListFrame f{};
  f.loading = new shared::ReadingRow(id + "-loading", 2, panel);
  column->addWidget(f.loading);
  f.message = wrapped_text_label(id + "-message", "small", "muted", panel);
  f.message->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  column->addWidget(f.message);

  f.list_part = new QWidget(panel);
  f.list = new QVBoxLayout(f.list_part);
  f.list->setContentsMargins(0, s.px(top_rem), 0, 0);
  f.list->setSpacing(s.px(0.5));
  f.header = make_header(name, f.list_part, std::move(on_refresh));
  f.header.layout->setContentsMargins(s.px(0.75), 0, s.px(0.75), 0);
  f.list->addLayout(f.header.layout);
  f.failure = wrapped_text_label(id + "-failure", "small", "danger", f.list_part);
  f.failure->setContentsMargins(s.px(0.75), 0, s.px(0.75), 0);
  f.list->addWidget(f.failure);
  return f;
}

}  // namespace korvane::tool_panel
