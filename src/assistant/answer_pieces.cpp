#include "assistant/answer_pieces.h"

#include <utility>

namespace korvane::assistant {

void PieceCutter::read(std::string_view markdown) {
  seen_ = markdown.size();
  while (at_ < markdown.size()) {
    const std::size_t newline = markdown.find('\n', at_);
    if (newline == std::string_view::npos) return;
    lines_.take(markdown.substr(at_, newline - at_));
    at_ = newline + 1;
    const std::size_t held = at_ - start_;
    if ((lines_.at_block_end() && held >= kPieceBytes) || held >= kMaxPieceBytes) cut(markdown, at_);
  }
}

void PieceCutter::cut(std::string_view markdown, std::size_t end) {
  AnswerPiece piece{.text = std::move(reopen_)};
  piece.text.append(markdown.substr(start_, end - start_));
  reopen_.clear();
  if (lines_.in_fence()) {
    piece.text += lines_.closing_line() + "\n";
    reopen_ = lines_.fence_line() + "\n";
  }
  pieces_.push_back(std::move(piece));
  start_ = end;
}

std::string PieceCutter::open_piece(std::string_view markdown) const {
  if (start_ >= markdown.size()) return {};
  return reopen_ + std::string(markdown.substr(start_));
}

std::vector<AnswerPiece> answer_pieces(std::string_view markdown) {
  PieceCutter cutter;
  cutter.read(markdown);
  std::vector<AnswerPiece> pieces = cutter.pieces();
  if (auto open = cutter.open_piece(markdown); !open.empty() || pieces.empty()) pieces.push_back({std::move(open)});
  return pieces;
}

}  // namespace korvane::assistant
