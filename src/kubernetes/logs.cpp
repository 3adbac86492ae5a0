#include "kubernetes/logs.h"

#include <re2/re2.h>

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

// The end of the first token: the first white space (ASCII, NEL, NBSP and the Unicode spaces).
std::size_t first_token_end(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return i;
    if (c >= 0xC2 && i + 1 < line.size()) {
      std::string_view rest = line.substr(i);
      for (const std::string_view space :
           {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
            "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"})
        if (rest.starts_with(space)) return i;
    }
  }
  return line.size();
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

LogWindow log_window(std::string_view text) {
  const std::size_t length = text.size();
  std::size_t start = 0;
  if (length > kLogWindowBytes) {
    start = boundary_at_or_after(text, length - kLogWindowBytes);
    if (start > 0 && text[start - 1] != '\n') {
      const auto feed = text.find('\n', start);
      if (feed != std::string_view::npos && feed + 1 < length) start = feed + 1;
    }
  }
  std::string_view window = text.substr(start);
  const std::size_t count = log_lines_of(window).size();
  if (count > kLogWindowLines) {
    std::size_t skip = count - kLogWindowLines;
    std::size_t at = 0;
    while (skip-- > 0) at = window.find('\n', at) + 1;
    start += at;
  }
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
  return rfc3339_at_plus8(*time) + std::string(line.substr(end));
}

std::string log_display_text(std::string_view line) {
  std::string display = format_log_timestamp(line);
  if (display.size() <= kLogLineDisplayBytes) return display;
  display.resize(boundary_at_or_before(display, kLogLineDisplayBytes));
  return display + "\u2026";
}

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
    if (!match) match = pattern ? RE2::PartialMatch(shown[i], *pattern) : contains(shown[i], needle);
    if (!match) continue;
    if (!out.lines.empty()) out.filtered_text += '\n';
    out.filtered_text.append(lines[i]);
    out.lines.push_back(i);
  }
  return out;
}

}  // namespace korvane::kubernetes
