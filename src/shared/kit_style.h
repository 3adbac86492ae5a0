#pragma once

// What the shared widgets draw with: a snapshot of the app theme in force, taken each
// time the settings apply the kit to Qt. Style-sheet widgets restyle by themselves then;
// painted widgets read the snapshot at paint time, so nothing here is cached per view.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <map>
#include <string>
#include <string_view>

class QEvent;
class QWidget;

namespace korvane::shared {

struct ThemeKit;

struct KitStyle {
  bool dark = false;
  double rem = 14;       // pixels per rem
  double radius = 6;     // "radius"
  double radius_lg = 8;  // "radius.lg"
  QString font_family;
  QString mono_family;
  std::map<std::string, QColor, std::less<>> colors;

  // The kit colour of `key` ("primary.background", "muted.foreground"...), or `fallback`.
  QColor color(std::string_view key, const QColor& fallback = QColor()) const;
  // `r` rem in whole pixels.
  int px(double r) const;
};

KitStyle kit_style_of(const ThemeKit& kit);

// The snapshot in force: the kit's light default until the settings first apply.
const KitStyle& kit_style();

// For rows that paint themselves: the kit's font at `rem` (over `base` when the theme names
// no family), the colour of a tone ("muted", else the tone's background), and a colour with
// its alpha scaled.
QFont kit_font(const QFont& base, double rem, int weight = QFont::Normal);
QColor tone_color(std::string_view tone);
QColor with_alpha(QColor color, double factor);

// Adds the kit's rules to every application of the app theme. Every kit widget calls it;
// only the first call does anything.
void install_kit();

// The text roles of the kit's style sheet: a size ("headline", "title", "heading", "small", "xsmall"),
// a tone ("muted", "danger", "warning", "success", "info") and the monospace font.
void set_text_size(QWidget* widget, std::string_view size);
void set_tone(QWidget* widget, std::string_view tone);
void set_mono(QWidget* widget, bool mono = true);
// The framed blocks of the kit's style sheet: "box", "tile", "text-block", "popover",
// "toast", "separator", "segmented", "dialog-footer". One property for them all: the sheet
// reads each property it names on every widget of the class, so the fewer names, the
// cheaper each widget's styling.
void set_block(QWidget* widget, std::string_view block);
// Re-reads the style after a role property changed on a shown widget.
void repolish(QWidget* widget);
// Whether `widget` is polished with `value` as its role `name` already: styling it again would
// change nothing (a view refreshed often sets the same roles each time).
bool has_role(const QWidget* widget, const char* name, const QVariant& value);

// Qt polishes each new widget at the event loop's next pass. A kit input made before the
// view that shows it (a form's inputs for sections not shown yet) lets that pass go while
// it has no parent: its first showing or size query polishes it where it stands, instead
// of once for nothing and again when placed. For event(): true where the event is dropped.
bool polish_waits(const QWidget* widget, const QEvent* event);

}  // namespace korvane::shared
