/*
 * Turns the entries of a history snapshot into list rows: the model answers roles with texts and
 * ids, and the delegate draws each row as a card and serves its tooltips. set_rows has to come
 * first, as it brings the snapshot, the row positions and the time that ages are measured against.
 * Painting and tooltips go past the roles and take the entry straight from the model. Both get the
 * play mark's rectangle from run_mark, so the drawn mark and its tooltip area agree.
 */
#include "history/history_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "i18n/i18n.h"
#include "shared/command_line.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "tool_panel/card_painter.h"

namespace korvane::history {
namespace {

// Sizes of a card, in rem.
constexpr double kTop = 0.5, kLeft = 0.75, kPad = 0.5, kLine = 1.0, kGap = 0.125, kMark = 2.0;

// Qt takes only pixel sizes above zero, so a very small scale still ends at 1.
QFont sized(QFont font, double rem) {
  font.setPixelSize(std::max(1, shared::kit_style().px(rem)));
  return font;
}

QFont mono(double rem) {
  QFont font(shared::kit_style().mono_family);
  // Lets Qt fall back to another fixed-width font when the family is not installed.
  font.setStyleHint(QFont::Monospace);
  return sized(font, rem);
}

// The whole command for its tooltip: each line shown as the host's text, the lines kept.
QString tooltip_lines(std::string_view command) {
  // remote_text sees one line at a time and the LFs are put back afterwards, so "a\nb" gives "a"
  // and "b" joined again. A command without LF goes straight to the last append.
  QStringList lines;
  std::size_t at = 0;
  for (std::size_t end; (end = command.find('\n', at)) != std::string_view::npos; at = end + 1)
    lines << shared::remote_text(command.substr(at, end - at));
  lines << shared::remote_text(command.substr(at));
  return lines.join('\n');
}

}  // namespace

QString entry_label(const HistoryEntry& entry, std::int64_t now) {
  return shared::remote_text(shown_command(entry.command)) + QString::fromStdString(" \u00B7 " + meta_text(entry, now));
}

void HistoryListModel::set_rows(std::shared_ptr<const HistorySnapshot> snapshot, std::vector<std::size_t> rows,
                                std::int64_t now) {
  // Read by the rows only once the reset below tells the view to ask again.
  now_ = now;
  SnapshotListModel::set_rows(std::move(snapshot), std::move(rows));
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
  const HistoryEntry* e = entry_at(index.row());
  if (!e) return {};
  switch (role) {
    case Qt::DisplayRole: return shared::remote_text(shown_command(e->command));
    case Qt::AccessibleTextRole: return entry_label(*e, now_);
    // Unlike the display text, this keeps the LFs and skips remote_text, so use it wherever the
    // command itself is needed.
    case CommandRole: return QString::fromStdString(e->command);
    // collapse_repeats leaves one entry per distinct command, which makes this id unique within a
    // snapshot.
    case ElementIdRole: return QString::fromStdString("history-entry:" + e->command);
    default: return {};
  }
}

QRect HistoryRowDelegate::run_mark(const QRect& row) {
  const auto& s = shared::kit_style();
  // Must be the same rectangle that paint uses for the card, or the mark drifts out of it. The top
  // inset is the gap between cards, so the mark is centred in the card and not in the row.
  const QRect card = row.adjusted(s.px(0.75), s.px(kTop), -s.px(0.75), 0);
  const int side = s.px(kMark);
  return {card.right() - s.px(kPad) - side, card.center().y() - side / 2, side, side};
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto& s = shared::kit_style();
  const int text = s.px(kLine) * 2 + s.px(kGap);
  // The taller of text block and mark decides. At 16 pixels to a rem the text needs 32 + 2 = 34
  // and the mark 32, so a row is 8 + 16 + 34 = 58 pixels high.
  return {option.rect.width(), s.px(kTop) + s.px(kPad) * 2 + std::max(text, s.px(kMark))};
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast is unchecked: the delegate needs a view whose model is the HistoryListModel itself,
  // not a proxy over it.
  const auto* model = static_cast<const HistoryListModel*>(index.model());
  const HistoryEntry* e = model->entry_at(index.row());
  if (!e) return;
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(s.px(0.75), s.px(kTop), -s.px(0.75), 0);
  const bool hover = option.state & QStyle::State_MouseOver;
  tool_panel::paint_card(*painter, card, option, tool_panel::CardHover::Fill);

  const QRect mark = run_mark(option.rect);
  const int icon = s.px(1.0);
  // The style option only tells that the mouse is over the row, so the cursor position is needed
  // to light up the mark alone.
  const QPoint at = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
  if (hover && mark.contains(at)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(s.color("accent.background", s.color("muted.background")));
    painter->drawRoundedRect(mark, s.radius, s.radius);
  }
  shared::kit_icon("icons/play.svg")
      .paint(painter, QRect(mark.center() - QPoint(icon / 2, icon / 2), QSize(icon, icon)));

  const int left = card.left() + s.px(kLeft);
  // The text stops half a rem before the mark. On a very narrow row the difference would turn
  // negative, hence the floor of 0.
  const int width = std::max(0, mark.left() - s.px(0.5) - left);
  const int line = s.px(kLine);
  const int top = card.top() + (card.height() - line * 2 - s.px(kGap)) / 2;
  // The font has to be set before the text is elided, because the cut is measured with the
  // painter's current font.
  painter->setFont(mono(0.75));
  painter->setPen(s.color("card.foreground", s.color("foreground")));
  const QString command = shared::remote_text(shown_command(e->command));
  painter->drawText(QRect(left, top, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(command, Qt::ElideRight, width));
  painter->setFont(sized(s.font_family.isEmpty() ? option.font : QFont(s.font_family), 0.75));
  painter->setPen(s.color("muted.foreground"));
  const QString meta = QString::fromStdString(meta_text(*e, model->now()));
  painter->drawText(QRect(left, top + line + s.px(kGap), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(meta, Qt::ElideRight, width));
  painter->restore();
}

bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  if (run_mark(option.rect).contains(event->pos())) {
    // The rectangle passed along makes Qt hide the tip once the cursor leaves the mark, so the
    // command's tip can take over.
    QToolTip::showText(event->globalPos(), i18n::localize("tools.run"), view->viewport(), run_mark(option.rect));
    return true;
  }
  const auto* e = static_cast<const HistoryListModel*>(index.model())->entry_at(index.row());
  const QString tip =
      e ? shared::long_text_tooltip_markup(tooltip_lines(e->command), shared::kit_style().mono_family) : QString();
  // Without an entry or a text, a tip left over from another row must not stay up.
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  return true;
}

}  // namespace korvane::history
