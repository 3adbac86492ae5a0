#include "shared/icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include "shared/kit_style.h"

namespace korvane::shared {
namespace {

AssetLoader& asset_loader() {
  static AssetLoader loader = nullptr;
  return loader;
}

std::optional<std::string_view> load_asset(std::string_view path) {
  auto* loader = asset_loader();
  return loader ? loader(path) : std::nullopt;
}

// The set draws with "currentColor"; the colour is put in before rendering.
void render_icon(QPainter* painter, const QRect& rect, std::string_view path, const QColor& color) {
  const auto svg = load_asset(path);
  if (!svg) return;
  QByteArray bytes(svg->data(), static_cast<qsizetype>(svg->size()));
  bytes.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(bytes);
  painter->save();
  painter->setOpacity(painter->opacity() * color.alphaF());
  renderer.render(painter, QRectF(rect));
  painter->restore();
}

class KitIconEngine : public QIconEngine {
 public:
  KitIconEngine(std::string path, std::string color_key) : path_(std::move(path)), color_key_(std::move(color_key)) {}

  // Lists paint their items' icons at every paint, so they draw the cached pixmap too.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, pm);
  }
  // Buttons ask for their icon's pixmap at every paint: each drawing (icon, colour, size)
  // is rendered from its SVG once. The colour is part of the key, so a theme change draws
  // afresh.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    return icon_pixmap(path_, color_of(mode), size);
  }
  QIconEngine* clone() const override { return new KitIconEngine(path_, color_key_); }
  bool isNull() override { return !load_asset(path_); }

 private:
  QColor color_of(QIcon::Mode mode) const {
    const auto& style = kit_style();
    return mode == QIcon::Disabled ? style.color("muted.foreground")
                                   : style.color(color_key_, style.color("foreground"));
  }

  std::string path_;
  std::string color_key_;
};

}  // namespace

void set_asset_loader(AssetLoader loader) {
  asset_loader() = loader;
}

QPixmap icon_pixmap(std::string_view path, const QColor& color, const QSize& device_size) {
  // A widget not laid out yet asks for an empty size: there is nothing to paint on.
  if (device_size.isEmpty()) return QPixmap();
  const QString key = QStringLiteral("korvane-icon:%1:%2:%3x%4")
                          .arg(QString::fromUtf8(path.data(), qsizetype(path.size())))
                          .arg(color.rgba())
                          .arg(device_size.width())
                          .arg(device_size.height());
  QPixmap pm;
  if (QPixmapCache::find(key, &pm)) return pm;
  pm = QPixmap(device_size);
  pm.fill(Qt::transparent);
  {
    QPainter painter(&pm);
    render_icon(&painter, QRect(QPoint(0, 0), device_size), path, color);
  }
  QPixmapCache::insert(key, pm);
  return pm;
}

void paint_icon(QPainter& painter, const QRect& rect, std::string_view path, const QColor& color) {
  render_icon(&painter, rect, path, color);
}

QIcon kit_icon(std::string_view path, std::string_view color_key) {
  return QIcon(new KitIconEngine(std::string(path), std::string(color_key)));
}

IconView::IconView(std::string_view path, std::string_view color_key, QWidget* parent)
    : QWidget(parent), path_(path), color_key_(color_key) {
  install_kit();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::set_icon(std::string_view path) {
  path_ = path;
  update();
}

void IconView::set_size_rem(double rem) {
  rem_ = rem;
  updateGeometry();
  update();
}

QSize IconView::sizeHint() const {
  const int side = kit_style().px(rem_);
  return {side, side};
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
  const auto& style = kit_style();
  render_icon(&painter, box, path_,
              isEnabled() ? style.color(color_key_, style.color("foreground")) : style.color("muted.foreground"));
}

}  // namespace korvane::shared
