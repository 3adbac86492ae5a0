/*
 * Keeps an engine's current client behind its lock and decides which errors mean that the
 * connection is gone. Callers copy the client out under the read guard, while installing and
 * releasing take the write guard and change it through set_client. is_connection_lost passes the
 * errors of a chain to lost_here, outermost first, until one matches.
 */
#include "ssh/sftp/engine.h"

#include <cerrno>

namespace korvane::ssh::sftp {
namespace {

bool lost_here(const Error& e) {
  if (e.get<TerminalNotConnected>()) return true;
  // The search text "isconnected" lacks its first letter, so it matches both "Disconnected" and
  // "disconnected".
  if (const auto* lib = e.get<LibraryError>()) {
    // A connection whose keepalives went unanswered is as gone as a closed one.
    if (lib->kind == LibraryError::Kind::Timeout || lib->kind == LibraryError::Kind::NoAnswer) return true;
    // libssh names a dropped connection only in its text.
    return lib->text.find("isconnected") != std::string::npos || lib->text.find("closed by") != std::string::npos ||
           lib->text.find("Socket error") != std::string::npos;
  }
  if (const auto* io = e.get<IoError>()) {
    switch (io->code) {
      case ECONNREFUSED:
      case ECONNRESET:
      case ECONNABORTED:
      case ENOTCONN:
      case EPIPE:
      case ETIMEDOUT: return true;
      default: return false;
    }
  }
  if (const auto* s = e.get<SftpLibraryError>()) {
    using K = SftpLibraryError::Kind;
    if (s->kind == K::Io || s->kind == K::Timeout) return true;
    if (s->kind == K::Unexpected)
      return s->text == "sender dropped" || s->text == "session closed" ||
             s->text.find("SendError") != std::string::npos || s->text.find("RecvError") != std::string::npos;
    return false;
  }
  // In SFTP, 6 is no-connection and 7 is connection-lost; other statuses, such as 2 for a missing
  // file, do not count.
  if (const auto* st = e.get<SftpStatusError>()) return st->code == 6 || st->code == 7;
  return false;
}

}  // namespace

Result<void> emit_sftp_event(const SftpEvents& events, SftpEvent event) {
  if (!events || !(*events)(std::move(event))) return std::unexpected(Error(EventsClosed{}));
  return {};
}

// The guard ends with this call, so the current client may change while the caller still uses its
// copy.
asio::awaitable<std::optional<SharedClient>> current_client(SftpEngine& engine) {
  auto guard = co_await engine.lock.read();
  co_return engine.client;
}

asio::awaitable<void> install_client(SftpEngine& engine, SharedClient client) {
  auto guard = co_await engine.lock.write();
  engine.set_client(std::move(client));
}

asio::awaitable<void> release_client(SftpEngine& engine, const SharedClient& client) {
  auto guard = co_await engine.lock.write();
  // Comparing the objects keeps a late release for an old client from taking out one installed
  // since. A repeated release finds no client and sends no second notice.
  if (!engine.client || engine.client->get() != client.get()) co_return;
  engine.set_client(std::nullopt);
  (void)emit_sftp_event(engine.events, ConnectionNotice{ConnectionNotice::Kind::Dropped, std::nullopt});
}

bool is_connection_lost(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause())
    if (lost_here(*e)) return true;
  return false;
}

}  // namespace korvane::ssh::sftp
