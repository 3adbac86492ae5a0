/*
 * Turns disk usage into the texts, colours and painted rows of a list. set_disks() compares a new
 * reading with the rows held and signals just the rows that differ, and the view then asks data()
 * and the delegate again. disk_figures() derives the numbers for both the accessible text and
 * paint(), so the two agree. A null from disk_at() is how data() and paint() tell the closing
 * "more" row from a disk's row. The delegate casts the index's model to DiskListModel, so it must
 * sit on a view that uses that model directly, with no proxy between.
 */
#include "monitor/disk_rows.h"

#include <QPainter>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"

namespace korvane::monitor {
namespace {

// Heights in rem: the mount line, the gap, the bar, the gap, the sizes line, the gap to the
// next row.
constexpr double kLine = 1.25, kGap = 0.375, kBar = 0.375, kSmallLine = 1.0, kRowGap = 0.75;

QString more_text(std::size_t n) {
  return i18n::localize(i18n::plural_key("monitor.disks.more", n), {{"count", std::to_string(n)}});
}

QString row_label(const DiskFigures& f) {
  return i18n::localize("monitor.disks.label", {{"percent", f.percent_text.toStdString()},
                                                {"used", f.used_text.toStdString()},
                                                {"total", f.total_text.toStdString()}});
}

QFont mono(const QFont& base, double rem, int weight = QFont::Normal) {
  QFont font = shared::kit_font(base, rem, weight);
  // Without a mono family in the kit style the base family stays, and the style hint on the next
  // line is all that asks for a monospace face.
  if (!shared::kit_style().mono_family.isEmpty()) font.setFamily(shared::kit_style().mono_family);
  font.setStyleHint(QFont::Monospace);
  return font;
}

}  // namespace

DiskFigures disk_figures(const DiskUsage& d) {
  // With 60 used, 30 available and 100 in total, room is 90 and the row reads 66.7%, while the
  // sizes line still shows 60 of 100. A disk with neither used nor available space gets 0% and the
  // success colour instead of a division by zero.
  const std::uint64_t room = d.used + d.available;
  DiskFigures f;
  f.percent = room ? static_cast<float>(double(d.used) * 100.0 / double(room)) : 0.0f;
  f.color_key = room ? shared::usage_color_key(shared::usage_tone(f.percent)) : "success.background";
  f.percent_text = QString::number(double(f.percent), 'f', 1) + "%";
  f.used_text = shared::format_byte_size(d.used);
  f.total_text = shared::format_byte_size(d.total);
  return f;
}

void DiskListModel::set_disks(const std::vector<DiskUsage>& disks) {
  const std::size_t shown = std::min(disks.size(), kShownDisks);
  const std::size_t more = disks.size() - shown;
  // Rows present both before and after are compared one by one by position, so a disk that
  // vanishes from the middle shows up as changed rows after it and one row fewer at the end.
  const int kept = int(std::min(shown, shown_.size()));
  for (int i = 0; i < kept; ++i)
    if (!(shown_[std::size_t(i)] == disks[std::size_t(i)])) {
      shown_[std::size_t(i)] = disks[std::size_t(i)];
      Q_EMIT dataChanged(index(i), index(i));
    }
  // The disk rows are resized while more_ keeps its old value, so rowCount() stays in step with
  // each begin/end pair. Going from 52 disks to 48, rows 48 and 49 go first and leave 49 rows,
  // then the "more" row, now row 48, is removed on its own.
  if (shown < shown_.size()) {
    beginRemoveRows({}, int(shown), int(shown_.size()) - 1);
    shown_.resize(shown);
    endRemoveRows();
  } else if (shown > shown_.size()) {
    beginInsertRows({}, int(shown_.size()), int(shown) - 1);
    shown_.insert(shown_.end(), disks.begin() + std::ptrdiff_t(shown_.size()), disks.begin() + std::ptrdiff_t(shown));
    endInsertRows();
  }
  const int more_row = int(shown);
  if (more_ && !more) {
    beginRemoveRows({}, more_row, more_row);
    more_ = 0;
    endRemoveRows();
  } else if (!more_ && more) {
    beginInsertRows({}, more_row, more_row);
    more_ = more;
    endInsertRows();
  } else if (more_ != more) {
    // The row stays and just its number changes, so a data change is enough.
    more_ = more;
    Q_EMIT dataChanged(index(more_row), index(more_row));
  }
}

int DiskListModel::rowCount(const QModelIndex& parent) const {
  // A list has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : int(shown_.size() + (more_ ? 1 : 0));
}

const DiskUsage* DiskListModel::disk_at(int row) const {
  return row >= 0 && std::size_t(row) < shown_.size() ? &shown_[std::size_t(row)] : nullptr;
}

QVariant DiskListModel::data(const QModelIndex& index, int role) const {
  const DiskUsage* d = disk_at(index.row());
  if (!d) {
    // Without a disk the index is either the "more" row, which sits right after the last disk, or
    // out of range, which yields an empty value.
    if (!more_ || index.row() != int(shown_.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return more_text(more_);
    if (role == DiskElementIdRole) return QStringLiteral("monitor-disks-more");
    return {};
  }
  switch (role) {
    case Qt::DisplayRole: return shared::remote_text(d->mount);
    case Qt::ToolTipRole: return shared::remote_text(d->mount);
    case Qt::AccessibleTextRole: return row_label(disk_figures(*d));
    case DiskElementIdRole: return QString::fromStdString("monitor-disk:" + d->mount);
    default: return {};
  }
}

int DiskRowDelegate::row_height() {
  const auto& s = shared::kit_style();
  // Adds up the same pixel values by which paint() moves down, plus the gap below the row. The
  // "more" row gets this height too, which the view's uniform item sizes rely on.
  return s.px(kLine) + s.px(kGap) + s.px(kBar) + s.px(kGap) + s.px(kSmallLine) + s.px(kRowGap);
}

QSize DiskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), row_height()};
}

void DiskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& s = shared::kit_style();
  const auto* model = static_cast<const DiskListModel*>(index.model());
  const DiskUsage* d = model->disk_at(index.row());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QColor muted = s.color("muted.foreground");
  // The gap to the next row is part of the item's height, so it is cut off here before anything is
  // placed.
  const QRect row = option.rect.adjusted(0, 0, 0, -s.px(kRowGap));
  if (!d) {
    painter->setFont(shared::kit_font(option.font, 0.875));
    painter->setPen(muted);
    painter->drawText(row, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    painter->restore();
    return;
  }
  const DiskFigures f = disk_figures(*d);
  const QColor color = s.color(f.color_key);
  int y = row.top();
  const int line = s.px(kLine);
  painter->setFont(mono(option.font, 1.0, 600));
  const int percent_width = painter->fontMetrics().horizontalAdvance(f.percent_text);
  painter->setPen(color);
  // QRect::right() is left + width - 1, so a box starting percent_width before it needs one pixel
  // more to end exactly at the row's right edge.
  painter->drawText(QRect(row.right() - percent_width, y, percent_width + 1, line), Qt::AlignRight | Qt::AlignVCenter,
                    f.percent_text);
  painter->setFont(mono(option.font, 1.0));
  painter->setPen(s.color("foreground"));
  // The mount gets what the percentage leaves, less a 0.75 rem gap. In a very narrow row that
  // would be negative, hence the floor of 0.
  const QRect mount(row.left(), y, std::max(0, row.width() - percent_width - s.px(0.75)), line);
  painter->drawText(mount, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(shared::remote_text(d->mount), Qt::ElideRight, mount.width()));
  y += line + s.px(kGap);

  const QRectF track(row.left(), y, row.width(), s.px(kBar));
  const double r = track.height() / 2;
  painter->setPen(Qt::NoPen);
  painter->setBrush(s.color("secondary.background"));
  painter->drawRoundedRect(track, r, r);
  // At 0% no fill is drawn, and the width is capped so that the fill can't run past the track.
  if (f.percent > 0) {
    painter->setBrush(color);
    painter->drawRoundedRect(
        QRectF(track.left(), track.top(), track.width() * std::min(double(f.percent), 100.0) / 100.0, track.height()),
        r, r);
  }
  y += s.px(kBar) + s.px(kGap);

  painter->setFont(mono(option.font, 0.75));
  painter->setPen(muted);
  painter->drawText(QRect(row.left(), y, row.width(), s.px(kSmallLine)), Qt::AlignLeft | Qt::AlignVCenter,
                    f.used_text + " / " + f.total_text);
  painter->restore();
}

}  // namespace korvane::monitor
