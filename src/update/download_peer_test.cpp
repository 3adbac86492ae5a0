// The resumable download and the feed fetch against real https servers on loopback:
// lighttpd for real ranges and a scripted server for the faults a network brings.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/digest.h"
#include "https/testing/https_test_server.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "https/https_request.h"
#include "build_info/build_info.h"
#include "update/download.h"
#include "update/feed_source.h"
#include "update/testing/lighttpd_test_server.h"
#include "update/testing/update_error_equal.h"
#include "update/testing/file_tree.h"

namespace korvane::update {
namespace {

namespace fs = std::filesystem;
using ErrorKind = UpdateError::Kind;
using https::testing::HttpsServer;

// More than four times kDownloadChunk (4 x 65,536 = 262,144), so the package does not fit in one
// chunk.
constexpr std::size_t kSize = 300'000;

using testing::read_all;

// The seed alone fixes the bytes, since the sequence of std::mt19937 is laid down by the standard;
// a failing run can be repeated with the same package. The cast keeps the low byte of each 32-bit
// draw.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// The servers, their directory and the package are static and shared by the whole suite, as
// starting servers is slow. googletest builds a new fixture object for each test, so work_,
// progress_ and cancel_ start fresh there, but not between the cases of a loop inside one test.
class DownloadPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testsupport::TempDir>("korvane-update-peers");
    // Certificates and package are written before the servers start, because both servers are
    // handed this directory and the name of the certificate.
    https::testing::make_certificates(dir_->path(), "server", "IP:127.0.0.1");
    package_ = random_bytes(kSize, 7);
    dir_->write("pkg.bin", package_);
    scripted_ = std::make_unique<HttpsServer>(dir_->path(), "server");
    lighttpd_ = std::make_unique<testing::Lighttpd>(dir_->path(), dir_->path(), "server");
  }
  static void TearDownTestSuite() {
    // The servers go before the directory they were started on.
    lighttpd_.reset();
    scripted_.reset();
    dir_.reset();
  }

  // The log lies in the shared directory and outlives a test; without this a search could hit a
  // request of an earlier test. Removing an absent file is no error.
  void SetUp() override { fs::remove(dir_->path() / "requests.log"); }

  static UpdateSource source() {
    UpdateSource s;
    // Short, so that the stall cases end soon, yet long enough for a cancel to come first in
    // CancelKeepsThePartialForTheNextRun.
    s.time_limit = std::chrono::seconds(2);
    // Keeps proxy settings of the machine out of the tests; GoesThroughTheProxyOfHttpsProxy turns
    // it on for itself.
    s.use_system_proxy = false;
    s.ca_file = dir_->path() / "ca.pem";
    return s;
  }
  static std::string log() { return read_all(dir_->path() / "requests.log"); }

  // Clears the progress of the call before, but leaves cancel_ alone: a test that has set it must
  // reset it before it downloads again.
  std::expected<void, UpdateError> download(const std::vector<std::string>& urls, std::uint64_t size = kSize,
                                            const UpdateFiles& files = system_update_files()) {
    progress_.clear();
    return download_update_file(
        source(), urls, size, target(), [this](std::uint64_t n) { progress_.push_back(n); }, cancel_, files);
  }
  fs::path target() const { return work_.path() / "pkg.bin"; }
  fs::path partial() const { return partial_download_path(target()); }
  // Replaces what the file held, and the temporary stream closes at the end of the statement, so
  // the bytes are in the file before a download looks at it.
  void put_partial(std::string_view bytes) const { std::ofstream(partial(), std::ios::binary) << bytes; }

  static inline std::unique_ptr<testsupport::TempDir> dir_;
  static inline std::string package_;
  static inline std::unique_ptr<HttpsServer> scripted_;
  static inline std::unique_ptr<testing::Lighttpd> lighttpd_;
  testsupport::TempDir work_{"korvane-update-download"};
  std::vector<std::uint64_t> progress_;
  std::atomic<bool> cancel_{false};
};

// One download and the state it must leave. Without an error the target must equal package_ and
// the partial file must be gone.
struct ResumeCase {
  const char* name;
  std::optional<std::string> partial;  // the partial file before the download
  std::vector<std::string> urls;       // "L/x": lighttpd, "S/x": the scripted server
  std::optional<ErrorKind> error;
  std::string reason_key;                    // the reason's catalog key, when it has one
  // Looked at only when an error is expected; none means that no partial file may be left.
  std::optional<std::size_t> partial_after;  // length left in the partial file
  std::string logged;                        // a line the scripted server must have logged
  // The size the caller claims, which may differ from what the server holds. In the 416 case the
  // partial has 300,002 bytes and the claim is 300,010, so the partial counts as unfinished and
  // the rest is asked for from 300,002, past the end of the server's 300,000 bytes.
  std::uint64_t size = kSize;
};

TEST_F(DownloadPeerTest, ResumesAndRefusesWhatTheServersSend) {
  // True bytes of the package: a resume that keeps them and appends from offset 1,000 gives
  // package_ again. The case answered with 200 uses 1,000 times 'j' instead, so keeping those
  // would spoil the result.
  const std::string head = package_.substr(0, 1000);
  // The complete partial is paired with an address that cannot deliver the file, so success shows
  // that none was needed. In the two-address cut case the first answer ends after 1,000 bytes and
  // the second server must be asked for "bytes=1000-"; its cut at 999,999,999 lies beyond the
  // package, so the rest arrives whole.
  const ResumeCase cases[] = {
      {"fresh from lighttpd", {}, {"L/pkg.bin"}, {}, {}, {}, {}, kSize},
      {"a real 206 resumes", head, {"L/pkg.bin"}, {}, {}, {}, {}, kSize},
      {"a partial longer than the file starts over", package_ + "tail", {"L/pkg.bin"}, {}, {}, {}, {}, kSize},
      {"a complete partial needs no request", package_, {"https://127.0.0.1:1/none"}, {}, {}, {}, {}, kSize},
      {"a 200 to a resume starts over", std::string(1000, 'j'), {"S/files/pkg.bin"}, {}, {}, {}, {}, kSize},
      {"a wrong Content-Range drops the partial, the next starts from 0",
       head,
       {"S/bad-range/pkg.bin", "L/pkg.bin"},
       {},
       {},
       {},
       "bad-range pkg.bin bytes=1000-",
       kSize},
      {"a wrong Content-Range alone",
       head,
       {"S/bad-range/pkg.bin"},
       ErrorKind::BrokenOff,
       "update.feed.wrong_range",
       std::nullopt,
       {},
       kSize},
      {"a 416 keeps the partial", package_ + "12", {"L/pkg.bin"}, ErrorKind::Http, {}, kSize + 2, {}, kSize + 10},
      {"a cut body is resumed by the next address",
       {},
       {"S/cut/1000/pkg.bin", "S/cut/999999999/pkg.bin"},
       {},
       {},
       {},
       "cut pkg.bin bytes=1000-",
       kSize},
      {"a cut body alone", {}, {"S/cut/1000/pkg.bin"}, ErrorKind::BrokenOff, "update.feed.cut_off", 1000, {}, kSize},
      {"a byte too many", {}, {"S/extra/pkg.bin"}, ErrorKind::Corrupt, {}, std::nullopt, {}, kSize},
      {"a 404, then the next address", {}, {"S/files/nothing.bin", "L/pkg.bin"}, {}, {}, {}, {}, kSize},
      {"a stall keeps what came", {}, {"S/stall/1000/pkg.bin"}, ErrorKind::Stalled, {}, 1000, {}, kSize},
      {"no address", {}, {}, ErrorKind::Network, "update.feed.no_urls", std::nullopt, {}, kSize},
      {"plain http is refused", {}, {"http://127.0.0.1:1/pkg.bin"}, ErrorKind::Network, {}, std::nullopt, {}, kSize},
      {"a redirect to plain http is refused", {}, {"S/to-http"}, ErrorKind::Network, {}, std::nullopt, {}, kSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object, so target, partial and log are cleared by hand; a
    // leftover partial would turn a fresh download into a resume.
    fs::remove(target());
    fs::remove(partial());
    fs::remove(dir_->path() / "requests.log");
    if (c.partial) put_partial(*c.partial);
    std::vector<std::string> urls;
    for (const auto& u : c.urls) {
      // Drops the letter and keeps the slash: "L/pkg.bin" becomes "/pkg.bin" on lighttpd's
      // address. Ports are known only at run time, hence the short form in the table.
      if (u.starts_with("L/"))
        urls.push_back(lighttpd_->url(u.substr(1)));
      else if (u.starts_with("S/"))
        urls.push_back(scripted_->url(u.substr(1)));
      else
        urls.push_back(u);
    }
    const auto result = download(urls, c.size);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.error) << describe_update_error(result.error());
      if (!c.reason_key.empty()) {
        // Compared with the catalog's text, so a reworded message does not break the test.
        EXPECT_EQ(result.error().reason, update_text(c.reason_key));
      }
      EXPECT_FALSE(fs::exists(target()));
      if (c.partial_after) {
        EXPECT_EQ(fs::file_size(partial()), *c.partial_after);
      } else {
        EXPECT_FALSE(fs::exists(partial()));
      }
    } else {
      ASSERT_TRUE(result) << describe_update_error(result.error());
      // EXPECT_TRUE on the comparison keeps a mismatch from printing 300,000 binary bytes.
      EXPECT_TRUE(read_all(target()) == package_);
      EXPECT_FALSE(fs::exists(partial()));
      // A download can succeed without a report, so the last value is checked only if there is
      // one.
      if (!progress_.empty()) {
        EXPECT_EQ(progress_.back(), kSize);
      }
    }
    // Outside both branches, as the request must have been logged whether the download succeeded
    // or failed.
    if (!c.logged.empty()) {
      EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
  }
}

TEST_F(DownloadPeerTest, ProgressStartsAtTheResumeOffset) {
  put_partial(package_.substr(0, 5000));
  ASSERT_TRUE(download({lighttpd_->url("/pkg.bin")}));
  ASSERT_FALSE(progress_.empty());
  // Progress counts the bytes in the partial file, not those of this request: with 5,000 bytes
  // kept the first report is 5,000, not 0.
  EXPECT_EQ(progress_.front(), 5000u);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
}

TEST_F(DownloadPeerTest, CancelKeepsThePartialForTheNextRun) {
  // The download blocks this thread, so a second one waits for 1,000 bytes on disk and then
  // cancels, while the server is silent.
  std::thread canceller([this] {
    EXPECT_TRUE(testsupport::wait_until([this] {
      // The partial may not exist yet, so the overload that does not throw is used. On failure it
      // returns the largest value, which would pass the comparison, hence the check of ec.
      std::error_code ec;
      return fs::file_size(partial(), ec) >= 1000 && !ec;
    }));
    // Set even when the wait failed, so that the download still ends.
    cancel_ = true;
  });
  // The second address could deliver the whole file; ending with Cancelled shows that a cancel
  // does not move on to it.
  const auto cancelled = download({scripted_->url("/stall/1000/pkg.bin"), lighttpd_->url("/pkg.bin")});
  // Joined before the first ASSERT, which returns from the test: destroying a joinable std::thread
  // ends the program.
  canceller.join();
  ASSERT_FALSE(cancelled);
  // Not Stalled: the cancel ended the wait on a silent server before the read limit did.
  EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(fs::file_size(partial()), 1000u);
  // The same flag is passed to the next download, which would otherwise find itself cancelled.
  cancel_ = false;
  ASSERT_TRUE(download({scripted_->url("/cut/999999999/pkg.bin")}));
  EXPECT_NE(log().find("cut pkg.bin bytes=1000-"), std::string::npos) << log();
  EXPECT_TRUE(read_all(target()) == package_);
}

// Writes or renames that fail as the disk would.
class FailingFiles final : public UpdateFiles {
 public:
  // Zero means that the call goes through to the real file operation.
  FailingFiles(int write_errno, int rename_errno) : write_errno_(write_errno), rename_errno_(rename_errno) {}
  std::error_code write(int fd, std::span<const char> bytes) const override {
    // The generic category is the one for POSIX errno values such as ENOSPC.
    if (write_errno_) return {write_errno_, std::generic_category()};
    return UpdateFiles::write(fd, bytes);
  }
  std::error_code rename(const fs::path& from, const fs::path& to) const override {
    if (rename_errno_) return {rename_errno_, std::generic_category()};
    return UpdateFiles::rename(from, to);
  }

 private:
  int write_errno_;
  int rename_errno_;
};

// Write and rename failures must end the download with NoSpace or Disk, even though another
// address is left.
TEST_F(DownloadPeerTest, DiskFailuresEndTheDownload) {
  const struct {
    const char* name;
    int write_errno;
    int rename_errno;
    ErrorKind kind;
  } cases[] = {
      {"disk full", ENOSPC, 0, ErrorKind::NoSpace},
      {"quota exhausted", EDQUOT, 0, ErrorKind::NoSpace},
      {"write denied", EACCES, 0, ErrorKind::Disk},
      {"rename fails", 0, EXDEV, ErrorKind::Disk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A full partial left by an earlier case would need no further write, and the failure meant
    // for this one might not be met.
    fs::remove(partial());
    fs::remove(dir_->path() / "requests.log");
    const FailingFiles files(c.write_errno, c.rename_errno);
    // The first address delivers the whole body, so the failure comes from `files` and not from
    // the network. The second is there to show that it is not tried.
    const auto result =
        download({scripted_->url("/cut/999999999/pkg.bin"), scripted_->url("/files/pkg.bin")}, kSize, files);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    // Disk covers many causes, so its reason must carry the system's error number.
    if (c.kind == ErrorKind::Disk) {
      EXPECT_NE(result.error().reason.find("(os error "), std::string::npos);
    }
    EXPECT_EQ(log().find("pkg.bin\n"), std::string::npos) << "the next address was tried: " << log();
    EXPECT_FALSE(fs::exists(target()));
  }
}

TEST_F(DownloadPeerTest, GoesThroughTheProxyOfHttpsProxy) {
  testsupport::HttpProxy proxy;
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  auto through = source();
  through.use_system_proxy = true;
  {
    // The proxy is taken from the environment. Both spellings of no_proxy are unset, since an
    // entry for loopback would lead past the proxy.
    testsupport::ScopedEnv https_proxy("https_proxy", address);
    testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
    testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    // An empty progress function is passed here, so this also covers a caller that wants no
    // reports.
    ASSERT_TRUE(download_update_file(through, std::vector<std::string>{lighttpd_->url("/pkg.bin")}, kSize, target(), {},
                                     cancel_));
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();
  }
  // The next success must come from a new download, not from the file already in place.
  fs::remove(target());
  // The proxy logs the first tunnel's close when it gets to it: only the requests count.
  const auto tunnels = [&] {
    const std::string log = proxy.log();
    std::size_t n = 0;
    // Counts the requests by their text in the log; going on from at + 1 finds the next one
    // without hitting the same place again.
    for (auto at = log.find(": CONNECT "); at != std::string::npos; at = log.find(": CONNECT ", at + 1)) ++n;
    return n;
  };
  const std::size_t before = tunnels();
  // With no tunnel counted, the later comparison would hold for 0 and 0 and prove nothing.
  ASSERT_GT(before, 0u);
  {
    testsupport::ScopedEnv https_proxy("https_proxy", address);
    // The proxy stays set and only the exemption is new, so an unchanged count means that the
    // download went direct.
    testsupport::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
    ASSERT_TRUE(download_update_file(through, std::vector<std::string>{lighttpd_->url("/pkg.bin")}, kSize, target(), {},
                                     cancel_));
    EXPECT_EQ(tunnels(), before) << "no_proxy was not honoured: " << proxy.log();
  }
}

TEST_F(DownloadPeerTest, VerifiesSizeAndDigest) {
  const std::string digest = base::sha256_hex(package_);
  std::string upper = digest;
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string tampered = package_;
  // Flips the lowest bit of the byte at 150,000. The length stays the same, so only the digest can
  // tell.
  tampered[kSize / 2] ^= 1;
  // In the last case content and digest are right and the size alone is one too large, so the
  // length check must refuse it.
  const struct {
    const char* name;
    std::string content;
    std::string sha256;
    std::uint64_t size;
    bool ok;
  } cases[] = {
      {"as signed", package_, digest, kSize, true},
      {"upper-case digest", package_, upper, kSize, true},
      {"digest between white space", package_, "  " + digest + "\n", kSize, true},
      {"63 digits", package_, digest.substr(0, 63), kSize, false},
      {"one bit changed", tampered, digest, kSize, false},
      {"another size", package_, digest, kSize + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Truncates, so nothing of the content of the case before stays behind.
    std::ofstream(target(), std::ios::binary | std::ios::trunc) << c.content;
    const auto result = verify_update_file(target(), Asset{{}, c.sha256, c.size});
    EXPECT_EQ(result.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.error().kind, ErrorKind::Corrupt);
      // Size and digest failures read the same to the user.
      EXPECT_EQ(describe_update_error(result.error()), update_text("update.error.corrupt"));
    }
  }
  // A file that cannot be opened is a Disk error, not a Corrupt one: nothing is known about its
  // content.
  EXPECT_EQ(verify_update_file(work_.path() / "absent", Asset{{}, digest, kSize}).error().kind, ErrorKind::Disk);
}

TEST_F(DownloadPeerTest, ReadsTheFeedOfAChannel) {
  dir_->write("stable.json", "stable feed");
  dir_->write("beta.json", "beta feed");
  // Exactly the limit, 1,048,576 bytes, must pass; over.json with 1,048,577 must not.
  dir_->write("full.json", std::string(kMaxFeedBytes, 'f'));
  dir_->write("over.json", std::string(kMaxFeedBytes + 1, 'o'));
  // Changes only the template, so the time limit and the certificate stay those of source().
  auto from = [&](const std::string& path) {
    auto s = source();
    s.feed_template = scripted_->url(path);
    return s;
  };
  EXPECT_EQ(read_update_feed(from("/files/{channel}.json"), UpdateChannel::Stable).value(), "stable feed");
  EXPECT_EQ(read_update_feed(from("/files/{channel}.json"), UpdateChannel::Beta).value(), "beta feed");
  EXPECT_EQ(read_update_feed(from("/files/full.json"), UpdateChannel::Stable).value().size(), kMaxFeedBytes);
  const auto over = read_update_feed(from("/files/over.json"), UpdateChannel::Stable);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), UpdateError::of(ErrorKind::BadManifest, update_text("update.feed.too_large")));
  EXPECT_EQ(read_update_feed(from("/missing"), UpdateChannel::Stable).error(), UpdateError::http(404));
  EXPECT_EQ(read_update_feed(from("/agent"), UpdateChannel::Stable).value(),
            "Korvane/" + std::string(build_info().version) + " (linux; " + https::kBuildArch + ")");
  // Ten bytes arrive and then nothing: a feed that began is reported as stalled, not returned
  // short.
  const auto stalled = read_update_feed(from("/stall/10/stable.json"), UpdateChannel::Stable);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, ErrorKind::Stalled);
  auto refused = source();
  // A port picked as free has no listener, so the connection is refused at once instead of timing
  // out.
  refused.feed_template = "https://127.0.0.1:" + std::to_string(testsupport::free_loopback_port()) + "/feed";
  const auto no_server = read_update_feed(refused, UpdateChannel::Stable);
  ASSERT_FALSE(no_server);
  EXPECT_EQ(no_server.error().kind, ErrorKind::Network);
  EXPECT_NE(no_server.error().reason.find("Connection refused"), std::string::npos) << no_server.error().reason;
}

TEST(DownloadName, FromTheFirstAddress) {
  // Escapes are not decoded: in "setup%20x.exe" only "%" is replaced, which gives "setup_20x.exe".
  // A query stays in the name. "ü" takes two bytes in UTF-8 but yields one "_". "%%" and ".." hold
  // nothing usable and fall back to "package".
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/u/korvane-0.2.0.zip", "korvane-0.2.0.zip"},
      {"https://h/u/", "package"},
      {"", "package"},
      {"https://h/setup%20x.exe", "setup_20x.exe"},
      {"https://h/a.zip?sig=1&x", "a.zip_sig_1_x"},
      {"https://h/ü.zip", "_.zip"},
      {"https://h/%%", "package"},
      {"https://h/..", "package"},
  };
  for (const auto& [address, name] : cases) EXPECT_EQ(download_file_name(address), name) << address;
}

}  // namespace
}  // namespace korvane::update
