/*
 * Builds an SSH session on a connected socket, runs the handshake, checks the server's key and
 * logs in. establish_session drives this order: run_handshake creates the session and has its key
 * checked, and authentication starts only after that key was accepted. The session works without
 * blocking: callers wait through wait_io, which first takes in what has already arrived. Packets
 * taken in are counted in `received_`, and a rise of that count wakes the others waiting on the
 * same session.
 */
#include "ssh/connection/session.h"

#include <fcntl.h>
#include <libssh/server.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base64.h"
#include "ssh/auth/auth.h"
#include "ssh/prompt.h"

namespace korvane::ssh {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ",") + n;
  return s;
}

// A list left empty by negotiable() isn't set at all, so the library's own default list stays in
// force for that option.
bool set_list(ssh_session s, ssh_options_e option, const std::vector<std::string>& names, AlgorithmKind kind) {
  auto list = joined(negotiable(names, kind));
  return list.empty() || ssh_options_set(s, option, list.c_str()) == SSH_OK;
}

// A connection that no remote forward listens on has no use for a channel the server
// opens: the library refuses it at once ("administratively prohibited", 1) instead of
// queueing it unanswered.
int refuse_server_request(ssh_session, ssh_message, void*) {
  return 1;  // the library's default answer
}

// Exports the key and decodes it again so that it has the same form as keys read from a
// known-hosts file and can be compared with them. The library's key and text are each freed before
// the result of the step is looked at, so the failure paths release them too.
std::optional<PublicKey> server_key(ssh_session s) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK) return std::nullopt;
  char* b64 = nullptr;
  int rc = ssh_pki_export_pubkey_base64(key, &b64);
  ssh_key_free(key);
  if (rc != SSH_OK) return std::nullopt;
  std::vector<unsigned char> blob;
  bool ok = base::base64_decode(b64, blob, {.ignore = "\r\n"});
  ssh_string_free_char(b64);
  if (!ok) return std::nullopt;
  return public_key_from_blob(std::move(blob));
}

}  // namespace

// Takes over `fd` on every path: the failure branches close it, and on success the session's
// descriptor owns it. Settings must be made before ssh_connect, which is when the library would
// otherwise read its configuration files.
Result<std::shared_ptr<SshSession>> SshSession::create(const asio::any_io_executor& executor, int fd,
                                                       const ConnectPlan& plan, const ClientConfig& config) {
  ssh_session s = ssh_new();
  if (!s) {
    ::close(fd);
    return std::unexpected(Error(LibraryError{LibraryError::Kind::Other, "couldn't create an SSH session"}));
  }
  // The user's own ssh configuration and known hosts are never read.
  int off = 0;
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &off);
  int verbosity = SSH_LOG_NOLOG;
  ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
  // Host keys are checked by check_server_key instead, against the program's own file.
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s, SSH_OPTIONS_HOST, plan.address.c_str());
  unsigned int port = plan.port;
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, plan.user.c_str());
  std::uint64_t rekey = config.rekey_write_bytes;
  ssh_options_set(s, SSH_OPTIONS_REKEY_DATA, &rekey);
  std::uint32_t rekey_time = config.rekey_seconds;
  ssh_options_set(s, SSH_OPTIONS_REKEY_TIME, &rekey_time);
  // Ciphers, MACs and compression are set once for each direction. The chain stops at the first
  // list the library refuses, so its error text is about that list.
  bool ok = set_list(s, SSH_OPTIONS_KEY_EXCHANGE, config.kex, AlgorithmKind::Kex) &&
            set_list(s, SSH_OPTIONS_HOSTKEYS, config.host_keys, AlgorithmKind::HostKey) &&
            set_list(s, SSH_OPTIONS_CIPHERS_C_S, config.ciphers, AlgorithmKind::Cipher) &&
            set_list(s, SSH_OPTIONS_CIPHERS_S_C, config.ciphers, AlgorithmKind::Cipher) &&
            set_list(s, SSH_OPTIONS_HMAC_C_S, config.macs, AlgorithmKind::Mac) &&
            set_list(s, SSH_OPTIONS_HMAC_S_C, config.macs, AlgorithmKind::Mac) &&
            set_list(s, SSH_OPTIONS_COMPRESSION_C_S, config.compression, AlgorithmKind::Compression) &&
            set_list(s, SSH_OPTIONS_COMPRESSION_S_C, config.compression, AlgorithmKind::Compression);
  if (!ok) {
    // The message belongs to the session, so it has to be taken before ssh_free.
    Error e = LibraryError{LibraryError::Kind::Other, ssh_get_error(s)};
    ssh_free(s);
    ::close(fd);
    return std::unexpected(e);
  }
  // libssh closes the descriptor it was given when the socket fails, and its
  // number may go to another connection's socket at once: the library works on
  // a copy of its own, and the reactor waits on ours, which only we close.
  const int library_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (library_fd < 0) {
    // errno is read first, since the cleanup calls below may change it.
    Error e = io_error(errno);
    ssh_free(s);
    ::close(fd);
    return std::unexpected(e);
  }
  socket_t sock = library_fd;
  ssh_options_set(s, SSH_OPTIONS_FD, &sock);
  // From here on library calls return SSH_AGAIN instead of waiting, which is what run_handshake
  // relies on.
  ssh_set_blocking(s, 0);
  auto descriptor = std::make_unique<asio::posix::stream_descriptor>(executor, fd);
  return std::shared_ptr<SshSession>(new SshSession(s, std::move(descriptor), library_fd));
}

SshSession::SshSession(ssh_session session, std::unique_ptr<asio::posix::stream_descriptor> fd, int library_fd)
    : session_(session), fd_(std::move(fd)), library_fd_(library_fd) {
  // The library keeps this pointer to a member and counts received packets through it, so the
  // destructor must detach it first.
  ssh_set_counters(session_, nullptr, &received_);
  ssh_set_message_callback(session_, refuse_server_request, nullptr);
  struct stat st {};
  // Remembered so that the destructor can tell whether the descriptor number still stands for this
  // socket.
  if (::fstat(library_fd_, &st) == 0) socket_inode_ = st.st_ino;
}

// Without the callback the library queues the server's requests again, so whoever calls this has
// to collect and answer them.
void SshSession::take_server_opens() {
  ssh_set_message_callback(session_, nullptr, nullptr);
}

bool SshSession::handle_incoming() {
  return poll_rounds(1) != Polled::Failed;
}

// Polls up to `most` rounds without waiting. Drained means a poll ended with SSH_AGAIN or
// SSH_ERROR, so it doesn't show that the session is healthy. MoreLeft means every round found work
// and there may be more. Failed means polling couldn't be set up.
SshSession::Polled SshSession::poll_rounds(int most) {
  ssh_event event = ssh_event_new();
  if (!event) return Polled::Failed;
  Polled outcome = Polled::Failed;
  if (ssh_event_add_session(event, session_) == SSH_OK) {
    // The library takes in a few KiB per poll, so one readiness event serves several
    // rounds of polling; a poll that finds the socket quiet ends them.
    outcome = Polled::MoreLeft;
    for (int i = 0; i < most; ++i) {
      const int rc = ssh_event_dopoll(event, 0);
      if (rc == SSH_AGAIN || rc == SSH_ERROR) {
        outcome = Polled::Drained;
        break;
      }
    }
    // The session outlives this short-lived event, so it is taken out before the event is freed.
    ssh_event_remove_session(event, session_);
  }
  ssh_event_free(event);
  note_handled();
  return outcome;
}

// Returns true when the waiter should look at the session again rather than sleep. Unread bytes
// are asked for on our descriptor, which shares its socket with the library's copy.
bool SshSession::take_in_unread() {
  int unread = 0;
  if (::ioctl(fd_->native_handle(), FIONREAD, &unread) != 0 || unread <= 0) return false;
  const std::uint64_t before = received_.in_packets;
  // At most a few hundred KiB per wait, so that a flood cannot hold one waiter here.
  const Polled polled = poll_rounds(64);
  // If the socket was drained and no packet was completed, for instance because just part of one
  // has arrived, the answer is false and the caller waits for more.
  return polled != Polled::Drained || received_.in_packets != before;
}

void SshSession::note_handled() {
  // With no new packet since the last announcement, nobody is woken, as there would be nothing new
  // to see.
  if (received_.in_packets == announced_) return;
  announced_ = received_.in_packets;
  handled_wakers_.wake_all();
}

// The order matters: the counters are detached first, the library then disconnects while the
// socket is still open, the descriptors are closed after that, and `carrier_` is released last.
SshSession::~SshSession() {
  ssh_set_counters(session_, nullptr, nullptr);
  ssh_disconnect(session_);
  ssh_free(session_);
  // The library's copy is still open unless the socket failed, when the library
  // closed it and its number may belong to another socket by now.
  struct stat now {};
  if (::fstat(library_fd_, &now) == 0 && now.st_ino == socket_inode_) ::close(library_fd_);
  // Ours stayed open throughout, so the reactor lets go of this socket only.
  if (fd_) ::close(fd_->release());
  carrier_.reset();
}

asio::awaitable<ConnectionTask::Wake> SshSession::wait_io(ConnectionTask& task) {
  if (task.cancelled()) co_return ConnectionTask::Wake::Cancelled;
  // Bytes already received are dealt with before any wait, so the caller can retry at once.
  if (take_in_unread()) co_return ConnectionTask::Wake::Ready;
  // Waiting for writability makes sense only while the library holds output it couldn't send. An
  // idle socket is nearly always writable and would end the wait immediately.
  const bool want_write = (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0;
  HandledSince handled = handled_since();
  co_return co_await task.wait_fd(*fd_, want_write, &handled);
}

// A failed algorithm negotiation is recognized from the message text and gets an error of its own;
// other messages are passed on as they are, with a fixed text in place of an empty one.
Error SshSession::library_error() const {
  std::string text = ssh_get_error(session_);
  if (auto negotiation = parse_negotiation_failure(text)) return *negotiation;
  if (text.empty()) text = "the SSH session failed";
  return LibraryError{LibraryError::Kind::Other, std::move(text)};
}

// Returns true for a key that is saved or newly accepted, false when the answer was anything but
// trust, and an error when the file or the prompt failed. The file lock is held for the first
// lookup and again for the save, but not while the question is open, so other connections can use
// the file meanwhile.
asio::awaitable<Result<bool>> check_server_key(ConnectionTask& task, SessionHandler& handler, const PublicKey& key) {
  {
    std::lock_guard lock(handler.fingerprint_slot->mutex);
    // Stored before any check can end the function; establish_session copies it into its result
    // later.
    handler.fingerprint_slot->text = fingerprint_text(key);
  }
  Result<std::vector<PublicKey>> saved = [&] {
    std::lock_guard lock(*handler.known_hosts_lock);
    return lookup_known_hosts(handler.host, handler.port, handler.known_hosts_path);
  }();
  if (!saved) co_return std::unexpected(saved.error());
  // One equal key is enough, even if other keys are saved for the host.
  if (std::find(saved->begin(), saved->end(), key) != saved->end()) co_return true;

  ConnectionPrompt question;
  // Any saved key that differs makes this a change, not an unknown host. A host saved with an
  // Ed25519 key that now shows an ECDSA key is therefore asked about as changed, with the old
  // fingerprints listed.
  if (saved->empty()) {
    question = UnknownHostKey{handler.host, key.algorithm, fingerprint_text(key), handler.jump_host, handler.port};
  } else {
    std::vector<std::string> old;
    for (const auto& k : *saved) old.push_back(fingerprint_text(k));
    question = ChangedHostKey{handler.host,          key.algorithm,     std::move(old),
                              fingerprint_text(key), handler.jump_host, handler.port};
  }
  auto answer = co_await prompt_exchange(task, std::move(question));
  if (!answer) co_return std::unexpected(answer.error());
  if (answer->kind != PromptAnswer::Kind::Trust) co_return false;

  // Held until the function returns, so that the second look at the file and the writes form one
  // step.
  std::lock_guard lock(*handler.known_hosts_lock);
  auto now = lookup_known_hosts(handler.host, handler.port, handler.known_hosts_path);
  if (!now) co_return std::unexpected(now.error());
  // Another connection may have saved this very key while the question was open; writing it again
  // would add a duplicate.
  if (std::find(now->begin(), now->end(), key) != now->end()) co_return true;
  // The answer was given for the keys seen earlier. If the list is different now, nothing is
  // written and the caller gets an error.
  if (*now != *saved) co_return std::unexpected(Error(KnownHostsError{KnownHostsError::Kind::ChangedWhileSaving}));
  const Error write_failed = KnownHostsError{KnownHostsError::Kind::WriteFailed, handler.known_hosts_path};
  // Old lines go first, because a removal after the append would drop the new line too. With no
  // saved keys the step is skipped, since removal fails when the file doesn't exist.
  if (!saved->empty() && !remove_known_host_lines(handler.host, handler.port, handler.known_hosts_path))
    co_return std::unexpected(write_failed);
  if (!append_known_host(handler.host, handler.port, key, handler.known_hosts_path))
    co_return std::unexpected(write_failed);
  co_return true;
}

asio::awaitable<Result<std::shared_ptr<SshSession>>> run_handshake(ConnectionTask& task, SessionHandler& handler,
                                                                   const ConnectPlan& plan, RouteStream stream) {
  auto config = client_config(plan.legacy_algorithms);
  auto session = SshSession::create(task.executor(), stream.fd, plan, *config);
  if (!session) co_return std::unexpected(session.error());
  auto& s = *session;
  s->hold(std::move(stream.carrier));
  // SSH_AGAIN is what ssh_connect returns while the handshake is still under way, so it marks the
  // call as unfinished, not failed.
  auto rc = co_await s->call(task, SSH_AGAIN, [&] { return ssh_connect(s->raw()); });
  if (!rc) co_return std::unexpected(rc.error());
  if (*rc != SSH_OK) co_return std::unexpected(Error(ConnectError{ConnectError::Kind::Handshake}, s->library_error()));
  auto key = server_key(s->raw());
  if (!key)
    co_return std::unexpected(Error(ConnectError{ConnectError::Kind::Handshake},
                                    LibraryError{LibraryError::Kind::Other, "the server's host key is unreadable"}));
  // Done before the session is handed back, so no login data is sent to a server whose key wasn't
  // accepted.
  auto trusted = co_await check_server_key(task, handler, *key);
  if (!trusted) co_return std::unexpected(trusted.error());
  if (!*trusted)
    co_return std::unexpected(
        Error(ConnectError{ConnectError::Kind::Handshake},
              LibraryError{LibraryError::Kind::HostKeyNotTrusted, "the host key wasn't trusted"}));
  co_return std::move(*session);
}

asio::awaitable<Result<ConnectedSession>> establish_session(ConnectionTask& task, RouteStream stream,
                                                            const ConnectRequest& request, const ConnectPlan& plan,
                                                            std::shared_ptr<keychain::SecretSource> secrets,
                                                            Duration handshake_limit,
                                                            std::optional<std::string> jump_host) {
  auto slot = std::make_shared<FingerprintSlot>();
  // run_handshake takes the handler by reference, so it must live in this coroutine until the
  // handshake has ended.
  SessionHandler handler{
      plan.address, request.known_hosts_path, jump_host, request.known_hosts_lock, task.prompter_ptr(), slot,
      plan.port};
  // A request without a lock gets the process-wide one for its path, so it still excludes other
  // users of the same file.
  if (!handler.known_hosts_lock) handler.known_hosts_lock = known_hosts_lock(request.known_hosts_path);
  // Built first: g++ 12 mishandles temporaries with destructors inside co_await.
  auto handshake = run_handshake(task, handler, plan, std::move(stream));
  auto limited = task.run_time_limited(handshake_limit, std::move(handshake), "the SSH handshake");
  auto session = co_await std::move(limited);
  if (!session) co_return std::unexpected(session.error());
  auto auth = co_await authenticate(task, jump_host, **session, plan, std::move(secrets), request);
  if (!auth) co_return std::unexpected(auth.error());
  // A cancellation that arrives as the login succeeds still counts: the session is dropped here
  // instead of being returned.
  if (task.cancelled()) co_return std::unexpected(cancelled_error());
  ConnectedSession connected;
  connected.session = std::move(*session);
  {
    std::lock_guard lock(slot->mutex);
    connected.fingerprint = slot->text;
  }
  co_return connected;
}

}  // namespace korvane::ssh
