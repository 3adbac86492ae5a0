#pragma once

// Host names, remote output and user input are shown as they are: nothing they hold may
// reach Qt's rich-text engine (a "<img src=...>" in a file name must stay text). Every kit
// widget shows text through these.

#include <QString>
#include <string_view>

class QLabel;
class QWidget;

namespace korvane::shared {

// A label that never interprets its text.
QLabel* plain_label(const QString& text, QWidget* parent = nullptr);
// A plain label that wraps its words. Layouts ask a wrapping label its height for the same
// few widths many times while they settle, and each answer lays the text out: the last
// answers are kept while the text, font and margins stay.
QLabel* wrapped_label(const QString& text, QWidget* parent = nullptr);
// A wrapped label that also breaks a word too long for its line anywhere inside it, so that
// a long path or address shows whole: for notices, whose width is fixed.
QLabel* breaking_label(const QString& text, QWidget* parent = nullptr);
// A wrapped label whose least width holds its longest word of Latin letters and digits (a
// key's fingerprint, an address) on one line, up to 64 average letters: such a word would
// otherwise break at a "/" or "+" inside it and leave its last letter alone on a line.
QLabel* whole_words_label(const QString& text, QWidget* parent = nullptr);
// Sets `text` on `label` and pins the label to plain text.
void set_plain_text(QLabel* label, const QString& text);

// Tooltips guess rich text from the content; this hands them escaped text only.
QString plain_tooltip(const QString& text);
void set_plain_tooltip(QWidget* widget, const QString& text);

// A name or other text a server or another user chose, as every panel shows it: controls,
// bidirectional controls and invisible format characters written out as escapes
// (base::shown_text), and the whole set apart as a first-strong isolate, so that a
// right-to-left name cannot pull the text around it ("(PID 101)") into its own order.
// Empty for an empty text. Only for showing; commands, copies and searches take the text
// as it came.
QString remote_text(std::string_view text);

// Button, tab and menu texts turn "&" into a shortcut mark; user text keeps its "&".
QString escape_mnemonic(QString text);

}  // namespace korvane::shared
