/*
 * Styles a single ini or diff line from its leading characters and a few delimiters, keeping no
 * state between calls. line_spans picks the function for the language, and both functions build
 * their spans from left to right through add, so the spans come out in order and do not overlap.
 * Text that gets no span stays unstyled, such as an ini value or a diff's context line.
 */
#include "shared/syntax/line_highlight.h"

namespace korvane::syntax {
namespace {

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::size_t skip_blanks(std::u16string_view line, std::size_t from) {
  while (from < line.size() && is_blank(line[from])) ++from;
  return from;
}

// Stops at floor, so a stretch of nothing but blanks comes out empty instead of running back into
// what precedes it.
std::size_t trim_end(std::u16string_view line, std::size_t end, std::size_t floor) {
  while (end > floor && is_blank(line[end - 1])) --end;
  return end;
}

// Turns the half-open range from start to end into a start and a length: 1 and 5 become {1, 4}.
// Empty ranges are dropped, so callers need no check for the name in "[]" or the key in "=x".
void add(Spans& spans, std::size_t start, std::size_t end, Style style) {
  if (end > start) spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), style});
}

}  // namespace

Spans ini_line_spans(std::u16string_view line) {
  Spans spans;
  const std::size_t first = skip_blanks(line, 0);
  if (first == line.size()) return spans;
  const char16_t lead = line[first];
  if (lead == u';' || lead == u'#') {
    add(spans, first, trim_end(line, line.size(), first), Style::Comment);
    return spans;
  }
  if (lead == u'[') {
    const std::size_t close = line.find(u']', first + 1);
    add(spans, first, first + 1, Style::Punctuation);
    if (close == std::u16string_view::npos) {
      add(spans, first + 1, trim_end(line, line.size(), first + 1), Style::Type);
      return spans;
    }
    add(spans, first + 1, close, Style::Type);
    add(spans, close, close + 1, Style::Punctuation);
    return spans;
  }
  // Only the first '=' separates key from value; a later one, as in "a=b=c", belongs to the value.
  const std::size_t equals = line.find(u'=', first);
  if (equals == std::u16string_view::npos) {
    // A key without a value ("[mysqld]\nskip-networking").
    add(spans, first, trim_end(line, line.size(), first), Style::Property);
    return spans;
  }
  add(spans, first, trim_end(line, equals, first), Style::Property);
  add(spans, equals, equals + 1, Style::Operator);
  return spans;
}

Spans diff_line_spans(std::u16string_view line) {
  Spans spans;
  auto whole = [&](Style style) { add(spans, 0, line.size(), style); };
  // Tested before the single "+" and "-" below, which would otherwise claim file headers as
  // inserted or deleted lines.
  if (line.starts_with(u"+++ ") || line.starts_with(u"--- ")) {
    whole(Style::Heading);
  } else if (line.starts_with(u"@@")) {
    // "@@ -1,4 +1,5 @@ context": the range, then the hunk's context as plain text.
    const std::size_t close = line.find(u"@@", 2);
    // In "@@ -1,2 +1,3 @@ int main()" the closing "@@" is at 13, and close + 2 takes it in, giving
    // a span of 15. Without a closing "@@" the whole line is styled.
    add(spans, 0, close == std::u16string_view::npos ? line.size() : close + 2, Style::Attribute);
  } else if (line.starts_with(u"diff ") || line.starts_with(u"index ") || line.starts_with(u"new file") ||
             line.starts_with(u"deleted file") || line.starts_with(u"similarity ") || line.starts_with(u"rename ") ||
             line.starts_with(u"old mode") || line.starts_with(u"new mode") || line.starts_with(u"Only in ") ||
             line.starts_with(u"Binary files ")) {
    whole(Style::Keyword);
  } else if (line.starts_with(u"+") || line.starts_with(u">")) {
    whole(Style::Inserted);
  } else if (line.starts_with(u"-") || line.starts_with(u"<")) {
    whole(Style::Deleted);
  } else if (line.starts_with(u"\\")) {
    whole(Style::Comment);
  }
  return spans;
}

Spans line_spans(LineLanguage language, std::u16string_view line) {
  return language == LineLanguage::Ini ? ini_line_spans(line) : diff_line_spans(line);
}

}  // namespace korvane::syntax
