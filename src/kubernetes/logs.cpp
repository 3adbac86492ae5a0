/*
 * Turns retrieved log text into coloured, searchable lines. log_window keeps the latest part and
 * log_lines_of splits it, both as views into the caller's text, which must outlive them.
 * log_line_of then moves the timestamp, cuts the line for display and finds its spans, in that
 * order, so that span offsets fit the text on screen. Searching takes another path: it matches the
 * uncut lines with moved timestamps, but collects the raw ones.
 */
#include "kubernetes/logs.h"

#include <re2/re2.h>

#include <charconv>
#include <memory>

#include "kubernetes/format.h"

namespace korvane::kubernetes {
namespace {

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

std::size_t boundary_at_or_after(std::string_view text, std::size_t at) {
  while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::size_t boundary_at_or_before(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

// The bytes of the white space character at `at` (ASCII, NEL, NBSP and the Unicode
// spaces), 0 for any other.
std::size_t space_length(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Bytes below 0xC2 are other ASCII or continuation bytes, and none of the spaces listed below
  // starts with one, so most log text skips the comparisons.
  if (c < 0xC2) return 0;
  const std::string_view rest = text.substr(at);
  for (const std::string_view space :
       {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"})
    if (rest.starts_with(space)) return space.size();
  return 0;
}

// The end of the first token: the first white space.
std::size_t first_token_end(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (space_length(line, i) > 0) return i;
  return line.size();
}

bool ascii_letter_or_digit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes of non-ASCII characters count as letters; otherwise "é42" would break after the "é" and
// its 42 would be coloured as a number.
bool starts_word(unsigned char c) {
  return ascii_letter_or_digit(c) || c == '_' || c >= 0x80;
}

// The dot keeps "1.5" together. It also makes "1.2.3b" one word, which is_number refuses as a
// whole instead of colouring its parts.
bool inside_word(unsigned char c) {
  return starts_word(c) || c == '.';
}

bool is_number(std::string_view word) {
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // A value too large for a double, such as "1e999", is still written as a number, so only
  // invalid_argument is refused. The end test rejects words that merely begin with a number.
  return error != std::errc::invalid_argument && end == word.data() + word.size();
}

// The quoted string that starts at `at`: its content and where it ends (past its closing
// quote, or at the text's end when it has none).
struct Quoted {
  std::string_view content;
  std::size_t end;
};
Quoted quoted_at(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped byte, so \" does not close the string and the second backslash of a
      // pair does not escape what follows.
      ++i;
    } else if (text[i] == '"') {
      return {text.substr(at + 1, i - at - 1), i + 1};
    }
  }
  return {text.substr(at + 1), text.size()};
}

bool colon_follows(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const std::size_t space = space_length(text, at);
    if (space == 0) return text[at] == ':';
    at += space;
  }
  return false;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

LogWindow log_window(std::string_view text) {
  const std::size_t length = text.size();
  std::size_t start = 0;
  if (length > kLogWindowBytes) {
    // For 524,300 bytes the cut falls at 12, then moves forward past any continuation bytes so
    // that the window does not begin inside a character.
    start = boundary_at_or_after(text, length - kLogWindowBytes);
    if (start > 0 && text[start - 1] != '\n') {
      const auto feed = text.find('\n', start);
      // A cut inside a line drops the rest of that line. When no feed follows, or only one at the
      // very end, the partial line is kept, as the window would otherwise be empty.
      if (feed != std::string_view::npos && feed + 1 < length) start = feed + 1;
    }
  }
  std::string_view window = text.substr(start);
  const std::size_t count = log_lines_of(window).size();
  if (count > kLogWindowLines) {
    // With more lines than the limit there are enough feeds for each find to succeed: 10,001 lines
    // contain at least 10,000 feeds and one is skipped.
    std::size_t skip = count - kLogWindowLines;
    std::size_t at = 0;
    while (skip-- > 0) at = window.find('\n', at) + 1;
    start += at;
  }
  // Text of exactly the byte limit counts as clipped although nothing was dropped here, since
  // retrieval stops at that size.
  return {text.substr(start), start > 0 || length >= kLogWindowBytes};
}

std::vector<std::string_view> log_lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(at, end - at);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string format_log_timestamp(std::string_view line) {
  const std::size_t end = first_token_end(line);
  const auto time = parse_rfc3339(line.substr(0, end));
  if (!time) return std::string(line);
  // The remainder still begins with its white space, so a tab after the timestamp stays a tab.
  return rfc3339_at_plus8(*time) + std::string(line.substr(end));
}

std::string log_display_text(std::string_view line) {
  std::string display = format_log_timestamp(line);
  // Measured after the timestamp has moved: "Z" becomes "+08:00", five bytes more, so a raw line
  // of 16,380 bytes can reach 16,385 and be cut. The ellipsis adds three bytes on top of the
  // limit.
  if (display.size() <= kLogLineDisplayBytes) return display;
  display.resize(boundary_at_or_before(display, kLogLineDisplayBytes));
  return display + "\u2026";
}

std::optional<LogTokenKind> log_level_of(std::string_view word) {
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "debug" || lower == "trace") return LogTokenKind::Debug;
  if (lower == "info") return LogTokenKind::Info;
  if (lower == "warn" || lower == "warning") return LogTokenKind::Warning;
  if (lower == "error" || lower == "fatal" || lower == "panic") return LogTokenKind::Error;
  return std::nullopt;
}

std::vector<LogSpan> log_spans_of(std::string_view shown) {
  std::vector<LogSpan> spans;
  std::size_t at = 0;
  // Tests the shape only, not the digits. The size test comes first because it protects the fixed
  // positions; 20 bytes is the length of "2024-05-01T10:00:00Z".
  if (shown.size() >= 20 && shown[4] == '-' && shown[7] == '-' && shown[10] == 'T') {
    at = first_token_end(shown);
    spans.push_back({0, at, LogTokenKind::Timestamp});
  }
  while (at < shown.size()) {
    const unsigned char c = static_cast<unsigned char>(shown[at]);
    if (c == '"') {
      const Quoted quoted = quoted_at(shown, at);
      // The key test goes first, so "error": is a key while "error" as a value takes the level's
      // colour. The span covers the quotes too.
      const LogTokenKind kind = colon_follows(shown, quoted.end)
                                    ? LogTokenKind::Key
                                    : log_level_of(quoted.content).value_or(LogTokenKind::String);
      spans.push_back({at, quoted.end, kind});
      at = quoted.end;
    } else if (starts_word(c)) {
      std::size_t end = at + 1;
      while (end < shown.size() && inside_word(static_cast<unsigned char>(shown[end]))) ++end;
      const std::string_view word = shown.substr(at, end - at);
      std::optional<LogTokenKind> kind = log_level_of(word);
      // Unlike levels, these words must be lower case: "True" gets no span.
      if (!kind && (word == "true" || word == "false" || word == "null")) kind = LogTokenKind::Keyword;
      if (!kind && is_number(word)) kind = LogTokenKind::Number;
      if (kind) spans.push_back({at, end, *kind});
      at = end;
    } else {
      // Signs and punctuation belong to no word. "-42" therefore colours just 42, and "1e-5" just
      // 5, because "1e" alone is no number.
      ++at;
    }
  }
  return spans;
}

LogLine log_line_of(std::string_view raw) {
  LogLine line{log_display_text(raw), {}};
  line.spans = log_spans_of(line.display);
  return line;
}

// Uses format_log_timestamp rather than log_display_text, so a search also finds text beyond the
// display cut.
std::vector<std::string> shown_log_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> shown;
  shown.reserve(lines.size());
  for (const auto line : lines) shown.push_back(format_log_timestamp(line));
  return shown;
}

std::expected<LogMatches, std::string> search_log_lines(const std::vector<std::string_view>& lines,
                                                        const std::vector<std::string>& shown, std::string_view needle,
                                                        bool regex) {
  std::unique_ptr<RE2> pattern;
  if (regex && !needle.empty()) {
    RE2::Options options;
    options.set_max_mem(static_cast<std::int64_t>(kLogRegexMemory));
    // RE2 would otherwise write a bad pattern to its log; the caller receives the message as the
    // error instead.
    options.set_log_errors(false);
    pattern = std::make_unique<RE2>(re2::StringPiece(needle.data(), needle.size()), options);
    if (!pattern->ok()) {
      if (pattern->error_code() == RE2::ErrorPatternTooLarge)
        return std::unexpected("Compiled regex exceeds size limit of " + std::to_string(kLogRegexMemory) + " bytes.");
      return std::unexpected(pattern->error());
    }
  }
  LogMatches out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool match = needle.empty();
    // `shown` is read by the index of `lines`, so it must have an entry for each line.
    // PartialMatch accepts a match anywhere in the line.
    if (!match) match = pattern ? RE2::PartialMatch(shown[i], *pattern) : contains(shown[i], needle);
    if (!match) continue;
    // Tests the list of matches, not the text: when the first match is an empty line the text is
    // still empty, yet a feed is needed before the second.
    if (!out.lines.empty()) out.filtered_text += '\n';
    out.filtered_text.append(lines[i]);
    out.lines.push_back(i);
  }
  return out;
}

}  // namespace korvane::kubernetes
