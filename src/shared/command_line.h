#pragma once

// Tooltips for long texts such as command lines: the whole text in the monospace font.

#include <QFrame>
#include <optional>

namespace korvane::shared {

// None for a text of at most 32 characters without a line feed; else the text itself.
std::optional<QString> long_text_tooltip(const QString& text);

// The tooltip markup of a long text (escaped, never markup of its own); empty for a short one.
QString long_text_tooltip_markup(const QString& text, const QString& family);
// Sets the tooltip of `widget` to the long text, drawn in `family` (escaped, never markup).
void set_long_text_tooltip(QWidget* widget, const QString& text, const QString& family);

// The tooltip view of a command line: the text in the given font family.
class CommandLineTooltip : public QFrame {
 public:
  CommandLineTooltip(const QString& family, const QString& text, QWidget* parent = nullptr);
};

}  // namespace korvane::shared
