#pragma once

// Label-and-value rows and blocks of text, as the details views show them.

#include <QFrame>
#include <string_view>

class QLabel;

namespace korvane::shared {

// The label in a 9 rem muted column, the value ("value-cell") in the rest, selectable;
// the row's accessible name is the value.
QWidget* render_detail_row(std::string_view element_id, const QString& label, const QString& value);

// A framed block with the theme's radius and muted background; the text sits in "text",
// one line per line feed. The caller sets its size and scrolling.
QFrame* render_text_block(std::string_view element_id, const QString& text);

}  // namespace korvane::shared
