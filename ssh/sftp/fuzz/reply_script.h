#pragma once

// The server side of the SFTP fuzz targets: a fuzz input read as a script of replies.
// Each whole request the client writes is answered with the script's next reply,
// carrying that request's id (or, when the script asks, another one), so that the
// runs get past the id match into the client's reading of each reply.
//
// A reply in the script: a selector byte (low three bits: STATUS, HANDLE, DATA, NAME,
// ATTRS, VERSION, the body's first byte as the type, or the body as raw bytes without a
// packet frame; bit 3: a reply with another id first; bit 4: the reply again after
// itself; bits 5-7: how small the pieces are that the server hands over), two length
// bytes, then the body after the id.
//
// A request still waiting when nothing else can happen (a raw reply left half a packet,
// or a reply for another id) gets the next reply as well, in place of the reply limit:
// a run then never waits on a clock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ssh/sftp/wire.h"
#include "testsupport/fuzz_check.h"

namespace korvane::ssh::sftp::fuzz {

class ReplyScript {
 public:
  // `fixed_version`: INIT gets VERSION 3 and takes nothing of the script, for targets
  // that fuzz what comes after the start.
  explicit ReplyScript(std::span<const std::uint8_t> script, bool fixed_version = false)
      : script_(script), fixed_version_(fixed_version) {}

  // Bytes the client wrote; each request they complete is answered into pending().
  void take_written(std::span<const std::uint8_t> bytes) {
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (written_.size() - at >= 5) {
      const std::uint32_t length = be32(written_.data() + at);
      FUZZ_CHECK(length >= 1 && length <= 256 * 1024);  // the client writes what a server reads
      if (written_.size() - at < 4 + std::size_t{length}) break;
      const std::uint8_t type = written_[at + 4];
      const std::uint32_t id = type == fxp::kInit || length < 5 ? 0 : be32(written_.data() + at + 5);
      at += 4 + length;
      last_ = {type, id};
      answer(type, id);
    }
    written_.erase(written_.begin(), written_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // The last request answered again; false once the script is over or before any request.
  bool answer_again() {
    if (over() || !last_ || (fixed_version_ && last_->first == fxp::kInit)) return false;
    answer(last_->first, last_->second);
    return true;
  }

  // Every reply has been given: the server hangs up once the pending bytes are out.
  bool over() const { return at_ >= script_.size(); }
  bool has_pending() const { return sent_ < out_.size(); }
  // The next piece to hand over, at most `room` bytes; consumed by taken().
  std::span<const std::uint8_t> next_piece(std::size_t room) const {
    const std::size_t n = std::min({room, out_.size() - sent_, piece_});
    return std::span(out_).subspan(sent_, n);
  }
  void taken(std::size_t n) {
    sent_ += n;
    if (sent_ == out_.size()) out_.clear(), sent_ = 0;
  }

 private:
  static std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
  std::uint8_t next() { return over() ? 0 : script_[at_++]; }
  void put32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(std::uint8_t(v >> shift));
  }

  void answer(std::uint8_t request, std::uint32_t id) {
    if (fixed_version_ && request == fxp::kInit) {
      put32(5);
      out_.push_back(fxp::kVersion);
      put32(3);
      return;
    }
    if (over()) return;
    const std::uint8_t pick = next();
    std::size_t length = next();
    length |= std::size_t(next()) << 8;
    length = std::min(length, script_.size() - at_);
    const auto body = script_.subspan(at_, length);
    at_ += length;
    piece_ = (pick >> 5) == 0 ? SIZE_MAX : std::size_t(1) << ((pick >> 5) * 2);
    static constexpr std::uint8_t kTypes[] = {fxp::kStatus, fxp::kHandle, fxp::kData,
                                              fxp::kName,   fxp::kAttrs,  fxp::kVersion};
    if ((pick & 7) == 7) {
      out_.insert(out_.end(), body.begin(), body.end());
      return;
    }
    const bool version = request == fxp::kInit;
    const std::uint8_t type = (pick & 7) == 6 ? (body.empty() ? 0 : body[0]) : kTypes[pick & 7];
    const auto emit = [&](std::uint32_t with_id) {
      put32(std::uint32_t(1 + (version ? 0 : 4) + body.size()));
      out_.push_back(version && (pick & 7) == 0 ? fxp::kVersion : type);
      if (!version) put32(with_id);
      out_.insert(out_.end(), body.begin(), body.end());
    };
    if (pick & 8) emit(id + 1);  // for no request, or for one still to come
    emit(id);
    if (pick & 0x10) emit(id);  // once more, after its request was answered
  }

  std::span<const std::uint8_t> script_;
  bool fixed_version_;
  std::size_t at_ = 0;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> out_;
  std::size_t sent_ = 0;  // of out_, so that small pieces cost no moves
  std::size_t piece_ = SIZE_MAX;
  std::optional<std::pair<std::uint8_t, std::uint32_t>> last_;
};

}  // namespace korvane::ssh::sftp::fuzz
