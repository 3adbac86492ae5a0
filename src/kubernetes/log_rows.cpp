/*
 * Holds the log lines of a list view and paints them. set_lines stores the lines and remembers
 * which has the most characters; sizeHint measures that one line for each row, and paint draws the
 * row's text over the frame that the widget style supplies. The delegate reads LogLine straight
 * from the model, because the spans are not offered through data(). Spans count UTF-8 bytes while
 * Qt counts UTF-16 units, so paint converts them first. Colours are looked up again at each paint.
 */
#include "kubernetes/log_rows.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include "shared/code_highlighting.h"
#include "shared/kit_style.h"

namespace korvane::kubernetes {
namespace {

// Characters of UTF-8 text; what the widest line is measured in.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// The UTF-16 position of every byte offset of `text` (one past the end included).
std::vector<int> utf16_positions(std::string_view text) {
  // The extra last entry lets a span that ends with the text look up its end like any other.
  std::vector<int> at(text.size() + 1, 0);
  int position = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    at[i] = position;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte of 0xF0 or more begins a four-byte character, which UTF-16 writes as two units.
    // Continuation bytes add nothing: for "aé" followed by an emoji, the seven bytes map to 0, 1,
    // 2, 2, 4, 4, 4 and the end to 4.
    if ((c & 0xC0) != 0x80) position += c >= 0xF0 ? 2 : 1;
  }
  at[text.size()] = position;
  return at;
}

QColor kit_color(std::string_view key) {
  const auto& kit = shared::kit_style();
  return kit.color(key, kit.color("foreground"));
}

// `at` must be built from the same text as the span: both offsets index it without a check.
QTextLayout::FormatRange range_of(const LogSpan& span, const std::vector<int>& at) {
  QTextLayout::FormatRange range;
  range.start = at[span.start];
  range.length = at[span.end] - at[span.start];
  range.format = log_span_format(span.kind);
  return range;
}

int padding_x() {
  return shared::kit_style().px(0.5);
}

int padding_y() {
  return shared::kit_style().px(0.25);
}

}  // namespace

QTextCharFormat log_span_format(LogTokenKind kind) {
  QTextCharFormat format;
  // The lambda can share its name with the namespace, since a name before :: is looked up among
  // namespaces and types only.
  const auto syntax = [&](syntax::Style style) {
    format.setForeground(shared::syntax_color(shared::kit_style(), style));
  };
  // There is no default case, so a kind added to the enum without a case here would be drawn with
  // an empty format.
  switch (kind) {
    case LogTokenKind::Timestamp:
    case LogTokenKind::Debug: format.setForeground(kit_color("muted.foreground")); break;
    case LogTokenKind::Info: format.setForeground(kit_color("success.background")); break;
    case LogTokenKind::Warning:
      format.setForeground(kit_color("warning.background"));
      format.setFontWeight(QFont::DemiBold);
      break;
    case LogTokenKind::Error:
      format.setForeground(kit_color("danger.background"));
      format.setFontWeight(QFont::DemiBold);
      break;
    case LogTokenKind::Key: syntax(syntax::Style::Property); break;
    case LogTokenKind::String: syntax(syntax::Style::String); break;
    case LogTokenKind::Number: syntax(syntax::Style::Number); break;
    case LogTokenKind::Keyword: syntax(syntax::Style::Constant); break;
  }
  return format;
}

// Pointers given out earlier by line_at and widest point into the old vector and must not be used
// after this call.
void LogLinesModel::set_lines(std::vector<LogLine> lines) {
  beginResetModel();
  lines_ = std::move(lines);
  widest_ = 0;
  std::size_t most = 0;
  // Characters stand in for width, so a single line needs measuring with the font later. Counts of
  // 3, 5 and 5 leave widest_ at 2.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (const std::size_t n = characters(lines_[i].display); n >= most) {
      most = n;
      widest_ = i;
    }
  endResetModel();
}

const LogLine* LogLinesModel::line_at(int row) const {
  // An invalid index has row -1 and ends here as null, which data() and paint rely on.
  return row >= 0 && static_cast<std::size_t>(row) < lines_.size() ? &lines_[static_cast<std::size_t>(row)] : nullptr;
}

const LogLine* LogLinesModel::widest() const {
  return lines_.empty() ? nullptr : &lines_[widest_];
}

int LogLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const {
  const LogLine* line = line_at(index.row());
  if (!line || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  return QString::fromStdString(line->display);
}

// Every row is as wide as the widest line: the list scrolls sideways to its end.
QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast below is unchecked: the view has to use a LogLinesModel directly, as a proxy model in
  // between would make it undefined behaviour.
  const QFontMetrics metrics(option.font);
  const auto* model = static_cast<const LogLinesModel*>(index.model());
  const LogLine* widest = model ? model->widest() : nullptr;
  const int text = widest ? metrics.horizontalAdvance(QString::fromStdString(widest->display)) : 0;
  return {text + 2 * padding_x(), metrics.height() + 2 * padding_y()};
}

void LogLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const LogLinesModel*>(index.model());
  const LogLine* line = model->line_at(index.row());
  if (!line) return;
  QStyleOptionViewItem frame = option;
  initStyleOption(&frame, index);
  // initStyleOption has filled in the display text; without clearing it the style would draw the
  // line a second time under the coloured one.
  frame.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

  const auto at = utf16_positions(line->display);
  QList<QTextLayout::FormatRange> ranges;
  ranges.reserve(static_cast<qsizetype>(line->spans.size()));
  for (const LogSpan& span : line->spans) ranges.push_back(range_of(span, at));
  QTextLayout layout(QString::fromStdString(line->display), option.font);
  layout.setFormats(ranges);
  layout.beginLayout();
  QTextLine text = layout.createLine();
  // The width is far beyond a shown line, so the text is not wrapped and the single QTextLine
  // holds all of it.
  if (text.isValid()) text.setLineWidth(1e6);
  layout.endLayout();
  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  // The pen colours just the text outside the spans; a span's own foreground wins, also on a
  // selected row.
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect box = option.rect.adjusted(padding_x(), 0, -padding_x(), 0);
  painter->setClipRect(option.rect);
  layout.draw(painter, QPointF(box.left(), box.top() + (box.height() - text.height()) / 2));
  painter->restore();
}

}  // namespace korvane::kubernetes
