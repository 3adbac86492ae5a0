/*
 * Sizes and paints the button by hand; QPushButton's own text and painting are not used.
 * set_caps() stores what to show, then asks for a new size and a repaint. sizeHint() and
 * paintEvent() both go through layout_caps() with the same font, so the width asked for is the
 * width drawn. Measures and colors are read from kit_style() on each call, not kept in the button.
 */
#include "shared/key_caps.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

QFont sized(QFont font, double rem) {
  // Qt refuses a pixel size of zero or less, so a tiny rem still gives 1.
  font.setPixelSize(std::max(1, kit_style().px(rem)));
  return font;
}

// Widths of each cap and "+" in the order drawn.
struct CapsLayout {
  std::vector<int> widths;
  int total = 0;
};

// The widths alternate cap, "+", cap, so three caps give five widths, and the total adds the four
// gaps between them.
CapsLayout layout_caps(const std::vector<QString>& caps, const QFont& cap_font, const QFont& plus_font) {
  const KitStyle& s = kit_style();
  const QFontMetrics cap(cap_font), plus(plus_font);
  CapsLayout out;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (i) out.widths.push_back(plus.horizontalAdvance('+'));
    // The lower bound is the cap's height as paintEvent() draws it, so a narrow letter's cap is
    // never narrower than it is high.
    out.widths.push_back(std::max(cap.horizontalAdvance(caps[i]) + s.px(0.75), cap.height() + s.px(0.25)));
  }
  const int gap = s.px(0.25);
  for (int w : out.widths) out.total += w;
  // Without the check an empty list would wrap round, since size() is unsigned.
  if (!out.widths.empty()) out.total += gap * int(out.widths.size() - 1);
  return out;
}

}  // namespace

KeyCapsButton::KeyCapsButton(std::string_view element_id, QWidget* parent) : QPushButton(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void KeyCapsButton::set_caps(std::vector<QString> caps, const QString& fallback) {
  caps_ = std::move(caps);
  fallback_ = fallback;
  QStringList parts(caps_.begin(), caps_.end());
  setAccessibleName(caps_.empty() ? fallback_ : parts.join('+'));
  updateGeometry();
  update();
}

QSize KeyCapsButton::sizeHint() const {
  const KitStyle& s = kit_style();
  const int pad = s.px(0.5);
  const int height = s.px(2);
  // The text sizes, 0.875 for the fallback and 0.75 for caps, must match those in paintEvent().
  if (caps_.empty()) return {QFontMetrics(sized(font(), 0.875)).horizontalAdvance(fallback_) + 2 * pad, height};
  return {layout_caps(caps_, sized(font(), 0.75), sized(font(), 0.75)).total + 2 * pad, height};
}

void KeyCapsButton::paintEvent(QPaintEvent*) {
  const KitStyle& s = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centers a one-pixel line on whole pixels and keeps it inside the widget.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool hot = underMouse() || isDown();
  painter.setPen(QPen(hasFocus() ? s.color("ring", Qt::gray) : s.color("input", Qt::lightGray), hasFocus() ? 2 : 1));
  painter.setBrush(hot ? s.color("secondary.hover", Qt::lightGray) : s.color("background", Qt::white));
  painter.drawRoundedRect(frame, s.radius, s.radius);
  const int pad = s.px(0.5);
  if (caps_.empty()) {
    painter.setFont(sized(font(), 0.875));
    painter.setPen(s.color("muted.foreground", Qt::gray));
    painter.drawText(rect().adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignLeft, fallback_);
    return;
  }
  const QFont cap_font = sized(font(), 0.75);
  const auto layout = layout_caps(caps_, cap_font, cap_font);
  const QFontMetrics metrics(cap_font);
  const int cap_height = metrics.height() + s.px(0.25);
  const int top = (height() - cap_height) / 2;
  int x = pad;
  painter.setFont(cap_font);
  // Only even entries are caps, so `cap` advances there alone: i = 2 draws caps_[1].
  for (std::size_t i = 0, cap = 0; i < layout.widths.size(); ++i) {
    const int w = layout.widths[i];
    if (i % 2 == 1) {
      painter.setPen(s.color("muted.foreground", Qt::gray));
      painter.drawText(QRect(x, 0, w, height()), Qt::AlignCenter, QStringLiteral("+"));
    } else {
      const QRectF box(x + 0.5, top + 0.5, w - 1, cap_height - 1);
      painter.setPen(s.color("border", Qt::lightGray));
      painter.setBrush(s.color("muted.background", Qt::lightGray));
      painter.drawRoundedRect(box, s.radius / 2, s.radius / 2);
      painter.setPen(s.color("foreground", Qt::black));
      painter.drawText(box, Qt::AlignCenter, caps_[cap++]);
    }
    // The same gap that layout_caps() counts; change both together.
    x += w + s.px(0.25);
  }
}

}  // namespace korvane::shared
