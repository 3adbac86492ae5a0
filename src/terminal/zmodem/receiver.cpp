/*
 * Runs the receiving side of a ZMODEM session as a state machine that does no I/O of its own.
 * feed() passes input to the frame reader and acts on what it finds until the input ends or an
 * event is pending. poll() hands out queued answers before that event and makes some of the state
 * changes itself, so the caller has to alternate the two. File data stays in the reader's buffer
 * until mark_consumed() has covered it; only then does position_ advance, the place from which
 * damaged data is requested again.
 */
#include "terminal/zmodem/receiver.h"

#include <algorithm>
#include <charconv>

namespace korvane::terminal::zmodem {
namespace {

// Takes the next space-separated field off the front: "3000 144" yields "3000" and leaves " 144".
// At the end of the text the result is empty, which callers read as a field that was not sent.
std::string_view next_field(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::size_t end = rest.find_first_of(" ");
  std::string_view field = rest.substr(0, end);
  rest.remove_prefix(field.size());
  return field;
}

template <class T>
std::optional<T> parse_number(std::string_view s, int base) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The whole field has to be a number in range: "12x", an empty field and an overflow all give
  // none.
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::expected<void, Error> Receiver::write_hex_header(const Header& h) {
  std::string bytes;
  append_hex_header(bytes, h);
  // A header that does not fit is refused whole, leaving the buffer and rinit_ as they were, so
  // the caller can try again after poll() has emptied the buffer.
  if (outgoing_.size() + bytes.size() > kOutgoingLimit) return std::unexpected(Error{Error::Backpressure});
  outgoing_ += bytes;
  // Kept because it is sent again on request, on a repeat and after each file.
  if (h.type == Frame::RInit) rinit_ = h;
  return {};
}

void Receiver::queue(const Header& h) {
  // A full buffer already holds an answer; the other end asks again if it needs more.
  std::string bytes;
  append_hex_header(bytes, h);
  if (outgoing_.size() + bytes.size() <= kOutgoingLimit) outgoing_ += bytes;
}

// Replaces any pending event. poll() empties outgoing_ first, so the raw bytes go out before
// SessionAborted is reported.
void Receiver::abort(std::string_view raw) {
  outgoing_ += raw;
  state_ = State::Aborted;
  pending_ = Pending::SessionAborted;
}

void Receiver::repeat_request() {
  // An unsent answer is still waiting here, so a repeat would only duplicate it.
  if (state_ == State::Opening && !outgoing_.empty()) return;
  if (state_ == State::Opening)
    queue(rinit_);
  else if (state_ == State::InFile || state_ == State::Data)
    queue(Header::at(Frame::RPos, position_));
}

Error Receiver::request_again(Error e) {
  // Damage: ask for the data again from where it went wrong.
  switch (state_) {
    case State::InFile:
    case State::Data:
      // Back in InFile, the next Data header that starts at position_ is accepted.
      state_ = State::InFile;
      pending_ = Pending::None;
      queue(Header::at(Frame::RPos, position_));
      break;
    case State::FileInfo:
      state_ = State::Opening;
      queue(Header{Frame::Nak, {}});
      break;
    case State::SInit: state_ = State::Opening; break;
    default: break;
  }
  return e;
}

std::expected<std::size_t, Error> Receiver::feed(std::span<const std::uint8_t> input) {
  std::size_t total = 0;
  // Stopping at a pending event also protects its data, since another read would clear the packet
  // the event points into. The count returned may thus fall short of the input; the caller polls
  // and then feeds the rest.
  while (total < input.size() && pending_ == Pending::None &&
         (state_ != State::Finished && state_ != State::Aborted && state_ != State::Over)) {
    std::size_t used = 0;
    auto r = reader_.read(input.subspan(total), used);
    total += used;
    if (!r) return std::unexpected(request_again(r.error()));
    std::expected<void, Error> ok;
    if (auto* h = std::get_if<FrameReader::HeaderRead>(&*r))
      ok = on_header(*h);
    else if (auto* p = std::get_if<FrameReader::PacketRead>(&*r))
      ok = on_packet(p->end);
    if (!ok) return std::unexpected(request_again(ok.error()));
  }
  return total;
}

std::expected<void, Error> Receiver::on_header(const FrameReader::HeaderRead& h) {
  switch (h.header.type) {
    case Frame::RqInit:
      if (state_ == State::Opening) queue(rinit_);
      break;
    case Frame::SInit:
      state_ = State::SInit;
      reader_.expect_subpacket(h.crc32);
      break;
    case Frame::File:
      // An accepted file with nothing consumed yet may be offered again if the sender missed our
      // RPos; on_file_info() compares the names.
      resending_offer_ = state_ == State::InFile && position_ == 0;
      state_ = State::FileInfo;
      reader_.expect_subpacket(h.crc32);
      break;
    case Frame::Data:
      // Without expect_subpacket() the reader keeps seeking, so the data behind an unwanted or
      // misplaced header is skipped as noise.
      if (state_ != State::InFile) break;
      if (h.header.position() != position_) {
        queue(Header::at(Frame::RPos, position_));
        break;
      }
      state_ = State::Data;
      reader_.expect_subpacket(h.crc32);
      break;
    case Frame::Eof:
      // An end at another place went out before our reposition; the sender repeats it.
      if (state_ == State::InFile && h.header.position() == position_) pending_ = Pending::FileComplete;
      break;
    case Frame::Fin:
      // Queued before the event is set, so poll() sends this answer ahead of SessionComplete.
      queue(Header{Frame::Fin, {}});
      state_ = State::Finished;
      pending_ = Pending::SessionComplete;
      break;
    case Frame::Abort:
    case Frame::FErr:
    case Frame::Can:
      state_ = State::Aborted;
      pending_ = Pending::SessionAborted;
      break;
    case Frame::FreeCnt: queue(Header::at(Frame::Ack, 0xFFFFFFFFu)); break;
    case Frame::Challenge: queue(Header{Frame::Ack, h.header.flags}); break;
    case Frame::Command:
      // Commands from the other end are never run.
      return std::unexpected(Error{Error::Unsupported});
    default: break;
  }
  return {};
}

std::expected<void, Error> Receiver::on_packet(std::uint8_t end) {
  switch (state_) {
    case State::SInit:
      state_ = State::Opening;
      queue(Header::at(Frame::Ack, 1));
      return {};
    case State::FileInfo:
      // The other two markers would leave the reader expecting more data where the next header is
      // due.
      if (end != kCrcW && end != kCrcE) return std::unexpected(Error{Error::MalformedPacket, end});
      return on_file_info();
    case State::Data:
      data_end_ = end;
      data_offset_ = 0;
      pending_ = Pending::Data;
      // An empty subpacket raises no Data event, but its end marker still has to be acted on, so
      // it is consumed at once.
      if (reader_.packet().empty()) return mark_consumed(0);
      return {};
    default: return {};
  }
}

std::expected<void, Error> Receiver::on_file_info() {
  const auto& p = reader_.packet();
  std::string_view info(reinterpret_cast<const char*>(p.data()), p.size());
  std::size_t nul = info.find('\0');
  if (nul == std::string_view::npos || nul == 0 || nul > kMaxName)
    return std::unexpected(Error{Error::MalformedFilename});
  FileOffer offer;
  offer.name = std::string(info.substr(0, nul));
  std::string_view rest = info.substr(nul + 1);
  rest = rest.substr(0, rest.find('\0'));
  // For "3000 144 100644" the size is 3000 and the time, which is octal, is 100; later fields are
  // not read. A missing size is accepted, but a malformed one rejects the offer. A bad, zero or
  // too large time is just left unset.
  if (auto f = next_field(rest); !f.empty()) {
    offer.size = parse_number<std::uint64_t>(f, 10);
    if (!offer.size) return std::unexpected(Error{Error::MalformedFileSize});
    if (auto m = next_field(rest); !m.empty()) {
      if (auto t = parse_number<std::uint64_t>(m, 8); t && *t > 0 && *t <= 0xFFFFFFFFu)
        offer.modified = std::uint32_t(*t);
    }
  }
  if (resending_offer_ && offer.name == offer_.name) {
    // Our reposition was lost and the sender offers the same file again.
    state_ = State::InFile;
    // No second Offered event is raised, so the caller keeps working on the file it already has.
    queue(Header::at(Frame::RPos, 0));
    return {};
  }
  seen_file_ = true;
  offer_ = std::move(offer);
  pending_ = Pending::Offered;
  return {};
}

ReceiverEvent Receiver::poll() {
  if (!outgoing_.empty()) return receiver_event::Send{std::exchange(outgoing_, {})};
  switch (pending_) {
    case Pending::None: return receiver_event::Nothing{};
    case Pending::Offered:
      // Polling the offer is what accepts it: the RPos queued here goes out with the next poll and
      // starts the data.
      pending_ = Pending::None;
      position_ = 0;
      state_ = State::InFile;
      queue(Header::at(Frame::RPos, 0));
      return receiver_event::Offered{offer_};
    case Pending::Data: {
      const auto& p = reader_.packet();
      std::size_t n = std::min(kDataChunk, p.size() - data_offset_);
      // pending_ stays set, so the same bytes come back on each poll until mark_consumed() takes
      // them. The span points into the reader's packet and must not be used after the next feed().
      return receiver_event::Data{std::span(p.data() + data_offset_, n)};
    }
    case Pending::FileComplete:
      pending_ = Pending::None;
      state_ = State::Opening;
      queue(rinit_);
      return receiver_event::FileComplete{};
    case Pending::SessionComplete:
      pending_ = Pending::None;
      state_ = State::Over;
      return receiver_event::SessionComplete{};
    case Pending::SessionAborted:
      pending_ = Pending::None;
      state_ = State::Over;
      return receiver_event::SessionAborted{};
  }
  return receiver_event::Nothing{};
}

std::expected<void, Error> Receiver::mark_consumed(std::size_t n) {
  if (pending_ != Pending::Data) return std::unexpected(Error{Error::InvalidState});
  const std::size_t size = reader_.packet().size();
  // Checked before anything changes, so a count that is too large leaves the position intact.
  if (n > size - data_offset_) return std::unexpected(Error{Error::InvalidState});
  data_offset_ += n;
  position_ += std::uint32_t(n);
  // A 3000-byte subpacket at position 0 may be taken as 1500 and 1500. The first call returns here
  // with the event still pending; the second reaches position 3000, and a kCrcW marker then queues
  // an Ack for 3000.
  if (data_offset_ < size) return {};
  pending_ = Pending::None;
  // This has to agree with the reader's own next state: after kCrcE and kCrcW a header follows, so
  // the state returns to InFile, while after kCrcQ and kCrcG more data follows and it stays Data.
  switch (data_end_) {
    case kCrcQ: queue(Header::at(Frame::Ack, position_)); break;
    case kCrcW:
      queue(Header::at(Frame::Ack, position_));
      state_ = State::InFile;
      break;
    case kCrcE: state_ = State::InFile; break;
    default: break;
  }
  return {};
}

}  // namespace korvane::terminal::zmodem
