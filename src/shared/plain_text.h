#pragma once

// Host names, remote output and user input are shown as they are: nothing they hold may
// reach Qt's rich-text engine (a "<img src=...>" in a file name must stay text). Every kit
// widget shows text through these.

#include <QString>

class QLabel;
class QWidget;

namespace korvane::shared {

// A label that never interprets its text.
QLabel* plain_label(const QString& text, QWidget* parent = nullptr);
// A plain label that wraps its words. Layouts ask a wrapping label its height for the same
// few widths many times while they settle, and each answer lays the text out: the last
// answers are kept while the text, font and margins stay.
QLabel* wrapped_label(const QString& text, QWidget* parent = nullptr);
// Sets `text` on `label` and pins the label to plain text.
void set_plain_text(QLabel* label, const QString& text);

// Tooltips guess rich text from the content; this hands them escaped text only.
QString plain_tooltip(const QString& text);
void set_plain_tooltip(QWidget* widget, const QString& text);

// Button, tab and menu texts turn "&" into a shortcut mark; user text keeps its "&".
QString escape_mnemonic(QString text);

}  // namespace korvane::shared
