// libFuzzer target for the SFTP client's handling of replies: the input is a script of
// server replies, and a stream in this process answers each request the client writes
// with the next of them, carrying that request's id (or, when the script asks, another
// one), so that the runs get past the id match into the client's reading of each reply.
// The client goes through start, realpath, stat, a folder listing, a file read, a write
// and the simple requests; whatever the replies, each call must end, and what it gives
// must keep its promises.
//
// A reply in the script: a selector byte (low three bits: STATUS, HANDLE, DATA, NAME,
// ATTRS, VERSION, the body's first byte as the type, or the body as raw bytes without a
// packet frame; bit 3: a reply with another id first; bit 4: the reply again after
// itself; bits 5-7: how small the pieces are that the stream hands over), two length
// bytes, then the body after the id. A request that gets no reply it can take runs into
// the reply limit, which is a moment here.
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
#include "ssh/sftp/wire.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::ssh;
using namespace korvane::ssh::sftp;

class ScriptedStream final : public ByteStream {
 public:
  ScriptedStream(const asio::any_io_executor& ex, std::span<const std::uint8_t> script)
      : script_(script), wake_(ex) {}

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override {
    while (!closed_ && out_.empty() && !done()) {
      wake_.expires_at(asio::steady_timer::time_point::max());
      std::error_code ignored;
      co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (closed_) co_return std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Io, "closed"}));
    if (out_.empty()) co_return std::size_t{0};  // the script is over: the server hangs up
    const std::size_t n = std::min({buffer.size(), out_.size(), piece_});
    std::copy_n(out_.begin(), n, buffer.begin());
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    co_return n;
  }

  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> bytes) override {
    if (closed_) co_return std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Io, "closed"}));
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    while (written_.size() >= 5) {
      const std::uint32_t length = be32(written_.data());
      FUZZ_CHECK(length >= 1 && length <= 256 * 1024);  // the client writes what a server reads
      if (written_.size() < 4 + length) break;
      const std::uint8_t type = written_[4];
      const std::uint32_t id = type == fxp::kInit || length < 5 ? 0 : be32(written_.data() + 5);
      written_.erase(written_.begin(), written_.begin() + 4 + length);
      answer(type, id);
    }
    wake_.cancel();
    co_return Result<void>{};
  }

  void close() override {
    closed_ = true;
    wake_.cancel();
  }

 private:
  static std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
  bool done() const { return at_ >= script_.size(); }
  std::uint8_t next() { return done() ? 0 : script_[at_++]; }
  void put32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(std::uint8_t(v >> shift));
  }

  void answer(std::uint8_t request, std::uint32_t id) {
    if (done()) return;
    const std::uint8_t pick = next();
    std::size_t length = next();
    length |= std::size_t(next()) << 8;
    length = std::min(length, script_.size() - at_);
    const auto body = script_.subspan(at_, length);
    at_ += length;
    piece_ = (pick >> 5) == 0 ? SIZE_MAX : std::size_t(1) << ((pick >> 5) * 2);
    static constexpr std::uint8_t kTypes[] = {fxp::kStatus, fxp::kHandle, fxp::kData, fxp::kName, fxp::kAttrs,
                                              fxp::kVersion};
    if ((pick & 7) == 7) {
      out_.insert(out_.end(), body.begin(), body.end());
      return;
    }
    const bool version = request == fxp::kInit;
    const std::uint8_t type = (pick & 7) == 6 ? (body.empty() ? 0 : body[0]) : kTypes[pick & 7];
    const auto emit = [&](std::uint32_t with_id) {
      put32(std::uint32_t(1 + (version ? 0 : 4) + body.size()));
      out_.push_back(version && (pick & 7) == 0 ? fxp::kVersion : type);
      if (!version) put32(with_id);
      out_.insert(out_.end(), body.begin(), body.end());
    };
    if (pick & 8) emit(id + 1);  // for no request, or for one still to come
    emit(id);
    if (pick & 0x10) emit(id);  // once more, after its request was answered
  }

  std::span<const std::uint8_t> script_;
  std::size_t at_ = 0;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> out_;
  std::size_t piece_ = SIZE_MAX;
  asio::steady_timer wake_;
  bool closed_ = false;
};

void check_entries(const std::vector<RemoteEntry>& entries) {
  for (const auto& e : entries) {
    FUZZ_CHECK(!e.name.empty() && e.name != "." && e.name != "..");
    FUZZ_CHECK(e.name.find('/') == std::string::npos && e.name.find('\0') == std::string::npos);
  }
}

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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  asio::io_context io;
  auto stream = std::make_unique<ScriptedStream>(io.get_executor(), std::span(data, size));
  auto session = SftpSession::start(io.get_executor(), std::move(stream), {.reply_limit = std::chrono::milliseconds(1)});
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await session_of_requests(session);
        finished = true;
      },
      asio::detached);
  while (!finished && io.run_one() > 0) {
  }
  FUZZ_CHECK(finished);
  session->end(Error(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "done"}));
  for (int i = 0; i < 1000 && io.poll() > 0; ++i) {
  }
  return 0;
}
