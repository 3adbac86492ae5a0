#pragma once

// The receiving side of ZMODEM (a download): answers the sender's headers, hands out the
// offered files and their data, and acknowledges what the driver has written.
//
//   Receiver r;  r.write_hex_header(ZRINIT ...);
//   loop: while (auto e = r.poll(); !Nothing) act on e;  then r.feed(input)
//
// feed() stops taking input while an event waits, so data is never read ahead of what
// the driver has consumed; mark_consumed() after each Data event lets it go on.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "terminal/zmodem/frame_reader.h"
#include "terminal/zmodem/wire.h"

namespace korvane::terminal::zmodem {

// What a ZFILE announces; the name is the sender's bytes as they came.
struct FileOffer {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> modified;  // Unix seconds
};

namespace receiver_event {
struct Nothing {};
struct Offered {
  FileOffer file;
};
struct Data {
  std::span<const std::uint8_t> bytes;  // at most 1024; valid until mark_consumed
};
struct FileComplete {};
struct SessionComplete {};
struct SessionAborted {};
struct Send {
  std::string bytes;
};
}  // namespace receiver_event

using ReceiverEvent =
    std::variant<receiver_event::Nothing, receiver_event::Offered, receiver_event::Data, receiver_event::FileComplete,
                 receiver_event::SessionComplete, receiver_event::SessionAborted, receiver_event::Send>;

class Receiver {
 public:
  static constexpr std::size_t kOutgoingLimit = 2186;
  static constexpr std::size_t kDataChunk = 1024;
  static constexpr std::size_t kMaxName = 256;

  std::expected<void, Error> write_hex_header(const Header& header);
  std::expected<std::size_t, Error> feed(std::span<const std::uint8_t> input);
  ReceiverEvent poll();
  std::expected<void, Error> mark_consumed(std::size_t n);
  // Queues `raw` as it stands; the next polls send it and report the session aborted.
  void abort(std::string_view raw);
  // Still waiting for the first file, with nothing to send: the ZRINIT may have been lost.
  bool opening() const { return state_ == State::Opening && !seen_file_ && outgoing_.empty(); }
  std::string take_outgoing() { return std::exchange(outgoing_, {}); }
  // After a quiet spell: asks again for what it waits for.
  void repeat_request();

 private:
  enum class State : std::uint8_t { Opening, SInit, FileInfo, InFile, Data, Finished, Aborted, Over };
  enum class Pending : std::uint8_t { None, Offered, Data, FileComplete, SessionComplete, SessionAborted };

  std::expected<void, Error> on_header(const FrameReader::HeaderRead& h);
  std::expected<void, Error> on_packet(std::uint8_t end);
  std::expected<void, Error> on_file_info();
  void queue(const Header& h);
  Error request_again(Error e);

  FrameReader reader_;
  State state_ = State::Opening;
  Pending pending_ = Pending::None;
  bool seen_file_ = false;
  bool resending_offer_ = false;
  Header rinit_{Frame::RInit, {0, 0, 0, kCanFdx | kCanOvio | kCanFc32}};
  std::uint32_t position_ = 0;
  std::uint8_t data_end_ = 0;
  std::size_t data_offset_ = 0;
  FileOffer offer_;
  std::string outgoing_;
};

}  // namespace korvane::terminal::zmodem
