// libFuzzer target for the planning of a download: a client on one end of a socket pair,
// and on the other a server that answers each request with the input's next reply
// (reply_script.h). The first byte picks the sources; the planner walks what the
// server lists within small limits. Whatever the server says, planning must end; a plan
// it gives stays within its limits, writes nothing, and every item it means to write
// lies in the chosen folder under a name this system can take, apart from the other
// items' targets and partial files.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>

#include <array>
#include <csignal>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/watch.h"
#include "ssh/sftp/control.h"
#include "ssh/sftp/download.h"
#include "ssh/sftp/events.h"
#include "ssh/sftp/fuzz/reply_script.h"
#include "ssh/sftp/journal.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/sync.h"
#include "ssh/sftp/testing/peers.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane;
using namespace korvane::ssh;
using namespace korvane::ssh::sftp;
namespace fs = std::filesystem;

// Never made: planning only names paths below it.
const fs::path kFolder = "/nonexistent-korvane-fuzz/downloads";
constexpr PlanLimits kLimits{.depth = 4, .items = 64, .bytes = 16 * 1024};

// The server end: replies out, then what the client wrote in. A cancel of the wait (the
// harness's nudge) sends what the script has added.
asio::awaitable<void> serve(asio::posix::stream_descriptor& peer, fuzz::ReplyScript& script) {
  std::array<std::uint8_t, 16 * 1024> buffer;
  std::error_code ec;
  while (peer.is_open()) {
    while (script.has_pending()) {
      const auto piece = script.next_piece(SIZE_MAX);
      const std::size_t n = co_await asio::async_write(peer, asio::buffer(piece.data(), piece.size()),
                                                       asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      script.taken(n);
    }
    if (script.over()) break;  // the server hangs up
    co_await peer.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) continue;
    if (ec) co_return;
    const std::size_t n = peer.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::would_block) continue;
    if (ec) co_return;
    script.take_written(std::span(buffer.data(), n));
  }
  peer.close(ec);
}

Result<TransferBatch> batch_for(std::uint8_t pick) {
  static const std::vector<std::string> kSources[] = {
      {"/srv/d"}, {"/srv/a", "/srv/b"}, {"/srv/d", "/srv/d/x", "/srv/d"}, {"/"}, {"/srv/f.filepart", "/srv/f"}};
  const auto& sources = kSources[pick % std::size(kSources)];
  auto batch = new_download_batch(sources, kFolder);
  // A new name is given to one source only, as the transfer dialogs do.
  if (batch && sources.size() == 1 && (pick & 0x80)) batch->target_name = "renamed";
  return batch;
}

bool inside_folder(const fs::path& target) {
  const auto relative = target.lexically_relative(kFolder);
  return !relative.empty() && *relative.begin() != ".." && target.lexically_normal() == target;
}

void check_plan(const DownloadPlan& plan) {
  FUZZ_CHECK(plan.items.size() <= kLimits.items);
  FUZZ_CHECK(plan.pending.size() == plan.items.size());
  std::set<fs::path> targets;
  for (const auto& item : plan.items) {
    FUZZ_CHECK(inside_folder(item.target));
    if (item.planning_error) continue;
    FUZZ_CHECK(validate_local_name(item.target.filename().string()).has_value());
    FUZZ_CHECK(targets.insert(item.target).second || item.metadata.kind == FileKind::Directory);
  }
  for (const auto& item : plan.items)
    if (!item.planning_error && item.metadata.kind == FileKind::File)
      FUZZ_CHECK(!targets.contains(partial_path(item.target)));
}

}  // namespace

// A write to a server end that the client has closed fails instead of ending the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto batch = batch_for(data[0]);
  FUZZ_CHECK(batch.has_value());
  int fds[2];
  FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
  asio::io_context io;
  asio::posix::stream_descriptor peer(io, fds[1]);
  peer.non_blocking(true);
  fuzz::ReplyScript script(std::span(data + 1, size - 1), true);
  asio::co_spawn(io, serve(peer, script), asio::detached);
  auto client = testing::start_client(io, fds[0], {.reply_limit = std::chrono::seconds(2)});
  if (client) {
    base::CancelSender stop(false);
    const SftpEvents events = std::make_shared<const std::function<bool(SftpEvent)>>([](SftpEvent) { return true; });
    TransferControl control{events, stop.subscribe(), std::make_shared<TransferAnswers>()};
    std::optional<Result<DownloadPlan>> planned;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          planned.emplace(co_await plan_download("/nonexistent-korvane-fuzz/download-resume", *batch, "endpoint", "key",
                                                 *client, control, kLimits));
        },
        asio::detached);
    while (!planned) {
      if (io.poll_one() > 0) continue;
      if (peer.is_open() && script.answer_again()) {
        peer.cancel();
        continue;
      }
      if (io.run_one() == 0) break;  // only a clock is left: the reply limit
    }
    FUZZ_CHECK(planned.has_value());
    if (*planned) check_plan(**planned);
    (*client)->session().end(Error(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "done"}));
  }
  for (int i = 0; i < 1000 && io.poll() > 0; ++i) {}
  FUZZ_CHECK(!fs::exists(kFolder.parent_path()));
  return 0;
}
