#include "shared/syntax/highlighter.h"

#include "base/unicode.h"
#include "shared/syntax/languages.h"

#include <algorithm>
#include <tuple>

namespace korvane::syntax {
namespace {

constexpr std::uint32_t kUnit = sizeof(char16_t);  // bytes per code unit for the runtime

TSPoint advance(TSPoint point, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\n') {
      ++point.row;
      point.column = 0;
    } else {
      point.column += kUnit;
    }
  }
  return point;
}

std::vector<TextRange> merged(std::vector<TextRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) { return a.begin < b.begin; });
  std::vector<TextRange> out;
  for (const TextRange& range : ranges) {
    if (!out.empty() && range.begin <= out.back().end) {
      out.back().end = std::max(out.back().end, range.end);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

}  // namespace

Highlighter::Highlighter(const Language* language) : language_(language) {}

Highlighter::~Highlighter() {
  if (cursor_ != nullptr) ts_query_cursor_delete(cursor_);
  if (tree_ != nullptr) ts_tree_delete(tree_);
  if (parser_ != nullptr) ts_parser_delete(parser_);
}

void Highlighter::set_text(std::u16string text) {
  text_ = std::move(text);
  if (tree_ != nullptr) {
    ts_tree_delete(tree_);
    tree_ = nullptr;
  }
}

TSPoint Highlighter::point_at(std::size_t offset) const {
  const auto end = text_.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto row = static_cast<std::uint32_t>(std::count(text_.begin(), end, u'\n'));
  const std::size_t line_start = offset == 0 ? 0 : text_.rfind(u'\n', offset - 1);
  const std::size_t column = line_start == std::u16string::npos || offset == 0 ? offset : offset - line_start - 1;
  return {row, static_cast<std::uint32_t>(column * kUnit)};
}

std::vector<TextRange> Highlighter::edit(std::size_t position, std::size_t removed, std::u16string_view inserted) {
  position = std::min(position, text_.size());
  removed = std::min(removed, text_.size() - position);
  std::vector<TextRange> changed{{position, position + inserted.size()}};
  if (tree_ == nullptr) {
    text_.replace(position, removed, inserted);
    return changed;
  }
  TSInputEdit input{};
  input.start_byte = static_cast<std::uint32_t>(position * kUnit);
  input.old_end_byte = static_cast<std::uint32_t>((position + removed) * kUnit);
  input.new_end_byte = static_cast<std::uint32_t>((position + inserted.size()) * kUnit);
  input.start_point = point_at(position);
  input.old_end_point = advance(input.start_point, std::u16string_view(text_).substr(position, removed));
  input.new_end_point = advance(input.start_point, inserted);
  text_.replace(position, removed, inserted);
  ts_tree_edit(tree_, &input);
  TSTree* old_tree = tree_;
  tree_ = ts_parser_parse_string_encoding(parser_, old_tree, reinterpret_cast<const char*>(text_.data()),
                                          static_cast<std::uint32_t>(text_.size() * kUnit), TSInputEncodingUTF16LE);
  if (tree_ == nullptr) {
    ts_tree_delete(old_tree);
    return {{0, text_.size()}};
  }
  std::uint32_t count = 0;
  TSRange* ranges = ts_tree_get_changed_ranges(old_tree, tree_, &count);
  for (std::uint32_t i = 0; i < count; ++i) {
    changed.push_back({std::min<std::size_t>(ranges[i].start_byte / kUnit, text_.size()),
                       std::min<std::size_t>(ranges[i].end_byte / kUnit, text_.size())});
  }
  free(ranges);  // NOLINT: the runtime allocates with malloc
  ts_tree_delete(old_tree);
  return merged(std::move(changed));
}

bool Highlighter::ensure_tree() {
  if (tree_ != nullptr) return true;
  if (language_ == nullptr || language_->grammar == nullptr || language_->query == nullptr) return false;
  if (parser_ == nullptr) {
    parser_ = ts_parser_new();
    if (!ts_parser_set_language(parser_, language_->grammar)) return false;
  }
  tree_ = ts_parser_parse_string_encoding(parser_, nullptr, reinterpret_cast<const char*>(text_.data()),
                                          static_cast<std::uint32_t>(text_.size() * kUnit), TSInputEncodingUTF16LE);
  return tree_ != nullptr;
}

std::string Highlighter::utf8_of(TSNode node) const {
  const std::size_t begin = std::min<std::size_t>(ts_node_start_byte(node) / kUnit, text_.size());
  const std::size_t end = std::min<std::size_t>(ts_node_end_byte(node) / kUnit, text_.size());
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char32_t c = text_[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < end && text_[i + 1] >= 0xDC00 && text_[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
      ++i;
    }
    base::append_utf8(out, c);
  }
  return out;
}

Spans Highlighter::query_spans(std::size_t begin, std::size_t end) {
  if (!ensure_tree()) return {};
  if (cursor_ == nullptr) cursor_ = ts_query_cursor_new();
  ts_query_cursor_set_byte_range(cursor_, static_cast<std::uint32_t>(begin * kUnit),
                                 static_cast<std::uint32_t>(end * kUnit));
  ts_query_cursor_exec(cursor_, language_->query, ts_tree_root_node(tree_));
  // (start, end, pattern, style) of every capture that styles, clipped to the line.
  std::vector<std::tuple<std::size_t, std::size_t, std::uint32_t, Style>> captured;
  const auto text_of = [this](TSNode node) { return utf8_of(node); };
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor_, &match)) {
    if (!language_->predicates->holds(match, text_of)) continue;
    for (std::uint16_t c = 0; c < match.capture_count; ++c) {
      const auto& style = language_->capture_styles[match.captures[c].index];
      if (!style) continue;
      const std::size_t from = std::max<std::size_t>(ts_node_start_byte(match.captures[c].node) / kUnit, begin);
      const std::size_t to = std::min<std::size_t>(ts_node_end_byte(match.captures[c].node) / kUnit, end);
      if (to > from) captured.emplace_back(from, to, match.pattern_index, *style);
    }
  }
  // Outer nodes first, inner ones over them; of captures on one node the query's later
  // pattern wins: the packages' queries put the general rule before its special cases.
  std::sort(captured.begin(), captured.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) > std::get<1>(b);
    return std::get<2>(a) < std::get<2>(b);
  });
  std::vector<std::int8_t> painted(end - begin, -1);
  for (const auto& [from, to, pattern, style] : captured) {
    std::fill(painted.begin() + static_cast<std::ptrdiff_t>(from - begin),
              painted.begin() + static_cast<std::ptrdiff_t>(to - begin), static_cast<std::int8_t>(style));
  }
  Spans spans;
  for (std::size_t i = 0; i < painted.size();) {
    std::size_t j = i + 1;
    while (j < painted.size() && painted[j] == painted[i]) ++j;
    if (painted[i] > static_cast<std::int8_t>(Style::Plain))
      spans.push_back(
          {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i), static_cast<Style>(painted[i])});
    i = j;
  }
  return spans;
}

Spans Highlighter::line_spans(std::size_t begin, std::size_t length) {
  if (language_ == nullptr || length > kLongestHighlightedLine || begin > text_.size()) return {};
  const std::size_t end = std::min(begin + length, text_.size());
  if (language_->line)
    return syntax::line_spans(*language_->line, std::u16string_view(text_).substr(begin, end - begin));
  return query_spans(begin, end);
}

}  // namespace korvane::syntax
