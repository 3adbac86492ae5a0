#include "shared/syntax/highlighter.h"

#include "base/executor.h"
#include "base/unicode.h"
#include "shared/syntax/languages.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace korvane::syntax {
namespace {

constexpr std::uint32_t kUnit = sizeof(char16_t);  // bytes per code unit for the runtime
// Texts up to this many code units parse where they are asked for: a few milliseconds.
constexpr std::size_t kParsedInPlace = 256 * 1024;
// The stretch a quick parse covers around the line asked for, each way.
constexpr std::size_t kPreviewReach = 32 * 1024;

TSTree* parse(TSParser* parser, const TSTree* old, const std::u16string& text) {
  return ts_parser_parse_string_encoding(parser, old, reinterpret_cast<const char*>(text.data()),
                                         static_cast<std::uint32_t>(text.size() * kUnit), TSInputEncodingUTF16LE);
}

std::vector<TextRange> changed_between(const TSTree* old, const TSTree* now, std::size_t size) {
  std::vector<TextRange> changed;
  std::uint32_t count = 0;
  TSRange* ranges = ts_tree_get_changed_ranges(old, now, &count);
  for (std::uint32_t i = 0; i < count; ++i) {
    changed.push_back({std::min<std::size_t>(ranges[i].start_byte / kUnit, size),
                       std::min<std::size_t>(ranges[i].end_byte / kUnit, size)});
  }
  free(ranges);  // NOLINT: the runtime allocates with malloc
  return changed;
}

// Where `range` of the text before an edit lies after it.
TextRange moved(TextRange range, std::size_t position, std::size_t removed, std::size_t inserted) {
  if (range.end < position) return range;
  if (range.begin > position + removed) return {range.begin - removed + inserted, range.end - removed + inserted};
  return {std::min(range.begin, position),
          std::max(range.end + inserted - std::min(removed, range.end), position + inserted)};
}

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

struct TreeDelete {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreeCopy = std::unique_ptr<TSTree, TreeDelete>;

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

// What the UI thread and a worker share: the worker's result waits here until taken.
struct Highlighter::Shared {
  std::mutex mutex;
  std::function<void()> on_parsed;  // cleared when the highlighter goes
  std::uint64_t epoch = 0;          // set_text starts a new one; a result of an old one is dropped
  bool done = false;
  std::uint64_t result_epoch = 0;
  TSTree* result = nullptr;
  std::vector<TextRange> changed;
  bool whole = false;  // the first tree: every line may change

  ~Shared() {
    if (result != nullptr) ts_tree_delete(result);
  }
};

Highlighter::Highlighter(const Language* language, std::shared_ptr<base::Executor> workers,
                         std::function<void()> on_parsed)
    : language_(language), workers_(std::move(workers)), shared_(std::make_shared<Shared>()) {
  shared_->on_parsed = std::move(on_parsed);
}

Highlighter::~Highlighter() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->on_parsed = nullptr;
  }
  if (cursor_ != nullptr) ts_query_cursor_delete(cursor_);
  if (tree_ != nullptr) ts_tree_delete(tree_);
  if (preview_ != nullptr) ts_tree_delete(preview_);
  if (parser_ != nullptr) ts_parser_delete(parser_);
}

void Highlighter::set_text(std::u16string text) {
  text_ = std::move(text);
  known_offset_ = known_row_ = 0;
  if (tree_ != nullptr) ts_tree_delete(tree_);
  if (preview_ != nullptr) ts_tree_delete(preview_);
  tree_ = preview_ = nullptr;
  since_copy_.clear();
  const std::lock_guard lock(shared_->mutex);
  ++shared_->epoch;
}

bool Highlighter::large() const {
  return workers_ && text_.size() > kParsedInPlace;
}

TSPoint Highlighter::point_at(std::size_t offset) {
  offset = std::min(offset, text_.size());
  if (known_offset_ > text_.size()) known_offset_ = known_row_ = 0;
  const auto at = [&](std::size_t i) { return text_.begin() + static_cast<std::ptrdiff_t>(i); };
  if (offset >= known_offset_) {
    known_row_ += static_cast<std::uint32_t>(std::count(at(known_offset_), at(offset), u'\n'));
  } else {
    known_row_ -= static_cast<std::uint32_t>(std::count(at(offset), at(known_offset_), u'\n'));
  }
  known_offset_ = offset;
  const std::size_t line_start = offset == 0 ? std::u16string::npos : text_.rfind(u'\n', offset - 1);
  const std::size_t column = line_start == std::u16string::npos ? offset : offset - line_start - 1;
  return {known_row_, static_cast<std::uint32_t>(column * kUnit)};
}

std::vector<TextRange> Highlighter::edit(std::size_t position, std::size_t removed, std::u16string_view inserted) {
  position = std::min(position, text_.size());
  removed = std::min(removed, text_.size() - position);
  std::vector<TextRange> changed{{position, position + inserted.size()}};
  if (preview_ != nullptr) {
    ts_tree_delete(preview_);
    preview_ = nullptr;
  }
  Edit edit{{}, position, removed, inserted.size()};
  TSInputEdit& input = edit.input;
  const bool tracked = tree_ != nullptr || in_flight_;
  if (tracked) {
    input.start_byte = static_cast<std::uint32_t>(position * kUnit);
    input.old_end_byte = static_cast<std::uint32_t>((position + removed) * kUnit);
    input.new_end_byte = static_cast<std::uint32_t>((position + inserted.size()) * kUnit);
    input.start_point = point_at(position);
    input.old_end_point = advance(input.start_point, std::u16string_view(text_).substr(position, removed));
    input.new_end_point = advance(input.start_point, inserted);
  }
  text_.replace(position, removed, inserted);
  // Rows up to the edit stand; past it the count starts over.
  if (known_offset_ > position) known_offset_ = known_row_ = 0;
  if (!tracked) return changed;
  if (in_flight_) since_copy_.push_back(edit);
  if (tree_ != nullptr && large() && std::max(removed, inserted.size()) > kPreviewReach) {
    // A tree that knows nothing of a large paste styles it no better than none: until the
    // worker's tree comes, the quick parse around each line does.
    ts_tree_delete(tree_);
    tree_ = nullptr;
    if (!in_flight_) start_parse();
  }
  if (tree_ == nullptr) return changed;
  ts_tree_edit(tree_, &input);
  if (large() || in_flight_) {
    // The tree in hand, moved by the edit, styles the lines until the worker's comes.
    if (!in_flight_) start_parse();
    return changed;
  }
  TSTree* old_tree = tree_;
  tree_ = parse(parser_, old_tree, text_);
  if (tree_ == nullptr) {
    ts_tree_delete(old_tree);
    return {{0, text_.size()}};
  }
  auto syntax = changed_between(old_tree, tree_, text_.size());
  changed.insert(changed.end(), syntax.begin(), syntax.end());
  ts_tree_delete(old_tree);
  return merged(std::move(changed));
}

void Highlighter::start_parse() {
  in_flight_ = true;
  since_copy_.clear();
  std::uint64_t epoch = 0;
  {
    const std::lock_guard lock(shared_->mutex);
    epoch = shared_->epoch;
    shared_->done = false;
  }
  // Owned by the job: a job the stopped threads drop deletes its copy too.
  TreeCopy old_tree(tree_ != nullptr ? ts_tree_copy(tree_) : nullptr);
  workers_->post(
      [shared = shared_, grammar = language_->grammar, text = text_, old_tree = std::move(old_tree), epoch]() mutable {
        TSParser* parser = ts_parser_new();
        TSTree* tree = ts_parser_set_language(parser, grammar) ? parse(parser, old_tree.get(), text) : nullptr;
        ts_parser_delete(parser);
        std::vector<TextRange> changed;
        if (tree != nullptr && old_tree != nullptr) changed = changed_between(old_tree.get(), tree, text.size());
        const bool whole = old_tree == nullptr;
        old_tree.reset();
        const std::lock_guard lock(shared->mutex);
        if (shared->result != nullptr) ts_tree_delete(shared->result);
        shared->result = tree;
        shared->result_epoch = epoch;
        shared->changed = std::move(changed);
        shared->whole = whole;
        shared->done = true;
        if (shared->on_parsed) shared->on_parsed();
      });
}

std::vector<TextRange> Highlighter::take_parsed() {
  TSTree* tree = nullptr;
  std::vector<TextRange> changed;
  bool whole = false;
  bool stale = false;
  {
    const std::lock_guard lock(shared_->mutex);
    if (!in_flight_ || !shared_->done) return {};
    in_flight_ = false;
    shared_->done = false;
    tree = std::exchange(shared_->result, nullptr);
    stale = shared_->result_epoch != shared_->epoch;
    if (stale && tree != nullptr) {
      ts_tree_delete(tree);  // of a text set since
      tree = nullptr;
    }
    changed = std::move(shared_->changed);
    whole = shared_->whole;
  }
  if (tree == nullptr) {
    // A text set meanwhile: parse the one in hand (a failed parse is not tried again).
    since_copy_.clear();
    if (stale && large() && ensure_parser()) start_parse();
    return {};
  }
  // The tree is of the text as it was copied: bring it up to the edits made since.
  for (const Edit& edit : since_copy_) {
    ts_tree_edit(tree, &edit.input);
    for (TextRange& range : changed) range = moved(range, edit.position, edit.removed, edit.inserted);
  }
  const bool behind = !since_copy_.empty();
  if (tree_ != nullptr) ts_tree_delete(tree_);
  tree_ = tree;
  if (preview_ != nullptr) {
    ts_tree_delete(preview_);
    preview_ = nullptr;
    whole = true;
  }
  if (behind) start_parse();
  if (whole) return {{0, text_.size()}};
  for (TextRange& range : changed) range = {std::min(range.begin, text_.size()), std::min(range.end, text_.size())};
  return merged(std::move(changed));
}

bool Highlighter::ensure_parser() {
  if (language_ == nullptr || language_->grammar == nullptr || language_->query == nullptr) return false;
  if (parser_ == nullptr) {
    parser_ = ts_parser_new();
    if (!ts_parser_set_language(parser_, language_->grammar)) return false;
  }
  return true;
}

bool Highlighter::ensure_tree() {
  if (tree_ != nullptr) return true;
  if (!ensure_parser()) return false;
  if (large()) {
    if (!in_flight_) start_parse();
    return false;
  }
  tree_ = parse(parser_, nullptr, text_);
  return tree_ != nullptr;
}

const TSTree* Highlighter::preview_for(std::size_t begin, std::size_t end) {
  if (preview_ != nullptr && preview_range_.begin <= begin && end <= preview_range_.end) return preview_;
  if (preview_ != nullptr) ts_tree_delete(preview_);
  preview_ = nullptr;
  // Whole lines around the one asked for, parsed as if they were the file.
  // It starts at an unindented line: a grammar that reads indentation (YAML) gives up at
  // once on a first line that is indented.
  auto line_start = [&](std::size_t at) {
    const std::size_t line = at == 0 ? std::u16string::npos : text_.rfind(u'\n', at - 1);
    return line == std::u16string::npos ? 0 : line + 1;
  };
  std::size_t from = line_start(begin > kPreviewReach ? begin - kPreviewReach : 0);
  const std::size_t floor = from > kPreviewReach ? from - kPreviewReach : 0;
  while (from > floor && (text_[from] == u' ' || text_[from] == u'\t')) from = line_start(from - 1);
  std::size_t to = std::min(text_.size(), end + kPreviewReach);
  if (const std::size_t line = text_.find(u'\n', to); line != std::u16string::npos)
    to = line + 1;
  else
    to = text_.size();
  const TSRange range{point_at(from), point_at(to), static_cast<std::uint32_t>(from * kUnit),
                      static_cast<std::uint32_t>(to * kUnit)};
  ts_parser_set_included_ranges(parser_, &range, 1);
  preview_ = parse(parser_, nullptr, text_);
  ts_parser_set_included_ranges(parser_, nullptr, 0);
  preview_range_ = {from, to};
  return preview_;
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

Spans Highlighter::query_spans(const TSTree* tree, std::size_t begin, std::size_t end) {
  if (tree == nullptr) return {};
  if (cursor_ == nullptr) cursor_ = ts_query_cursor_new();
  ts_query_cursor_set_byte_range(cursor_, static_cast<std::uint32_t>(begin * kUnit),
                                 static_cast<std::uint32_t>(end * kUnit));
  ts_query_cursor_exec(cursor_, language_->query, ts_tree_root_node(tree));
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
  if (ensure_tree()) return query_spans(tree_, begin, end);
  if (parser_ == nullptr) return {};
  return query_spans(preview_for(begin, end), begin, end);
}

}  // namespace korvane::syntax
