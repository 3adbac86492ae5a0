/*
 * Drives an upload as a state machine that does no I/O itself: feed() passes received bytes
 * through the frame reader, and on_header() moves the state and queues replies in outgoing_. A
 * file goes from Ready through offer_file() to Offered, and the receiver's ZRPOS starts the data
 * through start_data(). From then on the driver alternates between data_wanted(), supply() and
 * take_outgoing() until ZEOF is queued, and the receiver's next ZRINIT returns the state to Ready.
 * Outcomes wait in the single notice_, and feed() takes no input until report() has collected it.
 */
#include "terminal/zmodem/sender.h"

#include <algorithm>
#include <cstdio>

namespace korvane::terminal::zmodem {

bool Sender::streaming() const {
  return (receiver_flags_ & kCanFdx) && (receiver_flags_ & kCanOvio) && receiver_buffer_ == 0;
}

// The size check comes before the state change, so a Backpressure refusal leaves the session as it
// was and the call can be repeated after take_outgoing(). ZFIN is accepted from FinSent too, so
// that it can be sent again.
std::expected<void, Error> Sender::write_hex_header(const Header& h) {
  std::string bytes;
  append_hex_header(bytes, h);
  if (outgoing_.size() + bytes.size() > kOutgoingLimit) return std::unexpected(Error{Error::Backpressure});
  if (h.type == Frame::Fin) {
    if (state_ != State::Ready && state_ != State::FinSent) return std::unexpected(Error{Error::InvalidState});
    state_ = State::FinSent;
  }
  outgoing_ += bytes;
  return {};
}

void Sender::queue_header(const Header& h, bool binary) {
  if (binary)
    append_binary_header(outgoing_, h, crc32_, escape_control_);
  else
    append_hex_header(outgoing_, h);
}

void Sender::abort(std::string_view raw) {
  outgoing_ += raw;
  state_ = State::Aborted;
  notice_ = Notice::None;
}

// An abort is announced only once take_outgoing() has emptied the queue, so the driver does not
// end the session with the cancel bytes still unsent. Moving to Over makes that notice come once.
Sender::Notice Sender::report() {
  if (state_ == State::Aborted && outgoing_.empty()) {
    state_ = State::Over;
    return Notice::SessionAborted;
  }
  return std::exchange(notice_, Notice::None);
}

// May take less than the whole input: it stops behind the header that raised a notice, and the
// caller passes the rest again after report(). Reading on could let a second header overwrite the
// first notice.
std::expected<std::size_t, Error> Sender::feed(std::span<const std::uint8_t> input) {
  std::size_t total = 0;
  while (total < input.size() && notice_ == Notice::None && state_ != State::Aborted && state_ != State::Over) {
    std::size_t used = 0;
    auto r = reader_.read(input.subspan(total), used);
    total += used;
    if (!r) return std::unexpected(r.error());
    if (auto* h = std::get_if<FrameReader::HeaderRead>(&*r)) on_header(*h);
  }
  return total;
}

// Starts or rewinds the data. acked_ and position_ begin equal, which keeps acked_ <= position_ as
// the clamp in on_header() requires. An offset at the end, such as 0 in an empty file, goes
// straight to ZEOF, because supply() refuses empty data.
void Sender::start_data(std::uint32_t offset) {
  position_ = offset;
  acked_ = offset;
  in_window_ = 0;
  awaiting_ack_ = false;
  if (offset >= size_) {
    queue_header(Header::at(Frame::Eof, std::uint32_t(size_)), true);
    state_ = State::EofSent;
    return;
  }
  queue_header(Header::at(Frame::Data, offset), true);
  state_ = State::Streaming;
}

void Sender::on_header(const FrameReader::HeaderRead& r) {
  const Header& h = r.header;
  switch (h.type) {
    case Frame::RInit:
      receiver_flags_ = h.zf0();
      // Low byte first: flags 0x00 and 0x04 give a buffer of 1024, and any value but 0 turns
      // streaming off.
      receiver_buffer_ = std::uint16_t(h.flags[0] | h.flags[1] << 8);
      crc32_ = (receiver_flags_ & kCanFc32) != 0;
      // Only ever switched on: a later ZRINIT without the flag leaves escaping in force.
      if (receiver_flags_ & kEscCtl) escape_control_ = true;
      if (state_ == State::WaitRinit) {
        state_ = State::Ready;
      } else if (state_ == State::EofSent) {
        state_ = State::Ready;
        notice_ = Notice::FileFinished;
      }
      // While an offer waits for its answer a ZRINIT is the late reply to our ZRQINIT:
      // offering again would draw a second answer for the next file.
      break;
    case Frame::Nak:
      if (state_ == State::Offered) outgoing_ += offer_bytes_;
      break;
    case Frame::RPos:
      if (state_ == State::Offered || state_ == State::Streaming || state_ == State::EofSent) start_data(h.position());
      break;
    case Frame::Skip:
      if (state_ == State::Offered || state_ == State::Streaming || state_ == State::EofSent) {
        state_ = State::Ready;
        notice_ = Notice::FileFinished;
      }
      break;
    case Frame::Ack:
      if (state_ == State::Streaming && streaming()) {
        // With acked_ at 4096 and position_ at 8192, a late acknowledgement of 2048 changes
        // nothing and one of 9000 counts as 8192.
        acked_ = std::clamp(h.position(), acked_, position_);
      } else if (state_ == State::Streaming && awaiting_ack_) {
        awaiting_ack_ = false;
        in_window_ = 0;
        // A subpacket that waited on its own ended the frame: open a new one.
        if (!streaming()) queue_header(Header::at(Frame::Data, position_), true);
      }
      break;
    case Frame::Fin:
      if (state_ == State::FinSent) {
        outgoing_ += "OO";
        state_ = State::Over;
        notice_ = Notice::SessionEnded;
      }
      break;
    case Frame::Challenge: queue_header(Header{Frame::Ack, h.flags}, false); break;
    case Frame::Abort:
    case Frame::FErr:
    case Frame::Can:
      state_ = State::Over;
      notice_ = Notice::SessionAborted;
      break;
    default: break;
  }
}

// Holding back while bytes are queued makes the driver send each subpacket before it reads the
// next. When streaming with the default window of 4, it pauses at 8192 unacknowledged bytes.
std::optional<Sender::Want> Sender::data_wanted() const {
  if (state_ != State::Streaming || awaiting_ack_ || !outgoing_.empty() || position_ >= size_) return std::nullopt;
  // While the acknowledgement of one window travels, the next goes out.
  if (streaming() && position_ - acked_ >= 2 * window_ * kPacket) return std::nullopt;
  return Want{position_, kPacket};
}

std::expected<void, Error> Sender::offer_file(const FileInfo& file) {
  if (file.name.size() > kMaxName) return std::unexpected(Error{Error::OutOfMemory});
  if (state_ != State::Ready) return std::unexpected(Error{Error::InvalidState});
  std::string info = file.name;
  info.push_back('\0');
  char fields[96];
  // The size is decimal, the time and mode octal: size 1000, time 8 and the default mode give
  // "1000 10 100644 0 0 0". An unset time is sent as 0.
  std::snprintf(fields, sizeof fields, "%llu %llo %o 0 0 0", static_cast<unsigned long long>(file.size),
                static_cast<unsigned long long>(file.modified.value_or(0)), unsigned(file.mode));
  info += fields;
  info.push_back('\0');
  offer_bytes_.clear();
  append_binary_header(offer_bytes_, Header{Frame::File, {0, 0, 0, 0}}, crc32_, escape_control_);
  append_subpacket(offer_bytes_, std::span(reinterpret_cast<const std::uint8_t*>(info.data()), info.size()), kCrcW,
                   crc32_, escape_control_);
  outgoing_ += offer_bytes_;
  size_ = file.size;
  position_ = 0;
  state_ = State::Offered;
  return {};
}

std::expected<void, Error> Sender::supply(std::span<const std::uint8_t> data) {
  if (!data_wanted() || data.size() > kPacket || data.empty()) return std::unexpected(Error{Error::InvalidState});
  position_ += std::uint32_t(data.size());
  if (position_ >= size_) {
    append_subpacket(outgoing_, data, kCrcE, crc32_, escape_control_);
    queue_header(Header::at(Frame::Eof, position_), true);
    state_ = State::EofSent;
    return {};
  }
  std::uint8_t end = kCrcW;
  // With a window of 4, subpackets one to three end in kCrcG and the fourth in kCrcQ, which
  // restarts the count.
  if (streaming()) {
    end = ++in_window_ >= window_ ? kCrcQ : kCrcG;
    if (end == kCrcQ) in_window_ = 0;
  }
  if (end == kCrcW) awaiting_ack_ = true;
  append_subpacket(outgoing_, data, end, crc32_, escape_control_);
  return {};
}

}  // namespace korvane::terminal::zmodem
