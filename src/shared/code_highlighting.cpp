/*
 * Keeps a UTF-16 copy of a document in step with its edits and turns the highlighter's spans into
 * layout formats. An edit or a newly parsed tree yields ranges whose lines are marked stale in
 * their block state, and style_lines then formats the stale ones among the lines last shown.
 * Others stay stale until the view asks for them. Positions in the copy equal positions in the
 * document, and the rest of the code relies on that.
 */
#include "shared/code_highlighting.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <utility>

#include "shared/kit_style.h"
#include "shared/syntax/languages.h"

namespace korvane::shared {
namespace {

// QTextBlock::userState of a line whose formats match the highlighter.
constexpr int kStyled = 1;
// Also the state Qt gives a new block, so lines created by an edit count as stale without being
// marked.
constexpr int kStale = -1;

// Raw text marks line ends with U+2029 and keeps no-break spaces. One unit replaces one unit, so
// no offset shifts.
std::u16string mirror_of(const QString& raw) {
  std::u16string text(reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<std::size_t>(raw.size()));
  for (char16_t& c : text) {
    if (c == QChar::ParagraphSeparator) c = u'\n';
  }
  return text;
}

}  // namespace

QColor syntax_color(const KitStyle& kit, syntax::Style style) {
  using syntax::Style;
  auto hue = [&](std::string_view key) {
    // A key the kit lacks falls back to the foreground colour.
    const QColor c = kit.color(key, kit.color("foreground"));
    // A factor of 135 divides the brightness by 1.35, so a value of 200 becomes about 148.
    return kit.dark ? c : c.darker(135);
  };
  switch (style) {
    // An invalid colour makes style_block set no foreground, so the text keeps the widget's own.
    case Style::Plain: return {};
    case Style::Keyword: return hue("base.magenta");
    case Style::String:
    case Style::Raw:
    case Style::Inserted: return hue("base.green");
    case Style::StringSpecial:
    case Style::Escape:
    case Style::Type: return hue("base.cyan");
    case Style::Comment: return kit.color("muted.foreground");
    case Style::Number:
    case Style::Constant:
    case Style::Attribute: return hue("base.yellow");
    case Style::Function:
    case Style::Heading: return hue("base.blue");
    case Style::Property:
    case Style::Tag:
    case Style::Variable:
    case Style::Deleted:
    case Style::Error: return hue("base.red");
    case Style::Operator:
    case Style::Punctuation: return kit.color("muted.foreground");
    case Style::Link: return kit.color("link");
    case Style::Emphasis:
    case Style::Strong: return kit.color("foreground");
  }
  return {};
}

// make_highlighter reads parse_workers_, so that member must stay declared before highlighter_. No
// lines are in view yet, so the calls below only mark and style nothing.
CodeHighlighting::CodeHighlighting(QTextDocument* document, std::shared_ptr<base::Executor> parse_workers)
    : QObject(document),
      document_(document),
      parse_workers_(std::move(parse_workers)),
      highlighter_(make_highlighter(nullptr)) {
  refresh_colors();
  connect(document_, &QTextDocument::contentsChange, this, &CodeHighlighting::on_contents_change);
  reload();
}

CodeHighlighting::~CodeHighlighting() = default;

void CodeHighlighting::set_language(std::string_view name) {
  const syntax::Language* language = syntax::find_language(name);
  if (language == highlighter_->language()) return;
  auto next = make_highlighter(language);
  // The text is copied over before the old highlighter, which owns it, is destroyed.
  next->set_text(highlighter_->text());
  highlighter_ = std::move(next);
  mark_stale(0, highlighter_->text().size() + 1);
  style_lines(visible_first_, visible_count_);
}

std::unique_ptr<syntax::Highlighter> CodeHighlighting::make_highlighter(const syntax::Language* language) {
  // The worker calls from its own thread; the tree is taken over on this thread, if this
  // object is still there.
  QPointer<CodeHighlighting> self(this);
  return std::make_unique<syntax::Highlighter>(language, parse_workers_, [self] {
    // Posted to the application object and not to this one, which may be gone when the worker
    // calls. The pointer is tested once the call runs on the application's thread, where nothing
    // can delete this object between test and use.
    QMetaObject::invokeMethod(
        qApp,
        [self] {
          if (self) self->take_parsed();
        },
        Qt::QueuedConnection);
  });
}

void CodeHighlighting::take_parsed() {
  const auto ranges = highlighter_->take_parsed();
  for (const auto& range : ranges) mark_stale(range.begin, range.end);
  // With no ranges nothing changed, and no signal is sent.
  if (!ranges.empty()) Q_EMIT restyled(style_lines(visible_first_, visible_count_));
}

void CodeHighlighting::reload() {
  highlighter_->set_text(mirror_of(document_->toRawText()));
  mark_stale(0, highlighter_->text().size() + 1);
}

void CodeHighlighting::on_contents_change(int position, int removed, int added) {
  // The document counts a last paragraph separator that the mirror does not hold, and
  // reports a whole-text replacement one past it.
  const int document_end = document_->characterCount() - 1;
  const int begin = std::clamp(position, 0, document_end);
  QTextCursor cursor(document_);
  cursor.setPosition(begin);
  // Clamped at both ends, as setPosition ignores a position outside the document and the selection
  // would then be wrong.
  cursor.setPosition(std::clamp(position + added, begin, document_end), QTextCursor::KeepAnchor);
  const auto ranges =
      highlighter_->edit(static_cast<std::size_t>(begin), static_cast<std::size_t>(std::max(removed, 0)),
                         mirror_of(cursor.selectedText()));
  // Compares lengths only, which costs nothing on a keystroke.
  if (highlighter_->text().size() != static_cast<std::size_t>(document_end)) {
    reload();  // an edit the notification did not describe exactly: start over from the text
  } else {
    for (const auto& range : ranges) mark_stale(range.begin, range.end);
  }
  style_lines(visible_first_, visible_count_);
  // Sent last, since the listener reads the updated mirror.
  Q_EMIT text_edited();
}

// The end is inclusive: in "ab\ncd" the second line starts at 3, so a range ending at 3 marks it
// too. The first line marked is the one that contains `begin`.
void CodeHighlighting::mark_stale(std::size_t begin, std::size_t end) {
  QTextBlock block = document_->findBlock(static_cast<int>(begin));
  while (block.isValid() && static_cast<std::size_t>(block.position()) <= end) {
    block.setUserState(kStale);
    block = block.next();
  }
}

bool CodeHighlighting::style_lines(int first, int count) {
  // Remembered for edits, new trees and colour changes, which restyle this range without asking
  // the view.
  visible_first_ = first;
  visible_count_ = count;
  bool restyled = false;
  QTextBlock block = document_->findBlockByNumber(first);
  for (int i = 0; i < count && block.isValid(); ++i, block = block.next()) {
    if (block.userState() != kStyled) restyled |= style_block(block);
  }
  return restyled;
}

bool CodeHighlighting::style_block(QTextBlock& block) {
  // The length is passed without the block's separator, and spans count from the start of the
  // line, as layout ranges do.
  const auto spans = highlighter_->line_spans(static_cast<std::size_t>(block.position()),
                                              static_cast<std::size_t>(std::max(block.length() - 1, 0)));
  QList<QTextLayout::FormatRange> formats;
  formats.reserve(static_cast<qsizetype>(spans.size()));
  for (const syntax::Span& span : spans) {
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(span.start);
    range.length = static_cast<int>(span.length);
    const QColor& color = colors_[static_cast<std::size_t>(span.style)];
    if (color.isValid()) range.format.setForeground(color);
    if (span.style == syntax::Style::Comment || span.style == syntax::Style::Emphasis) range.format.setFontItalic(true);
    if (span.style == syntax::Style::Strong || span.style == syntax::Style::Heading) range.format.setFontWeight(600);
    formats.push_back(range);
  }
  // Set before the early return, so a line without spans is not queried again on each pass.
  block.setUserState(kStyled);
  // Nothing before and nothing now: skipping the repaint keeps plain text cheap. A line that loses
  // its last format still goes on.
  if (formats.isEmpty() && block.layout()->formats().isEmpty()) return false;
  block.layout()->setFormats(formats);
  // Setting formats on the layout does not tell the document, so the line has to be reported dirty
  // to be laid out and drawn again.
  document_->markContentsDirty(block.position(), block.length());
  return true;
}

void CodeHighlighting::refresh_colors() {
  std::array<QColor, syntax::kStyleCount> next{};
  for (int i = 0; i < syntax::kStyleCount; ++i)
    next[static_cast<std::size_t>(i)] = syntax_color(kit_style(), static_cast<syntax::Style>(i));
  // Style and font events also lead here, and with equal colours no line needs restyling.
  if (next == colors_) return;
  colors_ = next;
  mark_stale(0, highlighter_->text().size() + 1);
  style_lines(visible_first_, visible_count_);
}

}  // namespace korvane::shared
