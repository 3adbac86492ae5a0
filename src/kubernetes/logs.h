#pragma once

// The logs of one container as the Logs tab keeps and shows them: the latest window of
// the retrieved text (512 KiB, 10,000 lines), its lines, each timestamp moved to +08:00
// and cut at 16 KiB for display, the stretches of a shown line that are highlighted, and
// the search over them (plain or RE2).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::kubernetes {

inline constexpr std::size_t kLogWindowBytes = 524'288;
inline constexpr std::size_t kLogWindowLines = 10'000;
inline constexpr std::size_t kLogLineDisplayBytes = 16'384;
inline constexpr std::size_t kLogRegexMemory = 1'048'576;

struct LogWindow {
  std::string_view text;  // a view into the retrieved text
  bool clipped = false;
};
LogWindow log_window(std::string_view text);

// At each line feed (a carriage return before it dropped); a final one starts no line.
std::vector<std::string_view> log_lines_of(std::string_view text);
// The leading RFC 3339 timestamp written at +08:00, the rest as it was.
std::string format_log_timestamp(std::string_view line);
// format_log_timestamp cut at 16 KiB on a character boundary, "…" after a cut.
std::string log_display_text(std::string_view line);

// What a highlighted stretch of a shown line is; the first four after the timestamp are
// levels, from the quietest.
enum class LogTokenKind : std::uint8_t { Timestamp, Debug, Info, Warning, Error, Key, String, Number, Keyword };
struct LogSpan {
  std::size_t start = 0;  // bytes of the shown text, end exclusive
  std::size_t end = 0;
  LogTokenKind kind = LogTokenKind::Timestamp;
  bool operator==(const LogSpan&) const = default;
};
// The level a word names, letter case aside ("warn", "ERROR"); none for any other word,
// also one that merely contains a level ("errors").
std::optional<LogTokenKind> log_level_of(std::string_view word);
// The highlighted stretches of a shown line, left to right: its leading timestamp, level
// words, JSON keys and strings, numbers and true/false/null.
std::vector<LogSpan> log_spans_of(std::string_view shown);

// One row of the line list: the line as shown (log_display_text) and its stretches.
struct LogLine {
  std::string display;
  std::vector<LogSpan> spans;
};
LogLine log_line_of(std::string_view raw);

struct LogMatches {
  std::vector<std::size_t> lines;  // indexes of the matching lines, in order
  std::string filtered_text;       // their raw text joined by line feeds
};
// What the search looks at: each line as shown (its timestamp at +08:00), made once per window.
std::vector<std::string> shown_log_lines(const std::vector<std::string_view>& lines);
// Every line for an empty needle; the engine's text for a pattern it cannot use. `shown`
// is shown_log_lines of `lines`.
std::expected<LogMatches, std::string> search_log_lines(const std::vector<std::string_view>& lines,
                                                        const std::vector<std::string>& shown, std::string_view needle,
                                                        bool regex);

}  // namespace korvane::kubernetes
