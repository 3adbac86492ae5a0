/*
 * Narrows terminal sizes to 16 bits, creates the channels between terminal and transport, and
 * guards the borrowed command sender with a mutex.
 */
#include "terminal/transport.h"

#include <algorithm>
#include <limits>

namespace korvane::terminal {

std::uint16_t clamp_dimension(std::uint64_t cells) {
  return std::uint16_t(std::min<std::uint64_t>(cells, std::numeric_limits<std::uint16_t>::max()));
}

std::uint16_t pixel_size(std::uint16_t cells, std::uint16_t cell_pixels) {
  // Widening first keeps the product exact: 65535 x 65535 still fits 32 unsigned bits, and only
  // then is it capped.
  std::uint32_t product = std::uint32_t(cells) * cell_pixels;
  return std::uint16_t(std::min<std::uint32_t>(product, std::numeric_limits<std::uint16_t>::max()));
}

std::pair<CommandSender, CommandReceiver> make_command_queue() {
  return base::make_channel<TransportCommand>(base::kUnbounded);
}

std::pair<EventSender, EventReceiver> make_event_channel() {
  return base::make_channel<TransportEvent>(kMaxOutputInFlight, [](const TransportEvent& e) -> std::size_t {
    // An empty chunk still weighs one, so empty events also count against the bound.
    if (auto* out = std::get_if<event::Output>(&e)) return std::max<std::size_t>(out->bytes.size(), 1);
    if (auto* restore = std::get_if<event::Restore>(&e)) return std::max<std::size_t>(restore->bytes.size(), 1);
    return 1;
  });
}

void CommandHandle::set(CommandSender sender) {
  std::lock_guard lock(mutex_);
  sender_ = std::move(sender);
}

void CommandHandle::clear() {
  std::lock_guard lock(mutex_);
  sender_.reset();
}

bool CommandHandle::send(TransportCommand command) {
  // The lock spans the send, so clear() cannot remove the sender midway.
  std::lock_guard lock(mutex_);
  return sender_ && sender_->send(std::move(command));
}

}  // namespace korvane::terminal
