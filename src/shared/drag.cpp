/*
 * Packs bytes into MIME data and runs a blocking drag with them, painting the label preview first.
 * The sending and the reading side both build the type string through private_mime_type, so a drop
 * is recognised only when both pass the same name.
 */
#include "shared/drag.h"

#include <QDrag>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "shared/kit_style.h"

namespace korvane::shared {
namespace {

// Sizes are in logical pixels; the pixmap is allocated at size times the ratio and then told that
// ratio, so the painter keeps logical coordinates and the text stays sharp.
QPixmap preview_of(const QString& label, const QWidget* source) {
  const auto& style = kit_style();
  const QFontMetrics metrics(source->font());
  const QString text = metrics.elidedText(label, Qt::ElideRight, style.px(20));
  const QSize size(metrics.horizontalAdvance(text) + style.px(1.0), metrics.height() + style.px(0.5));
  const qreal ratio = source->devicePixelRatioF();
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(style.color("border", Qt::gray));
  painter.setBrush(style.color("popover.background", Qt::white));
  // The half-pixel inset centres the one-pixel border on whole pixels, inside the pixmap.
  painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), style.radius, style.radius);
  painter.setFont(source->font());
  painter.setPen(style.color("popover.foreground", Qt::black));
  painter.drawText(QRect(QPoint(), size), Qt::AlignCenter, text);
  return pixmap;
}

}  // namespace

QString private_mime_type(std::string_view name) {
  return QStringLiteral("application/x-korvane-") + QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

QMimeData* private_mime_data(std::string_view name, const QByteArray& bytes) {
  auto* data = new QMimeData;
  data->setData(private_mime_type(name), bytes);
  return data;
}

std::optional<QByteArray> private_mime_bytes(const QMimeData* data, std::string_view name) {
  const QString type = private_mime_type(name);
  // A matching drag with no bytes gives an empty array, not nullopt.
  if (!data || !data->hasFormat(type)) return std::nullopt;
  return data->data(type);
}

Qt::DropAction start_private_drag(QWidget* source, std::string_view name, const QByteArray& bytes,
                                  const QString& label) {
  auto* drag = new QDrag(source);
  // The drag takes ownership of the MIME data.
  drag->setMimeData(private_mime_data(name, bytes));
  const QPixmap preview = preview_of(label, source);
  drag->setPixmap(preview);
  // A negative x puts the preview to the right of the pointer.
  drag->setHotSpot(QPoint(-kit_style().px(0.75), preview.height() / int(preview.devicePixelRatio()) / 2));
  return drag->exec(Qt::MoveAction, Qt::MoveAction);
}

}  // namespace korvane::shared
