// libFuzzer target for the SFTP client's handling of replies: the input is a script of
// server replies (reply_script.h), answered by a stream in this process. The client goes
// through start, realpath, stat, a folder listing, a file read, a write and the simple
// requests; whatever the replies, each call must end, and what it gives must keep its
// promises.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/fuzz/reply_script.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::ssh;
using namespace korvane::ssh::sftp;

// Joins the session's reads and writes to the script without a socket. A read with nothing to hand
// over parks on wake_, a timer that serves as a signal; write_all, nudge and close cancel it. Each
// changes the state before it cancels, so the woken read sees the change when it tests its
// condition again.
class ScriptedStream final : public ByteStream {
 public:
  ScriptedStream(const asio::any_io_executor& ex, std::span<const std::uint8_t> script) : script_(script), wake_(ex) {}

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override {
    while (!closed_ && !script_.has_pending() && !script_.over()) {
      // At time_point::max() the timer doesn't run out, so the wait ends by cancel(), whose error
      // goes into ignored. Waking proves nothing by itself: a write that completes no request adds
      // no reply, and the loop then waits again.
      wake_.expires_at(asio::steady_timer::time_point::max());
      std::error_code ignored;
      co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (closed_) co_return std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Io, "closed"}));
    if (!script_.has_pending()) co_return std::size_t{0};  // the script is over: the server hangs up
    // The piece views the script's output buffer, which taken() may clear, so the copy comes
    // first.
    const auto piece = script_.next_piece(buffer.size());
    std::copy(piece.begin(), piece.end(), buffer.begin());
    script_.taken(piece.size());
    co_return piece.size();
  }

  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> bytes) override {
    if (closed_) co_return std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Io, "closed"}));
    script_.take_written(bytes);
    wake_.cancel();
    co_return Result<void>{};
  }

  // Wakes a read with the script's next reply for the request that waits.
  bool nudge() {
    // Each true has used up at least a reply's selector byte, so nudging ends with the input.
    if (closed_ || !script_.answer_again()) return false;
    wake_.cancel();
    return true;
  }

  void close() override {
    closed_ = true;
    wake_.cancel();
  }

 private:
  korvane::ssh::sftp::fuzz::ReplyScript script_;
  asio::steady_timer wake_;
  bool closed_ = false;
};

void check_entries(const std::vector<RemoteEntry>& entries) {
  for (const auto& e : entries) {
    FUZZ_CHECK(!e.name.empty() && e.name != "." && e.name != "..");
    FUZZ_CHECK(e.name.find('/') == std::string::npos && e.name.find('\0') == std::string::npos);
  }
}

// Each name a folder lists is either a local name as it stands or refused; shown, it
// holds no control character.
void check_listed(const ListedEntries& listed, ListLimit limit) {
  // One entry past the limit is allowed: with a limit of 8, nine pass and ten fail.
  FUZZ_CHECK(listed.entries.size() <= limit.entries + 1);
  for (const auto& [at, why] : listed.refused) FUZZ_CHECK(at < listed.entries.size());
  for (const auto& e : listed.entries) {
    FUZZ_CHECK(e.name != "." && e.name != "..");
    const std::string shown = escaped_name(e.name);
    FUZZ_CHECK(!has_control_char(shown));
    if (validate_local_name(e.name)) FUZZ_CHECK(shown == e.name);
  }
}

// A failed request is a fair outcome for an arbitrary script, so results are checked only where a
// call succeeds, and the run goes on to the next request. Only a failed start ends it early, as
// there is no client then.
asio::awaitable<void> session_of_requests(std::shared_ptr<SftpSession> session) {
  auto started = co_await start_sftp_protocol(session, nullptr, "SHA256:fuzz");
  if (!started) co_return;
  SftpClient& client = **started;
  if (auto home = co_await sftp_realpath(client, ".")) FUZZ_CHECK(!home->empty());
  (void)co_await sftp_stat(client, "/a");
  (void)co_await sftp_lstat(client, "/a");
  if (auto list = co_await sftp_read_dir(client, "/srv")) check_entries(*list);
  if (auto dir = co_await sftp_open_dir(client, "/srv")) {
    for (int i = 0; i < 8; ++i) {
      auto names = co_await sftp_readdir(client, *dir);
      if (!names || !*names) break;
      for (const auto& n : **names) FUZZ_CHECK(korvane::base::is_valid_utf8(n.name));
    }
    (void)co_await sftp_close_handle(client, *dir);
  }
  if (auto file = co_await sftp_open_read(client, "/srv/f")) {
    // The offset moves by what came, not by what was asked. An empty block would leave it in
    // place, hence the break; full blocks of 32768 reach the bound after 32 reads.
    for (std::uint64_t offset = 0; offset < 1 << 20;) {
      auto data = co_await sftp_read(client, *file, offset, 32768);
      if (!data || !*data) break;
      FUZZ_CHECK((*data)->bytes.size() <= 32768);
      if ((*data)->bytes.empty()) break;
      offset += (*data)->bytes.size();
    }
    (void)co_await sftp_close_handle(client, *file);
  }
  if (auto out = co_await sftp_open_write(client, "/srv/g", true)) {
    const std::uint8_t bytes[] = {1, 2, 3};
    (void)co_await sftp_write(client, *out, 0, bytes);
    (void)co_await sftp_close_handle(client, *out);
  }
  (void)co_await sftp_readlink(client, "/srv/l");
  (void)co_await sftp_mkdir(client, "/srv/d");
  (void)co_await sftp_rename(client, "/srv/d", "/srv/e");
  (void)co_await sftp_set_permissions(client, "/srv/e", 0755, 1700000000);
  (void)co_await sftp_remove(client, "/srv/g");
  (void)co_await sftp_rmdir(client, "/srv/e");
  (void)co_await remove_remote_tree(client, "/srv/t");
  constexpr ListLimit kLimit{8, 2048};
  if (auto listed = co_await sftp_list_entries(client, "/srv/big", kLimit)) check_listed(*listed, kLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  asio::io_context io;
  // The session takes the stream over while the loop below still needs it for nudge(), so the
  // reference holds only as long as the session keeps the stream.
  auto owned = std::make_unique<ScriptedStream>(io.get_executor(), std::span(data, size));
  ScriptedStream& stream = *owned;
  auto session = SftpSession::start(io.get_executor(), std::move(owned), {.reply_limit = std::chrono::seconds(2)});
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await session_of_requests(session);
        finished = true;
      },
      asio::detached);
  // The order matters: ready handlers run first, so a nudge spends a reply of the script only when
  // nothing else can move. run_one(), which may block, is reached only once nudging fails too.
  while (!finished) {
    if (io.poll_one() > 0 || stream.nudge()) continue;
    if (io.run_one() == 0) break;  // only a clock is left: the reply limit
  }
  // Still false when io ran out of work with the coroutine suspended: a call that would never have
  // ended.
  FUZZ_CHECK(finished);
  session->end(Error(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "done"}));
  // Lets the handlers made ready by end() run before io is destroyed. poll() doesn't wait, so a
  // timer still pending doesn't hold up the run.
  for (int i = 0; i < 1000 && io.poll() > 0; ++i) {}
  return 0;
}
