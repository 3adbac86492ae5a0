/*
 * Carries out one upload, download or sync for the command line: the request becomes a batch, an
 * SFTP worker on its own thread runs it, and the worker's messages are condensed into one reply.
 * Requests reach the worker through a channel and its messages come back through a shared inbox,
 * on which the calling thread blocks. That thread waits for the connection, sends the batch,
 * relays until the batch ends and only then reads the result from what the relay gathered.
 * Connection prompts are cancelled and batch questions answered by fixed rules.
 */
#include "workspace/cli/cli_transfer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/channel.h"
#include "base/thread_name.h"
#include "base/unicode.h"
#include "i18n/i18n.h"
#include "sftp/describe.h"
#include "ssh/sftp/batch.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/requests.h"
#include "ssh/sftp/worker.h"

namespace korvane::workspace {
namespace {

using Clock = std::chrono::steady_clock;
using cli::CliError;
using cli::CliErrorCode;

// The least time between two progress reports; snapshots arriving sooner are still kept for the
// result.
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

std::string text(const char* key, const i18n::Args& args = {}) {
  return i18n::localize(key, args).toStdString();
}

// The worker's messages, waited for on the companion's thread.
class Inbox {
 public:
  // Runs on the worker's thread. After close() the message is dropped and false returned;
  // otherwise one waiter is woken, since one message serves one take().
  bool push(sftp::ExplorerMessage message) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    items_.push_back(std::move(message));
    ready_.notify_one();
    return true;
  }
  // The next message; none once the worker has ended and every message is taken.
  std::optional<sftp::ExplorerMessage> take() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a message or an end that came before the wait began, for which no
    // further notification would arrive.
    ready_.wait(lock, [this] { return !items_.empty() || ended_; });
    // Empty here means ended_ is set. Messages queued before the end are handed out first, so a
    // failure pushed just before end() still reaches the reader.
    if (items_.empty()) return std::nullopt;
    auto out = std::move(items_.front());
    items_.pop_front();
    return out;
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    ready_.notify_all();
  }
  // Refuses later messages: a worker stuck in a connect ends at its next event.
  void close() {
    // Does not wake a take(): it is called by the TransferWorker destructor, on the same thread
    // that does the taking.
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<sftp::ExplorerMessage> items_;
  bool ended_ = false;
  bool closed_ = false;
};

// The one SFTP connection of a transfer, on the thread "korvane-cli-sftp".
class TransferWorker {
 public:
  // An error here means only that the thread could not be created. A connection that fails is
  // reported later, as messages in the inbox.
  std::expected<void, std::string> start(std::unique_ptr<ssh::sftp::SftpConnectRequest> request) {
    auto [tx, rx] = base::make_channel<ssh::sftp::SftpRequest>(base::kUnbounded);
    requests_ = std::move(tx);
    sftp::WorkerLoop loop = [rx = std::move(rx)](ssh::sftp::SftpConnectRequest& r,
                                                 ssh::sftp::SftpEvents events) -> asio::awaitable<ssh::Result<void>> {
      co_return co_await ssh::sftp::run_sftp_worker(r, rx, std::move(events));
    };
    // The sink and the thread hold their own references to the inbox and none to this object.
    sftp::MessageSink sink = [inbox = inbox_](sftp::ExplorerMessage m) { return inbox->push(std::move(m)); };
    try {
      thread_ = std::thread(
          [request = std::move(request), loop = std::move(loop), sink = std::move(sink), inbox = inbox_]() mutable {
            base::set_thread_name("cli-sftp");
            // A copy, because the sink itself is moved into the transport and the failure text has
            // to be delivered after that returns.
            auto kept = sink;
            auto result = sftp::run_sftp_transport(std::move(request), std::move(loop), std::move(sink));
            // Must come before end(): a reader that found the inbox ended and empty would stop
            // without this text and report the general one instead.
            if (!result) (void)kept(sftp::message::FailureText{sftp::describe_error(result.error())});
            inbox->end();
          });
    } catch (const std::system_error& e) {
      return std::unexpected(std::string(e.what()));
    }
    return {};
  }
  // The worker is asked to shut down, then its request channel and its inbox are closed, and only
  // then is the thread joined; joining first would wait on a worker nobody had told to stop. The
  // join blocks until the transport has returned. If start() never made a thread there is nothing
  // to do.
  ~TransferWorker() {
    if (!thread_.joinable()) return;
    (void)requests_.send(ssh::sftp::request::Shutdown{});
    requests_ = {};
    inbox_->close();
    thread_.join();
  }
  // The outcome of the send is ignored; a worker that has ended shows as an empty take() instead.
  void send(ssh::sftp::SftpRequest request) { (void)requests_.send(std::move(request)); }
  std::optional<sftp::ExplorerMessage> take() { return inbox_->take(); }

 private:
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  base::Sender<ssh::sftp::SftpRequest> requests_;
  std::thread thread_;
};

// The first question of the connection refused; later ones do not replace it.
CliError refusal_of(const ssh::ConnectionPrompt& prompt) {
  // Every prompt other than the two about host keys counts as a missing credential.
  if (std::holds_alternative<ssh::UnknownHostKey>(prompt))
    return {CliErrorCode::HostKeyUnknown, text("cli.transfer.host_key_unknown")};
  if (std::holds_alternative<ssh::ChangedHostKey>(prompt))
    return {CliErrorCode::HostKeyChanged, text("cli.transfer.host_key_changed")};
  return {CliErrorCode::MissingCredential, text("cli.transfer.missing_credential")};
}

// Turns the worker's messages into the reply. Call connected() first, then either
// connect_failure() or, once the batch is sent, batch() and result(). Its fields are touched on
// the calling thread alone and so need no lock; the worker and the output are references and must
// outlive it.
class Relay {
 public:
  Relay(TransferWorker& worker, cli::CliOutput& output) : worker_(worker), output_(output) {}

  void refuse(const sftp::message::ConnectionPrompt& p) {
    if (!refusal_) refusal_ = refusal_of(p.prompt);
    // Sent for later prompts too, though only the first is recorded. Cancelling does not end the
    // caller's loop, which goes on until the worker reports the outcome or ends.
    worker_.send(ssh::sftp::request::AnswerPrompt{p.id, ssh::PromptAnswer::cancel()});
  }

  // Waits for the connection; false when it failed, with the failure kept.
  bool connected() {
    while (auto message = worker_.take()) {
      if (std::holds_alternative<sftp::message::Connected>(*message)) return true;
      if (auto* p = std::get_if<sftp::message::ConnectionPrompt>(&*message)) refuse(*p);
      // Not the end yet: a later text replaces this one until a notice arrives or the worker ends.
      if (auto* f = std::get_if<sftp::message::FailureText>(&*message)) failure_ = f->text;
      if (auto* n = std::get_if<sftp::message::ConnectionNotice>(&*message)) {
        failure_ = n->text;
        return false;
      }
    }
    return false;
  }

  std::expected<cli::reply::TransferDone, CliError> connect_failure() const {
    // The recorded refusal goes first, so the command sees a code such as HostKeyUnknown and not
    // the plain ConnectFailed that would follow from the cancelled prompt.
    if (refusal_) return std::unexpected(*refusal_);
    return std::unexpected(
        CliError{CliErrorCode::ConnectFailed, failure_ ? *failure_ : text("cli.transfer.sftp_ended")});
  }

  // Relays the batch to its end.
  void batch() {
    // Set one interval back so that the first snapshot is reported at once.
    auto last_progress = Clock::now() - kProgressEvery;
    while (auto message = worker_.take()) {
      if (auto* s = std::get_if<sftp::message::Snapshot>(&*message)) {
        // Kept even when no report is due or the batch is cancelled, because result() takes its
        // totals from the last snapshot.
        last_ = s->snapshot;
        if (!cancelled_ && Clock::now() - last_progress >= kProgressEvery) {
          last_progress = Clock::now();
          const auto& p = *s->snapshot;
          // Folders are taken out before the failures are added. With 5 items done and 1 skipped,
          // 2 of these being folders, and 1 failure, the count is 6 - 2 + 1 = 5.
          if (!output_.progress(
                  {files_of(p.files_done + p.files_skipped, p.folders_done + p.folders_skipped) + p.files_failed,
                   files_of(p.total_files, p.total_folders), p.bytes_done, p.total_bytes})) {
            // The command has gone: nobody reads the rest.
            cancelled_ = true;
            // Sent once, as cancelled_ stops further reports. The loop still runs on to the
            // batch's end, answering any question with cancel.
            worker_.send(ssh::sftp::request::Cancel{});
          }
        }
      } else if (auto* q = std::get_if<sftp::message::Question>(&*message)) {
        answer(*q);
      } else if (auto* p = std::get_if<sftp::message::ConnectionPrompt>(&*message)) {
        refuse(*p);
      } else if (auto* f = std::get_if<sftp::message::FailureText>(&*message)) {
        failure_ = f->text;
      } else if (auto* b = std::get_if<sftp::message::BatchFailure>(&*message)) {
        failure_ = b->text;
      } else if (auto* n = std::get_if<sftp::message::ConnectionNotice>(&*message)) {
        // Unlike in connected(), a notice only leaves its text here; the loop stops at BatchEnded
        // or when the worker ends.
        failure_ = n->text;
      } else if (std::holds_alternative<sftp::message::BatchEnded>(*message)) {
        return;
      }
    }
  }

  // A batch whose last snapshot is Finished is a success even if single files failed: they appear
  // in the failed count and in the list of failures. In any other state a refused prompt outranks
  // the failure text.
  std::expected<cli::reply::TransferDone, CliError> result() const {
    if (last_ && last_->state == ssh::sftp::TransferState::Finished) {
      // The command counts files: the folders made or found on the way are not among them.
      return cli::reply::TransferDone{files_of(last_->files_done, last_->folders_done),
                                      last_->bytes_done,
                                      files_of(last_->files_skipped, last_->folders_skipped),
                                      last_->files_failed,
                                      last_->files_deleted,
                                      failures_};
    }
    if (refusal_) return std::unexpected(*refusal_);
    return std::unexpected(
        CliError{CliErrorCode::TransferFailed, failure_ ? *failure_ : text("cli.transfer.unfinished")});
  }

 private:
  // Held at zero because the numbers are unsigned: 5 items with 2 folders give 3, while 2 items
  // with 3 folders would otherwise wrap to a huge count.
  static std::uint64_t files_of(std::uint64_t items, std::uint64_t folders) {
    return items > folders ? items - folders : 0;
  }

  // The fixed answers: a conflict overwrites what is there, a question about resuming restarts,
  // and a failed item is noted and skipped so that the rest goes on. A kind not listed here keeps
  // the initial cancel.
  void answer(const sftp::message::Question& q) {
    namespace choice = ssh::sftp::choice;
    std::uint8_t pick = choice::kCancel;
    std::uint8_t all = 0;
    if (cancelled_) {
      pick = choice::kCancel;
    } else if (q.kind == ssh::sftp::question::kConflict) {
      pick = choice::kOverwrite;
      all = 1;
    } else if (q.kind == ssh::sftp::question::kResumeFound || q.kind == ssh::sftp::question::kInvalidResume) {
      pick = choice::kRestart;
    } else if (q.kind == ssh::sftp::question::kFailed) {
      // Falls back to the path, so the list has an entry for the item even when no detail came
      // with it.
      failures_.push_back(q.detail.empty() ? q.path : q.detail);
      pick = choice::kSkip;
    }
    worker_.send(ssh::sftp::request::AnswerQuestion{q.id, all, pick});
  }

  TransferWorker& worker_;
  cli::CliOutput& output_;
  std::optional<CliError> refusal_;
  std::optional<std::string> failure_;
  std::shared_ptr<const ssh::sftp::ProgressSnapshot> last_;
  std::vector<std::string> failures_;
  bool cancelled_ = false;
};

CliError bad_request(std::string message) {
  return {CliErrorCode::BadRequest, std::move(message)};
}

// The batch of the request, its remote path resolved.
std::expected<ssh::sftp::TransferBatch, CliError> batch_of(const cli::CliTransfer& t) {
  using Kind = cli::CliTransfer::Kind;
  // Only a sync has its local folder checked here. With the error_code overload a missing or
  // unreadable path yields false instead of throwing, and gives the same refusal as a plain file.
  if (t.kind == Kind::Sync) {
    std::error_code ec;
    if (!std::filesystem::is_directory(t.local, ec))
      return std::unexpected(bad_request(text("cli.transfer.no_local_folder", {{"path", t.local.string()}})));
  }
  auto remote = resolve_cli_remote_path(t.remote);
  if (!remote) return std::unexpected(remote.error());
  ssh::sftp::TransferBatch batch;
  if (t.kind == Kind::Download) {
    auto single = ssh::sftp::single_download_batch(*remote, t.local);
    if (!single) return std::unexpected(bad_request(sftp::describe_error(single.error())));
    return *single;
  }
  // Uploads and syncs share this form and differ only in upload_mode.
  batch.kind = 2;
  batch.local_sources = {t.local};
  batch.remote_target = std::move(*remote);
  batch.upload_mode = t.kind == Kind::Upload ? 3 : (t.remove ? 1 : 0);
  return batch;
}

}  // namespace

std::expected<std::string, CliError> resolve_cli_remote_path(std::string_view given) {
  const std::string_view trimmed = base::trim_unicode_white(given);
  if (trimmed.empty()) return std::unexpected(bad_request(text("cli.transfer.empty_remote_path")));
  std::string path;
  // Only "~" alone or before a slash means the login's folder: "~/a b" loses its first character
  // and becomes "./a b", while "~user" is an ordinary name and becomes "./~user".
  if (trimmed == "~")
    path = ".";
  else if (trimmed.starts_with("~/"))
    path = "." + std::string(trimmed.substr(1));
  else if (trimmed.starts_with('/') || trimmed.starts_with("./") || trimmed == ".")
    path = std::string(trimmed);
  else
    path = "./" + std::string(trimmed);
  auto checked = ssh::sftp::make_remote_path(std::move(path));
  if (!checked) return std::unexpected(bad_request(sftp::describe_error(checked.error())));
  return std::move(*checked);
}

std::expected<cli::reply::TransferDone, CliError> run_cli_transfer(const sftp::SftpTransportFactory& factory,
                                                                   const cli::CliHostEntry& entry,
                                                                   const cli::CliTransfer& transfer,
                                                                   cli::CliOutput& output) {
  // Built before the worker starts, so a bad path is refused without opening a connection.
  auto batch = batch_of(transfer);
  if (!batch) return std::unexpected(batch.error());
  // Saved secrets only: nothing typed in this run is offered, and nobody is asked.
  TransferWorker worker;
  if (auto started = worker.start(sftp::make_sftp_transport(factory, *entry.ssh_target, sftp::OwnConnection{}));
      !started)
    return std::unexpected(CliError{CliErrorCode::ConnectFailed, started.error()});
  // Declared after the worker, whose destructor shuts down and joins the thread on whichever
  // return is taken below.
  Relay relay(worker, output);
  if (!relay.connected()) return relay.connect_failure();
  if (transfer.kind == cli::CliTransfer::Kind::Download)
    worker.send(ssh::sftp::request::Download{std::move(*batch)});
  else
    worker.send(ssh::sftp::request::Upload{std::move(*batch)});
  relay.batch();
  return relay.result();
}

}  // namespace korvane::workspace
