/*
 * Builds the terminal theme pickers: a light and a dark column side by side, each a scrolling list
 * of cards with a radio button, a name, a badge and a painted sample. A click on a card or its
 * radio runs one shared callback, which locks the store and records the theme for its own scheme.
 * The widgets take their colours, radii and sizes from the context when they are built and do not
 * follow later changes themselves. Cards and previews refer to their theme without copying it, so
 * the themes must outlive the widgets.
 */
#include "settings/qt/theme_picker.h"

#include <QButtonGroup>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings/qt/qt_theme.h"
#include "ui/element_id.h"

namespace korvane::settings {

// Each segment is a text and an optional palette index; without an index it takes the theme's
// foreground. Segments with empty text fill up the shorter lines and are skipped when painting.
const std::array<PreviewLine, 3> THEME_PREVIEW_LINES = {{
    {{{"root@korvane", 2}, {":", std::nullopt}, {"~", 4}, {"$ ls -l", std::nullopt}}},
    {{{"drwxr-xr-x 2 root  ", std::nullopt}, {"boot", 4}, {"", std::nullopt}, {"", std::nullopt}}},
    {{{"lrwxrwxrwx 1 root  ", std::nullopt}, {"bin", 6}, {" -> usr/bin", std::nullopt}, {"", std::nullopt}}},
}};

namespace {

// One line of text cut with an ellipsis when the space is too narrow.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // A plain label asks for the width of its whole text, which would keep the card from shrinking.
  // Zero width lets the layout squeeze it, and the ellipsis takes over.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Cut afresh at each paint, so it follows the current width while text() keeps the full name.
    QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
};

// A card: a click anywhere on it chooses its theme. It draws its own frame (a style sheet
// per card made the page's first frame several times slower).
class ThemeCard : public QFrame {
 public:
  ThemeCard(std::function<void()> on_click, QColor border, QColor hover_border, std::optional<QColor> pressed,
            double radius, QWidget* parent)
      : QFrame(parent),
        on_click_(std::move(on_click)),
        border_(border),
        hover_border_(hover_border),
        pressed_(pressed),
        radius_(radius) {
    // Makes Qt repaint the card when the pointer enters or leaves; without it the hover border
    // chosen in paintEvent could stay out of date.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    down_ = event->button() == Qt::LeftButton;
    update();
    QFrame::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    down_ = false;
    update();
    // The position is tested so that dragging off the card before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_click_();
    QFrame::mouseReleaseEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the line exactly on the
    // outermost pixels; without it half the border would fall outside the widget and look blurred.
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The pressed fill goes under the border. The chosen theme's card is given no pressed colour
    // and so shows no feedback.
    if (down_ && pressed_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(*pressed_);
      painter.drawRoundedRect(edge, radius_, radius_);
    }
    // The border is drawn in both states, over any fill.
    painter.setPen(QPen(underMouse() ? hover_border_ : border_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, radius_, radius_);
  }

 private:
  std::function<void()> on_click_;
  QColor border_, hover_border_;
  std::optional<QColor> pressed_;
  double radius_;
  bool down_ = false;
};

// The three sample lines, painted in the theme's colours.
class ThemePreview : public QWidget {
 public:
  ThemePreview(const TerminalTheme& theme, QFont font, QColor border, double radius, int pad_x, int pad_y,
               QWidget* parent)
      : QWidget(parent),
        theme_(theme),
        font_(std::move(font)),
        border_(border),
        radius_(radius),
        pad_x_(pad_x),
        pad_y_(pad_y) {
    // The width is left to the layout, so the preview can become narrower than its text; the
    // height is fixed to the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // Height follows the font: with a line height of 16 and a vertical padding of 8, three lines
    // need 8 * 2 + 16 * 3 = 64 pixels. The width of 24 characters is only a hint, which the size
    // policy ignores.
    const QFontMetrics metrics(font_);
    return {pad_x_ * 2 + metrics.horizontalAdvance(QLatin1Char('x')) * 24,
            pad_y_ * 2 + metrics.height() * int(THEME_PREVIEW_LINES.size())};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(QColor::fromRgb(theme_.background));
    painter.drawRoundedRect(edge, radius_, radius_);
    // Keeps long sample text from painting over the one-pixel border when the preview is narrow.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    // drawText with a point places the baseline, not the top, hence the ascent added to the
    // padding.
    int y = pad_y_ + metrics.ascent();
    for (const auto& line : THEME_PREVIEW_LINES) {
      int x = pad_x_;
      for (const auto& segment : line) {
        if (segment.text.empty()) continue;
        const std::uint32_t rgb =
            segment.palette_index ? terminal_palette_rgb(theme_, *segment.palette_index) : theme_.foreground;
        const QString text = QString::fromUtf8(segment.text.data(), qsizetype(segment.text.size()));
        painter.setPen(QColor::fromRgb(rgb));
        painter.drawText(x, y, text);
        // Each segment starts where the previous one ended, so the differently coloured pieces
        // read as one line.
        x += metrics.horizontalAdvance(text);
      }
      y += metrics.height();
    }
  }

 private:
  // A reference, not a copy: the theme must live as long as this widget.
  const TerminalTheme& theme_;
  QFont font_;
  QColor border_;
  double radius_;
  int pad_x_, pad_y_;
};

// The mark of the chosen theme: a filled disc (a square with square corners) with a check.
class ThemeBadge : public QLabel {
 public:
  ThemeBadge(std::optional<std::pair<QColor, QColor>> colours, double radius, QWidget* parent)
      : QLabel(parent), colours_(colours), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without colours nothing is painted, but the badge keeps its place in the row, so names get
    // the same width on chosen and other cards.
    if (!colours_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours_->first);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    // Two thirds of the badge, centred: a side of 20 gives a mark of 13 at offset 3, both rounded
    // down.
    const int side = width() * 2 / 3;
    const QRect mark((width() - side) / 2, (height() - side) / 2, side, side);
    if (QFile::exists(QStringLiteral(":/icons/check.svg"))) {
      QPixmap check = QIcon(QStringLiteral(":/icons/check.svg")).pixmap(side, side);
      QPainter tint(&check);
      // SourceIn keeps the icon's alpha and replaces its colour, so the mark takes the theme's
      // colour whatever the icon was drawn in. The painter has to end before the pixmap is drawn
      // elsewhere.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(check.rect(), colours_->second);
      tint.end();
      painter.drawPixmap(mark, check);
    } else {
      // Without the icon resource a check character in the same colour stands in.
      painter.setPen(colours_->second);
      painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8("\u2713"));
    }
  }

 private:
  std::optional<std::pair<QColor, QColor>> colours_;
  double radius_;
};

}  // namespace

// Both schemes are shown at once, so the suffix keeps their ids apart: "terminal-themes" becomes
// "terminal-themes-dark" or "terminal-themes-light".
std::string scheme_element_id(std::string_view base, bool dark) {
  return std::string(base) + (dark ? "-dark" : "-light");
}

QString terminal_preview_font(const AppContext& context) {
  // The preview uses the active terminal font if it names a family, otherwise the interface font
  // of the kit.
  const auto& font = context.active_terminal_font.get();
  if (font && font->family) return QString::fromStdString(*font->family);
  return QString::fromStdString(context.kit.font_family);
}

QWidget* render_theme_preview(const TerminalTheme& theme, const AppContext& context, QWidget* parent) {
  const double r = kit_rem(context.kit);
  QFont font(terminal_preview_font(context));
  // With a rem of 16 this is 14 pixels. The lower bound of 1 matters because Qt rejects a pixel
  // size of zero or less.
  font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  auto* box = new ThemePreview(theme, font, kit_color(context.kit, "border", Qt::gray),
                               kit_radius(context.kit, "radius"), int(0.75 * r), int(0.5 * r), parent);
  box->setObjectName("terminal-theme-preview");
  return box;
}

QWidget* render_terminal_theme_item(const TerminalTheme& theme, const TerminalTheme& current,
                                    std::weak_ptr<SettingsStore> store, const AppContext& context, QWidget* parent) {
  bool checked = theme == current;
  std::string id = "terminal-theme-" + std::string(theme.id);
  // Holds the store weakly, so an open card does not keep it alive and a late click does nothing.
  // The theme is captured by reference and must outlive the card. Its own dark flag decides which
  // scheme's choice is replaced.
  auto choose = [store, &theme] {
    if (auto s = store.lock()) {
      update_settings(*s, [&](AppSettings& a) { choose_terminal_theme(a, theme.id, theme.dark); });
    }
  };
  QColor border = kit_color(context.kit, "border", Qt::gray);
  // A kit without a ring colour falls back to the plain border, and hovering then changes nothing.
  QColor hover_border = kit_color(context.kit, "ring", border);
  QColor tint = kit_color(context.kit, "accent.background", Qt::lightGray);
  // Halves whatever alpha the accent has, so the pressed card stays lighter than a full accent
  // fill.
  tint.setAlphaF(tint.alphaF() / 2);
  auto* card = new ThemeCard(choose, border, hover_border, checked ? std::nullopt : std::optional(tint),
                             kit_radius(context.kit, "radius.lg"), parent);
  ui::set_element_id(card, id);
  double r = kit_rem(context.kit);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(int(0.75 * r), int(0.75 * r), int(0.75 * r), int(0.75 * r));
  column->setSpacing(int(0.5 * r));

  auto* row = new QHBoxLayout();
  row->setSpacing(int(0.5 * r));
  auto* radio = new QRadioButton(card);
  radio->setObjectName(QString::fromStdString(id + "-radio"));
  radio->setChecked(checked);
  radio->setAccessibleName(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size())));
  // Needed because the radio takes its own mouse clicks, which then do not reach the card, and it
  // can be operated from the keyboard. clicked, unlike toggled, is not emitted by setChecked, so
  // building a card changes no settings.
  QObject::connect(radio, &QRadioButton::clicked, card, [choose] { choose(); });
  row->addWidget(radio);
  auto* name =
      new ElidedLabel(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size())), card);
  name->setObjectName(QString::fromStdString(id + "-name"));
  QFont name_font = name->font();
  name_font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  name->setFont(name_font);
  // Together with the stretch below, the name takes what the radio and badge leave over, whatever
  // its length.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1);
  int side = int(std::lround(1.25 * r));
  // Half the side gives a disc, for example 10 for a side of 20 with a rem of 16. A kit with
  // square corners gets a square badge instead.
  double badge_radius = kit_radius(context.kit, "radius") == 0 ? 0 : side / 2.0;
  std::optional<std::pair<QColor, QColor>> mark;
  if (checked)
    mark = std::pair(kit_color(context.kit, "primary.background", Qt::black),
                     kit_color(context.kit, "primary.foreground", Qt::white));
  auto* badge = new ThemeBadge(mark, badge_radius, card);
  badge->setObjectName(QString::fromStdString(id + "-badge"));
  badge->setFixedSize(side, side);
  // Painting uses the value given to the constructor; the property only makes it readable from
  // outside.
  badge->setProperty("radius", badge_radius);
  row->addWidget(badge, 0);
  column->addLayout(row);
  column->addWidget(render_theme_preview(theme, context, card));
  return card;
}

QWidget* render_terminal_theme_picker(bool dark, const TerminalThemeSettings& themes,
                                      std::weak_ptr<SettingsStore> store, const AppContext& context, QWidget* parent) {
  double r = kit_rem(context.kit);
  auto* picker = new QWidget(parent);
  auto* column = new QVBoxLayout(picker);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(0.5 * r));
  auto* title = new QLabel(i18n::localize(dark ? "settings.appearance.dark" : "settings.appearance.light"), picker);
  QFont title_font = title->font();
  title_font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  title_font.setWeight(QFont::Medium);
  title->setFont(title_font);
  column->addWidget(title);

  auto* area = new QWidget(picker);
  ui::set_element_id(area, scheme_element_id("terminal-themes", dark));
  // A fixed height, 384 pixels with a rem of 16, so both columns stay equally tall however many
  // themes each has, and the cards scroll inside.
  area->setFixedHeight(int(std::lround(24 * r)));
  auto* area_layout = new QVBoxLayout(area);
  area_layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(area);
  ui::set_element_id(scroll, scheme_element_id("terminal-themes-scroll", dark));
  // The cards follow the viewport's width, which is why their names and previews must be able to
  // shrink: there is no horizontal scroll bar to reach what would stick out.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  // Made in the viewport it goes into: filled cards moved there would be styled again.
  auto* group_widget = new QWidget(scroll->viewport());
  ui::set_element_id(group_widget, scheme_element_id("terminal-theme-group", dark));
  auto* cards = new QVBoxLayout(group_widget);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(int(0.5 * r));
  // Radio buttons exclude each other by themselves only under a common parent. Each of these sits
  // in its own card, so the group is what keeps a single one checked within the scheme.
  auto* group = new QButtonGroup(group_widget);
  group->setExclusive(true);
  // Resolved once, so every card is compared with the same theme, and the stored choice is looked
  // up for this scheme only.
  const TerminalTheme& current = resolve_terminal_theme(dark ? themes.dark : themes.light, dark);
  for (const auto& theme : TERMINAL_THEMES) {
    if (theme.dark != dark) continue;
    QWidget* card = render_terminal_theme_item(theme, current, store, context, group_widget);
    if (auto* radio = card->findChild<QRadioButton*>()) group->addButton(radio);
    cards->addWidget(card);
  }
  // Takes up spare height, so a short list stays at the top instead of being spread out.
  cards->addStretch(1);
  // Comes after the layout is in place: a scroll area may not show a widget whose layout is added
  // later.
  scroll->setWidget(group_widget);
  area_layout->addWidget(scroll);
  column->addWidget(area);
  return picker;
}

QWidget* render_terminal_theme_pickers(const TerminalThemeSettings& themes, std::weak_ptr<SettingsStore> store,
                                       const AppContext& context, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(std::lround(kit_rem(context.kit))));
  // Equal stretch factors share the width evenly between light and dark.
  layout->addWidget(render_terminal_theme_picker(false, themes, store, context, row), 1);
  layout->addWidget(render_terminal_theme_picker(true, themes, store, context, row), 1);
  return row;
}

}  // namespace korvane::settings
