#pragma once

// Tooltips for long texts such as command lines: the whole text in the monospace font.

#include <QString>
#include <optional>

namespace korvane::shared {

// None for a text of at most 32 characters without a line feed; else the text itself.
std::optional<QString> long_text_tooltip(const QString& text);

// The tooltip markup of a long text (escaped, never markup of its own); empty for a short one.
QString long_text_tooltip_markup(const QString& text, const QString& family);

}  // namespace korvane::shared
