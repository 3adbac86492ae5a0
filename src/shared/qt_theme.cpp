/*
 * Turns a ThemeKit into Qt's application-wide palette, font and style sheet. The lookups at the
 * top read colours, radius and font size with fallbacks, so a kit with gaps still yields a full
 * theme. apply_kit_to_qt() sets the palettes and font, remembers the kit, then joins the base
 * sheet with the rules of the registered hooks. add_kit_style_hook() uses the remembered kit to
 * apply everything again when a hook arrives late.
 */
#include "shared/qt_theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "shared/kit_color.h"
#include "shared/tabs.h"

namespace korvane::shared {

QColor kit_color(const ThemeKit& kit, std::string_view key, const QColor& fallback) {
  auto it = kit.active_colors.find(std::string(key));
  // A missing key, a value that is not a string and a string that does not parse all end in the
  // fallback.
  if (it == kit.active_colors.end() || !it->is_string()) return fallback;
  auto c = parse_kit_color(it->get_ref<const std::string&>());
  if (!c) return fallback;
  return QColor::fromRgbF(c->r, c->g, c->b, c->a);
}

double kit_radius(const ThemeKit& kit, std::string_view key) {
  // Radii come from the installed configuration of the current mode, not from active_colors; a
  // missing or non-numeric one counts as 0, which means square corners.
  const ThemeConfig& config = kit.dark_mode ? kit.installed_dark : kit.installed_light;
  auto it = config.find(std::string(key));
  return it != config.end() && it->is_number() ? it->get<double>() : 0.0;
}

double kit_rem(const ThemeKit& kit) {
  // A size that is zero, negative, infinite or NaN would break the sheet and the font, so 14
  // stands in for it.
  return std::isfinite(kit.font_size) && kit.font_size > 0 ? kit.font_size : 14.0;
}

namespace {

QString sheet_color(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

std::vector<KitStyleHook>& style_hooks() {
  // Built on first use, so a hook registered during static initialisation elsewhere still finds a
  // ready list.
  static std::vector<KitStyleHook> hooks;
  return hooks;
}

// The kit as last applied, for hooks that arrive later.
std::optional<ThemeKit>& last_applied_kit() {
  static std::optional<ThemeKit> kit;
  return kit;
}

}  // namespace

QString kit_style_sheet(const ThemeKit& kit) {
  QColor bg = kit_color(kit, "background", Qt::white);
  QColor fg = kit_color(kit, "foreground", Qt::black);
  QColor border = kit_color(kit, "border", QColor(0xe5, 0xe5, 0xe5));
  QColor input = kit_color(kit, "input", border);
  QColor ring = kit_color(kit, "ring", border);
  QColor list_hover = kit_color(kit, "list.hover.background", bg);
  QColor list_active = kit_color(kit, "list.active.background", bg);
  // Fallbacks chain: without its own colour a table row takes the list's hover colour, and without
  // that the plain background, which leaves the hover unseen.
  QColor table_hover = kit_color(kit, "table.hover.background", list_hover);
  QColor thumb = kit_color(kit, "scrollbar.thumb.background", border);
  QColor popover = kit_color(kit, "popover.background", bg);
  QColor popover_fg = kit_color(kit, "popover.foreground", fg);
  double radius = kit_radius(kit, "radius");
  // Each arg() call fills the lowest-numbered marker left, so the calls must stay in the order of
  // %1 to %11. %2 stands twice and takes the input colour in both places.
  return QStringLiteral(
             "QWidget { font-size: %1px; }\n"
             "QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QTextEdit { border: 1px solid %2;"
             " border-radius: %3px; padding: 2px 4px; }\n"
             "QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border-color: %4; }\n"
             "QListView::item:hover, QTreeView::item:hover { background: %5; }\n"
             "QListView::item:selected, QTreeView::item:selected { background: %6; color: %7; }\n"
             "QTableView::item:hover { background: %8; }\n"
             "QScrollBar::handle { background: %9; border-radius: 3px; }\n"
             "QToolTip { background: %10; color: %11; border: 1px solid %2; }\n")
      .arg(kit_rem(kit))
      .arg(sheet_color(input))
      .arg(radius)
      .arg(sheet_color(ring))
      .arg(sheet_color(list_hover))
      .arg(sheet_color(list_active))
      .arg(sheet_color(fg))
      .arg(sheet_color(table_hover))
      .arg(sheet_color(thumb))
      .arg(sheet_color(popover))
      .arg(sheet_color(popover_fg));
}

void apply_kit_to_qt(const ThemeKit& kit) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication nothing is applied or remembered, so a hook added afterwards waits for
  // the next successful call.
  if (!app) return;
  QColor bg = kit_color(kit, "background", Qt::white);
  QColor fg = kit_color(kit, "foreground", Qt::black);
  QPalette p;
  p.setColor(QPalette::Window, bg);
  p.setColor(QPalette::WindowText, fg);
  p.setColor(QPalette::Base, kit_color(kit, "list.background", bg));
  p.setColor(QPalette::AlternateBase, kit_color(kit, "muted.background", bg));
  p.setColor(QPalette::Text, fg);
  p.setColor(QPalette::Button, kit_color(kit, "secondary.background", bg));
  p.setColor(QPalette::ButtonText, kit_color(kit, "secondary.foreground", fg));
  p.setColor(QPalette::Highlight, kit_color(kit, "selection", QColor(0x3b, 0x82, 0xf6)));
  p.setColor(QPalette::HighlightedText, fg);
  p.setColor(QPalette::ToolTipBase, kit_color(kit, "popover.background", bg));
  p.setColor(QPalette::ToolTipText, kit_color(kit, "popover.foreground", fg));
  p.setColor(QPalette::PlaceholderText, kit_color(kit, "muted.foreground", fg));
  p.setColor(QPalette::Link, kit_color(kit, "link", QColor(0x25, 0x63, 0xeb)));
  p.setColor(QPalette::Mid, kit_color(kit, "border", bg));
  p.setColor(QPalette::Dark, kit_color(kit, "border", bg));
  // The base style draws its raised edges (the tab bar's base line) in this; left at its
  // default white it is a bright line in a dark theme.
  p.setColor(QPalette::Light, bg);
  app->setPalette(p);
  // Menus draw on the popover colours. The sheet leaves their text colour to the palette, so
  // that an entry can take a tone of its own (shared/menu.cpp).
  QPalette menus = p;
  const QColor popover_text = kit_color(kit, "popover.foreground", fg);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) menus.setColor(role, popover_text);
  // Has to follow the general setPalette(), which replaces palettes set earlier for single
  // classes.
  app->setPalette(menus, "QMenu");
  QFont font = app->font();
  QString family = QString::fromStdString(kit.font_family);
  // A family that is not installed is passed over and the application's present one stays.
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) font.setFamily(family);
  // Pixel sizes are whole numbers here: 13.5 becomes 14.
  font.setPixelSize(static_cast<int>(std::lround(kit_rem(kit))));
  app->setFont(font);
  last_applied_kit() = kit;
  // Only the stored copy loses its callback; the caller's kit keeps its own.
  last_applied_kit()->on_theme_changed = nullptr;
  QString sheet = kit_style_sheet(kit);
  // Hook rules come after the base sheet in the order the hooks were added, so among rules of
  // equal specificity the later one wins.
  for (const auto& hook : style_hooks()) sheet += hook(kit);
  app->setStyleSheet(sheet);
  // Every widget has its new font now: the tab strips take their height before anything is
  // drawn, so that the layout settles in one pass.
  refit_queued_tab_buttons();
}

void add_kit_style_hook(KitStyleHook hook) {
  style_hooks().push_back(std::move(hook));
  if (last_applied_kit()) {
    // A copy, because apply_kit_to_qt() overwrites the remembered kit while it works from its
    // argument. The whole theme is applied again, not just the new hook's rules.
    const ThemeKit kit = *last_applied_kit();
    apply_kit_to_qt(kit);
  }
}

bool system_prefers_dark() {
  // The variable can only turn dark on: "Adwaita:dark" answers at once, while any other value
  // leaves the decision to the style.
  if (const char* gtk = std::getenv("GTK_THEME"); gtk && QString::fromUtf8(gtk).endsWith(":dark")) {
    return true;
  }
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || !app->style()) return false;
  // Asks the style and not the application, whose palette apply_kit_to_qt() replaces: that one
  // would report the kit's own background. Lightness runs from 0 to 255, so a window of #202020,
  // at 32, counts as dark.
  return app->style()->standardPalette().color(QPalette::Window).lightness() < 128;
}

}  // namespace korvane::shared
