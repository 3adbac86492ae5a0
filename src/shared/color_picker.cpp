/*
 * Keeps one HSLA value that the button's painting, the sliders and the change handler all work
 * from. User input goes through pick, which stores the value, asks for a repaint and then calls
 * the handler; set_value stores and repaints without calling pick. The popover is built on the
 * first click and kept, so show_in_sliders does nothing before then, and each opening copies the
 * current value into the sliders again.
 */
#include "shared/color_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "shared/popover.h"
#include "shared/slider.h"
#include "ui/element_id.h"

namespace korvane::shared {

// The count must match featured_ in the class, which open_popover fills by the same index.
const std::array<std::uint32_t, 10> kFeaturedColors = {0xe14646, 0xf76b15, 0xaf7007, 0x7b8312, 0x22913e,
                                                       0x1888a3, 0x5f74e8, 0xa855d6, 0xe0489c, 0x8a8f98};

namespace {

QColor qt_rgb(std::uint32_t rgb) {
  return QColor::fromRgb(QRgb(rgb | 0xFF000000u));
}

// Pads to six digits, so 0x00ff00 gives "#00ff00" and keeps its leading zeros.
QString hex_text(std::uint32_t rgb) {
  return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

void paint_swatch(QWidget* widget, std::uint32_t rgb, bool focused) {
  const KitStyle& s = kit_style();
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the outline, so the 2 px focus ring reaches 1 px outwards; the inset
  // keeps it from being clipped at the widget's edge.
  const QRectF box = QRectF(widget->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  painter.setPen(QPen(focused ? s.color("ring", Qt::blue) : s.color("border", Qt::gray), focused ? 2 : 1));
  painter.setBrush(qt_rgb(rgb));
  painter.drawRoundedRect(box, s.radius / 2, s.radius / 2);
}

// One featured colour in the popover.
class Swatch : public QToolButton {
 public:
  Swatch(std::string id, std::uint32_t rgb, QWidget* parent) : QToolButton(parent), rgb_(rgb) {
    ui::set_element_id(this, id);
    setAccessibleName(hex_text(rgb));
    setToolTip(hex_text(rgb));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const int side = kit_style().px(1.5);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paint_swatch(this, rgb_, hasFocus()); }

 private:
  std::uint32_t rgb_;
};

}  // namespace

ColorPicker::ColorPicker(std::string_view element_id, const QString& label, QWidget* parent)
    : QToolButton(parent), id_(element_id) {
  install_kit();
  ui::set_element_id(this, element_id);
  setAccessibleName(label);
  setToolTip(label);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QToolButton::clicked, this, [this] { open_popover(); });
}

QSize ColorPicker::sizeHint() const {
  const int side = kit_style().px(1.75);
  return {side, side};
}

void ColorPicker::paintEvent(QPaintEvent*) {
  paint_swatch(this, shared::hsla_to_rgb(value_), hasFocus());
}

void ColorPicker::set_value(const shared::Hsla& value) {
  value_ = value;
  show_in_sliders();
  update();
}

void ColorPicker::on_change(std::function<void(const shared::Hsla&)> handler) {
  on_change_ = std::move(handler);
}

// Leaves the sliders alone, so a slider being dragged is not written back to; a caller that
// changes several channels refreshes them itself.
void ColorPicker::pick(const shared::Hsla& value) {
  value_ = value;
  update();
  if (on_change_) on_change_(value_);
}

void ColorPicker::show_in_sliders() {
  // The three sliders are built together, so the first one stands for all.
  if (!sliders_[0]) return;
  // Channels are stored as fractions: a hue of 0.25 shows as 90, a saturation of 0.5 as 50.
  sliders_[0]->set_number(int(std::lround(value_.h * 360)));
  sliders_[1]->set_number(int(std::lround(value_.s * 100)));
  sliders_[2]->set_number(int(std::lround(value_.l * 100)));
}

void ColorPicker::open_popover() {
  if (!popover_) {
    const KitStyle& s = kit_style();
    popover_ = new Popover(id_ + "-popover", this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(s.px(0.5));
    auto* grid = new QGridLayout;
    grid->setSpacing(s.px(0.375));
    for (std::size_t i = 0; i < kFeaturedColors.size(); ++i) {
      auto* swatch = new Swatch(id_ + "-featured-" + std::to_string(i), kFeaturedColors[i], content);
      featured_[i] = swatch;
      const std::uint32_t rgb = kFeaturedColors[i];
      connect(swatch, &QToolButton::clicked, this, [this, rgb] {
        pick(shared::rgb_to_hsla(rgb));
        // Runs after the handler, so the sliders show whatever value_ holds by then.
        show_in_sliders();
      });
      // Five to a row: index 7 lands in row 1, column 2.
      grid->addWidget(swatch, int(i / 5), int(i % 5));
    }
    column->addLayout(grid);
    struct Channel {
      const char* id;
      int full;
      const char* name_key;
    };
    // The order is fixed: index 0, 1 and 2 mean hue, saturation and lightness in sliders_,
    // show_in_sliders and the handler below.
    const std::array<Channel, 3> channels = {{{"hue", 360, "shared.color_picker.hue"},
                                              {"saturation", 100, "shared.color_picker.saturation"},
                                              {"lightness", 100, "shared.color_picker.lightness"}}};
    for (std::size_t i = 0; i < channels.size(); ++i) {
      auto* slider = new Slider(id_ + "-" + channels[i].id, 0, channels[i].full, 1, content);
      slider->setMinimumWidth(s.px(10));
      slider->setAccessibleName(i18n::localize(channels[i].name_key));
      sliders_[i] = slider;
      // The maximum is captured by value because channels is gone once this function returns; as a
      // float it also keeps the division from truncating.
      slider->on_change([this, i, full = float(channels[i].full)](int n) {
        shared::Hsla next = value_;
        (i == 0 ? next.h : i == 1 ? next.s : next.l) = float(n) / full;
        // A full turn is the same hue as none, so 360 is stored as 0; the slider itself stays at
        // 360 until it is next refreshed.
        if (next.h >= 1.0f) next.h = 0.0f;
        pick(next);
      });
      column->addWidget(slider);
    }
    popover_->set_content(content);
    content->setFocusProxy(featured_[0]);
  }
  show_in_sliders();
  popover_->open();
}

}  // namespace korvane::shared
