#include "shared/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/markdown_blocks.h"

namespace korvane::shared {

bool opens_in_browser(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

namespace {

const QString kSheet = QStringLiteral("QTextBrowser { background: transparent; }");
// A view that fits its text has no padding either: the rows around it space it, and the
// halves of a paragraph cut into two views meet as its lines do.
const QString kFittingSheet = QStringLiteral("QTextBrowser { background: transparent; border: none; padding: 0; }");

constexpr auto kFeatures =
    QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);

// The document's own loader would read local files and data: URLs when the view's gives
// nothing; this one never loads anything.
class InertDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The reading of a table leaves its header cells out of their column's alignment: each
// takes its column's, and the weight of a header, the first one included.
void align_table_headers(QTextDocument& document, int from = 0) {
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || table->rows() < 1 || table->firstPosition() < from) continue;
    for (int column = 0; column < table->columns(); ++column) {
      const QTextTableCell head = table->cellAt(0, column);
      QTextCursor cursor = head.firstCursorPosition();
      cursor.setPosition(head.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      QTextCharFormat weight;
      weight.setFontWeight(QFont::Bold);
      cursor.mergeCharFormat(weight);
      if (table->rows() < 2) continue;
      QTextBlockFormat place;
      place.setAlignment(table->cellAt(1, column).firstCursorPosition().blockFormat().alignment());
      cursor.mergeBlockFormat(place);
    }
  }
}

}  // namespace

MarkdownView::MarkdownView(const QString& markdown, QWidget* parent, Fit fit) : QTextBrowser(parent) {
  setDocument(new InertDocument(this));
  // The text is only ever shown: an undo history would keep every streamed tail it replaced.
  document()->setUndoRedoEnabled(false);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // The text sits on its area's own background, as other text blocks of the kit do.
  setStyleSheet(fit == Fit::Text ? kFittingSheet : kSheet);
  viewport()->setAutoFillBackground(false);
  if (fit == Fit::Text) set_fits_text(true);
  if (!markdown.isEmpty()) {
    document()->setMarkdown(markdown, kFeatures);
    align_table_headers(*document());
  }
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow_link(url); });
}

QVariant MarkdownView::loadResource(int, const QUrl&) {
  return {};
}

void MarkdownView::follow_link(const QUrl& url) {
  if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) return scrollToAnchor(url.fragment());
  if (handler_) handler_(url);
}

void MarkdownView::set_selection_button(SelectionButtonMaker maker) {
  const bool first = !selection_button_maker_;
  selection_button_maker_ = std::move(maker);
  if (first) connect(this, &QTextEdit::selectionChanged, this, [this] { offer_selection_button(); });
  offer_selection_button();
}

void MarkdownView::offer_selection_button() {
  if (selection_button_) {
    selection_button_->hide();
    selection_button_->deleteLater();
  }
  selection_button_ = nullptr;
  const QTextCursor selection = textCursor();
  if (!selection_button_maker_ || !selection.hasSelection()) return;
  const QString text = selection.selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
  QWidget* button = selection_button_maker_(text, this);
  if (!button) return;
  selection_button_ = button;
  button->adjustSize();
  // A one-line view is shorter than the button, so the button is fitted to the view rather
  // than cut off.
  if (button->height() > height()) button->setFixedHeight(height());
  const QRect end = cursorRect(selection).translated(viewport()->pos());
  const int top = std::clamp(end.center().y() - button->height() / 2, 0, std::max(0, height() - button->height()));
  button->move(width() - button->width(), top);
  button->show();
  button->raise();
}

void MarkdownView::set_fits_text(bool fits) {
  fits_ = fits;
  setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Preferred, fits ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  if (fits) {
    document()->setDocumentMargin(0);
    if (styleSheet() != kFittingSheet) setStyleSheet(kFittingSheet);
  }
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { updateGeometry(); });
}

int MarkdownView::heightForWidth(int width) const {
  if (!fits_) return QTextBrowser::heightForWidth(width);
  QTextDocument* doc = document();
  const qreal before = doc->textWidth();
  const qreal wanted = std::max(1, width - 2 * frameWidth());
  // Setting the width lays the whole document out again, even to the width it has: a
  // growing answer asked at its own width must cost only what was added.
  if (before == wanted) return int(std::ceil(doc->size().height())) + 2 * frameWidth();
  doc->setTextWidth(wanted);
  const int height = int(std::ceil(doc->size().height())) + 2 * frameWidth();
  doc->setTextWidth(before);
  return height;
}

QSize MarkdownView::sizeHint() const {
  if (!fits_) return QTextBrowser::sizeHint();
  // Ask at the width the text is laid out to, because asking at another width would lay it
  // out again.
  const qreal laid = document()->textWidth();
  const int width = laid > 0 ? int(laid) + 2 * frameWidth() : std::max(100, viewport()->width());
  return {width, heightForWidth(width)};
}

void MarkdownView::resizeEvent(QResizeEvent* event) {
  // The text edit lays the whole document out again at each change of width, to its
  // viewport's, even to the width it was laid out to already (a new row, shown the first
  // time at the width its text was inserted at): that change of width is no change. Until
  // it is first shown, a view that fits its text keeps the width it was given: its
  // viewport is not placed yet (the style's frame and padding resize it on their own).
  if (fits_ && event->oldSize().width() != event->size().width() &&
      (!shown_ || document()->textWidth() == qreal(viewport()->width()))) {
    QResizeEvent same(event->size(), QSize(event->size().width(), event->oldSize().height()));
    return QTextBrowser::resizeEvent(&same);
  }
  QTextBrowser::resizeEvent(event);
}

void MarkdownView::showEvent(QShowEvent* event) {
  // The text went in at the view's own cursor, which is left at its end: shown the first
  // time, the view brings its cursor into sight, which would scroll a wide line to its end.
  if (!cursor_placed_ && !textCursor().hasSelection()) setTextCursor(QTextCursor(document()));
  cursor_placed_ = true;
  QTextBrowser::showEvent(event);
  if (!fits_ || shown_) return;
  // The viewport has its place now: the text takes the viewport's width, if it was given
  // another.
  shown_ = true;
  if (document()->textWidth() != qreal(viewport()->width())) document()->setTextWidth(viewport()->width());
}

void MarkdownView::set_text_width(int width) {
  if (!fits_) return;
  // Polish first, because the width left for the text depends on the style's frame and padding.
  // They reach the viewport at its next placing, where the text edit lays the text out
  // again at the viewport's width: the viewport is placed now, while the text is empty.
  ensurePolished();
  setViewportMargins(viewportMargins());
  document()->setTextWidth(std::max(1, width - 2 * frameWidth()));
}

void MarkdownView::insert_at_end(std::string_view markdown) {
  if (markdown.empty()) return;
  InertDocument part;
  part.setUndoRedoEnabled(false);
  part.setMarkdown(QString::fromUtf8(markdown.data(), qsizetype(markdown.size())), kFeatures);
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Text inserted past the document's start goes into the block there, which keeps its
  // own format: a code block or a paragraph after one would take the other's. The part's
  // first block brings its format along.
  if (cursor.position() > 0) {
    const QTextBlock first = part.firstBlock();
    if (cursor.block().length() > 1) {
      cursor.insertBlock(first.blockFormat(), first.charFormat());
    } else {
      cursor.setBlockFormat(first.blockFormat());
      cursor.setBlockCharFormat(first.charFormat());
    }
  }
  cursor.insertFragment(QTextDocumentFragment(&part));
}

void MarkdownView::drop_tail() {
  QTextCursor cursor(document());
  // Cut from the end of the finished blocks: a block opened for the tail goes with the tail,
  // and the block before it keeps its format.
  cursor.setPosition(std::min(tail_from_, document()->characterCount() - 1));
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void MarkdownView::set_cut_edges(bool top, bool bottom) {
  if (top == cut_top_ && bottom == cut_bottom_) return;
  cut_top_ = top;
  cut_bottom_ = bottom;
  format_cut_edges();
}

void MarkdownView::format_cut_edges() {
  const auto join = [](QTextBlock block, bool top) {
    QTextBlockFormat format;
    if (top)
      format.setTopMargin(0);
    else
      format.setBottomMargin(0);
    // A code line cut in two would show each half clipped at the view's edge.
    if (block.blockFormat().nonBreakableLines()) format.setNonBreakableLines(false);
    QTextCursor(block).mergeBlockFormat(format);
  };
  if (cut_top_) join(document()->firstBlock(), true);
  if (cut_bottom_) join(document()->lastBlock(), false);
}

void MarkdownView::set_growing_text(std::string_view markdown) {
  if (!markdown.starts_with(finished_)) {
    document()->clear();
    finished_.clear();
    tail_from_ = 0;
  }
  // One edit: the document is laid out once, after the tail is dropped and the text
  // inserted, and no cursor is placed in between (placing one lays its line out).
  QTextCursor edit(document());
  edit.beginEditBlock();
  drop_tail();
  const std::size_t end = base::finished_markdown_end(markdown, finished_.size());
  if (end > finished_.size()) {
    const int inserted_from = document()->characterCount() - 1;
    insert_at_end(markdown.substr(finished_.size(), end - finished_.size()));
    align_table_headers(*document(), inserted_from);
    finished_.assign(markdown.substr(0, end));
    tail_from_ = document()->characterCount() - 1;
  }
  // The tail opens a block of its own after the finished ones.
  insert_at_end(markdown.substr(end));
  format_cut_edges();
  edit.endEditBlock();
}

}  // namespace korvane::shared
