// A whole update on loopback with a record built by the test: its own keys, an https feed
// from its own authority, a portable root. The check finds the release, the download
// resumes on the next address, the file is verified and installed; a cut or tampered file
// leaves the program as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "base/digest.h"
#include "https/testing/https_test_server.h"
#include "testsupport/temp_dir.h"
#include "update/testing/lighttpd_test_server.h"
#include "update/testing/minisign_test_keys.h"
#include "update/portable_installer.h"
#include "update/testing/file_tree.h"
#include "update/update_runs.h"
#include "update/testing/zip_test_package.h"

namespace korvane::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::read_all;
using testing::snapshot;

// Hex digits of random bytes: they deflate to about half, so the package has some size.
std::string noise() {
  // The fixed seed gives the same bytes on each run. 30000 bytes make 60000 digits, so even
  // deflated to half the package stays far above the 3000 in the cut addresses.
  std::mt19937 random(11);
  std::vector<unsigned char> bytes(30000);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return base::hex_lower(bytes);
}

// The servers, keys and served directory are shared by the suite, while each test gets its own
// installation, updates directory and build settings. A test calls publish() first, then check(),
// then download() with the release that check() returned. publish() overwrites stable.json, so the
// feed offers only the release published last.
class UpdateRunPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_dir_ = std::make_unique<testsupport::TempDir>("korvane-update-run");
    // Written before the servers are built, since both are given this directory and the name of
    // this certificate.
    https::testing::make_certificates(server_dir_->path(), "server", "IP:127.0.0.1");
    keys_ = std::make_unique<testing::MinisignKeys>(std::initializer_list<std::string>{"release"});
    scripted_ = std::make_unique<https::testing::HttpsServer>(server_dir_->path(), "server");
    lighttpd_ = std::make_unique<testing::Lighttpd>(server_dir_->path(), server_dir_->path(), "server");
  }
  static void TearDownTestSuite() {
    // The servers go before the directory they were started on.
    lighttpd_.reset();
    scripted_.reset();
    keys_.reset();
    server_dir_.reset();
  }

  // Lays out an installed copy whose program prints "old", plus a settings file that an update
  // must not touch.
  void SetUp() override {
    fs::create_directories(root() / "data");
    std::ofstream(root() / "korvane") << "#!/bin/sh\necho old\n";
    fs::permissions(root() / "korvane", fs::perms(0755));
    std::ofstream(root() / "data" / "settings.json") << "{}";
    // Needs a name of its own: `texts` holds only a view, which would dangle if it pointed at a
    // temporary.
    const std::string key = keys_->public_text("release");
    const std::string_view texts[] = {key};
    build_.trusted_keys = trusted_feed_keys(texts);
    build_.updates_dir = work_.path() / "updates";
    UpdateSource source;
    // For the stable channel this names stable.json, the file publish() writes.
    source.feed_template = scripted_->url("/files/{channel}.json");
    source.time_limit = std::chrono::seconds(2);
    source.use_system_proxy = false;
    source.ca_file = server_dir_->path() / "ca.pem";
    build_.source = std::make_shared<const UpdateSource>(source);
    build_.installer = std::make_shared<PortableInstaller>(root());
    build_.version = parse_semver("0.1.22").value();
    // publish() files its asset under this same key, so the release matches on whatever platform
    // the test runs.
    build_.platform_key = update_platform_key(true);
    // publish() writes no rollout into the manifest, so check() finds a release only while the
    // default rollout is above 0.5.
    build_.rollout_value = 0.5;
    build_.release_build = true;
  }

  fs::path root() const { return work_.path() / "root"; }

  // Serves `served` as the release's file while the feed signs `signed_bytes`.
  void publish(const std::string& version, const std::string& served, const std::string& signed_bytes,
               const std::vector<std::string>& urls) {
    const std::string name = "korvane-" + version + ".zip";
    std::ofstream(server_dir_->path() / name, std::ios::binary) << served;
    json asset = {{"urls", json::array()}, {"sha256", base::sha256_hex(signed_bytes)}, {"size", signed_bytes.size()}};
    // The first letter picks the server and the rest is the path before the file name. For version
    // 0.2.0, "S/cut/3000/" becomes /cut/3000/korvane-0.2.0.zip on the scripted server and "L/"
    // becomes /korvane-0.2.0.zip on lighttpd.
    for (const auto& u : urls)
      asset["urls"].push_back(u.starts_with("L/") ? lighttpd_->url(u.substr(1) + name)
                                                  : scripted_->url(u.substr(1) + name));
    const json manifest = {
        {"schema", 1}, {"channel", "stable"}, {"version", version}, {"assets", {{build_.platform_key, asset}}}};
    std::ofstream(server_dir_->path() / "stable.json")
        << keys_->feed("release", manifest.dump(), "korvane-manifest stable " + version);
  }

  std::string package(const std::string& greeting) const {
    const fs::path out = work_.path() / "package.zip";
    testing::make_zip(
        out, json::array({{{"name", "korvane"}, {"data", "#!/bin/sh\necho " + greeting + "\n"}, {"mode", 0755}},
                          {{"name", "lib/libk.so"}, {"data", noise()}}}));
    return read_all(out);
  }

  // Uses EXPECT because the ASSERT macros need a function returning void. After a failed
  // expectation, at() or std::get throws, so no made-up release reaches the caller.
  Release check() {
    std::vector<UpdateMessage> sent;
    run_update_check(build_.trusted_keys, *build_.source, UpdateChannel::Stable,
                     [&](UpdateMessage m) { sent.push_back(std::move(m)); });
    EXPECT_EQ(sent.size(), 1u);
    const auto& result = std::get<CheckResult>(sent.at(0)).result;
    EXPECT_TRUE(result) << describe_update_error(result.error());
    const auto choice =
        choose_update_release(std::get<Manifest>(*result), build_.version, build_.platform_key, build_.rollout_value);
    EXPECT_TRUE(std::holds_alternative<Release>(choice));
    return std::get<Release>(choice);
  }

  std::vector<UpdateMessage> download(const Release& release) {
    std::vector<UpdateMessage> sent;
    run_update_download(
        build_, release, [&](UpdateMessage m) { sent.push_back(std::move(m)); }, cancel_);
    return sent;
  }

  static inline std::unique_ptr<testsupport::TempDir> server_dir_;
  static inline std::unique_ptr<testing::MinisignKeys> keys_;
  static inline std::unique_ptr<https::testing::HttpsServer> scripted_;
  static inline std::unique_ptr<testing::Lighttpd> lighttpd_;
  // Declared before build_ and so destroyed after it: the directory outlives the installer that
  // works on it.
  testsupport::TempDir work_{"korvane-update-copy"};
  UpdaterBuild build_;
  std::atomic<bool> cancel_{false};
};

TEST_F(UpdateRunPeerTest, ChecksResumesVerifiesAndInstalls) {
  const std::string zip = package("new");
  // The cut address comes first, so the download has to finish on the second one.
  publish("0.2.0", zip, zip, {"S/cut/3000/", "L/"});
  const Release release = check();
  const auto sent = download(release);
  // Guards the indexes below, which reach back to the third message from the end: last progress,
  // start of verification, result.
  ASSERT_GE(sent.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<VerifyStarted>(sent[sent.size() - 2]));
  const auto& done = std::get<Downloaded>(sent.back()).result;
  ASSERT_TRUE(done) << describe_update_error(done.error());
  // The last progress counts the whole file, not just the part fetched from the second address.
  EXPECT_EQ(std::get<DownloadProgressed>(sent[sent.size() - 3]).bytes, zip.size());
  EXPECT_EQ(read_all(build_.updates_dir / "0.2.0" / "korvane-0.2.0.zip"), zip);

  // A complete, intact file of an earlier run is prepared again without a request.
  fs::remove(server_dir_->path() / "requests.log");
  const auto again = download(release);
  // Two messages mean no progress was reported, as nothing was downloaded.
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<VerifyStarted>(again[0]));
  const auto& prepared = std::get<Downloaded>(again[1]).result;
  ASSERT_TRUE(prepared);
  // The log was deleted before the second run, so its absence shows that the scripted server got
  // no request.
  EXPECT_FALSE(fs::exists(server_dir_->path() / "requests.log"));

  const auto outcome = build_.installer->apply(*prepared, true);
  ASSERT_TRUE(outcome) << describe_update_error(outcome.error());
  const fs::path program = std::get<Relaunch>(*outcome).program;
  // Running the relaunch program shows that the new script is in place and executable, not merely
  // unpacked.
  EXPECT_EQ(testsupport::run({program.string()}).output, "new\n");
  EXPECT_EQ(read_all(root() / "data" / "settings.json"), "{}");
}

TEST_F(UpdateRunPeerTest, CutOrTamperedFilesLeaveTheProgramUntouched) {
  const std::string zip = package("evil");
  std::string tampered = zip;
  // Flips one bit and keeps the length, so the signed size still matches and only the digest can
  // tell the files apart.
  tampered[tampered.size() / 2] ^= 0x20;
  const auto before = snapshot(root());
  const struct {
    const char* name;
    std::string served;
    std::vector<std::string> urls;
    std::string text;
  } cases[] = {
      {"cut", zip, {"S/cut/3000/"}, update_text("update.feed.cut_off")},
      {"tampered", tampered, {"L/"}, update_text("update.error.corrupt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("0.2.1", c.served, zip, c.urls);
    // check() has to succeed in both cases: the feed is properly signed and only the served file
    // is bad.
    const auto sent = download(check());
    const auto& done = std::get<Downloaded>(sent.back()).result;
    ASSERT_FALSE(done);
    EXPECT_NE(describe_update_error(done.error()).find(c.text), std::string::npos)
        << describe_update_error(done.error());
    // The server was reached: a cut answer is not told as one that never came.
    EXPECT_NE(done.error().kind, UpdateError::Kind::Network) << describe_update_error(done.error());
    EXPECT_FALSE(fs::exists(build_.updates_dir / "0.2.1" / "korvane-0.2.1.zip"));
    EXPECT_FALSE(fs::exists(build_.updates_dir / "0.2.1" / "unpacked"));
    EXPECT_EQ(snapshot(root()), before);
    // Both cases use version 0.2.1, so bytes left by the cut download would otherwise be there
    // when the tampered one starts.
    fs::remove_all(build_.updates_dir / "0.2.1");
  }
}

}  // namespace
}  // namespace korvane::update
