/*
 * Adapts an SSH channel to the byte stream an SFTP session speaks over. Opening runs on the
 * caller's task; after that the stream reads and writes on two tasks of its own, which share one
 * cancel signal.
 */
#include "ssh/sftp/channel_stream.h"

#include "base/try.h"

namespace korvane::ssh::sftp {

ChannelByteStream::ChannelByteStream(const asio::any_io_executor& executor, Channel channel)
    : quiet_(new_client_handler({}, cancel_.subscribe())),
      read_task_(executor, quiet_),
      write_task_(executor, quiet_),
      channel_(std::move(channel)) {}

asio::awaitable<Result<std::size_t>> ChannelByteStream::read_some(std::span<std::uint8_t> buffer) {
  for (;;) {
    KORVANE_CO_TRY(
        got, co_await channel_.read(read_task_, std::span(reinterpret_cast<char*>(buffer.data()), buffer.size())));
    // Tested before the stream kind: an empty read is the end, whichever stream it names.
    if (got.size == 0) co_return std::size_t{0};
    if (got.stream == ChannelStream::Output) co_return got.size;
  }
}

asio::awaitable<Result<void>> ChannelByteStream::write_all(std::span<const std::uint8_t> bytes) {
  co_return co_await channel_.write(write_task_,
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ChannelByteStream::close() {
  // Only signals the tasks; the channel itself stays until destruction.
  cancel_.set(true);
}

asio::awaitable<Result<std::unique_ptr<ByteStream>>> open_sftp_stream(ConnectionTask& task,
                                                                      std::shared_ptr<SshSession> session) {
  KORVANE_CO_TRY(channel, co_await Channel::open_session(task, std::move(session)));
  KORVANE_CO_TRY_VOID(co_await channel.subsystem(task, "sftp"));
  co_return std::make_unique<ChannelByteStream>(task.executor(), std::move(channel));
}

}  // namespace korvane::ssh::sftp
