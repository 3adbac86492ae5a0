#pragma once

// Formatted Markdown (GitHub's dialect) from a text that is not ours: raw HTML stays text
// and no resource (picture, style) is ever loaded. An anchor of the text scrolls there;
// any other link goes to the owner's handler, and nothing opens without one.
//
// A text that grows (an answer streaming in) is given whole each time: the blocks that
// are finished (up to the last blank line outside a code fence) are inserted once, and
// only the open tail after them is laid out again.

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::shared {

class MarkdownView : public QTextBrowser {
 public:
  using LinkHandler = std::function<void(const QUrl&)>;
  // The control offered beside a selection, given the selected text.
  using SelectionButtonMaker = std::function<QWidget*(const QString& selected, QWidget* parent)>;

  // A view that scrolls its text, or one that fits its text from the start (set_fits_text),
  // whose style is then set once: each setting of it restyles the view and its parts.
  enum class Fit { Scrolls, Text };
  explicit MarkdownView(const QString& markdown = {}, QWidget* parent = nullptr, Fit fit = Fit::Scrolls);
  void set_link_handler(LinkHandler handler) { handler_ = std::move(handler); }
  // While text is selected, a control made for it stands at the right, level with the
  // selection's end; it is made again as the selection changes, and goes with it.
  void set_selection_button(SelectionButtonMaker maker);
  // A click or Enter on a link.
  void follow_link(const QUrl& url);
  QVariant loadResource(int type, const QUrl& name) override;

  // Takes the whole text again; a text that does not continue the one shown starts the view
  // over.
  void set_growing_text(std::string_view markdown);
  // The text was cut out of a longer one inside a line, at its top or bottom: the line
  // goes on in the view above or below, so there its block has no margin and a code line
  // wraps, and the views read as one text.
  void set_cut_edges(bool top, bool bottom);
  // Sized to its text at the width it is given, without a scroll bar of its own.
  void set_fits_text(bool fits);
  // The width a view that fits its text will have, before its text is given: the text
  // is then laid out once, at that width, and kept at it until the view is shown. The
  // view is polished first, so that its style (font, frame) is settled before.
  void set_text_width(int width);
  bool hasHeightForWidth() const override { return fits_; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Inserts into the last block when it is empty, else into a new one.
  void insert_at_end(std::string_view markdown);
  void drop_tail();
  void format_cut_edges();
  void offer_selection_button();

  LinkHandler handler_;
  SelectionButtonMaker selection_button_maker_;
  QPointer<QWidget> selection_button_;
  bool fits_ = false;
  bool shown_ = false;          // shown once: its viewport has its place
  bool cursor_placed_ = false;  // the cursor was put at the start before the first show
  std::string finished_;        // the source of the blocks inserted for good
  int tail_from_ = 0;           // where the finished blocks end and the open tail follows
  bool cut_top_ = false, cut_bottom_ = false;
};

// Whether a link may be offered for a browser at all: http(s) with a host.
bool opens_in_browser(const QUrl& url);

}  // namespace korvane::shared
