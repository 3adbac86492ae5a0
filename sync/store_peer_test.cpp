// The store contract against every kind of location at once: a folder, apache's and nginx's
// WebDAV, and an S3 service (with and without conditional PUTs), each a real server on
// loopback. Then what only the remote stores do: TLS refusals, signatures, clock skew,
// paging, a writer killed in the middle of a PUT, two processes racing to create a file,
// and the stop flag.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "sync/folder_store.h"
#include "sync/open_store.h"
#include "sync/s3_store.h"
#include "sync/testing/etag_support.h"
#include "sync/testing/s3_store_watch.h"
#include "sync/testing/webdav_store_watch.h"
#include "sync/webdav_store.h"
#include "testsupport/ports.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sync_peers.h"
#include "testsupport/temp_dir.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using testsupport::ApacheDav;
using testsupport::FakeS3;
using testsupport::NginxDav;

// Both paths are relative to a store's own base and lie below two folders, so the first write to a
// fresh base also has to make those folders.
constexpr std::string_view kVault = "korvane-sync/v1/vault.json";
constexpr std::string_view kDevices = "korvane-sync/v1/devices";

HttpClientOptions client_options(std::optional<std::string> ca_file = std::nullopt) {
  HttpClientOptions options;
  options.user_agent = "Korvane/test";
  options.ca_file = std::move(ca_file);
  return options;
}

// The prefix keeps tests apart that share one bucket. With path_style the bucket goes into the
// URL's path; as a part of the host name it could not be resolved for a server on loopback.
location::S3 s3_location(const FakeS3& s3, std::string prefix) {
  location::S3 where;
  where.endpoint = s3.endpoint();
  where.region = std::string(FakeS3::region);
  where.bucket = std::string(FakeS3::bucket);
  where.prefix = std::move(prefix);
  where.path_style = true;
  where.access_key = std::string(FakeS3::access_key);
  return where;
}

// Throws rather than using ASSERT, which only works in functions returning void. GoogleTest turns
// the exception into a failure of the running test.
std::shared_ptr<SyncStore> must(std::expected<std::shared_ptr<SyncStore>, SyncFormatError> opened) {
  if (!opened) throw std::runtime_error("a store did not open: " + opened.error().reason);
  return std::move(*opened);
}

// One kind of location. Each test gets a folder of its own below the server's root, and
// each `open()` is a store of its own, as another device would have.
struct Peer {
  std::string name;
  std::function<SyncLocation(const std::string& base)> location;
  base::SecretString login;
  // False for both S3 peers: S3 answers a DELETE of a missing key with success, so remove() has
  // nothing to report there.
  bool reports_missing_delete = true;
};

// The servers start once for the program and serve every test.
struct Servers {
  testsupport::TempDir folder{"korvane-store-folder"};
  ApacheDav apache;
  NginxDav nginx;
  FakeS3 s3;
  // Like s3 but without conditional PUTs, which drives S3Store into its fallback of looking first
  // and then writing.
  FakeS3 s3_plain{FakeS3::Options{.skew_seconds = 0, .conditional_puts = false, .always_skewed = false}};
};

// The servers start at the first call, not when the program loads. The child processes spawned
// further down never call this, so they start no servers of their own.
Servers& servers() {
  static Servers running;
  return running;
}

// Building the map starts no server; the lambdas call servers() only once a location is asked for.
// The reference stays good until the program exits, and a name that is not in the map throws from
// at().
const Peer& peer_named(const std::string& name) {
  static const std::map<std::string, Peer> peers = [] {
    std::map<std::string, Peer> made;
    const base::SecretString dav_password(testsupport::kDavPassword);
    const base::SecretString s3_secret(FakeS3::secret_key);
    made["folder"] = Peer{"folder",
                          [](const std::string& base) {
                            return SyncLocation(location::Folder{(servers().folder.path() / base).string()});
                          },
                          {}};
    made["apache"] =
        Peer{"apache",
             [](const std::string& base) {
               // The base is appended as it is, with no slash put in between, so url() has to end
               // in one. The same holds wherever a test joins a folder name to a server's URL.
               return SyncLocation(location::WebDav{servers().apache.url() + base, std::string(testsupport::kDavUser)});
             },
             dav_password};
    made["nginx"] =
        Peer{"nginx",
             [](const std::string& base) {
               return SyncLocation(location::WebDav{servers().nginx.url() + base, std::string(testsupport::kDavUser)});
             },
             dav_password};
    made["s3"] = Peer{"s3", [](const std::string& base) { return SyncLocation(s3_location(servers().s3, base)); },
                      s3_secret, false};
    made["s3_without_conditions"] = Peer{
        "s3_without_conditions",
        [](const std::string& base) { return SyncLocation(s3_location(servers().s3_plain, base)); }, s3_secret, false};
    return made;
  }();
  return peers.at(name);
}

// The parameter is a name for peer_named. Each of the four TEST_P bodies runs once for each of the
// five kinds, which makes 20 tests.
class StoreContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    static std::atomic<int> count{0};
    // The counter separates tests within one process and the pid separates processes, giving names
    // such as t0-4711 and t1-4711.
    base_ = "t" + std::to_string(count++) + "-" + std::to_string(::getpid());
    // Only the folder kind gets its base made here. For the remote kinds nothing exists yet, so a
    // test that lists before it writes also covers a base the server has never seen.
    if (GetParam() == "folder") fs::create_directories(servers().folder.path() / base_);
  }
  // Two calls in one test give two stores over the same base_ that know nothing of each other's
  // etags, which is how the tests play two devices.
  std::shared_ptr<SyncStore> open() {
    const Peer& peer = peer_named(GetParam());
    return must(open_sync_store(peer.location(base_), peer.login, client_options()));
  }
  std::string base_;
};

// Takes a std::expected of any value type. On an unexpected success EXPECT_FALSE has already
// recorded the failure; random is returned because error() must not be called then, and since no
// test expects that case, the caller's comparison fails too.
SyncErrorCase failure(const auto& result) {
  EXPECT_FALSE(result.has_value());
  return result ? SyncErrorCase::random : result.error().code;
}

TEST_P(StoreContract, WrittenFilesReadBackAndListByName) {
  auto store = open();
  // A folder that was never made lists as empty, while reading a missing file is the error
  // not_found. Callers need no special case for a store's first use.
  const auto missing = store->list(std::string(kDevices));
  ASSERT_TRUE(missing) << missing.error().reason;
  EXPECT_TRUE(missing->empty());
  EXPECT_EQ(failure(store->read(std::string(kVault), kVaultReadLimit)), SyncErrorCase::not_found);

  // Missing parent folders are made on the way.
  std::map<std::string, std::string> etags;
  // The names are written out of order to test the listing's sorting. The space and the percent
  // sign must be encoded in a URL, and the last name starts with é as two UTF-8 bytes.
  for (const std::string name : {"b.kvn", "a b%.kvn", "a.kvn", "\xc3\xa9.kvn"}) {
    auto etag = store->write(std::string(kDevices) + "/" + name, "bytes of " + name, write_condition::Absent{});
    ASSERT_TRUE(etag) << name << ": " << etag.error().reason;
    etags[name] = *etag;
  }
  // This file sits one folder deeper and must stay out of the listing below, which gives only the
  // files directly in the folder.
  ASSERT_TRUE(store->write(std::string(kDevices) + "/deeper/c.kvn", "c", write_condition::Absent{}));

  auto listed = store->list(std::string(kDevices));
  ASSERT_TRUE(listed) << listed.error().reason;
  std::vector<std::string> names;
  for (const auto& entry : *listed) {
    names.push_back(entry.name);
    EXPECT_TRUE(etags_match(entry.etag, etags[entry.name])) << entry.name << ": " << entry.etag;
    EXPECT_EQ(entry.size, ("bytes of " + entry.name).size()) << entry.name;
  }
  // The listing is compared as it came, so list() itself must sort, and by bytes: the space (0x20)
  // puts "a b%.kvn" before "a.kvn" with its dot (0x2e), and 0xc3 comes after all ASCII.
  EXPECT_EQ(names, (std::vector<std::string>{"a b%.kvn", "a.kvn", "b.kvn", "\xc3\xa9.kvn"}));

  const auto read = store->read(std::string(kDevices) + "/a b%.kvn", kSnapshotReadLimit);
  ASSERT_TRUE(read) << read.error().reason;
  EXPECT_EQ(read->bytes, "bytes of a b%.kvn");
  EXPECT_TRUE(etags_match(read->etag, etags["a b%.kvn"])) << read->etag;

  // A folder holding only folders lists empty.
  const auto only_folders = store->list("korvane-sync");
  ASSERT_TRUE(only_folders);
  EXPECT_TRUE(only_folders->empty());
}

TEST_P(StoreContract, ConditionsKeepTwoDevicesApart) {
  auto mine = open();
  auto theirs = open();
  const std::string path(kVault);
  auto first = mine->write(path, "first", write_condition::Absent{});
  ASSERT_TRUE(first) << first.error().reason;
  // A lost race has a single code, changed, whether the file already exists under Absent or
  // carries another etag under Matches.
  EXPECT_EQ(failure(theirs->write(path, "mine too", write_condition::Absent{})), SyncErrorCase::changed);

  const auto seen = theirs->read(path, kVaultReadLimit);
  ASSERT_TRUE(seen);
  // The other device replaces the file (with another length, which even a store that
  // knows only times and sizes tells apart within a second).
  auto second = mine->write(path, "second, longer", write_condition::Matches{*first});
  ASSERT_TRUE(second) << second.error().reason;
  // seen->etag belongs to "first" with its 5 bytes, while the file now holds the 14 bytes of
  // "second, longer", so the condition fails even where only time and size are compared.
  EXPECT_EQ(failure(theirs->write(path, "stale", write_condition::Matches{seen->etag})), SyncErrorCase::changed);

  auto listed = theirs->list("korvane-sync/v1");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // An etag taken from a listing must serve as a condition just like one from a read or a write.
  auto third = theirs->write(path, "third", write_condition::Matches{listed->front().etag});
  ASSERT_TRUE(third) << third.error().reason;
  EXPECT_EQ(mine->read(path, kVaultReadLimit)->bytes, "third");
  // Now the first device is the stale one: its etag stands for the 14 bytes it wrote, and the
  // other device has since put 5 bytes there.
  EXPECT_EQ(failure(mine->write(path, "lost", write_condition::Matches{*second})), SyncErrorCase::changed);

  // A file that vanished under `Matches` lost the race as well.
  ASSERT_TRUE(mine->remove(path));
  EXPECT_EQ(failure(theirs->write(path, "gone", write_condition::Matches{*third})), SyncErrorCase::changed);
  // Any makes a missing file as well as replacing one that is there.
  ASSERT_TRUE(theirs->write(path, "anew", write_condition::Any{}));
  EXPECT_EQ(mine->read(path, kVaultReadLimit)->bytes, "anew");
}

TEST_P(StoreContract, ReadsUpToTheLimitAndRefusesPathsOutsideTheStore) {
  auto store = open();
  const std::string path(kVault);
  ASSERT_TRUE(store->write(path, std::string(1000, 'v'), write_condition::Any{}));
  // The limit is inclusive: 1000 bytes pass a limit of 1000. With 999 the read fails as too_large
  // instead of handing out a shortened file.
  const auto exact = store->read(path, 1000);
  ASSERT_TRUE(exact) << exact.error().reason;
  EXPECT_EQ(exact->bytes.size(), 1000u);
  EXPECT_EQ(failure(store->read(path, 999)), SyncErrorCase::too_large);

  // Parent steps, single dots and backslashes are refused by each kind of store, with the same
  // text. Otherwise a path could leave the base or mean different files on different stores.
  for (const std::string bad : {"korvane-sync/../vault.json", "korvane-sync/./v1", "a\\b"}) {
    const auto written = store->write(bad, "x", write_condition::Any{});
    ASSERT_FALSE(written) << bad;
    // Compares the whole error, so the code and the wording must both be the same for all five
    // kinds.
    EXPECT_EQ(written.error(), SyncFormatError::io("not a path in the store: " + bad));
    EXPECT_EQ(failure(store->read(bad, 10)), SyncErrorCase::io);
  }
}

TEST_P(StoreContract, DeletingRemovesTheFile) {
  auto store = open();
  const std::string path = std::string(kDevices) + "/a.kvn";
  ASSERT_TRUE(store->write(path, "a", write_condition::Any{}));
  ASSERT_TRUE(store->remove(path));
  EXPECT_EQ(failure(store->read(path, 10)), SyncErrorCase::not_found);
  const auto again = store->remove(path);
  if (peer_named(GetParam()).reports_missing_delete) {
    EXPECT_EQ(failure(again), SyncErrorCase::not_found);
  } else {
    EXPECT_TRUE(again);
  }
}

// The kind becomes the last part of the test's name, where GoogleTest allows only letters, digits
// and underscores. Each value must also be a key in peer_named.
INSTANTIATE_TEST_SUITE_P(EveryLocation, StoreContract,
                         ::testing::Values("folder", "apache", "nginx", "s3", "s3_without_conditions"),
                         [](const ::testing::TestParamInfo<std::string>& kind) { return kind.param; });

// Opens the concrete class instead of going through open_sync_store, so that tests can look into
// what a WebDavStore has learned.
std::shared_ptr<WebDavStore> dav_store(const std::string& url, std::string_view password = testsupport::kDavPassword,
                                       std::optional<std::string> ca_file = std::nullopt) {
  auto store = WebDavStore::open(url, std::string(testsupport::kDavUser), base::SecretString(password),
                                 client_options(std::move(ca_file)));
  if (!store) throw std::runtime_error(store.error().reason);
  return *store;
}

TEST(WebDavStore, LearnsWhetherTheServerGivesEntityTags) {
  auto apache = dav_store(servers().apache.url() + "tags-" + std::to_string(::getpid()));
  ASSERT_TRUE(apache->write("a.kvn", "a", write_condition::Any{}));
  ASSERT_TRUE(apache->list(""));
  EXPECT_EQ(testing::etag_support(*apache), 1);
  EXPECT_TRUE(apache->read("a.kvn", 10)->etag.starts_with("e:"));

  // nginx sends an ETag with GET, but lists none and ignores If-Match: a first read
  // already hands out the time-and-size kind that the store itself compares.
  auto nginx = dav_store(servers().nginx.url() + "tags-" + std::to_string(::getpid()));
  ASSERT_TRUE(nginx->write("a.kvn", "a", write_condition::Any{}));
  // A second store on the same folder, which has neither written nor listed. Its first read
  // therefore starts with nothing learned about the server, which the store that wrote the file
  // could not show.
  auto fresh = dav_store(servers().nginx.url() + "tags-" + std::to_string(::getpid()));
  const auto read = fresh->read("a.kvn", 10);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->etag.starts_with("t:")) << read->etag;
  EXPECT_EQ(testing::etag_support(*fresh), 2);
}

TEST(WebDavStore, RefusalsCarryTheirCase) {
  auto wrong = dav_store(servers().apache.url(), "not the password");
  EXPECT_EQ(failure(wrong->list("")), SyncErrorCase::unauthorized);
  EXPECT_EQ(failure(wrong->write("x.kvn", "x", write_condition::Any{})), SyncErrorCase::unauthorized);

  // Nothing listens on a port just freed.
  auto nobody = dav_store("http://127.0.0.1:" + std::to_string(testsupport::free_loopback_port()) + "/dav/");
  const auto refused = nobody->list("");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, SyncErrorCase::unavailable);
  // The reason reads as curl's message, a colon and then the cause. The prefix is checked at
  // position 0, so the search for a repeat starts at 1.
  const std::string& reason = refused.error().reason;
  EXPECT_TRUE(reason.starts_with("Couldn't connect to server: ")) << reason;
  // curl's own words appear once, with the cause after them.
  EXPECT_EQ(reason.find("Couldn't connect to server", 1), std::string::npos) << reason;
  EXPECT_NE(reason.find("127.0.0.1"), std::string::npos) << reason;
}

// libcurl takes the proxy the environment names even for 127.0.0.1, and the Basic login
// would cross it in clear. A login for this machine goes straight to the server.
TEST(WebDavStore, ALoginForThisMachineNeverGoesThroughAProxy) {
  testsupport::HttpProxy proxy;
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  const std::string folder = "proxy-" + std::to_string(::getpid()) + "/";
  const std::string at_address = servers().apache.url() + folder;
  std::string by_name = at_address;
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  // curl reads http_proxy only in lower case, but the catch-all variable in both spellings, so
  // both of those are tried.
  const struct {
    const char* variable;
    std::string url;
  } cases[] = {
      {"http_proxy", at_address},
      {"ALL_PROXY", at_address},
      {"all_proxy", by_name},
  };
  for (const auto& c : cases) {
    testsupport::ScopedEnv named(c.variable, proxy_url);
    testsupport::ScopedEnv no_proxy("no_proxy", "example.test");
    auto store = dav_store(c.url);
    ASSERT_TRUE(store->write("a.kvn", "a", write_condition::Any{})) << c.variable;
    ASSERT_TRUE(store->list("")) << c.variable;
  }
  // The proxy logs every request it takes (its start-up's port probe sends none).
  EXPECT_EQ(proxy.log().find("Request ("), std::string::npos) << proxy.log();
  // A second look by folder name, which holds the pid and is part of each URL used here, catches a
  // request logged in some other form.
  EXPECT_EQ(proxy.log().find(folder), std::string::npos) << proxy.log();
}

TEST(WebDavStore, OpeningChecksTheAddress) {
  struct OpenCase {
    std::string url;
    std::optional<std::string> reason;  // none: opens
    std::string base = "http://127.0.0.1:1/dav/";
  };
  // The first case trims the spaces, drops the query and the fragment and adds the closing slash,
  // giving the default base. No server is started for port 1, so opening has to work from the
  // address alone.
  for (const OpenCase& c : std::vector<OpenCase>{
           {"  http://127.0.0.1:1/dav?x=1#top  ", std::nullopt},
           // Read as a browser reads it: what the URL Standard encodes is sent encoded.
           {"http://127.0.0.1:1/dav/My Sync", std::nullopt, "http://127.0.0.1:1/dav/My%20Sync/"},
           {"HTTP://127.0.0.1:1/dav/\xc3\xa9t\xc3\xa9 \"1\"/", std::nullopt,
            "http://127.0.0.1:1/dav/%C3%A9t%C3%A9%20%221%22/"},
           {"http:\\\\127.0.0.1:1\\dav\\My%20Sync", std::nullopt, "http://127.0.0.1:1/dav/My%20Sync/"},
           {"ftp://127.0.0.1/dav/", "not a WebDAV address: ftp://127.0.0.1/dav/"},
           {"http://", "not an address: "},
           {"http://exa mple.test/dav/", "not an address: "},
           {"no address at all", "not an address: "},
       }) {
    const auto store = WebDavStore::open(c.url, "u", base::SecretString("p"), client_options());
    if (!c.reason) {
      ASSERT_TRUE(store) << c.url << ": " << store.error().reason;
      EXPECT_EQ(testing::base_url(**store), c.base) << c.url;
      // The second argument asks for a folder's URL, which ends in a slash. Empty parts fall away:
      // "/korvane-sync//v1/" becomes "korvane-sync/v1/" below the base.
      EXPECT_EQ((*store)->url_of("korvane-sync/a b", false), c.base + "korvane-sync/a%20b");
      EXPECT_EQ((*store)->url_of("/korvane-sync//v1/", true), c.base + "korvane-sync/v1/");
      continue;
    }
    ASSERT_FALSE(store) << c.url;
    EXPECT_TRUE(store.error().reason.starts_with(*c.reason)) << store.error().reason;
  }
}

// TLS by apache's mod_ssl with certificates of the test's own authority.
TEST(RemoteStoreTls, RefusedCertificatesAreToldApart) {
  const testsupport::TestCa ca;
  struct TlsCase {
    testsupport::ServerCert cert;
    std::optional<CertificateProblem> problem;  // none: accepted
  };
  for (const TlsCase& c : std::vector<TlsCase>{
           {testsupport::ServerCert::good, std::nullopt},
           {testsupport::ServerCert::self_signed, CertificateProblem::untrusted},
           {testsupport::ServerCert::other_name, CertificateProblem::name},
           {testsupport::ServerCert::expired, CertificateProblem::expired},
       }) {
    // Each case needs a server of its own, as the certificate is chosen when the server is made.
    const ApacheDav server(c.cert, &ca);
    // The client is given the test authority in all four cases, so the outcome depends on the
    // server's certificate alone.
    auto store = dav_store(server.url(), testsupport::kDavPassword, ca.ca_file().string());
    const auto written = store->write("v1/vault.json", "v", write_condition::Absent{});
    if (!c.problem) {
      EXPECT_TRUE(written) << written.error().reason;
      continue;
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, SyncErrorCase::certificate) << written.error().reason;
    EXPECT_EQ(written.error().certificate, *c.problem) << written.error().reason;
    // The refusal must come before any request is sent. A write that went on would at least have
    // left the folder v1 in the server's root.
    EXPECT_TRUE(fs::is_empty(server.root()));
  }
}

std::shared_ptr<S3Store> s3_store(const FakeS3& s3, std::string prefix, std::string_view secret = FakeS3::secret_key,
                                  std::string region = std::string(FakeS3::region)) {
  location::S3 where = s3_location(s3, std::move(prefix));
  where.region = std::move(region);
  auto store = S3Store::open(where, base::SecretString(secret), client_options());
  if (!store) throw std::runtime_error(store.error().reason);
  return *store;
}

TEST(S3Store, SignaturesTheServiceRefuses) {
  auto wrong_secret = s3_store(servers().s3, "refused", "another secret");
  EXPECT_EQ(failure(wrong_secret->list("")), SyncErrorCase::unauthorized);
  // The region is part of what an S3 signature covers, so a wrong one is refused even with the
  // right secret. The store must tell this from a bad login, or the user would be sent to change a
  // secret that is correct.
  auto wrong_region = s3_store(servers().s3, "refused", FakeS3::secret_key, "us-west-2");
  const auto listed = wrong_region->list("");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, SyncErrorCase::io);
  EXPECT_TRUE(listed.error().reason.starts_with("another address or region: ")) << listed.error().reason;
}

TEST(S3Store, AServiceClockAheadIsLearnedOnce) {
  // 20 minutes is beyond the 15 that S3 allows between its clock and a request's time, so a
  // request signed with this computer's time is refused.
  const FakeS3 ahead(FakeS3::Options{.skew_seconds = 20 * 60, .conditional_puts = true, .always_skewed = false});
  auto store = s3_store(ahead, "skew");
  // One call has to succeed: the store learns the offset from the refusal, signs again and repeats
  // the PUT without the caller noticing.
  const auto written = store->write(std::string(kVault), "v", write_condition::Absent{});
  ASSERT_TRUE(written) << written.error().reason << "\n" << ahead.log();
  // The offset is in seconds and should be about 1200. The 5 on either side leave room for the
  // time the requests take.
  EXPECT_NEAR(static_cast<double>(testing::clock_offset(*store)), 20 * 60, 5);
  EXPECT_EQ(store->read(std::string(kVault), 10)->bytes, "v");

  // When the service still finds the time wrong after the offset is learned, the fault lies
  // with this computer's clock.
  const FakeS3 refusing(FakeS3::Options{.skew_seconds = 0, .conditional_puts = true, .always_skewed = true});
  const auto refused = s3_store(refusing, "skew")->list("");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SyncFormatError::io("this computer's clock is wrong"));
}

TEST(S3Store, ListingsPageAndLeaveOutDeeperObjects) {
  auto store = s3_store(servers().s3, "pages-" + std::to_string(::getpid()));
  std::vector<std::string> expected;
  for (const std::string name : {"e.kvn", "a.kvn", "c.kvn", "b.kvn", "d.kvn"}) {
    ASSERT_TRUE(store->write(std::string(kDevices) + "/" + name, name, write_condition::Any{}));
    expected.push_back(name);
  }
  // S3 has keys, not folders, so this key shares the prefix of the five above and the store must
  // keep it out of the listing.
  ASSERT_TRUE(store->write(std::string(kDevices) + "/sub/f.kvn", "f", write_condition::Any{}));
  // Only the expected names are sorted. The listing is compared in the order it came, so its order
  // across pages is tested too.
  std::ranges::sort(expected);
  const auto listed = store->list(std::string(kDevices));
  ASSERT_TRUE(listed) << listed.error().reason;
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry.name);
  EXPECT_EQ(names, expected);
}

TEST(S3Store, RefusedConditionalPutsFallBackToALook) {
  auto store = s3_store(servers().s3_plain, "fallback-" + std::to_string(::getpid()));
  ASSERT_TRUE(store->write(std::string(kVault), "v", write_condition::Any{}));
  // A write under Any sends no condition, so the store has not yet found out that the service
  // refuses them.
  EXPECT_FALSE(store->conditional_writes_off());
  // The service refuses the condition itself, the store notes that and looks for the file instead.
  // It finds "v" there and reports changed, as a service with conditional PUTs would.
  EXPECT_EQ(failure(store->write(std::string(kVault), "w", write_condition::Absent{})), SyncErrorCase::changed);
  EXPECT_TRUE(store->conditional_writes_off());
  EXPECT_EQ(store->read(std::string(kVault), 10)->bytes, "v");
  // An etag of another kind of store cannot match and sends nothing.
  EXPECT_EQ(failure(store->write(std::string(kVault), "w", write_condition::Matches{"123-4"})), SyncErrorCase::changed);
}

// Run in a process of its own: PUTs a big file to the WebDAV URL it is given until killed.
TEST(RemoteStoreWriter, PutsUntilKilled) {
  const char* url = std::getenv("KORVANE_DAV_WRITER");
  // Without the variable the test has to skip, because an ordinary run of the whole program would
  // never get out of the loop below.
  if (url == nullptr) GTEST_SKIP() << "run by AWriterKilledMidPutLeavesTheOldFile";
  auto store = dav_store(url);
  // 96 MiB, so that a PUT lasts long enough for the parent to see the body growing and kill this
  // process in the middle of it.
  const std::string big(96 << 20, 'n');
  while (true) (void)store->write(std::string(kVault), big, write_condition::Any{});
}

// Run by the race below: creates the file once; exits 0 when it won, 3 when it lost. The
// location comes from the environment, so that no server of its own is started.
TEST(RemoteStoreCreator, CreatesOnce) {
  const char* kind = std::getenv("KORVANE_STORE_KIND");
  const char* where = std::getenv("KORVANE_STORE_WHERE");
  if (kind == nullptr || where == nullptr) GTEST_SKIP() << "run by AbsentRacedByTwoProcessesHasOneWinner";
  // The folder is the default; only webdav and s3 replace it and need a login.
  SyncLocation location = location::Folder{where};
  base::SecretString login;
  if (std::string_view(kind) == "webdav") {
    location = location::WebDav{where, std::string(testsupport::kDavUser)};
    login = base::SecretString(testsupport::kDavPassword);
  } else if (std::string_view(kind) == "s3") {
    location::S3 s3;
    s3.endpoint = where;
    s3.region = std::string(FakeS3::region);
    s3.bucket = std::string(FakeS3::bucket);
    // Must be set for s3, since a std::string cannot be assigned a null pointer. The race sets it
    // for each kind, though only this branch reads it.
    s3.prefix = std::getenv("KORVANE_STORE_PREFIX");
    s3.path_style = true;
    s3.access_key = std::string(FakeS3::access_key);
    location = s3;
    login = base::SecretString(FakeS3::secret_key);
  }
  auto store = must(open_sync_store(location, login, client_options()));
  // The pid as content lets the parent check whose write was kept.
  auto written = store->write(std::string(kVault), std::to_string(::getpid()), write_condition::Absent{});
  // Ends the process at once, so that GoogleTest's own result does not replace the code. Any error
  // other than changed gives 1, which the race accepts for no kind of store.
  std::_Exit(written ? 0 : written.error().code == SyncErrorCase::changed ? 3 : 1);
}

// C linkage makes this the C library's variable, although it is declared inside a namespace.
extern "C" char** environ;

// Runs this same program again with a filter that leaves one test, handing it its input through
// the environment. Returns the child's pid, or -1 when it could not be started; the caller must
// wait for the child.
pid_t spawn_self(const std::string& test, const std::vector<std::string>& variables) {
  std::string filter = "--gtest_filter=" + test, self = "/proc/self/exe";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};
  // envp holds bare pointers into these strings, so the copies must live until posix_spawn
  // returns. They are copied because envp wants char* and the parameter is const.
  std::vector<std::string> extra = variables;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (auto& variable : extra) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return child;
}

// Blocks until the child ends and reaps it. A child ended by a signal has no exit code and gives
// -1.
int exit_code(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the server has more than 1 MiB of an incoming body on disk. A folder that cannot be
// opened counts as holding nothing, so the caller can simply keep polling.
bool holds_a_growing_file(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // Apache's mod_dav_fs collects a body in a .davfs file within the tree it serves, so there the
    // file's name decides. nginx has a separate folder for bodies, where any file counts.
    const bool temporary = name.starts_with(".davfs") || folder.filename() == "tmp";
    if (temporary && entry.is_regular_file(ignored) && entry.file_size(ignored) > (1 << 20)) return true;
  }
  return false;
}

TEST(RemoteStoreKill, AWriterKilledMidPutLeavesTheOldFile) {
  struct KillCase {
    std::string url;
    fs::path receiving;  // where the server keeps a body while it comes in
    fs::path target;
  };
  const std::string base = "killed-" + std::to_string(::getpid());
  for (const KillCase& c : std::vector<KillCase>{
           {servers().apache.url() + base, servers().apache.root() / base, servers().apache.root() / base / kVault},
           {servers().nginx.url() + base, servers().nginx.body_folder(), servers().nginx.root() / base / kVault},
       }) {
    auto store = dav_store(c.url);
    ASSERT_TRUE(store->write(std::string(kVault), "old", write_condition::Absent{}));
    const pid_t child = spawn_self("RemoteStoreWriter.PutsUntilKilled", {"KORVANE_DAV_WRITER=" + c.url});
    ASSERT_GT(child, 0);
    // Polls each millisecond, because a PUT over loopback is soon done and the kill has to land
    // while the body is still coming in.
    const bool caught = testsupport::wait_until([&] { return holds_a_growing_file(c.receiving); },
                                                std::chrono::seconds(30), std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    exit_code(child);
    // Checked only after the child was killed and reaped. Failing earlier would leave a writer
    // behind that never stops by itself.
    ASSERT_TRUE(caught) << c.url;
    // The server may still be taking the cut body in; what it keeps is the old file. Nothing
    // tells when it is done with it, so a while is given for a wrong keep to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The limit is far above the 96 MiB of the new file, so a wrongly kept body is read and
    // reported with its size instead of ending as too_large.
    const auto read = store->read(std::string(kVault), 512u << 20);
    ASSERT_TRUE(read) << read.error().reason;
    EXPECT_EQ(read->bytes, "old") << c.url << " kept " << read->bytes.size() << " bytes";
  }
}

TEST(RemoteStoreRace, AbsentRacedByTwoProcessesHasOneWinner) {
  struct RaceCase {
    std::string kind;
    std::string where;
    std::string peer;
    bool one_winner;  // false: the server checks and then writes, not under one lock
  };
  const std::string base = "race-" + std::to_string(::getpid());
  fs::create_directories(servers().folder.path() / base);
  // For the folder and WebDAV the base is part of where. S3 gets only the endpoint there, and the
  // base reaches the child as the prefix.
  for (const RaceCase& c : std::vector<RaceCase>{
           {"folder", (servers().folder.path() / base).string(), "folder", true},
           {"webdav", servers().apache.url() + base, "apache", false},
           {"s3", servers().s3.endpoint(), "s3", true},
       }) {
    const Peer& peer = peer_named(c.peer);
    auto store = must(open_sync_store(peer.location(base), peer.login, client_options()));
    // The folder is made first: two MKCOLs racing can fail on apache (403), which is not
    // the race under test.
    ASSERT_TRUE(store->write("korvane-sync/v1/marker", "m", write_condition::Any{}));
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      children.push_back(spawn_self(
          "RemoteStoreCreator.CreatesOnce",
          {"KORVANE_STORE_KIND=" + c.kind, "KORVANE_STORE_WHERE=" + c.where, "KORVANE_STORE_PREFIX=" + base}));
      ASSERT_GT(children.back(), 0);
    }
    std::vector<int> codes;
    for (const pid_t child : children) codes.push_back(exit_code(child));
    // Either child may win, so the codes are sorted: 3 and 0 become {0, 3}. A crash (-1) or
    // another error (1) fits neither check below.
    std::ranges::sort(codes);
    if (c.one_winner) {
      EXPECT_EQ(codes, (std::vector<int>{0, 3})) << c.kind;
    } else {
      // Apache's mod_dav may let both through; a loser still learns that it lost.
      EXPECT_EQ(codes.front(), 0) << c.kind;
      EXPECT_TRUE(codes.back() == 0 || codes.back() == 3) << c.kind;
    }
    const auto kept = store->read(std::string(kVault), 100);
    ASSERT_TRUE(kept) << c.kind;
    // Even where both writes got through, the file must hold one child's pid whole and not a
    // mixture.
    EXPECT_TRUE(kept->bytes == std::to_string(children[0]) || kept->bytes == std::to_string(children[1])) << c.kind;
  }
}

TEST(RemoteStoreStop, TheStopFlagEndsACallThatHangs) {
  // A server that takes the connection and never answers.
  std::uint16_t port = 0;
  // Nobody calls accept, but the kernel completes connections to a listening socket by itself. The
  // client therefore connects, sends its request and waits for an answer.
  const int silent = testsupport::listen_on_loopback(port);
  ASSERT_GE(silent, 0);
  // Shared between this test and the client's options, and atomic because another thread sets it
  // while the call is running.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  HttpClientOptions options = client_options();
  options.stop = stop;
  auto store =
      WebDavStore::open("http://127.0.0.1:" + std::to_string(port) + "/dav/", "u", base::SecretString("p"), options);
  ASSERT_TRUE(store);
  // The stop comes once the call waits on the server.
  std::thread quit([&, caller = ::gettid()] {
    // caller was filled in on the test's thread when the lambda was made, so it names the thread
    // that runs list() below. The result of the wait is not looked at: the flag is set even if
    // that thread was never seen asleep.
    testsupport::wait_until([caller] { return testsupport::thread_sleeps(caller); });
    stop->store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  const auto listed = (*store)->list("");
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before the first ASSERT below, since a failed ASSERT returns and destroying a thread
  // that is still joinable ends the whole program.
  quit.join();
  ::close(silent);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), SyncFormatError::io("the sync was stopped"));
  // Far below the 30 s a request may otherwise take.
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace korvane::sync
