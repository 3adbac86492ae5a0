#include "ssh/sftp/session.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <fmt/format.h>

namespace korvane::ssh::sftp {
namespace {

using Clock = std::chrono::steady_clock;

// The most bytes one write gathers, and the room for what reads take in: over an
// SSH channel the room is what the server may send ahead (the channel's window),
// and several files' reads in flight on a long link need megabytes.
constexpr std::size_t kWriteBatch = 256 * 1024;
constexpr std::size_t kReadRoom = 4 * 1024 * 1024;
// Once this much of a buffer is behind them, reads with nothing unread start a buffer's
// front again: a long run of small replies (a big folder's listing) then keeps to a few
// pages of each buffer instead of touching every page of them.
constexpr std::size_t kFrontRoom = 256 * 1024;
// Read buffers kept for reuse besides the one being filled: enough for the
// pieces that a download holds while they wait for the disk.
constexpr std::size_t kSpareBuffers = 3;

// True when no reply holds `buffer`, which may then be written over. The last
// reply may have been let go on another thread (the pool, after writing its
// data out): the fence orders that thread's reads before our writes.
template <class Buffer>
bool only_ours(const std::shared_ptr<Buffer>& buffer) {
  if (buffer.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

asio::awaitable<void> sleep(asio::steady_timer& timer) {
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace

SftpSession::SftpSession(const asio::any_io_executor& executor, std::unique_ptr<ByteStream> stream,
                         SessionSettings settings)
    : executor_(executor),
      stream_(std::move(stream)),
      settings_(settings),
      deadline_timer_(executor),
      write_wake_(executor),
      in_(std::make_shared<Buffer>(kReadRoom)),
      closed_tx_(std::in_place, false),
      closed_rx_(closed_tx_->subscribe()) {}

SftpSession::~SftpSession() {
  if (stream_) stream_->close();
}

std::shared_ptr<SftpSession> SftpSession::start(const asio::any_io_executor& executor,
                                                std::unique_ptr<ByteStream> stream, SessionSettings settings) {
  std::shared_ptr<SftpSession> s(new SftpSession(executor, std::move(stream), settings));
  asio::co_spawn(executor, read_loop(s), asio::detached);
  asio::co_spawn(executor, write_loop(s), asio::detached);
  asio::co_spawn(executor, deadline_loop(s), asio::detached);
  return s;
}

Error SftpSession::closed_error() const {
  Error head = SftpLibraryError{SftpLibraryError::Kind::Unexpected, "session closed"};
  if (end_reason_) return Error(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "session closed"}, *end_reason_);
  return head;
}

asio::awaitable<Result<SftpReply>> SftpSession::init() {
  // Built first: g++ 12 mishandles temporaries with destructors inside co_await.
  FramedPacket packet{PacketWriter(fxp::kInit).u32(3).finish()};
  co_return co_await send_and_wait(kInitKey, std::move(packet), false);
}

asio::awaitable<Result<SftpReply>> SftpSession::request(PacketWriter packet, bool close_late_handle) {
  // Straight to send_and_wait, not through the other overload: no second frame per request.
  FramedPacket framed{std::move(packet).finish()};
  const std::uint32_t id = take_id(framed);
  co_return co_await send_and_wait(id, std::move(framed), close_late_handle);
}

asio::awaitable<Result<SftpReply>> SftpSession::request(FramedPacket packet, bool close_late_handle) {
  const std::uint32_t id = take_id(packet);
  co_return co_await send_and_wait(id, std::move(packet), close_late_handle);
}

std::uint32_t SftpSession::take_id(FramedPacket& packet) {
  const std::uint32_t id = next_id_.fetch_add(1);
  packet.set_id(id);
  return id;
}

asio::awaitable<Result<SftpReply>> SftpSession::send_and_wait(std::uint64_t key, FramedPacket packet,
                                                              bool close_late_handle) {
  if (!open_) co_return std::unexpected(closed_error());
  auto p = std::make_shared<Pending>(executor_);
  p->wake.expires_at(Clock::time_point::max());
  p->deadline = Clock::now() + settings_.reply_limit;
  p->close_late_handle = close_late_handle;
  pending_[key] = p;
  const bool rearm = deadlines_.empty();
  deadlines_.emplace_back(p->deadline, key);
  if (rearm) deadline_timer_.cancel();
  enqueue(std::move(packet));

  co_await sleep(p->wake);
  if (p->result) co_return std::move(*p->result);
  // Our caller stopped waiting; the reply, when it comes, finds nobody.
  p->abandoned = true;
  co_return std::unexpected(Error(Cancelled{}));
}

void SftpSession::enqueue(FramedPacket packet) {
  outgoing_.push_back(std::move(packet));
  write_wake_.cancel();
}

void SftpSession::deliver(std::uint64_t key, SftpReply reply) {
  auto it = pending_.find(key);
  if (it == pending_.end()) return;  // timed out or never asked
  auto p = std::move(it->second);
  pending_.erase(it);
  if (p->abandoned) {
    if (p->close_late_handle && reply.type == fxp::kHandle) {
      PacketReader r(reply.body);
      std::string handle = r.string();
      if (r.ok()) close_late(handle);
    }
    return;
  }
  p->result = std::move(reply);
  p->wake.cancel();
}

void SftpSession::close_late(const std::string& handle) {
  // Nobody waits for this CLOSE: its reply arrives under an id nobody holds.
  auto packet = PacketWriter::request(fxp::kClose).string(handle);
  packet.set_id(next_id_.fetch_add(1));
  enqueue(FramedPacket{std::move(packet).finish()});
}

void SftpSession::end(Error why) {
  if (!open_) return;
  open_ = false;
  end_reason_ = std::move(why);
  const Error err = closed_error();
  for (auto& [key, p] : pending_) {
    if (p->abandoned || p->result) continue;
    p->result = std::unexpected(err);
    p->wake.cancel();
  }
  pending_.clear();
  deadlines_.clear();
  outgoing_.clear();
  if (stream_) stream_->close();
  deadline_timer_.cancel();
  write_wake_.cancel();
  closed_tx_.reset();
}

Error SftpSession::fail_malformed(std::string what) {
  end(SftpLibraryError{SftpLibraryError::Kind::Malformed, std::move(what)});
  return closed_error();
}

void SftpSession::move_unread(std::size_t size) {
  const std::size_t unread = in_end_ - in_start_;
  if (in_->size() >= size && only_ours(in_)) {
    std::memmove(in_->data(), in_->data() + in_start_, unread);
  } else {
    std::shared_ptr<Buffer> next;
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if ((*it)->size() >= size && only_ours(*it)) {
        next = std::move(*it);
        spare_.erase(it);
        break;
      }
    }
    if (!next) next = std::make_shared<Buffer>(std::max(size, kReadRoom));
    std::memcpy(next->data(), in_->data() + in_start_, unread);
    // The latest few buffers are kept to be reused once free; an older one that replies
    // still hold is left for those replies to free.
    spare_.push_back(std::move(in_));
    if (spare_.size() > kSpareBuffers) spare_.erase(spare_.begin());
    in_ = std::move(next);
  }
  in_end_ = unread;
  in_start_ = 0;
}

bool SftpSession::take_packets() {
  while (in_end_ - in_start_ >= 4) {
    const std::uint32_t len = be32(in_->data() + in_start_);
    if (len == 0 || len > kMaxPacket) {
      end(SftpLibraryError{SftpLibraryError::Kind::Malformed, fmt::format("a packet of {} bytes", len)});
      return false;
    }
    if (in_end_ - in_start_ < 4 + std::size_t{len}) {
      // Make room for the rest of this packet.
      if (in_start_ + 4 + len > in_->size()) move_unread(std::max(in_->size(), 4 + std::size_t{len}));
      break;
    }
    const std::uint8_t* body = in_->data() + in_start_ + 4;
    const std::uint8_t type = body[0];
    std::uint64_t key = kInitKey;
    std::size_t skip = 1;
    if (type != fxp::kVersion) {
      if (len < 5) {
        end(SftpLibraryError{SftpLibraryError::Kind::Malformed, "a reply without a request id"});
        return false;
      }
      key = be32(body + 1);
      skip = 5;
    }
    SftpReply reply{type, std::span(body + skip, body + len), in_};
    in_start_ += 4 + len;
    deliver(key, std::move(reply));
    if (!open_) return false;
  }
  if (in_start_ == in_end_ && only_ours(in_)) in_start_ = in_end_ = 0;
  return true;
}

asio::awaitable<void> SftpSession::read_loop(std::shared_ptr<SftpSession> self) {
  for (;;) {
    // The part of a packet still to come moves to the front while the room behind it is short.
    if (self->in_->size() - self->in_end_ < self->in_->size() / 2 ||
        (self->in_start_ == self->in_end_ && self->in_end_ >= kFrontRoom))
      self->move_unread(self->in_->size());
    auto n = co_await self->stream_->read_some(
        std::span(self->in_->data() + self->in_end_, self->in_->size() - self->in_end_));
    if (!self->open_) co_return;
    if (!n) {
      self->end(Error(SftpLibraryError{SftpLibraryError::Kind::Io, {}}, n.error()));
      co_return;
    }
    if (*n == 0) {
      self->end(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "the SFTP stream ended"});
      co_return;
    }
    self->in_end_ += *n;
    if (!self->take_packets()) co_return;
  }
}

asio::awaitable<void> SftpSession::write_loop(std::shared_ptr<SftpSession> self) {
  // Packets queued together go out in one write, gathered in a buffer that
  // keeps its size from batch to batch; a lone packet goes as it is.
  std::vector<std::uint8_t> batch;
  FramedPacket single;
  for (;;) {
    while (self->open_ && self->outgoing_.empty()) {
      self->write_wake_.expires_at(Clock::time_point::max());
      co_await sleep(self->write_wake_);
    }
    if (!self->open_) co_return;
    std::span<const std::uint8_t> out;
    if (self->outgoing_.size() == 1) {
      single = std::move(self->outgoing_.front());
      self->outgoing_.pop_front();
      out = single.bytes();
    } else {
      batch.clear();
      while (!self->outgoing_.empty() && batch.size() < kWriteBatch) {
        const auto next = self->outgoing_.front().bytes();
        batch.insert(batch.end(), next.begin(), next.end());
        self->outgoing_.pop_front();
      }
      out = batch;
    }
    auto written = co_await self->stream_->write_all(out);
    if (!self->open_) co_return;
    if (!written) {
      self->end(Error(SftpLibraryError{SftpLibraryError::Kind::Io, {}}, written.error()));
      co_return;
    }
  }
}

asio::awaitable<void> SftpSession::deadline_loop(std::shared_ptr<SftpSession> self) {
  for (;;) {
    if (!self->open_) co_return;
    while (!self->deadlines_.empty() && !self->pending_.contains(self->deadlines_.front().second))
      self->deadlines_.pop_front();
    self->deadline_timer_.expires_at(self->deadlines_.empty() ? Clock::time_point::max()
                                                              : self->deadlines_.front().first);
    co_await sleep(self->deadline_timer_);
    if (!self->open_) co_return;
    const auto now = Clock::now();
    while (!self->deadlines_.empty() && self->deadlines_.front().first <= now) {
      const auto key = self->deadlines_.front().second;
      self->deadlines_.pop_front();
      auto it = self->pending_.find(key);
      if (it == self->pending_.end()) continue;
      auto p = std::move(it->second);
      self->pending_.erase(it);
      if (p->abandoned) continue;
      p->result = std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Timeout, {}}));
      p->wake.cancel();
    }
  }
}

}  // namespace korvane::ssh::sftp
