/*
 * Presents a vector of forward rows as a flat list model and paints each row by hand, with no
 * widgets. The delegate takes whole rows from the model by index, while data() serves the view,
 * accessibility and other readers by role. The same geometry places the parts for sizeHint and for
 * paint, so a detail line is measured at the width it is later drawn in. The model only points to
 * rows owned elsewhere, so a change to them has to run inside reset.
 */
#include "forward/qt/forward_row_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>
#include <variant>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::forward {
namespace {

const char* kind_icon(hosts::ForwardKind kind) {
  switch (kind) {
    case hosts::ForwardKind::Local: return "icons/arrow-right-to-line.svg";
    case hosts::ForwardKind::Remote: return "icons/arrow-left-to-line.svg";
    case hosts::ForwardKind::Dynamic: return "icons/globe.svg";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new kind is not handled.
  return "icons/globe.svg";
}

const char* tone_key(DetailTone tone) {
  switch (tone) {
    case DetailTone::Muted: return "muted.foreground";
    case DetailTone::Warning: return "warning.background";
    case DetailTone::Danger: return "danger.background";
  }
  return "muted.foreground";
}

// The size comes from the kit's style and the rest from the row's font. Measuring and painting
// must both use this font, or wrapped text would not fit its height.
QFont detail_font(const QFont& base) {
  QFont font = base;
  font.setPixelSize(shared::kit_style().px(0.75));
  return font;
}

struct Geometry {
  QRect icon;
  QRect text;
  QRect status_icon;
  QRect count;
  QRect toggle;
};

// The count shows only while connections are open.
bool shows_count(const ForwardRowData& r) {
  const auto* running = std::get_if<status::Running>(&r.status);
  return running && running->connections > 0;
}

// The parts of a row drawn in `row`, right to left for the suffix. The text takes what the
// suffix leaves: the count's room only while a count is drawn.
Geometry geometry(const QRect& row, bool counted) {
  // If px(1) is 16 pixels, a row 400 wide starting at 0 has its switch at x = 368, the state icon
  // at 348 and the count at 320. The text starts at 36 and is 308 wide without a count, 280 with
  // one.
  const auto& style = shared::kit_style();
  const QRect inner = row.adjusted(style.px(0.5), style.px(0.375), -style.px(0.5), -style.px(0.375));
  Geometry g;
  g.toggle = ForwardRowDelegate::switch_rect(row);
  const int icon = style.px(1);
  g.status_icon =
      QRect(g.toggle.left() - style.px(0.25) - icon, g.toggle.top() + (g.toggle.height() - icon) / 2, icon, icon);
  g.count = QRect(g.status_icon.left() - style.px(1.75), g.status_icon.top(), style.px(1.5), icon);
  g.icon = QRect(inner.left(), inner.top(), style.px(1.25), style.px(1.25));
  // QRect::right() is the last column inside the icon, so one is added to reach the first column
  // after it.
  const int text_left = g.icon.right() + 1 + style.px(0.5);
  const int suffix_left = counted ? g.count.left() : g.status_icon.left();
  g.text = QRect(text_left, inner.top(), suffix_left - style.px(0.25) - text_left, inner.height());
  return g;
}

int detail_height(const QString& text, const QFont& font, int width, bool wraps) {
  const QFontMetrics metrics(font);
  // A width of zero or less leaves no room to wrap in, so the height falls back to one line.
  if (!wraps || width <= 0) return metrics.height();
  // The height of 100000 is only a bound too large to matter; the result is the height the wrapped
  // text takes.
  return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

}  // namespace

ForwardRowsModel::ForwardRowsModel(const std::vector<ForwardRowData>* rows, QObject* parent)
    : QAbstractListModel(parent), rows_(rows) {}

// The change runs between the two reset calls, so views never read a half-changed vector. A reset
// drops the view's selection and current index, which the caller has to set again.
void ForwardRowsModel::reset(std::function<void()> change) {
  beginResetModel();
  change();
  endResetModel();
}

// An invalid model index has row -1 and gives null here, so callers test the pointer instead of
// the range.
const ForwardRowData* ForwardRowsModel::row(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_->size())) return nullptr;
  return &(*rows_)[static_cast<std::size_t>(index)];
}

int ForwardRowsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows have no children in a flat list.
  return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

// Names what a press will do, not the present state: an active forward gives the text for stop.
QString switch_text(const ForwardStatus& status) {
  return i18n::localize(is_active(status) ? "forward.menu.stop" : "forward.menu.start");
}

QVariant ForwardRowsModel::data(const QModelIndex& index, int role) const {
  const ForwardRowData* r = row(index.row());
  if (!r) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromUtf8(r->title);
    case Qt::AccessibleTextRole:
      return QString::fromUtf8(r->title) + QStringLiteral(", ") + QString::fromUtf8(status_text(r->status));
    // The id is stored as qlonglong, so readers should take it out as that type.
    case IdRole: return QVariant::fromValue<qlonglong>(r->id);
    case ActiveRole: return is_active(r->status);
    case SwitchTextRole: return switch_text(r->status);
    case StatusTextRole: return QString::fromUtf8(status_text(r->status));
    default: return {};
  }
}

ForwardRowDelegate::ForwardRowDelegate(const ForwardRowsModel* model, std::function<int()> spinner_angle,
                                       QObject* parent)
    : PlainItemDelegate(parent), model_(model), spinner_angle_(std::move(spinner_angle)) {}

// Depends only on the row's top and right edge, so the switch stays at the top when a wrapped
// detail makes the row taller. Being static, it also lets code that handles clicks find the same
// square that is painted.
QRect ForwardRowDelegate::switch_rect(const QRect& row) {
  const auto& style = shared::kit_style();
  const int side = style.px(1.5);
  return QRect(row.right() - style.px(0.5) - side + 1, row.top() + style.px(0.375) / 2 + style.px(0.125), side, side);
}

QSize ForwardRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& style = shared::kit_style();
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The width decides how the detail wraps, so the viewport's real width is preferred over the
  // option's rectangle.
  const int width = view ? view->viewport()->width() : option.rect.width();
  const ForwardRowData* r = model_->row(index.row());
  // The title's line and the gap below it must match the offset at which paint starts the detail.
  int height = option.fontMetrics.height() + style.px(0.125);
  if (r) {
    const DetailLine line = detail_line(*r);
    // Only the text's width is used from this geometry, so the height of 10 has no effect.
    height += detail_height(QString::fromUtf8(line.text), detail_font(option.font),
                            geometry(QRect(0, 0, width, 10), shows_count(*r)).text.width(), line.wraps);
  }
  // A little room below: glyphs from a fallback font (CJK) stand taller than the metrics.
  return {width, std::max(height, style.px(1.5)) + 2 * style.px(0.375) + style.px(0.125)};
}

void ForwardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ForwardRowData* r = model_->row(index.row());
  if (!r) return;
  QStyleOptionViewItem base = option;
  initStyleOption(&base, index);
  // With the text cleared, the style draws only the row's background and selection; otherwise it
  // would draw the title a second time.
  base.text.clear();
  base.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
  const auto& style = shared::kit_style();
  const bool selected = option.state & QStyle::State_Selected;
  const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  const QColor muted =
      selected ? text : style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText));
  const Geometry g = geometry(option.rect, shows_count(*r));
  painter->save();
  shared::paint_icon(*painter, g.icon.adjusted(style.px(0.125), style.px(0.125), -style.px(0.125), -style.px(0.125)),
                     kind_icon(r->kind), muted);
  const int line = option.fontMetrics.height();
  painter->setPen(text);
  painter->drawText(QRect(g.text.left(), g.text.top(), g.text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(QString::fromUtf8(r->title), Qt::ElideRight, g.text.width()));
  const DetailLine detail = detail_line(*r);
  const QFont small = detail_font(option.font);
  painter->setFont(small);
  // On a selected row muted already equals the highlighted text colour, while warning and danger
  // details keep their own colours.
  const QColor tone = detail.tone == DetailTone::Muted ? muted : style.color(tone_key(detail.tone), muted);
  painter->setPen(tone);
  // The detail takes what is left under the title. The final +1 is there because bottom() is the
  // last row inside the rectangle.
  const QRect detail_box(g.text.left(), g.text.top() + line + style.px(0.125), g.text.width(),
                         g.text.bottom() - (g.text.top() + line + style.px(0.125)) + 1);
  const QString detail_text = QString::fromUtf8(detail.text);
  if (detail.wraps)
    painter->drawText(detail_box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail_text);
  else
    painter->drawText(detail_box, Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(small).elidedText(detail_text, Qt::ElideRight, detail_box.width()));

  // The state: a count while connections are open, then its icon.
  if (shows_count(*r)) {
    painter->setPen(muted);
    painter->drawText(g.count, Qt::AlignRight | Qt::AlignVCenter,
                      QString::number(std::get<status::Running>(r->status).connections));
  }
  const QRect icon = g.status_icon;
  if (std::holds_alternative<status::Running>(r->status)) {
    shared::paint_icon(*painter, icon, "icons/circle-check.svg", style.color("success.background", muted));
  } else if (std::holds_alternative<status::Failed>(r->status)) {
    // A stopped forward matches no branch and gets no icon; any state other than running, failed
    // or stopped gets the spinner.
    shared::paint_icon(*painter, icon, "icons/circle-alert.svg", style.color("danger.background", muted));
  } else if (!std::holds_alternative<status::Stopped>(r->status)) {
    const bool again = std::holds_alternative<status::Reconnecting>(r->status);
    // Saved separately so that the rotation ends with the icon and does not turn the switch drawn
    // after it.
    painter->save();
    // Moving the origin to the middle of the icon and back makes it turn in place; rotating alone
    // would swing it around the painter's origin.
    painter->translate(icon.center() + QPointF(0.5, 0.5));
    // The angle function may be empty, and the icon is then drawn unturned.
    painter->rotate(spinner_angle_ ? spinner_angle_() : 0);
    painter->translate(-(icon.center() + QPointF(0.5, 0.5)));
    shared::paint_icon(*painter, icon, "icons/loader.svg", again ? style.color("warning.background", muted) : muted);
    painter->restore();
  }

  // The switch: a small bordered button with the icon of what it does.
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(style.color("border", muted));
  painter->setBrush(Qt::NoBrush);
  // The half-pixel inset puts a one-pixel border on pixel centres, so it stays sharp and inside
  // the switch's square.
  painter->drawRoundedRect(QRectF(g.toggle).adjusted(0.5, 0.5, -0.5, -0.5), style.px(0.25), style.px(0.25));
  const int pad = style.px(0.375);
  shared::paint_icon(*painter, g.toggle.adjusted(pad, pad, -pad, -pad),
                     is_active(r->status) ? "icons/square.svg" : "icons/play.svg", text);
  painter->restore();
}

}  // namespace korvane::forward
