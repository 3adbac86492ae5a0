/*
 * Prepares a file transfer connection, runs its worker on the calling thread and turns the
 * worker's events into messages with errors already worded for the user. The connect request is
 * built first, either on a terminal's connection or as a connection of its own, and then handed
 * over to the thread body. That drives the worker's coroutine on an event loop until it has a
 * result. Events pass through one translating function on their way to the sink, and the sink's
 * answer goes back to the worker. A failed run ends with one last message.
 */
#include "sftp/transport.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <array>

#include "base/thread_name.h"
#include "sftp/describe.h"
#include "ssh/sftp/engine.h"

namespace korvane::sftp {
namespace {

// Key exchanges that hash with SHA-1 and AES ciphers in CBC mode, spelled as in the protocol
// because they are compared exactly.
constexpr std::array<std::string_view, 6> kLegacy{"diffie-hellman-group14-sha1",
                                                  "diffie-hellman-group-exchange-sha1",
                                                  "diffie-hellman-group1-sha1",
                                                  "aes128-cbc",
                                                  "aes192-cbc",
                                                  "aes256-cbc"};

}  // namespace

std::unique_ptr<ssh::sftp::SftpConnectRequest> make_sftp_transport(const SftpTransportFactory& factory,
                                                                   const ssh::ConnectPlan& target,
                                                                   SourceChoice source) {
  auto request = std::make_unique<ssh::sftp::SftpConnectRequest>();
  // Set before the source is chosen, because the channel source below copies it.
  request->endpoint = ssh::sftp::sftp_endpoint(target);
  request->upload_resume_folder = factory.upload_resume_folder;
  request->download_resume_folder = factory.download_resume_folder;
  if (auto* terminal = std::get_if<TerminalConnection>(&source)) {
    // A channel on a terminal's connection starts with a new secret cache; a connection of its own
    // uses the cache the caller supplies.
    request->context = ssh::new_connect_request(factory.context, std::make_shared<ssh::TypedSecretCache>());
    request->source =
        ssh::sftp::ChannelSource{request->endpoint, std::make_shared<ssh::sftp::TerminalChannelSource>(terminal->slot)};
  } else {
    request->context = ssh::new_connect_request(factory.context, std::get<OwnConnection>(source).typed);
    // The request gets its own duplicate, since `target` is only borrowed for this call.
    request->source = ssh::sftp::PlanSource{ssh::duplicate_connect_plan(target)};
  }
  return request;
}

bool offers_legacy_algorithms(const ssh::Error& error) {
  // A route error rules the offer out before any cause is looked at, even if a missing common
  // algorithm lies beneath it.
  if (error.find<ssh::RouteError>()) return false;
  for (const ssh::Error* e = &error; e; e = e->cause()) {
    const auto* lib = e->get<ssh::LibraryError>();
    if (!lib || lib->kind != ssh::LibraryError::Kind::NoCommonAlgorithm) continue;
    // The table holds only key exchanges and ciphers, so a mismatch in another list can't match.
    // For ciphers, a server offering `aes256-cbc` gives true, while one offering only `3des-cbc`
    // gives false.
    if (lib->list != ssh::AlgorithmKind::Kex && lib->list != ssh::AlgorithmKind::Cipher) continue;
    for (const auto& offered : lib->server)
      if (std::find(kLegacy.begin(), kLegacy.end(), offered) != kLegacy.end()) return true;
  }
  return false;
}

// Returns the sink's answer. Events dropped on purpose return true, so the worker can't take them
// for a refusal by the sink.
bool forward_worker_event(const MessageSink& sink, ssh::sftp::SftpEvent event) {
  using namespace ssh::sftp;
  if (std::holds_alternative<Connecting>(event)) return sink(message::Connecting{});
  if (auto* c = std::get_if<Connected>(&event)) return sink(message::Connected{std::move(c->home)});
  if (auto* n = std::get_if<ConnectionNotice>(&event)) {
    // The offer goes out ahead of the notice, and its answer is ignored because the notice's
    // answer is the one returned.
    if (n->kind == ConnectionNotice::Kind::ConnectFailed && n->error && offers_legacy_algorithms(*n->error))
      (void)sink(message::LegacyAlgorithmsOffer{});
    return sink(message::ConnectionNotice{n->kind, describe_worker_status(*n), n->error});
  }
  if (auto* q = std::get_if<TransferQuestion>(&event))
    return sink(message::Question{std::move(q->path), describe_causes(&q->detail), q->id, q->kind});
  if (auto* p = std::get_if<ConnectionPromptEvent>(&event))
    return sink(message::ConnectionPrompt{std::move(p->prompt), p->id});
  if (auto* f = std::get_if<BatchFailed>(&event)) {
    // A batch that failed because the connection was lost sends no message of its own here.
    if (is_connection_lost(f->error)) return true;
    return sink(message::BatchFailure{describe_causes(&f->error)});
  }
  if (auto* b = std::get_if<BatchSnapshot>(&event)) {
    if (!b->snapshot) return true;
    std::optional<std::string> notice;
    // The notice has to be worded before the snapshot that owns it is moved into the message.
    if (b->snapshot->notice) notice = describe_causes(&*b->snapshot->notice);
    return sink(message::Snapshot{std::move(b->snapshot), std::move(notice), b->download});
  }
  if (auto* l = std::get_if<Listing>(&event)) {
    // Starts out as an empty failure, which both branches below replace. On failure the message
    // carries the worded text and also the error itself.
    message::Listing out{l->id, std::unexpected(std::string())};
    if (l->result) {
      out.result = std::move(*l->result);
    } else {
      out.result = std::unexpected(describe_error(l->result.error()));
      out.failure = l->result.error();
    }
    return sink(std::move(out));
  }
  if (auto* p = std::get_if<ListingPart>(&event)) return sink(message::ListingPart{p->id, std::move(p->entries)});
  if (auto* o = std::get_if<OperationDone>(&event)) {
    std::optional<std::string> error;
    if (o->error) error = describe_error(*o->error);
    return sink(message::OperationDone{o->id, std::move(error)});
  }
  if (auto* l = std::get_if<Latency>(&event)) return sink(message::Latency{l->round_trip});
  if (std::holds_alternative<BatchEnded>(event)) return sink(message::BatchEnded{});
  // Each branch above that moves from the event also returns, so the event is still whole here.
  // One that is no edit reply either is dropped.
  if (auto reply = edit_reply_of(event)) return sink(std::move(*reply));
  return true;
}

ssh::Result<void> run_sftp_transport(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, WorkerLoop worker,
                                     MessageSink sink) {
  // Shared ownership lets a task that holds a copy of the pointer go on using the callback after
  // the worker has returned.
  auto events = std::make_shared<const std::function<bool(ssh::sftp::SftpEvent)>>(
      [sink = std::move(sink)](ssh::sftp::SftpEvent e) { return forward_worker_event(sink, std::move(e)); });
  // Optional so that the loop can be destroyed at a chosen point below, before the function
  // returns.
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error& e) {
    return std::unexpected(ssh::io_error(e.code().value(), "runtime"));
  }
  // Stays empty until the worker finishes, which is what ends the run loop.
  std::optional<ssh::Result<void>> out;
  // The lambda refers to locals of this function, so the loop must be gone before they are. An
  // exception from the worker is discarded by `detached` and leaves `out` empty.
  asio::co_spawn(
      *io, [&]() -> asio::awaitable<void> { out = co_await worker(*request, events); }, asio::detached);
  // The session's own tasks keep the runtime busy: run until the loop is over.
  while (!out && io->run_one() > 0) {}
  // Left to the end of the function, `out` would be destroyed before the loop, as it was declared
  // later, while suspended tasks could still refer to it.
  io.reset();  // what is still spawned ends here, with its channels and connections
  // Covers a loop that ran out of work before the worker delivered a result.
  if (!out)
    return std::unexpected(ssh::Error(ssh::sftp::SftpLibraryError{ssh::sftp::SftpLibraryError::Kind::Unexpected,
                                                                  "the worker ended without a result"}));
  return std::move(*out);
}

void sftp_thread_body(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, WorkerLoop worker, MessageSink sink) {
  base::set_thread_name("sftp");
  // Copied first because the sink is moved into the transport, and the final failure text still
  // needs one.
  MessageSink kept = sink;
  auto result = run_sftp_transport(std::move(request), std::move(worker), std::move(sink));
  if (!result) (void)kept(message::FailureText{describe_error(result.error())});
}

}  // namespace korvane::sftp
