#pragma once

// One SFTP session over a byte stream: a background reader and writer, the table
// of pending requests keyed by id, and one deadline timer that fails a request
// whose reply is late. A caller that stops waiting (its operation cancelled)
// abandons its request: the reply is dropped when it comes, and a late HANDLE of
// an abandoned OPEN or OPENDIR is closed at once.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/watch.h"
#include "ssh/error.h"
#include "ssh/sftp/byte_stream.h"
#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {

// One reply where the session read it: `body` (after the request id) lies in a
// read buffer that `owner` keeps. The session never writes over a buffer that a
// reply still holds, so the bytes go on to the disk without a copy.
struct SftpReply {
  std::uint8_t type = 0;
  std::span<const std::uint8_t> body;
  std::shared_ptr<const void> owner;
};

struct SessionSettings {
  std::chrono::steady_clock::duration reply_limit = std::chrono::seconds(10);
};

class SftpSession : public std::enable_shared_from_this<SftpSession> {
 public:
  // Starts the reader, writer and deadline tasks on `executor`.
  static std::shared_ptr<SftpSession> start(const asio::any_io_executor& executor, std::unique_ptr<ByteStream> stream,
                                            SessionSettings settings = {});
  ~SftpSession();
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  // Sends INIT (version 3, no extensions) and gives the VERSION reply's body.
  asio::awaitable<Result<SftpReply>> init();
  // Sends one request (the id is filled in here) and waits for its reply.
  // `close_late_handle`: a HANDLE that arrives after the caller gave up is closed.
  asio::awaitable<Result<SftpReply>> request(PacketWriter packet, bool close_late_handle = false);
  asio::awaitable<Result<SftpReply>> request(FramedPacket packet, bool close_late_handle = false);

  // Ends the session: the stream closes, waiting requests fail with `why` beneath
  // "session closed", and the closed signal fires. Later calls do nothing.
  void end(Error why);
  // Ends the session because a reply could not be read, and gives the error for
  // the request that met it.
  Error fail_malformed(std::string what);
  // Changes (its sender goes) when the session ends.
  base::WatchReceiver<bool> closed() const { return closed_rx_; }

  std::atomic<std::uint64_t> open_handles{0};

 private:
  friend struct SftpSessionWatch;  // the tests' look at whether it has ended (testing/)
  struct Pending {
    explicit Pending(const asio::any_io_executor& ex) : wake(ex) {}
    asio::steady_timer wake;
    std::optional<Result<SftpReply>> result;
    std::chrono::steady_clock::time_point deadline;
    bool abandoned = false;
    bool close_late_handle = false;
  };
  static constexpr std::uint64_t kInitKey = std::uint64_t{1} << 32;

  SftpSession(const asio::any_io_executor& executor, std::unique_ptr<ByteStream> stream, SessionSettings settings);
  // Gives the packet the next request id.
  std::uint32_t take_id(FramedPacket& packet);
  asio::awaitable<Result<SftpReply>> send_and_wait(std::uint64_t key, FramedPacket packet, bool close_late_handle);
  void enqueue(FramedPacket packet);
  void deliver(std::uint64_t key, SftpReply reply);
  void close_late(const std::string& handle);
  bool take_packets();
  // The unread bytes at the front of a buffer of at least `size` bytes: the same
  // one while no reply holds it, else a free or new one.
  void move_unread(std::size_t size);
  static asio::awaitable<void> read_loop(std::shared_ptr<SftpSession> self);
  static asio::awaitable<void> write_loop(std::shared_ptr<SftpSession> self);
  static asio::awaitable<void> deadline_loop(std::shared_ptr<SftpSession> self);
  Error closed_error() const;

  asio::any_io_executor executor_;
  std::unique_ptr<ByteStream> stream_;
  SessionSettings settings_;
  bool open_ = true;
  std::optional<Error> end_reason_;
  std::atomic<std::uint32_t> next_id_{1};
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> deadlines_;
  asio::steady_timer deadline_timer_;
  std::deque<FramedPacket> outgoing_;
  asio::steady_timer write_wake_;
  // Room that reads write into before anything looks at it, so left unset: a session
  // then keeps only the pages that replies have touched, not megabytes from its start.
  class Buffer {
   public:
    explicit Buffer(std::size_t size) : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}
    std::uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }

   private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
  };
  std::shared_ptr<Buffer> in_;                  // what reads fill, from in_end_
  std::vector<std::shared_ptr<Buffer>> spare_;  // earlier ones, taken again once no reply holds them
  std::size_t in_start_ = 0, in_end_ = 0;
  std::optional<base::WatchSender<bool>> closed_tx_;
  base::WatchReceiver<bool> closed_rx_;
};

}  // namespace korvane::ssh::sftp
