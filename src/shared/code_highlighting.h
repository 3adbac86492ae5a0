#pragma once

// Colours a QTextDocument from the Qt-free highlighter: it mirrors every edit into the
// highlighter, marks the lines the edit may have restyled, and styles a line only when it is
// about to be seen, so a large file costs a query over the screen, not over the file.

#include <QColor>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <string_view>

#include "shared/syntax/highlighter.h"

class QTextBlock;
namespace korvane::syntax {
struct Language;
}
class QTextDocument;

namespace korvane::shared {

struct KitStyle;
// The kit colour of a style: the theme's base hues, deepened on a light background where
// the bright ones would not read; invalid for plain text.
QColor syntax_color(const KitStyle& kit, syntax::Style style);

class CodeHighlighting : public QObject {
  Q_OBJECT

 public:
  // A large text is parsed on `parse_workers`; without them it is parsed where it is asked
  // for, as a small one is.
  CodeHighlighting(QTextDocument* document, std::shared_ptr<base::Executor> parse_workers);
  ~CodeHighlighting() override;

  // "yaml", "ini"...; "text" and names not known leave the text plain.
  void set_language(std::string_view name);
  // The document's text as the highlighter holds it: lines joined by '\n', every other
  // character as typed (no-break spaces too).
  const std::u16string& text() const { return highlighter_->text(); }
  // Styles the stale lines among `count` lines from `first`; true when one changed.
  bool style_lines(int first, int count);
  // Re-reads the theme's colours; every line is restyled when next seen.
  void refresh_colors();

 Q_SIGNALS:
  // Called after every edit has reached the mirror, which the modified check reads.
  void text_edited();
  // Called after a tree parsed off this thread restyled lines; `on_screen` is true when lines
  // in view changed.
  void restyled(bool on_screen);

 private:
  std::unique_ptr<syntax::Highlighter> make_highlighter(const syntax::Language* language);
  void take_parsed();
  void reload();
  void on_contents_change(int position, int removed, int added);
  void mark_stale(std::size_t begin, std::size_t end);
  bool style_block(QTextBlock& block);

  QTextDocument* document_;
  std::shared_ptr<base::Executor> parse_workers_;
  std::unique_ptr<syntax::Highlighter> highlighter_;
  std::array<QColor, syntax::kStyleCount> colors_{};
  // The lines a pass styles first, from the view: set by style_lines.
  int visible_first_ = 0;
  int visible_count_ = 0;
};

}  // namespace korvane::shared
