#include "explorer/qt/transfer_queue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

constexpr int kWidths[] = {56, 0, 0, 110, 72, 90, 150};

// The direction icon and the progress (a bar while running, then the status) are drawn;
// every other cell is the kit's plain text.
class QueueRowDelegate : public shared::PlainItemDelegate {
 public:
  using shared::PlainItemDelegate::PlainItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& kit = shared::kit_style();
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    if (index.data(QueueRowsModel::kFinishedRole).toBool())
      o.palette.setColor(QPalette::Text, kit.color("muted.foreground", o.palette.color(QPalette::Text)));
    const int column = index.column();
    if (column != QueueRowsModel::Direction && column != QueueRowsModel::Progress) {
      QStyle* style = o.widget ? o.widget->style() : QApplication::style();
      style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
      return;
    }
    // The row's background only; what it holds is drawn below.
    const QString text = o.text;
    const QIcon icon = o.icon;
    o.text.clear();
    o.icon = {};
    o.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    if (column == QueueRowsModel::Direction) {
      const int side = kit.px(1);
      icon.paint(p, QRect(o.rect.left() + kit.px(0.5), o.rect.center().y() - side / 2, side, side));
      return;
    }
    const QRect area = o.rect.adjusted(kit.px(0.75), 0, -kit.px(0.25), 0);
    const int text_width = o.fontMetrics.horizontalAdvance(text);
    const QVariant bar = index.data(QueueRowsModel::kBarRole);
    p->save();
    if (bar.isValid()) {
      const int bar_width = std::max(0, area.width() - text_width - kit.px(0.5));
      const QRect track(area.left(), area.center().y() - 2, bar_width, 4);
      p->setPen(Qt::NoPen);
      p->setBrush(kit.color("muted", o.palette.color(QPalette::Midlight)));
      p->drawRoundedRect(track, 2, 2);
      QRect fill = track;
      fill.setWidth(int(track.width() * std::clamp(bar.toDouble(), 0.0, 100.0) / 100.0));
      p->setBrush(kit.color("primary.background", o.palette.color(QPalette::Highlight)));
      p->drawRoundedRect(fill, 2, 2);
    }
    const bool selected = o.state & QStyle::State_Selected;
    p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const auto align = bar.isValid() ? Qt::AlignRight : Qt::AlignLeft;
    p->drawText(area, int(align | Qt::AlignVCenter), o.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
    p->restore();
  }
};

}  // namespace

void QueueRowsModel::set_queue(const TransferQueue& queue, FileSizeFormat format) {
  std::vector<Row> rows;
  for (const auto& e : queue.entries())
    rows.push_back({e.id, e.job.kind == TransferKind::Download, e.finished(), entry_cells(e, format)});
  const bool same_ids =
      rows.size() == rows_.size() &&
      std::equal(rows.begin(), rows.end(), rows_.begin(), [](const Row& a, const Row& b) { return a.id == b.id; });
  if (!same_ids) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  rows_ = std::move(rows);
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, Count - 1));
}

int QueueRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int QueueRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count;
}

QVariant QueueRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[std::size_t(index.row())];
  if (role == kIdRole) return QVariant::fromValue<qulonglong>(r.id);
  if (role == kFinishedRole) return r.finished;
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
  switch (index.column()) {
    case Direction:
      if (role == Qt::DisplayRole) return {};
      return i18n::localize(r.download ? "explorer.command.download" : "explorer.command.upload");
    case Source: return q(r.cells.source);
    case Target: return q(r.cells.target);
    case Transferred: return q(r.cells.transferred);
    case Time: return q(r.cells.time);
    case Speed: return q(r.cells.speed);
    case Progress: return q(r.cells.status);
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
  const auto& kit = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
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
  indicator_icon_ = new QLabel(indicator_);
  indicator_text_ = new QLabel(indicator_);
  shared::set_text_size(indicator_text_, "small");
  shared::set_tone(indicator_text_, "muted");
  ind->addWidget(indicator_icon_);
  ind->addWidget(indicator_text_);
  row->addWidget(indicator_);
  row->addStretch(1);
  const auto button = [&](const char* id, const char* icon, const char* tip, K kind) {
    auto* b = new shared::IconButton(id, icon, i18n::localize(tip), header);
    b->on_click([this, kind] { command(kind); });
    row->addWidget(b);
    return b;
  };
  resume_ = button("resume-transfer", "icons/play.svg", "explorer.queue.resume", K::ResumeBatch);
  stop_ = button("cancel-transfer", "icons/square.svg", "explorer.queue.stop", K::Stop);
  remove_ = button("remove-transfer", "icons/close.svg", "explorer.queue.remove", K::RemoveBatch);
  discard_ = button("discard-transfer", "icons/trash.svg", "explorer.queue.discard", K::DiscardPartial);
  clear_ = button("clear-finished-transfers", "icons/eraser.svg", "explorer.queue.clear_finished", K::ClearFinished);
  column->addWidget(header);

  model_ = new QueueRowsModel(this);
  table_ = new shared::DataTable("transfer-queue-rows", this);
  table_->setModel(model_);
  table_->setItemDelegate(new QueueRowDelegate(table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Arrows move between rows; Tab leaves the rows for the buttons.
  table_->setTabKeyNavigation(false);
  setFocusProxy(table_);
  table_->horizontalHeader()->setVisible(!single_pane);
  const QFontMetrics header_font(table_->horizontalHeader()->font());
  for (int c = 0; c < QueueRowsModel::Count; ++c) {
    if (kWidths[c] == 0) {
      table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
      // A translated heading wider than its column widens it rather than being cut.
      const int heading =
          header_font.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
      table_->setColumnWidth(c, std::max(kWidths[c], heading + kit.px(1.25)));
    }
  }
  if (single_pane)
    for (int c : {QueueRowsModel::Target, QueueRowsModel::Transferred, QueueRowsModel::Time, QueueRowsModel::Speed})
      table_->setColumnHidden(c, true);
  const auto select = [this](const QModelIndex& index) {
    if (index.isValid()) command(K::SelectBatch, index.data(QueueRowsModel::kIdRole).toULongLong());
  };
  connect(table_, &QAbstractItemView::clicked, this, select);
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [select](const QModelIndex& current) { select(current); });
  column->addWidget(table_, 1);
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

QString TransferQueueView::title_text() const {
  return title_->text();
}

void TransferQueueView::show_queue(const TransferQueue& queue, const QueueButtons& buttons,
                                   std::optional<TransferIndicator> indicator, FileSizeFormat format) {
  if (hide_when_empty_) setVisible(!queue.entries().empty());
  title_->setText(q(queue_title(queue)));
  indicator_->setVisible(indicator.has_value());
  if (indicator) {
    const int side = shared::kit_style().px(1);
    indicator_icon_->setPixmap(shared::kit_icon(indicator_icon(*indicator), "muted.foreground").pixmap(side, side));
    indicator_text_->setText(q(indicator_label(*indicator)));
  }
  resume_->setEnabled(buttons.resume);
  stop_->setEnabled(buttons.stop);
  remove_->setEnabled(buttons.remove);
  discard_->setEnabled(buttons.discard);
  clear_->setEnabled(buttons.clear);
  const auto selected = queue.selected();
  model_->set_queue(queue, format);
  // The selection lives in the queue; the view shows it again after a reset.
  if (selected)
    for (int r = 0; r < model_->rowCount(); ++r)
      if (model_->index(r, 0).data(QueueRowsModel::kIdRole).toULongLong() == *selected) {
        if (table_->currentIndex().row() != r) {
          const QSignalBlocker quiet(table_->selectionModel());
          table_->selectionModel()->setCurrentIndex(model_->index(r, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        break;
      }
}

void TransferQueueView::scroll_to_end() {
  table_->scrollToBottom();
}

}  // namespace korvane::explorer::qt
