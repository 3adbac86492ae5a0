#include "explorer/qt/transfer_queue.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/state_icon.h"
#include "sftp/describe.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// The fixed columns' widths at a 14 px font; 0 is a column that takes its share of what is
// left. At a larger font they grow with it as far as the queue has room, and no further.
constexpr int kWidths[] = {56, 0, 0, 110, 72, 90, 150};
constexpr double kWidthsFont = 14;

using RowKind = QueueRowsModel::RowKind;

// The header row: when it is short of room for all it holds (the Files tool is narrow),
// the indicator gives up its word, which its tooltip keeps, rather than the word or the
// buttons being cut off.
class QueueHeader : public QWidget {
 public:
  using QWidget::QWidget;
  void set_yielding(QLabel* word) { word_ = word; }
  void fit() {
    if (fitting_ || !word_ || !layout()) return;
    fitting_ = true;
    word_->setVisible(true);
    layout()->invalidate();
    if (layout()->sizeHint().width() > width()) word_->setVisible(false);
    fitting_ = false;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    fit();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    fit();
  }

 private:
  QLabel* word_ = nullptr;
  bool fitting_ = false;
};

// The direction (with the chevron) and the progress (a bar while running, then the
// status) are drawn; every other cell of an entry is the kit's plain text. An item
// result spans the row from the Source column (from the left edge in a single pane):
// each of its cells draws its own slice of it.
class QueueRowDelegate : public shared::PlainItemDelegate {
 public:
  QueueRowDelegate(bool single_pane, QObject* parent) : shared::PlainItemDelegate(parent), single_pane_(single_pane) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (QueueRowsModel::kind(index) == RowKind::File) {
      paint_file(p, option, index);
      return;
    }
    if (QueueRowsModel::kind(index) != RowKind::Entry) {
      paint_result(p, option, index);
      return;
    }
    const auto& kit = shared::kit_style();
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    if (index.data(QueueRowsModel::kFinishedRole).toBool())
      o.palette.setColor(QPalette::Text, kit.color("muted.foreground", o.palette.color(QPalette::Text)));
    if (single_pane_) {
      paint_card(p, o, index);
      return;
    }
    const int column = index.column();
    if (column != QueueRowsModel::Direction && column != QueueRowsModel::Progress) {
      QStyle* style = o.widget ? o.widget->style() : QApplication::style();
      style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
      return;
    }
    // The row's background only; what it holds is drawn below.
    const QString text = o.text;
    o.text.clear();
    o.icon = {};
    o.features &= ~QStyleOptionViewItem::HasDecoration;
    o.state &= ~QStyle::State_HasFocus;
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    if (column == QueueRowsModel::Direction) {
      paint_direction(p, o, index);
      return;
    }
    const QRect area = o.rect.adjusted(kit.px(0.75), 0, -kit.px(0.25), 0);
    const int text_width = o.fontMetrics.horizontalAdvance(text);
    const QVariant bar = index.data(QueueRowsModel::kBarRole);
    p->save();
    if (bar.isValid())
      paint_bar(p, o,
                QRect(area.left(), area.center().y() - 2, std::max(0, area.width() - text_width - kit.px(0.5)), 4),
                bar.toDouble());
    const bool selected = o.state & QStyle::State_Selected;
    p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const auto align = bar.isValid() ? Qt::AlignRight : Qt::AlignLeft;
    p->drawText(area, int(align | Qt::AlignVCenter), o.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
    p->restore();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    const QRect chevron =
        single_pane_ ? TransferQueueView::chevron_rect(TransferQueueView::card_first_line(option.rect, option.font))
                     : TransferQueueView::chevron_rect(option.rect);
    const int column = single_pane_ ? QueueRowsModel::Source : QueueRowsModel::Direction;
    if (event->type() == QEvent::ToolTip && index.column() == column && QueueRowsModel::kind(index) == RowKind::Entry &&
        chevron.contains(event->pos())) {
      QToolTip::showText(event->globalPos(), chevron_tip(index), view, option.rect);
      return true;
    }
    return shared::PlainItemDelegate::helpEvent(event, view, option, index);
  }

  static QString chevron_tip(const QModelIndex& index) {
    const bool open = index.data(QueueRowsModel::kExpandedRole).toBool();
    return i18n::localize(open ? "explorer.queue.hide_results" : "explorer.queue.show_results");
  }

 private:
  static void paint_bar(QPainter* p, const QStyleOptionViewItem& o, const QRect& track, double value) {
    const auto& kit = shared::kit_style();
    p->setPen(Qt::NoPen);
    p->setBrush(kit.color("secondary.background", o.palette.color(QPalette::Midlight)));
    p->drawRoundedRect(track, 2, 2);
    QRect fill = track;
    fill.setWidth(int(track.width() * std::clamp(value, 0.0, 100.0) / 100.0));
    p->setBrush(kit.color("primary.background", o.palette.color(QPalette::Highlight)));
    p->drawRoundedRect(fill, 2, 2);
  }

  // A single pane's entry, top to bottom: the chevron, the direction and the source; where
  // the files go, muted; the bar while running, then the status; the file transferred now,
  // muted. The card is one row, so all of it is selected and lit together.
  void paint_card(QPainter* p, QStyleOptionViewItem& o, const QModelIndex& index) const {
    const auto& kit = shared::kit_style();
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    o.text.clear();
    o.icon = {};
    o.features &= ~QStyleOptionViewItem::HasDecoration;
    o.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    const QRect first = TransferQueueView::card_first_line(o.rect, o.font);
    QStyleOptionViewItem line = o;
    line.rect = first;
    paint_direction(p, line, index);
    const bool selected = o.state & QStyle::State_Selected;
    const QColor text = o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor muted = selected ? text : shared::tone_color("muted");
    const int left = TransferQueueView::chevron_rect(first).right() + 1 + kit.px(0.25) + kit.px(1) + kit.px(0.25);
    const int right = o.rect.right() - kit.px(0.5);
    const auto cell = [&](int column) { return index.siblingAtColumn(column).data(Qt::DisplayRole).toString(); };
    p->save();
    p->setClipRect(o.rect);
    const QFont big = shared::kit_font(o.font, 0.875);
    p->setFont(big);
    p->setPen(text);
    const QRect source(left, first.top(), std::max(0, right - left), first.height());
    p->drawText(source, int(Qt::AlignLeft | Qt::AlignVCenter),
                QFontMetrics(big).elidedText(cell(QueueRowsModel::Source), Qt::ElideRight, source.width()));
    const QFont small = shared::kit_font(o.font, 0.75);
    const QFontMetrics metrics(small);
    const int x = o.rect.left() + kit.px(0.5);
    const int width = std::max(0, right - x);
    p->setFont(small);
    p->setPen(muted);
    const QRect target(x, first.bottom() + 1 + kit.px(0.125), width, metrics.height());
    p->drawText(target, int(Qt::AlignLeft | Qt::AlignVCenter),
                metrics.elidedText(cell(QueueRowsModel::Target), Qt::ElideRight, width));
    int y = target.bottom() + 1 + kit.px(0.125);
    if (const QVariant bar = index.siblingAtColumn(QueueRowsModel::Progress).data(QueueRowsModel::kBarRole);
        bar.isValid()) {
      paint_bar(p, o, QRect(x, y, width, 4), bar.toDouble());
      y += 4 + kit.px(0.125);
    }
    p->setPen(text);
    const QRect status(x, y, width, metrics.height());
    p->drawText(status, int(Qt::AlignLeft | Qt::AlignVCenter),
                metrics.elidedText(cell(QueueRowsModel::Progress), Qt::ElideRight, width));
    if (const QString file = index.data(QueueRowsModel::kFileRole).toString(); !file.isEmpty()) {
      p->setPen(muted);
      p->drawText(status.translated(0, metrics.height() + kit.px(0.125)), int(Qt::AlignLeft | Qt::AlignVCenter),
                  metrics.elidedText(file, Qt::ElideMiddle, width));
    }
    p->restore();
  }

  void paint_direction(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const {
    const auto& kit = shared::kit_style();
    const bool open = index.data(QueueRowsModel::kExpandedRole).toBool();
    const QRect chevron = TransferQueueView::chevron_rect(o.rect);
    const bool selected = o.state & QStyle::State_Selected;
    const QColor tone = selected ? o.palette.color(QPalette::HighlightedText) : shared::tone_color("muted");
    shared::paint_icon(*p, chevron, open ? "icons/chevron-down.svg" : "icons/chevron-right.svg", tone);
    // The keys work the current row's chevron: it shows the focus while the rows have it.
    const auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
    if (view && view->hasFocus() && view->currentIndex().row() == index.row()) {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(selected ? tone : kit.color("ring", tone), 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(QRectF(chevron).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
      p->restore();
    }
    const int side = kit.px(1);
    const bool download = index.data(QueueRowsModel::kDownloadRole).toBool();
    shared::paint_icon(*p, QRect(chevron.right() + 1 + kit.px(0.25), o.rect.center().y() - side / 2, side, side),
                       download ? "icons/download.svg" : "icons/upload.svg", tone);
  }

  // Small muted text under the entry's columns; the Progress cell holds the file's bar
  // and its percentage.
  void paint_file(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const {
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const auto& kit = shared::kit_style();
    const QFont font = shared::kit_font(o.font, 0.75);
    const QFontMetrics metrics(font);
    p->save();
    p->setClipRect(o.rect);
    p->setFont(font);
    const QColor muted = shared::tone_color("muted");
    if (column == QueueRowsModel::Progress) {
      const QRect area = o.rect.adjusted(kit.px(0.75), 0, -kit.px(0.25), 0);
      const int text_width = metrics.horizontalAdvance(text);
      const int bar_width = std::max(0, area.width() - text_width - kit.px(0.5));
      paint_bar(p, o, QRect(area.left(), area.center().y() - 2, bar_width, 4),
                index.data(QueueRowsModel::kBarRole).toDouble());
      p->setPen(muted);
      p->drawText(area, int(Qt::AlignRight | Qt::AlignVCenter), text);
    } else {
      const QRect area = o.rect.adjusted(kit.px(0.5), 0, -kit.px(0.5), 0);
      const auto align = column == QueueRowsModel::Transferred ? Qt::AlignRight : Qt::AlignLeft;
      p->setPen(muted);
      p->drawText(area, int(align | Qt::AlignVCenter), metrics.elidedText(text, Qt::ElideMiddle, area.width()));
    }
    p->restore();
  }

  void paint_result(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QTableView*>(o.widget);
    if (!view || index.column() < QueueRowsModel::Source) return;
    const auto& kit = shared::kit_style();
    // A single pane shows the Source cell alone, at the card's left edge.
    const QRect full = single_pane_ ? o.rect
                                    : view->visualRect(index.siblingAtColumn(QueueRowsModel::Source))
                                          .united(view->visualRect(index.siblingAtColumn(QueueRowsModel::Progress)));
    const QFont font = shared::kit_font(o.font, 0.75);
    const QFontMetrics metrics(font);
    // The rows are not enabled items (the keys pass over them), but read as enabled text.
    const QColor text = o.palette.color(QPalette::Active, QPalette::Text);
    const QColor muted = shared::tone_color("muted");
    const QString error = index.data(QueueRowsModel::kErrorRole).toString();
    const int lines = error.isEmpty() ? 1 : 2;
    const int line = metrics.height();
    QRect area = full.adjusted(kit.px(0.5), 0, -kit.px(0.5), 0);
    area.setTop(full.top() + (full.height() - lines * line) / 2);
    area.setHeight(lines * line);
    p->save();
    p->setClipRect(o.rect);
    p->setFont(font);
    const QString shown = index.siblingAtColumn(QueueRowsModel::Source).data(Qt::DisplayRole).toString();
    if (QueueRowsModel::kind(index) == RowKind::Empty) {
      p->setPen(muted);
      p->drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter), metrics.elidedText(shown, Qt::ElideRight, area.width()));
      p->restore();
      return;
    }
    const auto look = outcome_look(ssh::sftp::ItemOutcome(index.data(QueueRowsModel::kOutcomeRole).toInt()));
    const int side = kit.px(0.875);
    shared::paint_icon(*p, QRect(area.left(), area.top() + (line - side) / 2, side, side), look.icon,
                       shared::tone_color(look.tone));
    QRect words = area.adjusted(side + kit.px(0.5), 0, 0, 0);
    words.setHeight(line);
    p->setPen(text);
    p->drawText(words, int(Qt::AlignLeft | Qt::AlignVCenter),
                metrics.elidedText(shown, Qt::ElideMiddle, words.width()));
    if (!error.isEmpty()) {
      p->setPen(shared::tone_color("danger"));
      p->drawText(words.translated(0, line), int(Qt::AlignLeft | Qt::AlignVCenter),
                  metrics.elidedText(error, Qt::ElideRight, words.width()));
    }
    p->restore();
  }

  bool single_pane_ = false;
};

}  // namespace

void QueueRowsModel::set_queue(const TransferQueue& queue, FileSizeFormat format) {
  std::vector<Entry> entries;
  std::vector<Row> rows;
  const auto& all = queue.entries();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& e = all[i];
    const bool expanded = queue.expanded().contains(e.id);
    entries.push_back({e.id,
                       e.job.kind == TransferKind::Download,
                       e.finished(),
                       expanded,
                       entry_cells(e, format),
                       e.snapshot,
                       expanded ? results_empty_text(e) : std::string(),
                       std::nullopt,
                       {},
                       0});
    rows.push_back({{e.id, RowKind::Entry, 0}, i});
    // The file being transferred now, under an entry that runs.
    const auto phase = e.phase();
    if (!e.outcome && e.snapshot && phase != TransferPhase::Stopped && phase != TransferPhase::Finished &&
        !e.snapshot->current_source.empty()) {
      Entry& shown = entries.back();
      shown.file = e.snapshot->current_source;
      shown.file_done = format_size_detail(format, e.snapshot->current_done);
      const auto size = e.snapshot->current_size;
      shown.file_percent = size == 0 ? 0.0 : std::min(double(e.snapshot->current_done) / double(size), 1.0) * 100.0;
      if (!card_) rows.push_back({{e.id, RowKind::File, 0}, i});
    }
    if (!expanded) continue;
    const std::size_t n = e.snapshot ? e.snapshot->results.size() : 0;
    if (n == 0) rows.push_back({{e.id, RowKind::Empty, 0}, i});
    for (std::size_t r = n; r-- > 0;) rows.push_back({{e.id, RowKind::Result, r}, i});
  }
  apply(std::move(entries), std::move(rows));
  tall_.clear();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    if (row.key.kind == RowKind::Result && entries_[row.entry].snapshot->results[row.key.result].error)
      tall_.push_back(int(r));
  }
}

// Entries keep their order and results only grow, so the rows that stay are in the
// same order before and after: one walk finds what went, a second what came.
void QueueRowsModel::apply(std::vector<Entry> entries, std::vector<Row> rows) {
  std::map<std::uint64_t, std::size_t> position;
  for (std::size_t i = 0; i < entries.size(); ++i) position[entries[i].id] = i;
  const auto rank = [](RowKind k) {
    switch (k) {
      case RowKind::Entry: return 0;
      case RowKind::File: return 1;
      case RowKind::Empty: return 2;
      case RowKind::Result: break;
    }
    return 3;
  };
  // Rows sort by entry, then the entry row, its file line, its empty text, its results newest first.
  const auto order = [&](const Key& k) {
    return std::tuple(position.at(k.id), rank(k.kind), std::numeric_limits<std::size_t>::max() - k.result);
  };
  std::vector<bool> stays(rows_.size(), false);
  for (std::size_t i = 0, j = 0; i < rows_.size(); ++i) {
    const Key& k = rows_[i].key;
    if (!position.contains(k.id)) continue;
    while (j < rows.size() && order(rows[j].key) < order(k)) ++j;
    if (j < rows.size() && rows[j].key == k) stays[i] = true, ++j;
  }
  for (std::size_t end = rows_.size(); end > 0;) {
    if (stays[end - 1]) {
      --end;
      continue;
    }
    std::size_t begin = end - 1;
    while (begin > 0 && !stays[begin - 1]) --begin;
    beginRemoveRows({}, int(begin), int(end) - 1);
    rows_.erase(rows_.begin() + std::ptrdiff_t(begin), rows_.begin() + std::ptrdiff_t(end));
    endRemoveRows();
    end = begin;
  }
  // What stays now names the new entries; then the new rows go in, top down.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0, j = 0; j < rows.size();) {
    if (i < rows_.size() && rows_[i].key == rows[j].key) {
      rows_[i++].entry = rows[j++].entry;
      continue;
    }
    const std::size_t from = j;
    while (j < rows.size() && !(i < rows_.size() && rows_[i].key == rows[j].key)) ++j;
    runs.emplace_back(from, j);
  }
  entries_ = std::move(entries);
  for (const auto& [from, to] : runs) {
    beginInsertRows({}, int(from), int(to) - 1);
    rows_.insert(rows_.begin() + std::ptrdiff_t(from), rows.begin() + std::ptrdiff_t(from),
                 rows.begin() + std::ptrdiff_t(to));
    endInsertRows();
  }
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, Count - 1));
}

Qt::ItemFlags QueueRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
  if (rows_[std::size_t(index.row())].key.kind != RowKind::Entry) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant QueueRowsModel::file_data(const Entry& e, int column, int role) const {
  if (role == kElementRole) return QString::fromUtf8("queue-file:" + std::to_string(e.id));
  if (role == kBarRole) return column == Progress ? QVariant(e.file_percent) : QVariant();
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
  switch (column) {
    case Source: return QString::fromUtf8(e.file.value_or(std::string()));
    case Transferred: return role == Qt::ToolTipRole ? QVariant() : QVariant(QString::fromUtf8(e.file_done));
    case Progress:
      if (role == Qt::ToolTipRole) return {};
      return QString::number(int(e.file_percent)) + QLatin1Char('%');
    default: return {};
  }
}

QVariant QueueRowsModel::result_data(const Row& row, int column, int role) const {
  const Entry& e = entries_[row.entry];
  if (role == kKindRole) return int(row.key.kind);
  if (row.key.kind == RowKind::File) return file_data(e, column, role);
  if (row.key.kind == RowKind::Empty) {
    if (role == kElementRole) return QStringLiteral("transfer-detail-empty");
    const bool text = role == Qt::DisplayRole || role == Qt::AccessibleTextRole;
    return text && column == Source ? QString::fromUtf8(e.empty_text) : QVariant();
  }
  const auto& result = e.snapshot->results[row.key.result];
  switch (role) {
    case kOutcomeRole: return int(result.outcome);
    case kElementRole: return QString::fromUtf8("transfer-detail:" + result.path);
    case kErrorRole: return result.error ? QString::fromUtf8(sftp::describe_causes(&*result.error)) : QVariant();
    case Qt::DisplayRole: return column == Source ? QString::fromUtf8(result.path) : QVariant();
    case Qt::ToolTipRole: {
      // A long path or error cut in the row reads whole in the tooltip.
      if (column < Source) return {};
      std::string tip = result.path;
      if (result.error) tip += "\n" + sftp::describe_causes(&*result.error);
      return QString::fromUtf8(tip);
    }
    case Qt::AccessibleTextRole:
      if (column != Source) return {};
      return QString::fromUtf8(outcome_look(result.outcome).word + " " + result.path);
    default: return {};
  }
}

int QueueRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int QueueRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count;
}

QVariant QueueRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[std::size_t(index.row())];
  if (row.key.kind != RowKind::Entry) return result_data(row, index.column(), role);
  const Entry& r = entries_[row.entry];
  if (role == kKindRole) return int(RowKind::Entry);
  if (role == kExpandedRole) return r.expanded;
  if (role == kDownloadRole) return r.download;
  if (role == kElementRole) return QString::fromUtf8("queue-entry:" + std::to_string(r.id));
  if (role == kIdRole) return QVariant::fromValue<qulonglong>(r.id);
  if (role == kFinishedRole) return r.finished;
  if (role == kFileRole) return card_ && r.file ? QVariant(QString::fromUtf8(*r.file)) : QVariant();
  if (role == kBarRole) {
    if (index.column() != Progress || !r.cells.bar) return {};
    return double(*r.cells.bar);
  }
  if (role == Qt::DecorationRole && index.column() == Direction)
    return shared::kit_icon(r.download ? "icons/download.svg" : "icons/upload.svg", "muted.foreground");
  if (role == Qt::TextAlignmentRole) {
    const bool end = index.column() == Transferred || index.column() == Time || index.column() == Speed;
    return int((end ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
  if (card_ && role == Qt::AccessibleTextRole && index.column() == Source)
    return QString::fromUtf8(r.cells.source + " · " + r.cells.target + " · " + r.cells.status +
                             (r.file ? " · " + *r.file : std::string()));
  switch (index.column()) {
    case Direction:
      if (role == Qt::DisplayRole) return {};
      return i18n::localize(r.download ? "explorer.command.download" : "explorer.command.upload");
    case Source: return QString::fromUtf8(r.cells.source);
    case Target: return QString::fromUtf8(r.cells.target);
    case Transferred: return QString::fromUtf8(r.cells.transferred);
    case Time: return QString::fromUtf8(r.cells.time);
    case Speed: return QString::fromUtf8(r.cells.speed);
    case Progress: return QString::fromUtf8(r.cells.status);
    default: return {};
  }
}

QVariant QueueRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) {
    const bool end = section == Transferred || section == Time || section == Speed;
    return int((end ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  static constexpr const char* keys[] = {"explorer.queue.column.operation", "explorer.queue.column.source",
                                         "explorer.queue.column.target",    "explorer.queue.column.transferred",
                                         "explorer.queue.column.time",      "explorer.queue.column.speed",
                                         "explorer.queue.column.progress"};
  if (section < 0 || section >= Count) return {};
  return i18n::localize(keys[section]);
}

TransferQueueView::TransferQueueView(std::uint64_t explorer_id, bool single_pane, QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "transfer-queue-" + std::to_string(explorer_id));
  ui::set_key_context(this, "TransferQueue");
  single_pane_ = single_pane;
  const auto& kit = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QueueHeader(this);
  header_ = header;
  ui::set_element_id(header, "transfer-queue-header");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kit.px(0.5), kit.px(0.25), kit.px(0.5), kit.px(0.25));
  row->setSpacing(kit.px(0.5));
  title_ = new QLabel(header);
  ui::set_element_id(title_, "transfer-queue-title");
  title_->setMinimumWidth(0);
  row->addWidget(title_);
  indicator_ = new QWidget(header);
  ui::set_element_id(indicator_, "queue-transfer-indicator-" + std::to_string(explorer_id));
  auto* ind = new QHBoxLayout(indicator_);
  ind->setContentsMargins(0, 0, 0, 0);
  ind->setSpacing(kit.px(0.25));
  indicator_icon_ =
      new shared::StateIcon("queue-transfer-indicator-icon-" + std::to_string(explorer_id), 1, indicator_);
  indicator_text_ = new QLabel(indicator_);
  shared::set_text_size(indicator_text_, "small");
  shared::set_tone(indicator_text_, "muted");
  ind->addWidget(indicator_icon_);
  ind->addWidget(indicator_text_);
  header->set_yielding(indicator_text_);
  row->addWidget(indicator_);
  row->addStretch(1);
  const auto button = [&](const char* id, const char* icon, K kind) {
    auto* b = new shared::IconButton(id, icon, {}, header);
    b->on_click([this, kind] { command(kind); });
    row->addWidget(b);
    return b;
  };
  resume_ = button("resume-transfer", "icons/play.svg", K::ResumeBatch);
  stop_ = button("cancel-transfer", "icons/square.svg", K::Stop);
  remove_ = button("remove-transfer", "icons/close.svg", K::RemoveBatch);
  discard_ = button("discard-transfer", "icons/trash.svg", K::DiscardPartial);
  clear_ = button("clear-finished-transfers", "icons/eraser.svg", K::ClearFinished);
  retranslate_buttons();
  column->addWidget(header);

  model_ = new QueueRowsModel(this);
  model_->set_card(single_pane);
  table_ = new shared::DataTable("transfer-queue-rows", this);
  table_->setModel(model_);
  table_->setItemDelegate(new QueueRowDelegate(single_pane, table_));
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  tall_height_ = std::max(table_->verticalHeader()->defaultSectionSize(),
                          2 * QFontMetrics(shared::kit_font(table_->font(), 0.75)).height() + kit.px(0.5));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Arrows move between rows; Tab leaves the rows for the buttons.
  table_->setTabKeyNavigation(false);
  setFocusProxy(table_);
  table_->horizontalHeader()->setVisible(!single_pane);
  table_->set_header_text_size("xsmall");
  // A single pane's card stretches over the queue; else the columns are shared out as the
  // queue's width changes.
  if (single_pane) table_->horizontalHeader()->setSectionResizeMode(QueueRowsModel::Source, QHeaderView::Stretch);
  table_->horizontalHeader()->installEventFilter(this);
  fit_columns();
  // A single pane's entry is a card drawn in its Source cell, which takes the whole width.
  if (single_pane) {
    for (int c = 0; c < QueueRowsModel::Count; ++c)
      if (c != QueueRowsModel::Source) table_->setColumnHidden(c, true);
  }
  const auto select = [this](const QModelIndex& index) {
    // Rows that go while the queue is shown move the current row: that is no choice of the user's.
    if (!showing_ && index.isValid()) command(K::SelectBatch, index.data(QueueRowsModel::kIdRole).toULongLong());
  };
  connect(table_, &QAbstractItemView::clicked, this, select);
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [select](const QModelIndex& current) { select(current); });
  column->addWidget(table_, 1);
}

QRect TransferQueueView::chevron_rect(const QRect& cell) {
  const auto& kit = shared::kit_style();
  const int side = kit.px(1);
  return {cell.left() + kit.px(0.25), cell.center().y() - side / 2, side, side};
}

QRect TransferQueueView::card_first_line(const QRect& cell, const QFont& font) {
  const auto& kit = shared::kit_style();
  const int height = std::max(kit.px(1), QFontMetrics(shared::kit_font(font, 0.875)).height());
  return {cell.left() + kit.px(0.25), cell.top() + kit.px(0.25), cell.width() - kit.px(0.5), height};
}

int TransferQueueView::card_height(const QFont& font, bool bar, bool file) {
  const auto& kit = shared::kit_style();
  const int small = QFontMetrics(shared::kit_font(font, 0.75)).height();
  const int gap = kit.px(0.125);
  // Padding, the first line, the destination, the bar's room and the status, 0.125 rem apart.
  return kit.px(0.25) + card_first_line({}, font).height() + gap + small + gap + (bar ? 4 + gap : 0) + small +
         (file ? gap + small : 0) + kit.px(0.25);
}

QRect TransferQueueView::chevron_at(const QModelIndex& index) const {
  if (!index.isValid() || QueueRowsModel::kind(index) != QueueRowsModel::RowKind::Entry) return {};
  if (single_pane_) {
    const QRect cell = table_->visualRect(index.siblingAtColumn(QueueRowsModel::Source));
    return chevron_rect(card_first_line(cell, table_->font()));
  }
  return chevron_rect(table_->visualRect(index.siblingAtColumn(QueueRowsModel::Direction)));
}

bool TransferQueueView::chevron_key(int key) {
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid() || QueueRowsModel::kind(current) != QueueRowsModel::RowKind::Entry) return false;
  const bool open = current.data(QueueRowsModel::kExpandedRole).toBool();
  const bool toggles = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                       (key == Qt::Key_Right && !open) || (key == Qt::Key_Left && open);
  if (toggles) command(K::ToggleBatchResults, current.data(QueueRowsModel::kIdRole).toULongLong());
  // An arrow that changes nothing goes on to the table.
  return toggles || (key != Qt::Key_Left && key != Qt::Key_Right);
}

bool TransferQueueView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool ours =
        k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Left || k == Qt::Key_Right;
    if (ours && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && chevron_key(k)) return true;
  }
  if (watched == table_->viewport() && event->type() == QEvent::Resize) fit_columns();
  // The titles are measured in the header's own font, which styling may set late.
  if (watched == table_->horizontalHeader() &&
      (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    fit_columns();
  // The current row's chevron shows the focus: it comes and goes with the rows'.
  if (watched == table_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    table_->viewport()->update();
  if (watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = table_->indexAt(at);
    const QRect chevron = chevron_at(index);
    if (mouse->button() == Qt::LeftButton && !chevron.isEmpty() && chevron.adjusted(-2, -2, 2, 2).contains(at))
      command(K::ToggleBatchResults, index.data(QueueRowsModel::kIdRole).toULongLong());
  }
  return QWidget::eventFilter(watched, event);
}

// The fixed columns take the widths the font asks for where the queue has room for them and
// still leaves Source, Destination and Progress (the last column, which the table stretches)
// Progress's width each; else they give up the same share of their growth, down to their
// widths at 14 px. The three share the rest (share_with_titles). A translated heading wider
// than its column widens it rather than being cut.
void TransferQueueView::fit_columns() {
  const auto& kit = shared::kit_style();
  const auto* header = table_->horizontalHeader();
  const auto grows = [](int c) { return kWidths[c] > 0 && c != QueueRowsModel::Progress; };
  const auto titled = [header](int c, int width) { return std::max(width, header->sectionSizeHint(c)); };
  const auto grown_width = [&kit](int c) { return std::max(kWidths[c], kit.px(kWidths[c] / kWidthsFont)); };
  int shared_columns = 0;
  int least = 0;
  int grown = 0;
  for (int c = 0; c < QueueRowsModel::Count; ++c) {
    if (!grows(c)) {
      ++shared_columns;
      continue;
    }
    least += titled(c, kWidths[c]);
    grown += titled(c, grown_width(c));
  }
  const int viewport = table_->viewport()->width();
  const int room = viewport - shared_columns * kWidths[QueueRowsModel::Progress];
  const double share = grown <= least ? 1.0 : std::clamp(double(room - least) / double(grown - least), 0.0, 1.0);
  std::array<int, QueueRowsModel::Count> widths{};
  for (int c = 0; c < QueueRowsModel::Count; ++c) {
    if (!grows(c)) continue;
    const int growth = int(std::floor(share * (grown_width(c) - kWidths[c])));
    widths[std::size_t(c)] = titled(c, kWidths[c] + growth);
  }
  if (single_pane_) {
    for (int c = 0; c < QueueRowsModel::Count; ++c)
      if (kWidths[c] > 0) table_->set_column_width(c, grows(c) ? widths[std::size_t(c)] : kWidths[c]);
    return;
  }
  share_with_titles(widths, viewport);
  // Each column is given its share, the stretched last one too (it keeps no less than its
  // width); below its title only where the queue is too narrow for the titles.
  auto* sections = table_->horizontalHeader();
  for (int c = 0; c < QueueRowsModel::Count; ++c) {
    sections->setSectionResizeMode(c, QHeaderView::Fixed);
    if (sections->sectionSize(c) != widths[std::size_t(c)]) sections->resizeSection(c, widths[std::size_t(c)]);
  }
}

// Source, Destination and Progress share what the fixed columns leave equally, yet each at
// least as wide as its title: for that the fixed columns give up what they hold past their
// own titles (the direction's marks keep its width at 14 px), so that every title is read
// before any column keeps room to spare. A value that does not fit ends in "…".
void TransferQueueView::share_with_titles(std::array<int, QueueRowsModel::Count>& widths, int viewport) const {
  const auto* header = table_->horizontalHeader();
  constexpr std::array flexible = {QueueRowsModel::Source, QueueRowsModel::Target, QueueRowsModel::Progress};
  int titles = 0;
  for (int c : flexible) titles += header->sectionSizeHint(c);
  int fixed = 0;
  int spare = 0;
  std::array<int, QueueRowsModel::Count> lowest{};
  for (int c = 0; c < QueueRowsModel::Count; ++c) {
    if (std::find(flexible.begin(), flexible.end(), c) != flexible.end()) continue;
    const int least = std::max(header->sectionSizeHint(c), c == QueueRowsModel::Direction ? kWidths[c] : 0);
    lowest[std::size_t(c)] = std::min(least, widths[std::size_t(c)]);
    fixed += widths[std::size_t(c)];
    spare += widths[std::size_t(c)] - lowest[std::size_t(c)];
  }
  const int short_by = std::min(titles - (viewport - fixed), spare);
  if (short_by > 0) {
    // Each gives up its part of the shortfall, as a share of what it holds past its title.
    int given = 0;
    for (int c = 0; c < QueueRowsModel::Count; ++c) {
      const int own = widths[std::size_t(c)] - lowest[std::size_t(c)];
      if (own <= 0) continue;
      const int part = std::min(own, int(std::ceil(double(short_by) * own / spare)));
      const int take = std::min(part, short_by - given);
      widths[std::size_t(c)] -= take;
      given += take;
    }
    fixed -= given;
  }
  int rest = viewport - fixed;
  if (rest < titles) {
    // Too narrow for every title (the fixed columns are at theirs now): the longest titles,
    // as few as will do, are shortened to one width, no less than the next title's, and the
    // others stay whole.
    for (int c : flexible) widths[std::size_t(c)] = header->sectionSizeHint(c);
    std::array<int, QueueRowsModel::Count> order{};
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&widths](int a, int b) { return widths[std::size_t(a)] > widths[std::size_t(b)]; });
    const int short_of = std::accumulate(widths.begin(), widths.end(), 0) - viewport;
    int longest = 0;
    std::size_t count = 0;
    int level = 0;
    while (count < order.size()) {
      longest += widths[std::size_t(order[count++])];
      level = std::max(longest - short_of, 0) / int(count);
      if (count == order.size() || level >= widths[std::size_t(order[count])]) break;
    }
    int left = std::max(longest - short_of, 0) - level * int(count);
    for (std::size_t k = 0; k < count; ++k) {
      const int extra = left > 0 ? 1 : 0;
      widths[std::size_t(order[k])] = level + extra;
      left -= extra;
    }
    return;
  }
  // What is left, shared equally, as far as a title needs no more: a title wider than the
  // equal share keeps its own width and the others share the rest.
  std::vector<int> open(flexible.begin(), flexible.end());
  for (bool settled = false; !settled && !open.empty();) {
    settled = true;
    const int equal = rest / int(open.size());
    for (auto it = open.begin(); it != open.end(); ++it) {
      const int title = header->sectionSizeHint(*it);
      if (title <= equal) continue;
      widths[std::size_t(*it)] = title;
      rest -= title;
      open.erase(it);
      settled = false;
      break;
    }
  }
  for (int c : open) widths[std::size_t(c)] = rest / int(open.size());
}

void TransferQueueView::size_rows() {
  auto* rows = table_->verticalHeader();
  for (int r : model_->tall_rows())
    if (rows->sectionSize(r) != tall_height_) rows->resizeSection(r, tall_height_);
  if (!single_pane_) return;
  for (int r = 0; r < model_->rowCount(); ++r) {
    const QModelIndex entry = model_->index(r, QueueRowsModel::Source);
    if (QueueRowsModel::kind(entry) != QueueRowsModel::RowKind::Entry) continue;
    const bool bar = entry.siblingAtColumn(QueueRowsModel::Progress).data(QueueRowsModel::kBarRole).isValid();
    const int card = card_height(table_->font(), bar, entry.data(QueueRowsModel::kFileRole).isValid());
    if (rows->sectionSize(r) != card) rows->resizeSection(r, card);
  }
}

void TransferQueueView::command(app::ExplorerCommandKind kind, std::uint64_t id) {
  if (!send) return;
  app::ExplorerCommand c;
  c.kind = kind;
  c.id = id;
  send(std::move(c));
}

std::vector<QWidget*> TransferQueueView::focus_chain() const {
  std::vector<QWidget*> out{table_};
  for (QWidget* b : {resume_, stop_, remove_, discard_, clear_})
    if (b->isEnabled() && b->isVisible()) out.push_back(b);
  return out;
}

// Tab goes round the queue's own controls rather than on to the next part of the window.
bool TransferQueueView::focusNextPrevChild(bool next) {
  // Qt asks this when the view hides with the focus inside: the focus leaves the view.
  if (!isVisible() && isAncestorOf(QApplication::focusWidget())) {
    if (!hidden_with_focus) return QWidget::focusNextPrevChild(next);
    hidden_with_focus();
    return true;
  }
  const auto chain = focus_chain();
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  if (at == chain.end()) {
    // A button that has just been disabled gives the focus back to the rows.
    if (!isAncestorOf(QApplication::focusWidget())) return QWidget::focusNextPrevChild(next);
    table_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  const auto n = std::ptrdiff_t(chain.size());
  const auto i = ((at - chain.begin()) + (next ? 1 : n - 1)) % n;
  chain[std::size_t(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TransferQueueView::show_queue(const TransferQueue& queue, const QueueButtons& buttons,
                                   std::optional<TransferIndicator> indicator, FileSizeFormat format) {
  title_->setText(QString::fromUtf8(queue_title(queue)));
  indicator_->setVisible(indicator.has_value());
  if (indicator) {
    // In the header's secondary colour; the transfer's own mark turns while it runs.
    indicator_icon_->set_icon(indicator_icon(*indicator), "muted.foreground",
                              *indicator == TransferIndicator::Transferring);
    const QString label = QString::fromUtf8(indicator_label(*indicator));
    indicator_text_->setText(label);
    indicator_->setToolTip(label);
    indicator_->setAccessibleName(label);
  }
  static_cast<QueueHeader*>(header_)->fit();
  resume_->setEnabled(buttons.resume);
  stop_->setEnabled(buttons.stop);
  remove_->setEnabled(buttons.remove);
  discard_->setEnabled(buttons.discard);
  clear_->setEnabled(buttons.clear);
  const auto selected = queue.selected();
  showing_ = true;
  model_->set_queue(queue, format);
  showing_ = false;
  size_rows();
  // The selection lives in the queue: the view shows that one, or none when it is gone.
  int row = -1;
  for (int r = 0; selected && r < model_->rowCount() && row < 0; ++r)
    if (QueueRowsModel::kind(model_->index(r, 0)) == QueueRowsModel::RowKind::Entry &&
        model_->index(r, 0).data(QueueRowsModel::kIdRole).toULongLong() == *selected)
      row = r;
  const QSignalBlocker quiet(table_->selectionModel());
  if (row >= 0 && table_->currentIndex().row() != row) {
    table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else if (row < 0 && table_->currentIndex().isValid()) {
    table_->selectionModel()->clear();
    table_->viewport()->update();
  }
}

void TransferQueueView::retranslate_buttons() {
  const std::pair<shared::IconButton*, std::string_view> tips[] = {{resume_, "explorer.queue.resume"},
                                                                   {stop_, "explorer.queue.stop"},
                                                                   {remove_, "explorer.queue.remove"},
                                                                   {discard_, "explorer.queue.discard"},
                                                                   {clear_, "explorer.queue.clear_finished"}};
  for (const auto& [button, key] : tips) button->set_tooltip(i18n::localize(key));
}

void TransferQueueView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    retranslate_buttons();
    Q_EMIT model_->headerDataChanged(Qt::Horizontal, 0, QueueRowsModel::Count - 1);
    // New titles take other widths.
    fit_columns();
    if (retranslated) retranslated();
  }
  // A new font size comes with the restyling that the kit's change of size brings.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit_columns();
  QWidget::changeEvent(event);
}

void TransferQueueView::scroll_to_end() {
  table_->scrollToBottom();
}

}  // namespace korvane::explorer::qt
