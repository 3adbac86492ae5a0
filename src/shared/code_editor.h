#pragma once

// The kit's code editor: a plain-text editor in the monospace font with line numbers,
// syntax highlighting by language name, tabs or spaces for indentation, a modified flag
// against the text last loaded or saved, the caret's line and column, go to line and find.
// Text goes in and out as QString with '\n' line breaks; encodings are the caller's.

#include <QPlainTextEdit>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::base {
class Executor;
}

namespace korvane::shared {

class CodeHighlighting;

class CodeEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  // A large text parses on `parse_workers` (a syntax::ParseThreads' workers, kept by the
  // window); with none every text parses where it is asked for (for small texts only).
  CodeEditor(std::string_view element_id, std::shared_ptr<base::Executor> parse_workers, QWidget* parent = nullptr);
  ~CodeEditor() override;

  // Replaces the text, clears the undo history and counts the new text as saved.
  void set_text(const QString& text);
  QString text() const;
  // "yaml", "json"... as syntax::language_of_file_name gives them; "text" is plain.
  void set_language(std::string_view name);
  // Indentation: a tab key inserts a tab or spaces up to the next multiple of `size`.
  void set_indentation(int size, bool hard_tabs);
  int tab_size() const { return tab_size_; }
  bool hard_tabs() const { return hard_tabs_; }
  // Read-only text can still be selected, searched and walked with the caret.
  void set_read_only(bool read_only);

  // Whether the text differs from the one last set or marked saved.
  bool is_modified() const { return modified_; }
  void mark_saved();

  // The caret, both counted from 0; the column in UTF-16 code units.
  int caret_line() const;
  int caret_column() const;
  // Puts the caret at the start of `line` (from 0, clamped) and brings it into view.
  void go_to_line(int line);

 Q_SIGNALS:
  void modified_changed(bool modified);
  void caret_moved(int line, int column);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Gutter;
  void recompute_modified();
  void track_caret();
  void style_visible();
  void update_gutter_width();
  void paint_gutter(QPaintEvent* event);
  void highlight_caret_line();
  void insert_indent();
  void remove_indent();
  void new_line();
  int gutter_width() const;

  CodeHighlighting* highlighting_ = nullptr;
  Gutter* gutter_ = nullptr;
  std::u16string saved_;
  bool modified_ = false;
  int tab_size_ = 4;
  bool hard_tabs_ = false;
  int caret_line_ = 0;
  int caret_column_ = 0;
  bool styling_ = false;
};

}  // namespace korvane::shared
