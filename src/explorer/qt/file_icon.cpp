/*
 * Turns an icon key into an asset path and paints that path as a colour picture or a plain symbol.
 * FileIcon works its path out again at each paint, so a repaint is enough after a change of style
 * or theme. colour_picture() keeps its renderers in a static map without a lock, so painting has
 * to stay on one thread.
 */
#include "explorer/qt/file_icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "app/assets/asset_source.h"
#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::explorer::qt {
namespace {

// One renderer per picture for the whole run: rows share them, nothing is parsed per row.
QSvgRenderer* colour_picture(const QString& path) {
  static QHash<QString, QSvgRenderer*> pictures;
  if (auto it = pictures.find(path); it != pictures.end()) return *it;
  QSvgRenderer* renderer = nullptr;
  if (const auto bytes = app::assets::load_asset(path.toStdString())) {
    renderer = new QSvgRenderer(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
    if (!renderer->isValid()) {
      delete renderer;
      renderer = nullptr;
    }
  }
  // Null is stored too, so a missing or invalid picture is tried once and not loaded again for
  // each row.
  pictures.insert(path, renderer);
  return renderer;
}

}  // namespace

QString file_icon_path(const FileIconKey& key, FileIconStyle style) {
  if (style == FileIconStyle::Monochrome) return QString::fromUtf8(monochrome_icon(key.kind));
  return QString::fromStdString(color_icon(key, !shared::kit_style().dark));
}

void paint_file_icon(QPainter& painter, const QRect& box, const QString& path, const QColor& text) {
  // The prefix alone tells colour pictures from symbols. A picture that could not be loaded draws
  // nothing.
  if (path.startsWith(QStringLiteral("icons/files/"))) {
    if (auto* picture = colour_picture(path)) picture->render(&painter, QRectF(box));
  } else {
    shared::paint_icon(painter, box, path.toStdString(), text);
  }
}

FileIcon::FileIcon(FileIconKey key, bool hidden, FileIconStyle style, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), hidden_(hidden), style_(style) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FileIcon::set_style(FileIconStyle style) {
  if (style == style_) return;
  style_ = style;
  update();
}

QSize FileIcon::sizeHint() const {
  const int side = shared::kit_style().px(1);
  return {side, side};
}

void FileIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(hidden_ ? 0.6 : 1.0);
  const int side = std::min(width(), height());
  // The largest square that fits, centred: a 20 by 16 widget gives a side of 16 at x 2, y 0.
  const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
  paint_file_icon(painter, box, path(), shared::kit_style().color("foreground", palette().color(QPalette::Text)));
}

}  // namespace korvane::explorer::qt
