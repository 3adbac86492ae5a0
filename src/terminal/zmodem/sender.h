#pragma once

// The sending side of ZMODEM (an upload). The driver offers one file at a time, answers
// data_wanted() with bytes read from it at the offset asked for, and reads report() for
// the end of each file and of the session.
//
// Streaming: when the receiver takes data without a buffer limit (CANFDX and CANOVIO,
// buffer size 0) every `window`-th subpacket asks for an acknowledgement, and the sender
// runs at most two windows ahead of the last one, so that the line never waits for an
// answer; otherwise every subpacket waits for its own.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/zmodem/frame_reader.h"
#include "terminal/zmodem/wire.h"

namespace korvane::terminal::zmodem {

struct FileInfo {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> modified;
  std::uint32_t mode = 0100644;
};

class Sender {
 public:
  static constexpr std::size_t kOutgoingLimit = 2186;
  static constexpr std::size_t kPacket = 1024;
  static constexpr std::size_t kMaxName = 256;

  enum class Notice : std::uint8_t { None, FileFinished, SessionEnded, SessionAborted };
  struct Want {
    std::uint32_t offset = 0;
    std::size_t most = 0;
  };

  std::expected<void, Error> write_hex_header(const Header& header);
  std::expected<std::size_t, Error> feed(std::span<const std::uint8_t> input);
  Notice report();
  std::optional<Want> data_wanted() const;
  std::expected<void, Error> offer_file(const FileInfo& file);
  std::expected<void, Error> supply(std::span<const std::uint8_t> data);

  void set_window(std::uint32_t subpackets) { window_ = subpackets ? subpackets : 1; }
  bool ready_for_file() const { return state_ == State::Ready; }
  bool awaiting_first_rinit() const { return state_ == State::WaitRinit; }
  bool streaming() const;

  // Bytes waiting to go out; `raw` is set while they are the abort sequence.
  bool has_outgoing() const { return !outgoing_.empty(); }
  std::string take_outgoing() { return std::exchange(outgoing_, {}); }
  bool outgoing_raw() const { return state_ == State::Aborted; }
  void abort(std::string_view raw);

 private:
  enum class State : std::uint8_t { WaitRinit, Ready, Offered, Streaming, EofSent, FinSent, Aborted, Over };
  void on_header(const FrameReader::HeaderRead& h);
  void queue_header(const Header& h, bool binary);
  void start_data(std::uint32_t offset);

  FrameReader reader_;
  State state_ = State::WaitRinit;
  Notice notice_ = Notice::None;
  std::uint8_t receiver_flags_ = 0;
  std::uint16_t receiver_buffer_ = 0;
  bool escape_control_ = false;
  bool crc32_ = false;
  std::uint32_t window_ = 4;
  std::uint32_t in_window_ = 0;
  std::uint32_t acked_ = 0;  // the receiver's position in its last acknowledgement
  bool awaiting_ack_ = false;
  std::uint64_t size_ = 0;
  std::uint32_t position_ = 0;
  std::string offer_bytes_;  // the last ZFILE with its information, sent again when asked
  std::string outgoing_;
};

}  // namespace korvane::terminal::zmodem
