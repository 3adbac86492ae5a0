/*
 * Keeps one KitStyle in step with the app theme and gives widgets their roles, fonts and colours
 * from it. The hook that install_kit adds rebuilds the snapshot and the style sheet together each
 * time it runs, while painting code reads the same object through kit_style. The role setters go
 * through set_role, which stores a dynamic property that the sheet selects on and repolishes the
 * widget where that is needed.
 */
#include "shared/kit_style.h"

#include <QEvent>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "shared/kit_color.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/kit_sheet.h"

namespace korvane::shared {
namespace {

// Made on first use, so it does not depend on the start order of other statics. Later themes are
// assigned into it, so references to it stay valid.
KitStyle& current() {
  static KitStyle style = kit_style_of(shared::ThemeKit());
  return style;
}

double config_number(const shared::ThemeConfig& config, const char* key, double fallback) {
  auto it = config.find(key);
  return it != config.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

QColor KitStyle::color(std::string_view key, const QColor& fallback) const {
  auto it = colors.find(key);
  return it == colors.end() ? fallback : it->second;
}

int KitStyle::px(double r) const {
  return static_cast<int>(std::lround(r * rem));
}

KitStyle kit_style_of(const shared::ThemeKit& kit) {
  KitStyle s;
  s.dark = kit.dark_mode;
  s.rem = shared::kit_rem(kit);
  const shared::ThemeConfig& config = kit.dark_mode ? kit.installed_dark : kit.installed_light;
  s.radius = config_number(config, "radius", 6);
  // Follows the plain radius when absent: 4 gives 6.
  s.radius_lg = config_number(config, "radius.lg", s.radius + 2);
  s.font_family = QString::fromStdString(kit.font_family);
  s.mono_family = QString::fromStdString(kit.mono_font_family.empty() ? "monospace" : kit.mono_font_family);
  // Keys a user theme leaves out keep the built-in default of the same mode.
  const auto& defaults = shared::kit_default_theme(kit.dark_mode)["colors"];
  // The defaults go first, so a theme's value overwrites its key, and one that does not parse
  // leaves the default standing.
  for (const auto* source : {&defaults, &kit.active_colors}) {
    if (!source->is_object()) continue;
    for (const auto& [key, value] : source->items()) {
      if (!value.is_string()) continue;
      if (auto c = shared::parse_kit_color(value.get_ref<const std::string&>())) {
        s.colors[key] = QColor::fromRgbF(c->r, c->g, c->b, c->a);
      }
    }
  }
  return s;
}

const KitStyle& kit_style() {
  return current();
}

void install_kit() {
  static const bool installed = [] {
    shared::add_kit_style_hook([](const shared::ThemeKit& kit) {
      // Stored before the sheet is built, so both come from the same theme.
      current() = kit_style_of(kit);
      return kit_sheet(current());
    });
    return true;
  }();
  (void)installed;
}

namespace {

// A role read by the style sheet: a widget already polished reads it again, or it keeps
// drawing with the role it was first shown with.
void set_role(QWidget* widget, const char* name, const QVariant& value) {
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  if (widget->testAttribute(Qt::WA_WState_Polished)) repolish(widget);
}

QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

void set_text_size(QWidget* widget, std::string_view size) {
  set_role(widget, "kitText", text_of(size));
}

void set_tone(QWidget* widget, std::string_view tone) {
  set_role(widget, "kitTone", text_of(tone));
}

void set_mono(QWidget* widget, bool mono) {
  set_role(widget, "kitMono", mono);
}

void set_block(QWidget* widget, std::string_view block) {
  set_role(widget, "kitBlock", text_of(block));
}

void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// An unpolished widget counts as not having the role, since the sheet has not styled it yet.
bool has_role(const QWidget* widget, const char* name, const QVariant& value) {
  return widget->testAttribute(Qt::WA_WState_Polished) && widget->property(name) == value;
}

bool polish_waits(const QWidget* widget, const QEvent* event) {
  return event->type() == QEvent::PolishRequest && !widget->parentWidget();
}

QFont kit_font(const QFont& base, double rem, int weight) {
  const auto& s = kit_style();
  // With a theme family, nothing of base carries over.
  QFont font = s.font_family.isEmpty() ? base : QFont(s.font_family);
  // Qt refuses pixel sizes below 1.
  font.setPixelSize(std::max(1, s.px(rem)));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QColor tone_color(std::string_view tone) {
  const auto& style = kit_style();
  if (tone == "muted") return style.color("muted.foreground");
  // "danger" reads "danger.background"; a tone without such a key gets the text colour.
  return style.color(std::string(tone) + ".background", style.color("foreground"));
}

QColor with_alpha(QColor color, double factor) {
  // Scales the alpha already there: 0.5 by 0.5 gives 0.25.
  color.setAlphaF(float(color.alphaF() * factor));
  return color;
}

}  // namespace korvane::shared
