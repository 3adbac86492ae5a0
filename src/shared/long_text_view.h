#pragma once

// A read-only plain text of any length, wrapped to the view's width and scrolled
// vertically, that lays out only what comes into sight: a command or an output of
// megabytes on one line unfolds, scrolls and is made again at once. Its text is selected
// with the mouse (a double click takes a word), Ctrl+A takes all of it, and Ctrl+C copies
// what is selected.
//
// Each line of the text is laid out in pieces of at most kPieceLength characters; a line
// longer than that also starts a new row where a piece ends. The height of a piece not yet
// laid out is guessed from its length, so the scroll bar may settle as pieces come into
// sight; the first character in sight stays in place when the width changes.
//
// Its colours are the palette's (text, highlight, highlighted text), its font the widget's,
// so a style sheet gives both.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace korvane::shared {

class LongTextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kPieceLength = 4096;
  // Room around the text, as a plain text box leaves it.
  static constexpr int kMargin = 4;

  explicit LongTextView(QWidget* parent = nullptr);
  ~LongTextView() override;

  // Replaces the text; nothing is selected, and the view shows its start.
  void set_text(const QString& text);
  bool has_selection() const { return anchor_ != caret_; }
  QString selected_text() const;
  void select_all();

  // The height the text takes at a view `width` pixels wide, its margins included. Once
  // past `enough` nothing more is laid out, and the answer is more than `enough`.
  int text_height(int width, int enough) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend struct LongTextViewWatch;  // the tests' look at its text and what was laid out (testing/)

  struct Piece {
    int start = 0;
    int length = 0;
  };

  // The pieces' heights at the width laid out, summed so that the piece at a height and
  // the top of a piece are found in steps of the logarithm of their number.
  class Heights {
   public:
    void assign(std::vector<std::int64_t> heights);
    void set(std::size_t index, std::int64_t height);
    std::int64_t at(std::size_t index) const { return values_[index]; }
    std::int64_t top(std::size_t index) const;  // the sum of those before it
    std::int64_t total() const { return top(values_.size()); }
    // The piece that holds height `y` (the last one past the end).
    std::size_t find(std::int64_t y) const;
    std::size_t size() const { return values_.size(); }

   private:
    std::vector<std::int64_t> values_, tree_;
  };

  int line_width() const;
  std::unique_ptr<QTextLayout> lay_out(const Piece& piece, int width, std::int64_t enough) const;
  int estimate(const Piece& piece, int width) const;
  // Guesses every height again for the current width, keeping the first character in sight.
  void fit_width();
  void lay_out_in_sight();
  QTextLayout& layout_of(std::size_t index);
  void update_range();
  int piece_of(int position) const;
  int position_at(QPoint point);
  int top_position();
  void show_position(int position);
  void set_selection(int anchor, int caret);
  void copy_to(int mode) const;

  QString text_;
  std::vector<Piece> pieces_;
  Heights heights_;
  std::vector<bool> exact_;  // laid out at width_, not guessed
  std::map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
  int width_ = -1;
  int anchor_ = 0, caret_ = 0;
  int char_width_ = 1, line_height_ = 1;  // of the font, for the guesses
  bool selecting_ = false;
  bool fitting_ = false;
  // The last heights asked for, by width and limit: layouts ask the same few many times.
  mutable std::map<std::pair<int, int>, int> asked_;
  mutable std::size_t laid_out_ = 0;  // characters handed to a layout since the text was set
};

}  // namespace korvane::shared
