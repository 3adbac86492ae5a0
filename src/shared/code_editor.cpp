/*
 * Adds line numbers, indentation keys, a modified flag and on-screen highlighting to a plain-text
 * edit. The highlighting object takes each document edit into its own copy of the text first and
 * then signals back, so the saved comparison and text() read that copy and not the document.
 * Scrolling, resizing, loading and jumping end in style_visible, which styles the lines in view
 * and thereby tells the highlighting object which range to refresh after later edits. Restyling
 * can wipe the caret line's band, so the band is set again after a pass that changed something.
 */
#include "shared/code_editor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <utility>

#include "shared/code_highlighting.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

// A child of the editor, not of its viewport: it lies in the left margin that update_gutter_width
// reserves. It leaves its painting to the editor, which can reach the protected block geometry.
class CodeEditor::Gutter : public QWidget {
 public:
  explicit Gutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return {editor_->gutter_width(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->paint_gutter(event); }

 private:
  CodeEditor* editor_;
};

// The document exists once the base class is built, so highlighting_ can take it as its parent.
// Both objects created here are owned through Qt parents, one by the document and one by this
// widget.
CodeEditor::CodeEditor(std::string_view element_id, std::shared_ptr<base::Executor> parse_workers, QWidget* parent)
    : QPlainTextEdit(parent),
      highlighting_(new CodeHighlighting(document(), std::move(parse_workers))),
      gutter_(new Gutter(this)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitCode", true);
  setLineWrapMode(NoWrap);
  setTabChangesFocus(false);
  document()->setDocumentMargin(4);
  // The modified check hangs on this signal and not on textChanged, because it must run after the
  // mirror has taken the edit.
  connect(highlighting_, &CodeHighlighting::text_edited, this, &CodeEditor::recompute_modified);
  connect(highlighting_, &CodeHighlighting::restyled, this, [this](bool on_screen) {
    if (on_screen) highlight_caret_line();
  });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    track_caret();
    highlight_caret_line();
  });
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_gutter_width(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      gutter_->scroll(0, dy);
      // Scrolling moves the top line with the scroll bar's signals held: lines come here.
      style_visible();
    } else {
      // The gutter shares the viewport's top edge, so the rectangle's y and height apply to it
      // unchanged.
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { style_visible(); });
  update_gutter_width();
  highlight_caret_line();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::set_text(const QString& text) {
  // The mirror follows within this call, so mark_saved copies the new text. Until then saved_ is
  // still the old text, and modified_changed may go to true and back to false during one load.
  setPlainText(text);
  mark_saved();
  style_visible();
}

QString CodeEditor::text() const {
  const std::u16string& text = highlighting_->text();
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

void CodeEditor::set_language(std::string_view name) {
  highlighting_->set_language(name);
  style_visible();
}

void CodeEditor::set_indentation(int size, bool hard_tabs) {
  // insert_indent divides by this, so it must not be 0.
  tab_size_ = std::max(size, 1);
  hard_tabs_ = hard_tabs;
  // The stop is in pixels of the current font: at 8 pixels a space, size 4 gives 32. changeEvent
  // therefore runs this again after a font change.
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * tab_size_);
}

void CodeEditor::set_read_only(bool read_only) {
  // setReadOnly resets the interaction flags, so the wider read-only set has to come after it.
  setReadOnly(read_only);
  // A read-only text keeps its caret, so the keyboard can still walk and select it.
  if (read_only) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  highlight_caret_line();
}

void CodeEditor::mark_saved() {
  saved_ = highlighting_->text();
  recompute_modified();
}

// Emits only when the answer flips, not on each keystroke.
void CodeEditor::recompute_modified() {
  const std::u16string& text = highlighting_->text();
  // Compare the lengths first: a keystroke nearly always changes the length, and then no
  // text needs comparing.
  const bool modified = text.size() != saved_.size() || text != saved_;
  if (modified == modified_) return;
  modified_ = modified;
  Q_EMIT modified_changed(modified_);
}

int CodeEditor::caret_line() const {
  return textCursor().blockNumber();
}

int CodeEditor::caret_column() const {
  return textCursor().positionInBlock();
}

void CodeEditor::track_caret() {
  const int line = caret_line();
  const int column = caret_column();
  if (line == caret_line_ && column == caret_column_) return;
  // Stored before the signal goes out, so a slot that moves the caret again compares with this
  // position.
  caret_line_ = line;
  caret_column_ = column;
  Q_EMIT caret_moved(line, column);
}

void CodeEditor::go_to_line(int line) {
  QTextBlock block = document()->findBlockByNumber(std::clamp(line, 0, document()->blockCount() - 1));
  QTextCursor cursor(block);
  setTextCursor(cursor);
  centerCursor();
  style_visible();
}

void CodeEditor::style_visible() {
  // Without this guard the repaint asked for by restyled lines could recurse through
  // updateRequest.
  if (styling_) return;  // restyled lines ask for a repaint, which may land here again
  const QScopedValueRollback guard(styling_, true);
  const int first = firstVisibleBlock().blockNumber();
  // With no wrapping a block is one row. At 300 pixels and a spacing of 15 this gives 22: the
  // division rounds down, and the two extra rows cover lines cut off at the top and bottom.
  const int lines = viewport()->height() / std::max(fontMetrics().lineSpacing(), 1) + 2;
  // A restyled caret line loses the band drawn behind its text until the band is set again.
  if (highlighting_->style_lines(std::max(first, 0), lines)) highlight_caret_line();
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  const bool editable = !isReadOnly();
  // The keypad's Enter carries KeypadModifier; dropping it lets that key pass the tests below like
  // the main one.
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (editable && event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
    insert_indent();
    return;
  }
  if (editable && event->key() == Qt::Key_Backtab) {
    remove_indent();
    return;
  }
  // Shift+Enter would put a line separator inside the line, a character no file meant.
  if (editable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
    new_line();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::insert_indent() {
  QTextCursor cursor = textCursor();
  if (hard_tabs_) {
    cursor.insertText(QStringLiteral("\t"));
    return;
  }
  // Spaces up to the next tab stop, counting the line's tabs as their width.
  const QString before = cursor.block().text().left(cursor.positionInBlock());
  int column = 0;
  // A tab jumps to the next stop: at size 4, a tab after one character goes from column 1 to (1 /
  // 4 + 1) * 4 = 4.
  for (QChar c : before) column = c == QLatin1Char('\t') ? (column / tab_size_ + 1) * tab_size_ : column + 1;
  // At size 4, column 2 gets two spaces and column 4 a full four, so at least one is inserted.
  cursor.insertText(QString(tab_size_ - column % tab_size_, QLatin1Char(' ')));
}

// Works on the caret's line wherever the caret stands in it. It takes one leading tab or up to
// tab_size_ spaces: six spaces at size 4 leave two.
void CodeEditor::remove_indent() {
  QTextCursor cursor = textCursor();
  const QString line = cursor.block().text();
  int remove = 0;
  if (line.startsWith(QLatin1Char('\t'))) {
    remove = 1;
  } else {
    while (remove < tab_size_ && remove < line.size() && line[remove] == QLatin1Char(' ')) ++remove;
  }
  if (remove == 0) return;
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, remove);
  cursor.removeSelectedText();
  cursor.endEditBlock();
}

void CodeEditor::new_line() {
  // The new line starts with the indentation of the one it breaks.
  QTextCursor cursor = textCursor();
  // Read before the break, since afterwards the cursor's block is the new line.
  const QString line = cursor.block().text();
  int indent = 0;
  // Whitespace right of the caret is not copied, as it moves down with the rest. Breaking "
  // key" at column 2 copies two spaces, which join the two moved ones to make four.
  while (indent < line.size() && indent < cursor.positionInBlock() &&
         (line[indent] == QLatin1Char(' ') || line[indent] == QLatin1Char('\t')))
    ++indent;
  // Break and indentation form one undo step.
  cursor.beginEditBlock();
  cursor.insertBlock();
  cursor.insertText(line.left(indent));
  cursor.endEditBlock();
  setTextCursor(cursor);
}

int CodeEditor::gutter_width() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  // Below 1000 lines the width stays put; 1000 divides down three times and gives four digits.
  digits = std::max(digits, 3);
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + kit_style().px(1.25);
}

void CodeEditor::update_gutter_width() {
  setViewportMargins(gutter_width(), 0, 0, 0);
  const QRect r = contentsRect();
  gutter_->setGeometry(r.left(), r.top(), gutter_width(), r.height());
}

void CodeEditor::paint_gutter(QPaintEvent* event) {
  const KitStyle& kit = kit_style();
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), kit.color("background"));
  painter.setFont(font());
  const int current = textCursor().blockNumber();
  const int right = gutter_->width() - kit.px(0.75);
  QTextBlock block = firstVisibleBlock();
  int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
  // Walks down from the first visible block and stops below the dirty rectangle, so the cost
  // follows the screen and not the document.
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = static_cast<int>(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      painter.setPen(kit.color(block.blockNumber() == current ? "foreground" : "muted.foreground"));
      painter.drawText(0, top, right, fontMetrics().height(), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
    }
    top += height;
    block = block.next();
  }
}

void CodeEditor::highlight_caret_line() {
  QTextEdit::ExtraSelection line;
  line.format.setBackground(kit_style().color("accent.background"));
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = textCursor();
  // A full-width selection covers the caret's line only when its cursor selects nothing.
  line.cursor.clearSelection();
  // This replaces the whole list of extra selections, so any other kind has to be added here.
  setExtraSelections({line});
  gutter_->update();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  // The base class goes first, so that the viewport has its new size before lines are counted.
  QPlainTextEdit::resizeEvent(event);
  update_gutter_width();
  style_visible();
}

void CodeEditor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange) {
    // Colours come first and mark lines stale; the tab stop and gutter width are then measured
    // again in the new font.
    highlighting_->refresh_colors();
    set_indentation(tab_size_, hard_tabs_);
    update_gutter_width();
    highlight_caret_line();
    style_visible();
  }
}

bool CodeEditor::event(QEvent* event) {
  // An event that polish_waits claims counts as handled and does not reach the base class.
  if (polish_waits(this, event)) return true;
  return QPlainTextEdit::event(event);
}

}  // namespace korvane::shared
