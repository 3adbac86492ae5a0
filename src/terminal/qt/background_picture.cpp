/*
 * Keeps one composed image under the look that produced it: an equal look returns it, and any
 * difference composes it anew from the file.
 */
#include "terminal/qt/background_picture.h"

#include <QPainter>
#include <algorithm>

namespace korvane::terminal {
namespace {

QImage compose(const QImage& source, const BackgroundLook& look) {
  QImage out(look.size * look.pixel_ratio, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(look.pixel_ratio);
  QPainter p(&out);
  const QRect area(QPoint(0, 0), look.size);
  // Under a picture with clear parts the theme's background shows, as under the rows.
  p.fillRect(area, look.background);
  const QSize scaled = source.size().scaled(look.size, Qt::KeepAspectRatioByExpanding);
  // Negative on the axis that overhangs: a 200x100 picture in a 100x100 view starts at x = -50.
  const QPoint corner((look.size.width() - scaled.width()) / 2, (look.size.height() - scaled.height()) / 2);
  p.drawImage(QRect(corner, scaled), source);
  QColor veil = look.background;
  // An opacity of 0.25 gives a veil of alpha 0.75.
  veil.setAlphaF(std::clamp(1.0f - look.opacity, 0.0f, 1.0f));
  p.fillRect(area, veil);
  return out;
}

}  // namespace

const QImage& BackgroundPicture::picture(const BackgroundLook& look) {
  if (look_ == look) return composed_;
  // Stored before the read, so a failed file is remembered as a null picture.
  look_ = look;
  composed_ = QImage();
  if (look.size.isEmpty()) return composed_;
  const QImage source(QString::fromStdString(look.image));
  ++reads_;
  if (!source.isNull()) composed_ = compose(source, look);
  return composed_;
}

void BackgroundPicture::drop() {
  look_.reset();
  composed_ = QImage();
}

}  // namespace korvane::terminal
