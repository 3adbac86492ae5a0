#include "settings_panel/theme_picker.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "shared/icon.h"
#include "shared/qt_theme.h"
#include "shared/stacking_row.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {

const std::array<PreviewLine, 3> THEME_PREVIEW_LINES = {{
    {{{"root@korvane", 2}, {":", std::nullopt}, {"~", 4}, {"$ ls -l", std::nullopt}}},
    {{{"drwxr-xr-x 2 root  ", std::nullopt}, {"boot", 4}, {"", std::nullopt}, {"", std::nullopt}}},
    {{{"lrwxrwxrwx 1 root  ", std::nullopt}, {"bin", 6}, {" -> usr/bin", std::nullopt}, {"", std::nullopt}}},
}};

namespace {

struct PreviewSegment {
  QStaticText text;
  int x = 0;  // from the line's start
  int line = 0;
  std::optional<int> palette_index;
};

// The sample lines laid out once per font: every card draws the same text, and shaping
// it anew for each of them on each frame was a visible part of the page's first frame.
const std::vector<PreviewSegment>& preview_segments(const QFont& font) {
  static std::unordered_map<std::string, std::vector<PreviewSegment>> cache;
  const std::string key = font.key().toStdString();
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  if (cache.size() >= 8) cache.clear();  // only a zoom or a font change makes another
  const QFontMetrics metrics(font);
  std::vector<PreviewSegment> segments;
  for (std::size_t at = 0; at < THEME_PREVIEW_LINES.size(); ++at) {
    int x = 0;
    for (const auto& segment : THEME_PREVIEW_LINES[at]) {
      if (segment.text.empty()) continue;
      const QString text = QString::fromUtf8(segment.text.data(), qsizetype(segment.text.size()));
      QStaticText laid(text);
      laid.setTextFormat(Qt::PlainText);
      laid.setPerformanceHint(QStaticText::AggressiveCaching);
      laid.prepare(QTransform(), font);
      segments.push_back({std::move(laid), x, int(at), segment.palette_index});
      x += metrics.horizontalAdvance(text);
    }
  }
  return cache.emplace(key, std::move(segments)).first->second;
}

// The width of the longest sample line in this font.
int widest_preview_line(const QFont& font) {
  int widest = 0;
  for (const auto& segment : preview_segments(font))
    widest = std::max(widest, segment.x + int(std::ceil(segment.text.size().width())));
  return widest;
}

// The three sample lines in the theme's colours, inside a rounded box, centred from top to
// bottom: in a font made smaller for a narrow box they stay in its middle.
void paint_preview_lines(QPainter& painter, const QRect& box, const settings::TerminalTheme& theme, const QFont& font,
                         const QColor& border, double radius, int pad_x) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF edge = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(QColor::fromRgb(theme.background));
  painter.drawRoundedRect(edge, radius, radius);
  painter.setClipRect(box.adjusted(1, 1, -1, -1));
  const int line_height = QFontMetrics(font).height();
  const int top = box.top() + (box.height() - line_height * int(THEME_PREVIEW_LINES.size())) / 2;
  paint_preview_text(painter, QPoint(box.left() + pad_x, top), theme, font);
  painter.restore();
}

}  // namespace

void paint_preview_text(QPainter& painter, QPoint origin, const settings::TerminalTheme& theme, const QFont& font) {
  painter.save();
  painter.setFont(font);
  const int line_height = QFontMetrics(font).height();
  for (const auto& segment : preview_segments(font)) {
    const std::uint32_t rgb =
        segment.palette_index ? settings::terminal_palette_rgb(theme, *segment.palette_index) : theme.foreground;
    painter.setPen(QColor::fromRgb(rgb));
    // A static text stands by its top left corner: the line's top, not its baseline.
    painter.drawStaticText(origin + QPoint(segment.x, segment.line * line_height), segment.text);
  }
  painter.restore();
}

QFont fit_preview_font(const QFont& font, int room) {
  QFont fitted = font;
  while (fitted.pixelSize() > 1 && widest_preview_line(fitted) > room) fitted.setPixelSize(fitted.pixelSize() - 1);
  return fitted;
}

namespace {

// A picker's column, no narrower than its cards need to show the themes' names whole beside
// the list's scroll bar.
class PickerColumn : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    int cards = 0;
    for (const ThemeCard* card : findChildren<ThemeCard*>()) cards = std::max(cards, card->whole_name_width());
    if (const auto* scroll = findChild<QScrollArea*>()) cards += scroll->verticalScrollBar()->sizeHint().width();
    return QWidget::minimumSizeHint().expandedTo(QSize(cards, 0));
  }
};

int preview_height(const QFont& font, int pad_y) {
  return pad_y * 2 + QFontMetrics(font).height() * int(THEME_PREVIEW_LINES.size());
}

}  // namespace

ThemeCard::ThemeCard(const settings::TerminalTheme& theme, bool checked, const settings::AppContext& context,
                     QWidget* parent)
    : QRadioButton(parent),
      theme_(theme),
      name_(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size()))),
      rem_(shared::kit_rem(context.kit)),
      border_(shared::kit_color(context.kit, "border", Qt::gray)),
      radius_(shared::kit_radius(context.kit, "radius.lg")),
      preview_radius_(shared::kit_radius(context.kit, "radius")) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setChecked(checked);
  setAccessibleName(name_);
  hover_border_ = shared::kit_color(context.kit, "ring", border_);
  circle_ = shared::kit_color(context.kit, "muted.foreground", Qt::gray);
  circle_hover_ = shared::kit_color(context.kit, "foreground", Qt::black);
  dot_ = shared::kit_color(context.kit, "primary.background", Qt::black);
  if (!checked) {
    QColor tint = shared::kit_color(context.kit, "accent.background", Qt::lightGray);
    tint.setAlphaF(tint.alphaF() / 2);
    pressed_ = tint;
  } else {
    badge_colours_ = std::pair(shared::kit_color(context.kit, "primary.background", Qt::black),
                               shared::kit_color(context.kit, "primary.foreground", Qt::white));
  }
  // Set on the card, so that a style sheet's font size overrides it as it would a label's.
  QFont name_font = font();
  name_font.setPixelSize(std::max(1, int(std::lround(0.875 * rem_))));
  setFont(name_font);
  preview_font_ = QFont(terminal_preview_font(context));
  preview_font_.setPixelSize(std::max(1, int(std::lround(0.875 * rem_))));
  fitted_font_ = preview_font_;
  badge_side_ = int(std::lround(1.25 * rem_));
  badge_radius_ = preview_radius_ == 0 ? 0 : badge_side_ / 2.0;
}

int ThemeCard::margin() const {
  return int(0.75 * rem_);
}

int ThemeCard::spacing() const {
  return int(0.5 * rem_);
}

QSize ThemeCard::indicator_size() const {
  return QRadioButton::sizeHint();
}

int ThemeCard::row_height() const {
  return std::max({indicator_size().height(), fontMetrics().height(), badge_side_});
}

QSize ThemeCard::sizeHint() const {
  const int width = preview_pad_x() * 2 + QFontMetrics(preview_font_).horizontalAdvance(QLatin1Char('x')) * 24;
  const int whole = margin() * 2 + preview_pad_x() * 2 + widest_preview_line(preview_font_);
  return {std::max({margin() * 2 + width, whole, whole_name_width()}),
          margin() * 2 + row_height() + spacing() + preview_height(preview_font_, preview_pad_y())};
}

QSize ThemeCard::minimumSizeHint() const {
  return {margin() * 2 + indicator_size().width() + spacing() * 2 + badge_side_, sizeHint().height()};
}

int ThemeCard::whole_name_width() const {
  return margin() * 2 + indicator_size().width() + spacing() * 2 + fontMetrics().horizontalAdvance(name_) + badge_side_;
}

// The preview's font at its size, or smaller where the card is too narrow for its lines: a
// sample cut short would show the theme's colours on less than its three lines.
QFont ThemeCard::fitted_preview_font() const {
  return fit_preview_font(preview_font_, preview_rect().width() - preview_pad_x() * 2);
}

int ThemeCard::preview_pad_x() const {
  return int(0.75 * rem_);
}

int ThemeCard::preview_pad_y() const {
  return int(0.5 * rem_);
}

QRect ThemeCard::indicator_rect() const {
  const QSize size = indicator_size();
  return {margin(), margin() + (row_height() - size.height()) / 2, size.width(), size.height()};
}

QRect ThemeCard::badge_rect() const {
  return {width() - margin() - badge_side_, margin() + (row_height() - badge_side_) / 2, badge_side_, badge_side_};
}

QRect ThemeCard::name_rect() const {
  const int left = indicator_rect().right() + 1 + spacing();
  return {left, margin(), std::max(0, badge_rect().left() - spacing() - left), row_height()};
}

QString ThemeCard::shown_name() const {
  return fontMetrics().elidedText(name_, Qt::ElideRight, name_rect().width());
}

QRect ThemeCard::preview_rect() const {
  const int top = margin() + row_height() + spacing();
  return {margin(), top, std::max(0, width() - margin() * 2), preview_height(preview_font_, preview_pad_y())};
}

void ThemeCard::resizeEvent(QResizeEvent* event) {
  QRadioButton::resizeEvent(event);
  fitted_font_ = fitted_preview_font();
}

bool ThemeCard::hitButton(const QPoint& pos) const {
  return rect().contains(pos);
}

bool ThemeCard::event(QEvent* event) {
  // The circle shows hover only under the mouse, as a separate radio button did.
  if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter ||
      event->type() == QEvent::HoverLeave) {
    const bool over = event->type() != QEvent::HoverLeave &&
                      indicator_rect().contains(static_cast<QHoverEvent*>(event)->position().toPoint());
    if (over != over_indicator_) {
      over_indicator_ = over;
      update();
    }
  }
  return QRadioButton::event(event);
}

void ThemeCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QRadioButton::keyPressEvent(event);
}

void ThemeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isDown() && pressed_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(*pressed_);
    painter.drawRoundedRect(edge, radius_, radius_);
  }
  // The keys' place shows as on the kit's radio cards: a wider edge in the ring colour.
  painter.setPen(QPen(underMouse() || hasFocus() ? hover_border_ : border_, hasFocus() ? 2 : 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(edge, radius_, radius_);
  paint_indicator(painter);

  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(name_rect(), Qt::AlignLeft | Qt::AlignVCenter, shown_name());

  if (badge_colours_) {
    const QRect badge = badge_rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge_colours_->first);
    painter.drawRoundedRect(QRectF(badge), badge_radius_, badge_radius_);
    const int side = badge.width() * 2 / 3;
    const QRect mark(badge.left() + (badge.width() - side) / 2, badge.top() + (badge.height() - side) / 2, side, side);
    // The kit's check mark, in the badge's ink.
    shared::paint_icon(painter, mark, "icons/check.svg", badge_colours_->second);
  }
  paint_preview_lines(painter, preview_rect(), theme_, fitted_font_, border_, preview_radius_, preview_pad_x());
}

// Drawn here, as the kit's radio cards draw theirs, rather than by the style, whose circle
// all but vanishes on a dark background.
void ThemeCard::paint_indicator(QPainter& painter) const {
  const QRectF box = indicator_rect();
  const double side = std::min({box.width(), box.height(), rem_});
  const QRectF mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  painter.setPen(QPen(over_indicator_ ? circle_hover_ : isChecked() ? dot_ : circle_, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
  if (!isChecked()) return;
  const double inset = side * 0.28;
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot_);
  painter.drawEllipse(mark.adjusted(inset, inset, -inset, -inset));
}

std::string scheme_element_id(std::string_view base, bool dark) {
  return std::string(base) + (dark ? "-dark" : "-light");
}

QString terminal_preview_font(const settings::AppContext& context) {
  const auto& font = context.active_terminal_font.get();
  if (font && font->family) return QString::fromStdString(*font->family);
  return QString::fromStdString(context.kit.font_family);
}

QWidget* render_terminal_theme_item(const settings::TerminalTheme& theme, const settings::TerminalTheme& current,
                                    std::weak_ptr<settings::SettingsStore> store, const settings::AppContext& context,
                                    QWidget* parent) {
  auto* card = new ThemeCard(theme, theme == current, context, parent);
  ui::set_element_id(card, "terminal-theme-" + std::string(theme.id));
  QObject::connect(card, &QRadioButton::clicked, card, [store, &theme] {
    if (auto s = store.lock()) {
      settings::update_settings(
          *s, [&](settings::AppSettings& a) { settings::choose_terminal_theme(a, theme.id, theme.dark); });
    }
  });
  return card;
}

QWidget* render_terminal_theme_picker(bool dark, const settings::TerminalThemeSettings& themes,
                                      std::weak_ptr<settings::SettingsStore> store, const settings::AppContext& context,
                                      QWidget* parent) {
  double r = shared::kit_rem(context.kit);
  // The list's own column: a box of its own around the scroll area was one more ancestor
  // for the kit's sheet to look up on every card.
  auto* picker = new PickerColumn(parent);
  ui::set_element_id(picker, scheme_element_id("terminal-themes", dark));
  auto* column = new QVBoxLayout(picker);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(0.5 * r));
  auto* title = new QLabel(i18n::localize(dark ? "settings.appearance.dark" : "settings.appearance.light"), picker);
  QFont title_font = title->font();
  title_font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  title_font.setWeight(QFont::Medium);
  title->setFont(title_font);
  column->addWidget(title);

  auto* scroll = new QScrollArea(picker);
  ui::set_element_id(scroll, scheme_element_id("terminal-themes-scroll", dark));
  scroll->setFixedHeight(int(std::lround(24 * r)));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  // The keys go to the chosen card, not to the list around it, which would hold them unseen.
  scroll->setFocusPolicy(Qt::NoFocus);
  // Made in the viewport it goes into: filled cards moved there would be styled again.
  auto* group_widget = new QWidget(scroll->viewport());
  ui::set_element_id(group_widget, scheme_element_id("terminal-theme-group", dark));
  auto* cards = new QVBoxLayout(group_widget);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(int(0.5 * r));
  auto* group = new QButtonGroup(group_widget);
  group->setExclusive(true);
  const settings::TerminalTheme& current = settings::resolve_terminal_theme(dark ? themes.dark : themes.light, dark);
  for (const auto& theme : settings::TERMINAL_THEMES) {
    if (theme.dark != dark) continue;
    auto* card = static_cast<ThemeCard*>(render_terminal_theme_item(theme, current, store, context, group_widget));
    group->addButton(card);
    cards->addWidget(card);
  }
  cards->addStretch(1);
  scroll->setWidget(group_widget);
  column->addWidget(scroll);
  return picker;
}

QWidget* render_terminal_theme_pickers(const settings::TerminalThemeSettings& themes,
                                       std::weak_ptr<settings::SettingsStore> store,
                                       const settings::AppContext& context, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new shared::StackingRow(row, int(std::lround(shared::kit_rem(context.kit))));
  layout->add_widget(render_terminal_theme_picker(false, themes, store, context, row), 1);
  layout->add_widget(render_terminal_theme_picker(true, themes, store, context, row), 1);
  return row;
}

}  // namespace korvane::settings_panel
