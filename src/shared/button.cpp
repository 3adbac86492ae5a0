#include "shared/button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

const char* variant_name(ButtonVariant v) {
  switch (v) {
    case ButtonVariant::Primary: return "primary";
    case ButtonVariant::Secondary: return "secondary";
    case ButtonVariant::Outline: return "outline";
    case ButtonVariant::Ghost: return "ghost";
    case ButtonVariant::Danger: return "danger";
  }
  return "secondary";
}

const char* icon_color(ButtonVariant v) {
  switch (v) {
    case ButtonVariant::Primary: return "primary.foreground";
    case ButtonVariant::Danger: return "danger.foreground";
    default: return "foreground";
  }
}

// QPushButton sets its icon only a few pixels from its text, a spacing fixed in Qt's
// styles. The icon carries the rest of the kit's gap as clear space on its text side, so
// the gap holds whatever text the button is given later.
constexpr int kQtIconSpacing = 4;

class GapIconEngine : public QIconEngine {
 public:
  GapIconEngine(QIcon glyph, Qt::LayoutDirection direction) : glyph_(std::move(glyph)), direction_(direction) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    const int side = std::min(size.width(), size.height());
    const QRect box(direction_ == Qt::RightToLeft ? size.width() - side : 0, (size.height() - side) / 2, side, side);
    QPainter painter(&pm);
    painter.drawPixmap(box, glyph_.pixmap(box.size(), 1.0, mode, state));
    return pm;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, pm);
  }
  QIconEngine* clone() const override { return new GapIconEngine(glyph_, direction_); }
  bool isNull() override { return glyph_.isNull(); }

 private:
  QIcon glyph_;
  Qt::LayoutDirection direction_;
};

// The loader glyph turned by the button's current angle each time it paints.
class TurningIconEngine : public QIconEngine {
 public:
  TurningIconEngine(QIcon glyph, std::shared_ptr<int> angle) : glyph_(std::move(glyph)), angle_(std::move(angle)) {}
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const int side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(QRectF(rect).center());
    painter->rotate(*angle_);
    glyph_.paint(painter, QRect(-side / 2, -side / 2, side, side), Qt::AlignCenter, mode, state);
    painter->restore();
  }
  QIconEngine* clone() const override { return new TurningIconEngine(glyph_, angle_); }

 private:
  QIcon glyph_;
  std::shared_ptr<int> angle_;
};

}  // namespace

Button::Button(std::string_view element_id, const QString& text, ButtonVariant variant, QWidget* parent)
    : QPushButton(parent), variant_(variant) {
  install_kit();
  ui::set_element_id(this, element_id);
  set_label(text);
  setProperty("kitButton", QString::fromLatin1(variant_name(variant)));
  setCursor(Qt::PointingHandCursor);
}

void Button::set_variant(ButtonVariant variant) {
  const QString name = QString::fromLatin1(variant_name(variant));
  if (variant == variant_ && has_role(this, "kitButton", name)) return;
  variant_ = variant;
  setProperty("kitButton", name);
  // The icon takes the new variant's text colour, and keeps its gap.
  refresh_icon();
  repolish(this);
}

void Button::set_size(ButtonSize size) {
  const QString name = size == ButtonSize::Small ? QStringLiteral("small") : QStringLiteral("medium");
  if (has_role(this, "kitSize", name)) return;
  setProperty("kitSize", name);
  repolish(this);
}

void Button::set_icon(std::string_view path) {
  icon_path_ = path;
  refresh_icon();
}

void Button::set_trailing_icon(std::string_view path) {
  if (trailing_path_ == path) return;
  trailing_path_ = path;
  updateGeometry();
  update();
}

int Button::trailing_room() const {
  if (trailing_path_.empty()) return 0;
  const auto& style = kit_style();
  return style.px(1) + (text().isEmpty() ? 0 : style.px(0.5));
}

// What the button asks for while its loader turns, from where no icon stands yet: the style
// measures the text with the loader before it, as QPushButton does once it has an icon (its
// least width for a text then gives way first).
QSize Button::loading_hint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const int side = kit_style().px(1);
  option.iconSize = QSize(side + std::max(0, kit_style().px(0.5) - kQtIconSpacing), side);
  static const QIcon placed = [] {
    QPixmap pixel(1, 1);
    pixel.fill(Qt::transparent);
    return QIcon(pixel);
  }();
  option.icon = placed;
  QSize content = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
  content.rwidth() += option.iconSize.width() + kQtIconSpacing;
  content.setHeight(std::max(content.height(), option.iconSize.height()));
  option.rect.setSize(content);
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

QSize Button::sizeHint() const {
  QSize hint = QPushButton::sizeHint() + QSize(trailing_room(), 0);
  if (keeps_loader_room_ && icon().isNull() && !text().isEmpty())
    hint.setWidth(std::max(hint.width(), loading_hint().width() + trailing_room()));
  return hint;
}

// Qt's least size is the button's preferred one, which holds the trailing icon's room
// already: added again, the button asked for that room twice.
QSize Button::minimumSizeHint() const {
  const QSize hint = sizeHint();
  if (!shortens_ || text().isEmpty()) return QPushButton::minimumSizeHint().expandedTo(hint);
  // Room for the icon, the frame and "…" alone.
  const QFontMetrics metrics = fontMetrics();
  const int text = metrics.size(Qt::TextShowMnemonic, this->text()).width();
  return {hint.width() - text + metrics.horizontalAdvance(QChar(0x2026)), hint.height()};
}

void Button::let_label_shorten() {
  shortens_ = true;
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
  updateGeometry();
}

QString Button::shown_label() const {
  const int lacking = sizeHint().width() - width();
  if (!shortens_ || lacking <= 0 || text().isEmpty()) return text();
  const QFontMetrics metrics = fontMetrics();
  const int room = metrics.size(Qt::TextShowMnemonic, text()).width() - lacking;
  return metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
}

// A shortened label can be read whole only here.
bool Button::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (shown_label() != text())
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plain_tooltip(text()), this, rect());
    else
      QToolTip::hideText();
    return true;
  }
  return QPushButton::event(event);
}

// With a trailing icon the style draws the frame and the label in the room the icon leaves;
// the icon follows the label, so the two stay centred together.
void Button::paintEvent(QPaintEvent* event) {
  paint_face(event);
  if (hasFocus() && isEnabled()) paint_focus_ring();
}

// The theme's one-pixel ring colour on the border is all but lost on a light or a dark page
// and on a filled button. The ring is two pixels in the text colour, kept off a filled face
// by a pixel of the page colour, so it stands out in both themes and on every variant.
void Button::paint_focus_ring() {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QRectF edge = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = style.radius;
  const double inner = std::max(0.0, radius - 1.5);
  painter.setPen(QPen(style.color("background"), 1));
  painter.drawRoundedRect(edge.adjusted(1.5, 1.5, -1.5, -1.5), inner, inner);
  painter.setPen(QPen(style.color("foreground"), 2));
  painter.drawRoundedRect(edge, radius, radius);
}

void Button::paint_face(QPaintEvent* event) {
  const int room = trailing_room();
  const QString label_text = shown_label();
  if (room == 0 && label_text == text()) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = label_text;
  if (room == 0) {
    painter.drawControl(QStyle::CE_PushButton, option);
    return;
  }
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  QStyleOptionButton label = option;
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const bool rtl = option.direction == Qt::RightToLeft;
  label.rect = contents.adjusted(rtl ? room : 0, 0, rtl ? 0 : -room, 0);
  painter.drawControl(QStyle::CE_PushButtonLabel, label);
  int drawn = option.text.isEmpty() ? 0 : option.fontMetrics.size(Qt::TextShowMnemonic, option.text).width();
  if (!option.icon.isNull()) drawn += option.iconSize.width() + (option.text.isEmpty() ? 0 : kQtIconSpacing);
  const int side = kit_style().px(1);
  const int middle = label.rect.left() + label.rect.width() / 2;
  const int x = rtl ? middle - drawn / 2 - room : middle + (drawn + 1) / 2 + room - side;
  const QRect box(x, contents.top() + (contents.height() - side) / 2, side, side);
  kit_icon(trailing_path_, icon_color(variant_))
      .paint(&painter, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void Button::set_label(const QString& text) {
  const bool had_text = !this->text().isEmpty();
  setText(escape_mnemonic(text));
  // A label given to an icon-only button, or taken away, moves the icon.
  if (had_text != !this->text().isEmpty()) refresh_icon();
}

void Button::refresh_icon() {
  if (loading_) {
    place_icon(QIcon(new TurningIconEngine(kit_icon("icons/loader-circle.svg", icon_color(variant_)), turn_)));
    return;
  }
  if (icon_path_.empty()) {
    setIcon(QIcon());  // an icon taken away leaves none behind
    return;
  }
  place_icon(kit_icon(icon_path_, icon_color(variant_)));
}

void Button::set_loading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  setProperty("kitLoading", loading);
  if (!turning_) {
    turning_ = new QTimer(this);
    turning_->setInterval(80);
    connect(turning_, &QTimer::timeout, this, [this] {
      *turn_ = (*turn_ + 30) % 360;
      update();
    });
  }
  if (loading)
    turning_->start();
  else
    turning_->stop();
  *turn_ = 0;
  setEnabled(!loading);
  refresh_icon();
}

void Button::keep_loader_room() {
  keeps_loader_room_ = true;
  updateGeometry();
}

void Button::place_icon(QIcon glyph) {
  const int side = icon_side_ = kit_style().px(1);
  if (text().isEmpty()) {
    setIcon(glyph);
    setIconSize({side, side});
    return;
  }
  const int clear = std::max(0, kit_style().px(0.5) - kQtIconSpacing);
  setIcon(QIcon(new GapIconEngine(std::move(glyph), layoutDirection())));
  setIconSize({side + clear, side});
}

namespace {

// The interface's size changed while the program runs: an icon the kit sized (`given`, still
// its height) takes the new size, as a button made now would; one its window sized for itself
// keeps that. Whether the icon is to be sized anew.
bool kit_icon_outgrown(const QEvent* event, const QSize& icon, int given) {
  return (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) && given > 0 &&
         icon.height() == given && given != kit_style().px(1);
}

}  // namespace

void Button::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (kit_icon_outgrown(event, iconSize(), icon_side_)) refresh_icon();
}

void Button::on_click(std::function<void()> handler) {
  connect(this, &QPushButton::clicked, this, [h = std::move(handler)] { h(); });
}

IconButton::IconButton(std::string_view element_id, std::string_view icon_path, const QString& tooltip, QWidget* parent)
    : QToolButton(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitButton", QStringLiteral("icon"));
  set_icon(icon_path);
  set_tooltip(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void IconButton::set_tooltip(const QString& text) {
  set_plain_tooltip(this, text);
  setAccessibleName(text);
}

void IconButton::set_icon(std::string_view icon_path, std::string_view color_key) {
  setIcon(kit_icon(icon_path, color_key));
  const int side = icon_side_ = kit_style().px(1);
  setIconSize({side, side});
}

void IconButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (!kit_icon_outgrown(event, iconSize(), icon_side_)) return;
  const int side = icon_side_ = kit_style().px(1);
  setIconSize({side, side});
}

void IconButton::on_click(std::function<void()> handler) {
  connect(this, &QToolButton::clicked, this, [h = std::move(handler)] { h(); });
}

CloseButton::CloseButton(std::string_view element_id, const QString& tooltip, QWidget* parent) : QToolButton(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  set_plain_tooltip(this, tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

QSize CloseButton::sizeHint() const {
  const int side = kit_style().px(1.25);
  return {side, side};
}

void CloseButton::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool hovered = underMouse();
  if (hovered || isDown()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.color("accent.background"));
    painter.drawRoundedRect(box, style.radius * 0.66, style.radius * 0.66);
  }
  if (hasFocus()) {
    painter.setPen(QPen(style.color("ring"), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, style.radius * 0.66, style.radius * 0.66);
  }
  const double arm = std::min(box.width(), box.height()) * 0.22;
  const QPointF c = box.center();
  painter.setPen(QPen(style.color(hovered ? "foreground" : "muted.foreground"), 1.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
  painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

}  // namespace korvane::shared
