#include "ssh/channel/channel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <libssh/callbacks.h>

#include <asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "ssh/connection/session.h"

namespace korvane::ssh {

namespace {

// The most that one library call writes; larger spans are written in pieces. The
// library cuts each call's bytes into packets as large as the peer takes, so every
// piece ends in one short packet, and large pieces keep such short packets few.
constexpr std::size_t kChunk = 256 * 1024;
// Left to itself the library tops its receive window up to about 1.25 MB, which
// caps a stream at that much per round trip. A read that asks for more than the
// library holds and has promised widens the window to what was asked, so a
// reader with room of at least this much offers all of it again each time it
// has taken half of it: the window follows the reader's room, with one
// adjustment per half.
constexpr std::size_t kWideRoom = 2 * 1024 * 1024;
// Writes up to this size fit in one packet on the channels we have met (OpenSSH's
// take 32 KiB per packet), so corking them gains nothing.
constexpr std::uint32_t kOnePacket = 4096;

}  // namespace

// libssh keeps the server's refusal only in its text: "Channel opening failure:
// channel N error (CODE) description".
std::uint32_t open_refusal_reason(const Error& error) {
  const auto* channel = error.get<ChannelError>();
  const auto* library = error.cause() ? error.cause()->get<LibraryError>() : nullptr;
  if (!channel || channel->kind != ChannelError::Kind::OpenFailed || !library) return 0;
  const std::string_view text = library->text;
  constexpr std::string_view kHead = "Channel opening failure:";
  constexpr std::string_view kMark = "error (";
  if (!text.starts_with(kHead)) return 0;
  const auto at = text.find(kMark);
  if (at == std::string_view::npos) return 0;
  std::uint32_t code = 0;
  bool digits = false;
  for (std::size_t i = at + kMark.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (code > 0xFFFFFFFu) return 0;
    code = code * 10 + static_cast<std::uint32_t>(text[i] - '0');
    digits = true;
  }
  return digits ? code : 0;
}

namespace {

int as_int(std::uint32_t n) {
  return static_cast<int>(std::min<std::uint32_t>(n, INT_MAX));
}

}  // namespace

struct Channel::State {
  std::shared_ptr<SshSession> session;
  ssh_channel channel = nullptr;
  ssh_channel_callbacks_struct callbacks{};
  // Copies of the session's socket, one per side, so that ending one wait cancels
  // nothing that another coroutine or channel waits for.
  std::unique_ptr<asio::posix::stream_descriptor> read_fd;
  std::unique_ptr<asio::posix::stream_descriptor> write_fd;
  // What a waiting read watches besides the socket: the other side's calls and
  // other channels take in packets too, and the socket then stays quiet although
  // our data, end of file or close has arrived.
  struct ReadWake final : base::WaitSource {
    bool arrived = false;
    base::detail::WakerList wakers;
    void note() {
      arrived = true;
      wakers.wake_all();
    }
    bool ready() override { return arrived; }
    void attach(const std::shared_ptr<base::Waker>& w) override { wakers.add(w); }
    void detach(const std::shared_ptr<base::Waker>& w) override { wakers.remove(w); }
  } read_wake;
  std::size_t taken_since_widened = 0;  // bytes read since a read last asked for its whole room
  bool corks = true;                    // false once the socket refused TCP_CORK (not TCP)
  bool opened = false;
  bool eof_sent = false;
  bool peer_eof = false;
  bool peer_closed = false;
  std::optional<CommandOutcome> exit;

  ~State() {
    if (!channel) return;
    ssh_remove_channel_callbacks(channel, &callbacks);
    // The library sends its own close only while the channel is open; after the
    // peer's close the answer is ours to send.
    if (opened && ssh_is_connected(session->raw())) ssh_channel_close(channel);
    ssh_channel_free(channel);
  }
};

namespace {

// Tells other waiters on the session what this operation's library calls handled.
struct Announce {
  SshSession& session;
  ~Announce() { session.note_handled(); }
};

Channel::State& state_of(void* user) {
  return *static_cast<Channel::State*>(user);
}

// One non-blocking read of one stream: what ssh_channel_read_nonblocking does
// (bytes, 0 while none are there, SSH_EOF once the stream ended, SSH_ERROR), but
// asking for the whole room when the window should follow it.
// How often a non-blocking read looks again while packets keep arriving during its look;
// past that the caller's next wake-up carries on.
constexpr int kLooks = 4;

int read_stream(Channel::State& state, std::span<char> into, bool is_stderr) {
  const int held = ssh_channel_poll(state.channel, is_stderr ? 1 : 0);
  if (held == 0 && (ssh_get_status(state.session->raw()) & SSH_CLOSED_ERROR) != 0) return SSH_ERROR;
  if (held <= 0) return held;
  const std::size_t room = std::min<std::size_t>(into.size(), INT_MAX);
  std::size_t count = std::min(room, static_cast<std::size_t>(held));
  if (!is_stderr && room >= kWideRoom && state.taken_since_widened >= room / 2) {
    count = room;
    state.taken_since_widened = 0;
  }
  // The library copies no more than it holds, which a non-blocking call leaves as it is.
  const int n =
      ssh_channel_read_timeout(state.channel, into.data(), static_cast<std::uint32_t>(count), is_stderr ? 1 : 0, 0);
  if (n > 0) state.taken_since_widened += static_cast<std::size_t>(n);
  return n;
}

// One library write with the socket corked: the library sends each packet as it
// makes it, and the packets of one call (a full one and the short rest, say)
// then leave as one segment rather than several, which the peer reads and
// handles in one go. Uncorking at once sends what is held: nothing waits for
// more bytes.
int write_corked(Channel::State& state, const char* data, std::uint32_t size) {
  // A single packet leaves in one send anyway, so a short write (a burst of SFTP
  // requests, say) skips the two calls that cork and uncork.
  if (size <= kOnePacket) return ssh_channel_write(state.channel, data, size);
  const int fd = state.write_fd->native_handle();
  int on = 1;
  if (state.corks && ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0) state.corks = false;
  const int n = ssh_channel_write(state.channel, data, size);
  if (state.corks) {
    on = 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
  }
  return n;
}

void on_eof(ssh_session, ssh_channel, void* user) {
  state_of(user).peer_eof = true;
  state_of(user).read_wake.note();
}
void on_close(ssh_session, ssh_channel, void* user) {
  state_of(user).peer_closed = true;
  state_of(user).read_wake.note();
}
// Takes nothing: the bytes stay in the library's buffer for `read`; this only
// tells a waiting read that they came.
int on_data(ssh_session, ssh_channel, void*, std::uint32_t, int, void* user) {
  state_of(user).read_wake.note();
  return 0;
}
void on_exit_status(ssh_session, ssh_channel, int status, void* user) {
  state_of(user).exit = ExitStatus{static_cast<std::uint32_t>(status)};
}
void on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*, void* user) {
  state_of(user).exit = ExitSignal{signal ? signal : ""};
}

Result<std::unique_ptr<asio::posix::stream_descriptor>> socket_copy(SshSession& session) {
  asio::posix::stream_descriptor& socket = session.descriptor();
  const int fd = ::fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(io_error(errno, "dup"));
  return std::make_unique<asio::posix::stream_descriptor>(socket.get_executor(), fd);
}

// Wraps a channel that ssh_channel_new made; frees it when the wrapping fails.
Result<std::unique_ptr<Channel::State>> wrap(std::shared_ptr<SshSession> session, ssh_channel raw) {
  auto state = std::make_unique<Channel::State>();
  state->session = std::move(session);
  state->channel = raw;
  ssh_callbacks_init(&state->callbacks);
  state->callbacks.userdata = state.get();
  state->callbacks.channel_data_function = on_data;
  state->callbacks.channel_eof_function = on_eof;
  state->callbacks.channel_close_function = on_close;
  state->callbacks.channel_exit_status_function = on_exit_status;
  state->callbacks.channel_exit_signal_function = on_exit_signal;
  if (ssh_add_channel_callbacks(raw, &state->callbacks) != SSH_OK) {
    state->channel = nullptr;
    ssh_channel_free(raw);
    return std::unexpected(Error(ChannelError{ChannelError::Kind::Failed}, state->session->library_error()));
  }
  auto reader = socket_copy(*state->session);
  if (!reader) return std::unexpected(reader.error());
  auto writer = socket_copy(*state->session);
  if (!writer) return std::unexpected(writer.error());
  state->read_fd = std::move(*reader);
  state->write_fd = std::move(*writer);
  return state;
}

}  // namespace

Channel::Channel(std::unique_ptr<State> state) : state_(std::move(state)) {}
Channel::Channel(Channel&&) noexcept = default;
Channel& Channel::operator=(Channel&&) noexcept = default;
Channel::~Channel() = default;

Result<Channel> Channel::adopt(std::shared_ptr<SshSession> session, ssh_channel opened) {
  auto state = wrap(std::move(session), opened);
  if (!state) return std::unexpected(state.error());
  (*state)->opened = true;
  return Channel(std::move(*state));
}

Result<Channel> Channel::create(std::shared_ptr<SshSession> session) {
  ssh_channel raw = ssh_channel_new(session->raw());
  if (!raw) return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, session->library_error()));
  auto state = wrap(std::move(session), raw);
  if (!state) return std::unexpected(state.error());
  return Channel(std::move(*state));
}

asio::awaitable<Result<Channel>> Channel::open_session(ConnectionTask& task, std::shared_ptr<SshSession> session) {
  ssh_channel raw = ssh_channel_new(session->raw());
  if (!raw) co_return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, session->library_error()));
  auto state = wrap(session, raw);
  if (!state) co_return std::unexpected(state.error());
  Channel channel(std::move(*state));
  auto rc = co_await channel.call(task, [raw] { return ssh_channel_open_session(raw); });
  if (!rc) co_return std::unexpected(rc.error());
  if (*rc != SSH_OK)
    co_return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, session->library_error()));
  channel.state_->opened = true;
  co_return channel;
}

asio::awaitable<Result<void>> Channel::forward_to(ConnectionTask& task, const std::string& host, std::uint16_t port,
                                                  const std::string& originator, std::uint16_t originator_port) {
  ssh_channel raw = state_->channel;
  const char* h = host.c_str();
  const char* o = originator.c_str();
  auto rc = co_await call(
      task, [raw, h, port, o, originator_port] { return ssh_channel_open_forward(raw, h, port, o, originator_port); });
  if (!rc) co_return std::unexpected(rc.error());
  if (*rc != SSH_OK)
    co_return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, state_->session->library_error()));
  state_->opened = true;
  co_return Result<void>{};
}

bool Channel::try_finish_forward_open() {
  const Announce announce{*state_->session};
  if (state_->opened) return true;
  // The library keeps the request's state: a call on a channel it is opening only
  // looks for the answer, whatever the arguments.
  const int rc = ssh_channel_open_forward(state_->channel, "", 0, "", 0);
  if (rc == SSH_AGAIN) return false;
  if (rc == SSH_OK) state_->opened = true;
  return true;
}

Error Channel::failed() const {
  return Error(ChannelError{ChannelError::Kind::Failed}, state_->session->library_error());
}

asio::awaitable<Result<void>> Channel::wait(ConnectionTask& task, bool write_side, base::WaitSource* also) {
  asio::posix::stream_descriptor& fd = write_side ? *state_->write_fd : *state_->read_fd;
  state_->session->note_handled();
  if (task.cancelled()) co_return std::unexpected(cancelled_error());
  if (state_->session->take_in_unread()) co_return Result<void>{};
  const bool want_write = (ssh_get_poll_flags(state_->session->raw()) & SSH_WRITE_PENDING) != 0;
  // Another caller's library call may have handled our answer in the meantime.
  SshSession::HandledSince handled = state_->session->handled_since();
  base::EitherSource sources(handled, also);
  switch (co_await task.wait_fd(fd, want_write, &sources)) {
    case ConnectionTask::Wake::Ready: co_return Result<void>{};
    case ConnectionTask::Wake::TimedOut: co_return std::unexpected(timeout_error());
    case ConnectionTask::Wake::Cancelled: break;
  }
  co_return std::unexpected(cancelled_error());
}

template <class F>
asio::awaitable<Result<int>> Channel::call(ConnectionTask& task, F f) {
  for (;;) {
    const int rc = f();
    state_->session->note_handled();
    if (rc != SSH_AGAIN) co_return rc;
    if (auto woke = co_await wait(task, true); !woke) co_return std::unexpected(woke.error());
  }
}

Result<bool> Channel::answer_now(int rc, const char* name) const {
  if (rc == SSH_OK) return true;
  if (rc == SSH_AGAIN) return false;
  if (ssh_get_error_code(state_->session->raw()) == SSH_REQUEST_DENIED)
    return std::unexpected(Error(ChannelError{ChannelError::Kind::Refused, name}));
  return std::unexpected(failed());
}

template <class F>
asio::awaitable<Result<void>> Channel::answered(ConnectionTask& task, const char* name, F f) {
  auto rc = co_await call(task, f);
  if (!rc) co_return std::unexpected(rc.error());
  if (auto answer = answer_now(*rc, name); !answer) co_return std::unexpected(answer.error());
  co_return Result<void>{};
}

asio::awaitable<Result<void>> Channel::flush(ConnectionTask& task) {
  const Announce announce{*state_->session};
  ssh_session s = state_->session->raw();
  // The library's own pending mark stays on while every poll also brings input, so
  // it is no sign of unsent bytes: waiting on it would take in everything the socket
  // holds before the write could report done, holding back whatever waits for this
  // write (a download's next requests). A flush without a time limit looks at the
  // send buffer itself, and polls once only while bytes remain in it.
  for (;;) {
    const int rc = ssh_blocking_flush(s, 0);
    if (rc == SSH_OK) break;
    if (rc == SSH_ERROR || !ssh_is_connected(s)) co_return std::unexpected(failed());
    if (auto woke = co_await wait(task, true); !woke) co_return woke;
  }
  co_return Result<void>{};
}

asio::awaitable<Result<void>> Channel::exec(ConnectionTask& task, const std::string& command) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  co_return co_await answered(task, "exec", [ch, &command] { return ssh_channel_request_exec(ch, command.c_str()); });
}

asio::awaitable<Result<void>> Channel::request_pty(ConnectionTask& task, const std::string& terminal,
                                                   std::uint32_t columns, std::uint32_t rows) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  co_return co_await answered(task, "pty-req", [ch, &terminal, columns, rows] {
    return ssh_channel_request_pty_size(ch, terminal.c_str(), as_int(columns), as_int(rows));
  });
}

asio::awaitable<Result<void>> Channel::shell(ConnectionTask& task) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  co_return co_await answered(task, "shell", [ch] { return ssh_channel_request_shell(ch); });
}

asio::awaitable<Result<void>> Channel::subsystem(ConnectionTask& task, const std::string& name) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  co_return co_await answered(task, "subsystem",
                              [ch, &name] { return ssh_channel_request_subsystem(ch, name.c_str()); });
}

asio::awaitable<Result<ChannelRead>> Channel::read(ConnectionTask& task, std::span<char> into) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  bool looked_again = false;
  for (;;) {
    state_->read_wake.arrived = false;  // what comes after these reads wakes the wait below
    bool both_ended = true;
    for (ChannelStream stream : {ChannelStream::Output, ChannelStream::Error}) {
      const int n = read_stream(*state_, into, stream == ChannelStream::Error);
      if (n > 0) co_return ChannelRead{stream, static_cast<std::size_t>(n)};
      if (n == SSH_ERROR) co_return std::unexpected(failed());
      if (n != SSH_EOF) both_ended = false;
    }
    if (both_ended) co_return ChannelRead{};
    if (state_->peer_closed || ssh_channel_is_closed(ch)) {
      // The second read may have taken in the last bytes of the first stream
      // together with the close: one more look finds them, and nothing follows a close.
      if (looked_again) co_return ChannelRead{};
      looked_again = true;
      continue;
    }
    if (auto woke = co_await wait(task, false, &state_->read_wake); !woke) co_return std::unexpected(woke.error());
  }
}

asio::awaitable<Result<void>> Channel::write(ConnectionTask& task, std::string_view bytes) {
  const Announce announce{*state_->session};
  ssh_channel ch = state_->channel;
  while (!bytes.empty()) {
    if (state_->eof_sent || state_->peer_closed || ssh_channel_is_closed(ch))
      co_return std::unexpected(Error(ChannelError{ChannelError::Kind::Closed}));
    // Only one piece sits in the session's send buffer at a time, so the socket sets
    // the pace.
    if (auto flushed = co_await flush(task); !flushed) co_return flushed;
    const auto piece = static_cast<std::uint32_t>(std::min(bytes.size(), kChunk));
    const int n = write_corked(*state_, bytes.data(), piece);
    if (n == SSH_ERROR) co_return std::unexpected(failed());
    bytes.remove_prefix(static_cast<std::size_t>(n));
    // Nothing taken: the peer's window is shut until it sends an adjustment.
    if (n == 0)
      if (auto woke = co_await wait(task, true); !woke) co_return woke;
  }
  co_return co_await flush(task);
}

asio::awaitable<Result<void>> Channel::send_eof(ConnectionTask& task) {
  const Announce announce{*state_->session};
  if (auto sent = try_send_eof(); !sent) co_return sent;
  co_return co_await flush(task);
}

asio::awaitable<Result<void>> Channel::wait_closed(ConnectionTask& task) {
  const Announce announce{*state_->session};
  ssh_session s = state_->session->raw();
  while (!state_->peer_closed) {
    if (!ssh_is_connected(s)) co_return std::unexpected(failed());
    if (auto woke = co_await wait(task, false); !woke) co_return woke;
    if (!state_->session->handle_incoming()) co_return std::unexpected(failed());
  }
  co_return Result<void>{};
}

Result<bool> Channel::try_open() {
  const Announce announce{*state_->session};
  if (state_->opened) return true;
  const int rc = ssh_channel_open_session(state_->channel);
  if (rc == SSH_AGAIN) return false;
  if (rc != SSH_OK)
    return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, state_->session->library_error()));
  state_->opened = true;
  return true;
}

Result<bool> Channel::try_exec(const std::string& command) {
  const Announce announce{*state_->session};
  return answer_now(ssh_channel_request_exec(state_->channel, command.c_str()), "exec");
}

Result<bool> Channel::try_subsystem(const std::string& name) {
  const Announce announce{*state_->session};
  return answer_now(ssh_channel_request_subsystem(state_->channel, name.c_str()), "subsystem");
}

Result<std::optional<ChannelRead>> Channel::try_read(std::span<char> into) {
  const Announce announce{*state_->session};
  // Each stream's poll takes in every packet that has come: the error stream's can bring
  // the output's last bytes together with the peer's end, and the socket then stays
  // quiet. A look that finds nothing while something arrived during it looks again, so
  // no bytes are left behind an end the owner already sees.
  for (int look = 0; look < kLooks; ++look) {
    state_->read_wake.arrived = false;
    bool both_ended = true;
    for (ChannelStream stream : {ChannelStream::Output, ChannelStream::Error}) {
      const int n = read_stream(*state_, into, stream == ChannelStream::Error);
      if (n > 0) return ChannelRead{stream, static_cast<std::size_t>(n)};
      if (n == SSH_ERROR) return std::unexpected(failed());
      if (n != SSH_EOF) both_ended = false;
    }
    if (both_ended) return ChannelRead{};
    if (!state_->read_wake.arrived) break;
  }
  return std::nullopt;
}

Result<std::size_t> Channel::try_write(std::string_view bytes) {
  const Announce announce{*state_->session};
  if (state_->eof_sent || state_->peer_closed || ssh_channel_is_closed(state_->channel))
    return std::unexpected(Error(ChannelError{ChannelError::Kind::Closed}));
  const auto piece = static_cast<std::uint32_t>(std::min(bytes.size(), kChunk));
  const int n = write_corked(*state_, bytes.data(), piece);
  if (n == SSH_ERROR) return std::unexpected(failed());
  return static_cast<std::size_t>(n);
}

Result<void> Channel::try_change_window(std::uint32_t columns, std::uint32_t rows) {
  const Announce announce{*state_->session};
  if (ssh_channel_change_pty_size(state_->channel, as_int(columns), as_int(rows)) == SSH_ERROR)
    return std::unexpected(failed());
  return {};
}

Result<void> Channel::try_send_signal(const std::string& name) {
  const Announce announce{*state_->session};
  if (ssh_channel_request_send_signal(state_->channel, name.c_str()) == SSH_ERROR) return std::unexpected(failed());
  return {};
}

Result<void> Channel::try_send_eof() {
  const Announce announce{*state_->session};
  // After the peer's close there is nobody left to tell.
  if (state_->eof_sent || state_->peer_closed) return {};
  if (ssh_channel_send_eof(state_->channel) == SSH_ERROR) return std::unexpected(failed());
  state_->eof_sent = true;
  return {};
}

const std::optional<CommandOutcome>& Channel::exit() const {
  return state_->exit;
}
bool Channel::peer_eof() const {
  return state_->peer_eof;
}
bool Channel::peer_closed() const {
  return state_->peer_closed;
}

}  // namespace korvane::ssh
