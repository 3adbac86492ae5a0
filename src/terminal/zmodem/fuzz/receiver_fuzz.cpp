// libFuzzer target for the ZMODEM receiver: a script of frames (frame_script.h) as the
// sender's side of a download, with the events taken as a driver takes them. Nothing it
// hands out may run past what came, and what it sends stays within its bound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "terminal/zmodem/fuzz/frame_script.h"
#include "terminal/zmodem/receiver.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::terminal::zmodem;

// Takes events until the receiver waits for input; false once the session is over.
bool drain(Receiver& rx, std::uint64_t& received) {
  for (int guard = 0; guard < 10000; ++guard) {
    ReceiverEvent e = rx.poll();
    if (std::holds_alternative<receiver_event::Nothing>(e)) return true;
    if (auto* send = std::get_if<receiver_event::Send>(&e)) {
      FUZZ_CHECK(!send->bytes.empty());
      FUZZ_CHECK(send->bytes.size() <= Receiver::kOutgoingLimit);
    } else if (auto* data = std::get_if<receiver_event::Data>(&e)) {
      FUZZ_CHECK(data->bytes.size() <= Receiver::kDataChunk);
      received += data->bytes.size();
      // Half first, then the rest, as a driver whose disk took part of a write.
      const std::size_t half = data->bytes.size() / 2;
      FUZZ_CHECK(rx.mark_consumed(half).has_value());
      FUZZ_CHECK(rx.mark_consumed(data->bytes.size() - half).has_value());
    } else if (auto* offer = std::get_if<receiver_event::Offered>(&e)) {
      FUZZ_CHECK(!offer->file.name.empty() && offer->file.name.size() <= Receiver::kMaxName);
      FUZZ_CHECK(offer->file.name.find('\0') == std::string::npos);
    } else if (std::holds_alternative<receiver_event::SessionComplete>(e) ||
               std::holds_alternative<receiver_event::SessionAborted>(e)) {
      return false;
    }
  }
  FUZZ_CHECK(false);  // the receiver never settles
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto chunks = fuzzing::Script({data, size}).build();
  Receiver rx;
  FUZZ_CHECK(rx.write_hex_header(Header{Frame::RInit, {0, 0, 0, kCanFdx | kCanOvio | kCanFc32}}).has_value());
  std::uint64_t received = 0;
  std::size_t fed = 0;
  for (const auto& chunk : chunks) {
    if (chunk.wait_100ms) rx.repeat_request();
    std::span<const std::uint8_t> in(reinterpret_cast<const std::uint8_t*>(chunk.bytes.data()), chunk.bytes.size());
    for (int stalls = 0; !in.empty();) {
      if (!drain(rx, received)) return 0;
      auto used = rx.feed(in);
      if (!used) break;  // the rest of a damaged read is dropped, as the driver does
      FUZZ_CHECK(*used <= in.size());
      if (*used == 0) {
        FUZZ_CHECK(++stalls < 3);  // an event waits, and draining it lets input in again
        continue;
      }
      stalls = 0;
      in = in.subspan(*used);
      fed += *used;
    }
  }
  drain(rx, received);
  FUZZ_CHECK(received <= fed);
  return 0;
}
