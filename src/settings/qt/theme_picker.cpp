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

const std::array<PreviewLine, 3> THEME_PREVIEW_LINES = {{
    {{{"root@korvane", 2}, {":", std::nullopt}, {"~", 4}, {"$ ls -l", std::nullopt}}},
    {{{"drwxr-xr-x 2 root  ", std::nullopt}, {"boot", 4}, {"", std::nullopt}, {"", std::nullopt}}},
    {{{"lrwxrwxrwx 1 root  ", std::nullopt}, {"bin", 6}, {" -> usr/bin", std::nullopt}, {"", std::nullopt}}},
}};

namespace {

QString css_rgb(std::uint32_t rgb) {
  return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString css_color(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// One line of text cut with an ellipsis when the space is too narrow.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
};

// A card: a click anywhere on it chooses its theme.
class ThemeCard : public QFrame {
 public:
  ThemeCard(std::function<void()> on_click, QWidget* parent) : QFrame(parent), on_click_(std::move(on_click)) {
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_click_();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> on_click_;
};

}  // namespace

std::string scheme_element_id(std::string_view base, bool dark) {
  return std::string(base) + (dark ? "-dark" : "-light");
}

QString terminal_preview_font(const AppContext& context) {
  const auto& font = context.active_terminal_font.get();
  if (font && font->family) return QString::fromStdString(*font->family);
  return QString::fromStdString(context.kit.font_family);
}

QWidget* render_theme_preview(const TerminalTheme& theme, const AppContext& context, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName("terminal-theme-preview");
  box->setStyleSheet(QStringLiteral("#terminal-theme-preview { background: %1; border: 1px solid %2;"
                                    " border-radius: %3px; }")
                         .arg(css_rgb(theme.background))
                         .arg(css_color(kit_color(context.kit, "border", Qt::gray)))
                         .arg(kit_radius(context.kit, "radius")));
  auto* layout = new QVBoxLayout(box);
  double r = kit_rem(context.kit);
  layout->setContentsMargins(int(0.75 * r), int(0.5 * r), int(0.75 * r), int(0.5 * r));
  layout->setSpacing(0);
  QFont font(terminal_preview_font(context));
  font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  for (const auto& line : THEME_PREVIEW_LINES) {
    QString html;
    for (const auto& segment : line) {
      if (segment.text.empty()) continue;
      std::uint32_t rgb =
          segment.palette_index ? terminal_palette_rgb(theme, *segment.palette_index) : theme.foreground;
      QString text = QString::fromUtf8(segment.text.data(), qsizetype(segment.text.size())).toHtmlEscaped();
      text.replace(' ', QStringLiteral("&nbsp;"));
      html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(css_rgb(rgb), text);
    }
    auto* label = new QLabel(html, box);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(false);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // Clipped by the box rather than widening the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label);
  }
  return box;
}

QWidget* render_terminal_theme_item(const TerminalTheme& theme, const TerminalTheme& current,
                                    std::weak_ptr<SettingsStore> store, const AppContext& context, QWidget* parent) {
  bool checked = theme == current;
  std::string id = "terminal-theme-" + std::string(theme.id);
  auto choose = [store, &theme] {
    if (auto s = store.lock()) {
      update_settings(*s, [&](AppSettings& a) { choose_terminal_theme(a, theme.id, theme.dark); });
    }
  };
  auto* card = new ThemeCard(choose, parent);
  ui::set_element_id(card, id);
  double r = kit_rem(context.kit);
  QColor border = kit_color(context.kit, "border", Qt::gray);
  QColor hover_border = kit_color(context.kit, "ring", border);
  QColor tint = kit_color(context.kit, "accent.background", Qt::lightGray);
  tint.setAlphaF(tint.alphaF() / 2);
  QString sel = QString::fromStdString("#" + id);
  card->setStyleSheet(
      QStringLiteral("%1 { border: 1px solid %2; border-radius: %3px; }"
                     " %1:hover { border-color: %4; }")
          .arg(sel, css_color(border))
          .arg(kit_radius(context.kit, "radius.lg"))
          .arg(css_color(hover_border)) +
      (checked ? QString() : QStringLiteral(" %1:pressed { background: %2; }").arg(sel, css_color(tint))));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(int(0.75 * r), int(0.75 * r), int(0.75 * r), int(0.75 * r));
  column->setSpacing(int(0.5 * r));

  auto* row = new QHBoxLayout();
  row->setSpacing(int(0.5 * r));
  auto* radio = new QRadioButton(card);
  radio->setObjectName(QString::fromStdString(id + "-radio"));
  radio->setChecked(checked);
  radio->setAccessibleName(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size())));
  QObject::connect(radio, &QRadioButton::clicked, card, [choose] { choose(); });
  row->addWidget(radio);
  auto* name =
      new ElidedLabel(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size())), card);
  name->setObjectName(QString::fromStdString(id + "-name"));
  QFont name_font = name->font();
  name_font.setPixelSize(std::max(1, int(std::lround(0.875 * r))));
  name->setFont(name_font);
  name->setStyleSheet(QStringLiteral("border: none;"));
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1);
  auto* badge = new QLabel(card);
  badge->setObjectName(QString::fromStdString(id + "-badge"));
  int side = int(std::lround(1.25 * r));
  badge->setFixedSize(side, side);
  badge->setAlignment(Qt::AlignCenter);
  double badge_radius = kit_radius(context.kit, "radius") == 0 ? 0 : side / 2.0;
  if (checked) {
    QColor fill = kit_color(context.kit, "primary.background", Qt::black);
    QColor mark = kit_color(context.kit, "primary.foreground", Qt::white);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; border: none;")
                             .arg(css_color(fill), css_color(mark))
                             .arg(badge_radius));
    if (QFile::exists(QStringLiteral(":/icons/check.svg"))) {
      badge->setPixmap(QIcon(QStringLiteral(":/icons/check.svg")).pixmap(side * 2 / 3, side * 2 / 3));
    } else {
      badge->setText(QString::fromUtf8("\u2713"));
    }
  } else {
    badge->setStyleSheet(QStringLiteral("border: none; border-radius: %1px;").arg(badge_radius));
  }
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
  area->setFixedHeight(int(std::lround(24 * r)));
  auto* area_layout = new QVBoxLayout(area);
  area_layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(area);
  ui::set_element_id(scroll, scheme_element_id("terminal-themes-scroll", dark));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* group_widget = new QWidget();
  ui::set_element_id(group_widget, scheme_element_id("terminal-theme-group", dark));
  auto* cards = new QVBoxLayout(group_widget);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(int(0.5 * r));
  auto* group = new QButtonGroup(group_widget);
  group->setExclusive(true);
  const TerminalTheme& current = resolve_terminal_theme(dark ? themes.dark : themes.light, dark);
  for (const auto& theme : TERMINAL_THEMES) {
    if (theme.dark != dark) continue;
    QWidget* card = render_terminal_theme_item(theme, current, store, context, group_widget);
    if (auto* radio = card->findChild<QRadioButton*>()) group->addButton(radio);
    cards->addWidget(card);
  }
  cards->addStretch(1);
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
  layout->addWidget(render_terminal_theme_picker(false, themes, store, context, row), 1);
  layout->addWidget(render_terminal_theme_picker(true, themes, store, context, row), 1);
  return row;
}

}  // namespace korvane::settings
