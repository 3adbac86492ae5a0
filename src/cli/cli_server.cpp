#include "cli/cli_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/thread_name.h"
#include "base/watch.h"
#include "cli/frame.h"
#include "i18n/i18n.h"

namespace korvane::cli {

// One connection: its request arriving, then its reply leaving.
struct CliConnection {
  UniqueFd fd;
  std::chrono::steady_clock::time_point deadline;
  FrameDecoder request;
  std::string reply;  // empty while the request is still arriving
  std::size_t sent = 0;
  std::optional<AdmittedRequest> admitted;  // to be served on a request thread
};

namespace {

using Clock = std::chrono::steady_clock;

// Connections served at once; more wait in the listen backlog.
constexpr std::size_t kMaxConnections = 256;
// From accept to the last byte of the request, and of a reply the server thread writes.
constexpr auto kRequestDeadline = std::chrono::seconds(5);
// Requests that wait on remote work served at once; more wait their turn.
constexpr std::size_t kMaxRequestThreads = 32;
// The send buffer of a connection served on a request thread.
constexpr int kOutputSocketRoom = 1024 * 1024;

enum class Step { Continue, Close, HandOver };

std::string json_frame(const std::string& json) {
  return frame_header(FrameKind::Json, static_cast<std::uint32_t>(json.size())) + json;
}

// Reads what has arrived; a whole request becomes its reply.
Step read_request(CliConnection& c, CliServerState& state) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(c.fd.get(), buffer, sizeof buffer);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Step::Continue : Step::Close;
    if (n == 0) return Step::Close;  // a clean close or a cut request: no reply
    auto used = c.request.feed(std::span(buffer, static_cast<std::size_t>(n)));
    if (!used) return Step::Close;
    if (!c.request.complete()) continue;
    // Output bytes where a request belongs: no reply. Bytes past the request are ignored.
    const CliFrame frame = c.request.take();
    if (frame.kind != FrameKind::Json) return Step::Close;
    auto admitted = admit_cli_request(
        std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()), state);
    if (auto* reply = std::get_if<std::string>(&admitted)) {
      c.reply = json_frame(*reply);
    } else if (answered_at_once(std::get<AdmittedRequest>(admitted))) {
      c.reply = json_frame(serve_cli_request(std::move(std::get<AdmittedRequest>(admitted)), state));
    } else {
      c.admitted = std::move(std::get<AdmittedRequest>(admitted));
      return Step::HandOver;
    }
    return Step::Continue;
  }
}

Step write_reply(CliConnection& c) {
  while (c.sent < c.reply.size()) {
    const ssize_t n = ::send(c.fd.get(), c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Step::Continue : Step::Close;
    c.sent += static_cast<std::size_t>(n);
  }
  return Step::Close;
}

// A remote command's output, one data frame per chunk as it arrives.
class FrameOutput final : public CliOutput {
 public:
  FrameOutput(int fd, std::shared_ptr<base::CancelSender> stop) : fd_(fd), stop_(std::move(stop)) {}
  bool write(int stream, std::string_view bytes) override {
    // An empty chunk is still sent as an empty frame: while a command prints nothing, the
    // failed write of such a frame is how it learns that its client has gone.
    if (bytes.empty()) return write_cli_data_frame(fd_, stream, bytes).has_value();
    // A frame holds at most 16 MiB: a larger chunk goes in pieces.
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kMaxFramePayload);
      if (!write_cli_data_frame(fd_, stream, piece)) return false;
      bytes.remove_prefix(piece.size());
    }
    return true;
  }
  bool progress(const reply::Progress& p) override { return write_cli_json_frame(fd_, write_cli_reply(p)).has_value(); }
  bool context(const reply::Context& c) override { return write_cli_json_frame(fd_, write_cli_reply(c)).has_value(); }
  std::shared_ptr<base::CancelSender> stop() const override { return stop_; }

 private:
  int fd_;
  std::shared_ptr<base::CancelSender> stop_;
};

// Serves the request on a request thread, over the socket made blocking: its handler
// writes output frames as they come, then the reply.
void serve_on_request_thread(CliConnection& c, RequestPool& pool, std::shared_ptr<CliServerState> state) {
  const int flags = ::fcntl(c.fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(c.fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return;
  // Room for a few output frames on their way, so that the request thread goes back to
  // the connection while the command writes the last ones out (the system may cap it).
  const int room = kOutputSocketRoom;
  (void)::setsockopt(c.fd.get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  // The socket stays open while the pool may still shut it down, so that its number is
  // never one that another file has taken meanwhile.
  auto fd = std::make_shared<UniqueFd>(std::move(c.fd));
  auto stop = std::make_shared<base::CancelSender>(false);
  pool.post(
      [fd, stop, admitted = std::move(*c.admitted), state = std::move(state)]() mutable {
        FrameOutput output(fd->get(), stop);
        const std::string reply = serve_cli_request(std::move(admitted), *state, &output);
        (void)write_cli_json_frame(fd->get(), reply);
      },
      // The server goes: a write to a client that reads nothing returns, and a quiet
      // command ends.
      [fd, stop] {
        (void)::shutdown(fd->get(), SHUT_RDWR);
        stop->set(true);
      });
}

int poll_timeout(const std::vector<CliConnection>& connections) {
  if (connections.empty()) return -1;
  auto first = connections.front().deadline;
  for (const auto& c : connections) first = std::min(first, c.deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

}  // namespace

std::expected<std::unique_ptr<CliServer>, SocketError> CliServer::start(const std::filesystem::path& socket_path,
                                                                        const std::filesystem::path& lock_path,
                                                                        std::function<void()> on_activate) {
  auto listener = InstanceListener::listen(socket_path, lock_path);
  if (!listener) {
    SocketError error = listener.error();
    if (error.kind == SocketError::Kind::AddressInUse)
      error.message = i18n::localize("cli.server.another_app").toStdString();
    return std::unexpected(error);
  }
  UniqueFd stop_event(::eventfd(0, EFD_CLOEXEC));
  if (!stop_event) return std::unexpected(SocketError{SocketError::Kind::Other, errno, std::strerror(errno)});
  auto state = std::make_shared<CliServerState>();
  state->on_activate = std::move(on_activate);
  std::unique_ptr<CliServer> server(new CliServer(std::move(*listener), std::move(stop_event), std::move(state)));
  try {
    server->serve_thread_ = std::thread([raw = server.get()] { raw->serve_loop(); });
  } catch (const std::system_error& e) {
    return std::unexpected(SocketError{SocketError::Kind::Other, e.code().value(), e.what()});
  }
  return server;
}

CliServer::CliServer(InstanceListener listener, UniqueFd stop_event, std::shared_ptr<CliServerState> state)
    : listener_(std::move(listener)),
      stop_event_(std::move(stop_event)),
      state_(std::move(state)),
      pool_(std::make_unique<RequestPool>(kMaxRequestThreads)) {}

CliServer::~CliServer() {
  // Waiting changes learn that the app closed before it got to them.
  state_->changes.release_all();
  state_->terminal_runs->refuse_all();
  if (serve_thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_event_.get(), &one, sizeof one);
    serve_thread_.join();
  }
}

void CliServer::set_backend(std::shared_ptr<CliBackend> backend) {
  std::shared_ptr<CliBackend> previous;
  {
    std::unique_lock lock(state_->backend_mutex);
    previous = std::exchange(state_->backend, std::move(backend));
  }
  // The previous one goes outside the lock: its end may wait for what it runs.
}

void CliServer::set_serving(bool serving, bool held_by_lock) {
  {
    std::unique_lock lock(state_->backend_mutex);
    state_->serving = serving;
    state_->held_by_lock = !serving && held_by_lock;
  }
  if (serving) return;
  state_->changes.answer_all(not_enabled_reply(held_by_lock));
  state_->terminal_runs->refuse_all();
}

void CliServer::set_change_waker(std::function<void()> waker) {
  state_->changes.set_waker(std::move(waker));
}

std::optional<PendingChange> CliServer::take_pending_change() {
  auto pending = state_->changes.take();
  if (pending && !serving()) {
    pending->reply.send(not_enabled_reply(held_by_lock()));
    return std::nullopt;
  }
  return pending;
}

std::shared_ptr<CliTerminalRunQueue> CliServer::terminal_runs() const {
  return state_->terminal_runs;
}

CliUsageMarks& CliServer::usage_marks() const {
  return state_->usage_marks;
}

std::optional<PendingTerminalRun> CliServer::take_pending_terminal_run() {
  auto pending = state_->terminal_runs->take();
  if (pending && !serving()) {
    pending->start(false);
    return std::nullopt;
  }
  return pending;
}

void CliServer::set_lists(std::vector<CliHostEntry> hosts, std::vector<CliCredentialEntry> credentials) {
  replace_cli_lists(*state_, std::move(hosts), std::move(credentials));
}

bool CliServer::serving() const {
  std::shared_lock lock(state_->backend_mutex);
  return state_->serving;
}

bool CliServer::held_by_lock() const {
  std::shared_lock lock(state_->backend_mutex);
  return state_->held_by_lock;
}

std::optional<std::vector<startup::OpenLink>> CliServer::take_launch_requests() {
  return cli::take_launch_requests(*state_);
}

void CliServer::accept_connection(std::vector<CliConnection>& connections) {
  UniqueFd connection(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!connection) {
    // Out of descriptors or memory: the client waits in the backlog while we retry. Nothing
    // signals a freed descriptor, so the retry comes after a pause.
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return;
  }
  // Only this user's own processes may talk to the instance.
  auto uid = peer_uid(connection.get());
  if (!uid || *uid != ::geteuid()) return;
  connections.push_back({std::move(connection), Clock::now() + kRequestDeadline, {}, {}, 0, std::nullopt});
}

void CliServer::serve_loop() {
  base::set_thread_name("cli");
  // Every connection is served on this one thread, so a slow client costs its buffer, never
  // a thread.
  std::vector<CliConnection> connections;
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({stop_event_.get(), POLLIN, 0});
    fds.push_back({connections.size() < kMaxConnections ? listener_.fd() : -1, POLLIN, 0});
    for (const auto& c : connections)
      fds.push_back({c.fd.get(), static_cast<short>(c.reply.empty() ? POLLIN : POLLOUT), 0});
    if (::poll(fds.data(), fds.size(), poll_timeout(connections)) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    const auto now = Clock::now();
    std::vector<CliConnection> kept;
    kept.reserve(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i) {
      CliConnection& c = connections[i];
      Step step = now >= c.deadline ? Step::Close : Step::Continue;
      if (step == Step::Continue && fds[i + 2].revents != 0)
        step = c.reply.empty() ? read_request(c, *state_) : Step::Continue;
      if (step == Step::Continue && !c.reply.empty()) step = write_reply(c);
      if (step == Step::HandOver) serve_on_request_thread(c, *pool_, state_);
      if (step == Step::Continue) kept.push_back(std::move(c));
    }
    connections = std::move(kept);
    if ((fds[1].revents & POLLIN) != 0) accept_connection(connections);
  }
}

}  // namespace korvane::cli
