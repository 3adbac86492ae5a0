#include "assistant/answer_pieces.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/unicode.h"
#include "base/unicode_marks.h"

namespace korvane::assistant {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// How good a place to cut a line before byte `i` is; higher is better.
enum class CutPlace { None, Boundary, BeforeLetter, AfterMark, AfterSpace, AfterSentence };

// The character before `i`, or 0 at the start.
char32_t char_before(std::string_view text, std::size_t i) {
  if (i > 0 && static_cast<unsigned char>(text[i - 1]) < 0x80) return static_cast<unsigned char>(text[i - 1]);
  std::size_t at = i;
  while (at > 0 && i - at < 4 && is_continuation(static_cast<unsigned char>(text[at - 1]))) --at;
  if (at == 0) return 0;
  --at;
  return base::next_char_lossy(text, at);
}

bool ends_sentence(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F';
}

// A word's first character: an ASCII letter or a character beyond ASCII that does not
// join the one before it (a combining mark, a joined emoji, a variation).
bool starts_word(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
  std::size_t at = i;
  const char32_t c = base::next_char_lossy(text, at);
  return !base::is_unicode_combining_mark(c) && char_before(text, i) != U'\u200D';
}

// In code a word may hold any mark: the best cut follows a space, then a punctuation mark
// (`;`, `|`, `)`...), then any character.
CutPlace code_place_before(std::string_view text, std::size_t i) {
  if (is_continuation(static_cast<unsigned char>(text[i]))) return CutPlace::None;
  const char32_t before = char_before(text, i);
  if (before == U' ' || before == U'\t') return CutPlace::AfterSpace;
  const bool punctuation = before < 0x80 && std::ispunct(static_cast<int>(before));
  return punctuation ? CutPlace::AfterMark : CutPlace::Boundary;
}

CutPlace place_before(std::string_view text, std::size_t i, bool in_span) {
  if (is_continuation(static_cast<unsigned char>(text[i]))) return CutPlace::None;
  if (in_span || !starts_word(text, i)) return CutPlace::Boundary;
  const char32_t before = char_before(text, i);
  if (before == U' ') {
    const char32_t end = i >= 2 ? char_before(text, i - 1) : 0;
    return ends_sentence(end) ? CutPlace::AfterSentence : CutPlace::AfterSpace;
  }
  return ends_sentence(before) && before > 0x7F ? CutPlace::AfterSentence : CutPlace::BeforeLetter;
}

}  // namespace

void PieceCutter::read(std::string_view markdown) {
  seen_ = markdown.size();
  while (at_ < markdown.size()) {
    // A long line is searched once, not again at each read.
    const std::size_t newline = markdown.find('\n', std::max(at_, searched_));
    searched_ = newline == std::string_view::npos ? markdown.size() : newline;
    const std::size_t limit = line_limit();
    const bool too_long = newline == std::string_view::npos ? markdown.size() >= limit : newline + 1 > limit;
    if (too_long && cut_long_line(markdown)) continue;
    if (newline == std::string_view::npos) return;
    lines_.take(markdown.substr(at_, newline - at_));
    at_ = newline + 1;
    in_span_ = false;
    const std::size_t held = at_ - start_;
    if ((lines_.at_block_end() && held >= kPieceBytes) || held >= kMaxPieceBytes) cut(markdown, at_);
  }
}

std::size_t PieceCutter::line_limit() const {
  return std::min(start_ + kMaxPieceBytes, std::max(at_, start_) + kLinePieceBytes);
}

bool PieceCutter::cut_long_line(std::string_view markdown) {
  if (at_ >= start_ + kPieceBytes) {
    cut(markdown, at_);
    return true;
  }
  const std::size_t limit = line_limit();
  // A line that was cut before cannot open or close a fence.
  if (at_ >= start_ && base::starts_with_fence_run(markdown.substr(at_, limit - at_))) return false;
  // Backticks open and close code spans, which a cut would break; code has none.
  const bool code = lines_.in_fence();
  bool in_span = !code && start_ > at_ && in_span_;
  const std::size_t from = std::max(at_, start_);
  // Without a backtick in the way, the best place to cut is the last one of its kind, so the
  // search runs from the end and stops at the first sentence end it meets.
  if (code || markdown.substr(from, limit - from).find('`') == std::string_view::npos) {
    std::size_t best = limit;
    auto best_place = CutPlace::None;
    const CutPlace enough = code ? CutPlace::AfterSpace : CutPlace::AfterSentence;
    for (std::size_t i = limit; i-- > start_ + kPieceBytes && best_place != enough;) {
      const CutPlace place = code ? code_place_before(markdown, i) : place_before(markdown, i, in_span);
      if (place > best_place) best = i, best_place = place;
    }
    cut(markdown, best);
    in_span_ = in_span;
    return true;
  }
  std::size_t best = limit;
  bool best_in_span = in_span;
  auto best_place = CutPlace::None;
  for (std::size_t i = from; i < limit; ++i) {
    if (i >= start_ + kPieceBytes) {
      const CutPlace place = place_before(markdown, i, in_span);
      if (place != CutPlace::None && place >= best_place) {
        best = i, best_place = place, best_in_span = in_span;
      }
    }
    if (!code && markdown[i] == '`') in_span = !in_span;
  }
  if (best_place == CutPlace::None) best_in_span = in_span;
  cut(markdown, best);
  in_span_ = best_in_span;
  return true;
}

void PieceCutter::cut(std::string_view markdown, std::size_t end) {
  // A cut at a line's end leaves at_ past it; one inside the line at at_ falls after it.
  const bool inside_line = end > at_;
  AnswerPiece piece{.text = std::move(reopen_), .starts_inside_line = inside_line_, .ends_inside_line = inside_line};
  inside_line_ = inside_line;
  piece.text.append(markdown.substr(start_, end - start_));
  reopen_.clear();
  if (lines_.in_fence()) {
    if (!piece.text.ends_with('\n')) piece.text += '\n';
    piece.text += lines_.closing_line() + "\n";
    reopen_ = lines_.fence_line() + "\n";
  }
  pieces_.push_back(std::move(piece));
  start_ = end;
}

AnswerPiece PieceCutter::open_piece(std::string_view markdown) const {
  if (start_ >= markdown.size()) return {};
  return {.text = reopen_ + std::string(markdown.substr(start_)), .starts_inside_line = inside_line_};
}

std::vector<AnswerPiece> answer_pieces(std::string_view markdown) {
  PieceCutter cutter;
  cutter.read(markdown);
  std::vector<AnswerPiece> pieces = cutter.pieces();
  if (auto open = cutter.open_piece(markdown); !open.text.empty() || pieces.empty()) pieces.push_back(std::move(open));
  return pieces;
}

}  // namespace korvane::assistant
