#pragma once

// Icons of the embedded set ("icons/<name>.svg"), drawn in a kit colour that is looked up
// each time they paint, so they follow the theme without being rebuilt.

#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::shared {

// The drawings by path ("icons/<name>.svg"), from the program's embedded sets; the program
// gives them once at start, and until then every icon draws nothing.
using AssetLoader = std::optional<std::string_view> (*)(std::string_view path);
void set_asset_loader(AssetLoader loader);

// An unknown path gives an icon that draws nothing.
QIcon kit_icon(std::string_view path, std::string_view color_key = "foreground");

// Paints an icon of the set in an explicit colour (for marks that carry their own ink).
void paint_icon(QPainter& painter, const QRect& rect, std::string_view path, const QColor& color);

// The icon rendered once per path, colour and device size (then from the pixmap cache),
// for drawings repeated every frame, such as a turning loader.
QPixmap icon_pixmap(std::string_view path, const QColor& color, const QSize& device_size);

// A fixed-size icon element (1 rem by default) in a kit colour.
class IconView : public QWidget {
 public:
  IconView(std::string_view path, std::string_view color_key = "foreground", QWidget* parent = nullptr);
  void set_icon(std::string_view path);
  void set_size_rem(double rem);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string path_;
  std::string color_key_;
  double rem_ = 1;
};

}  // namespace korvane::shared
