// Three devices syncing through each kind of store on loopback, and a device whose key
// ring and login live in a real Secret Service.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hosts/secrets/secret_store.h"
#include "hosts/sync/testing/round_testing.h"
#include "keychain/secret_service_store.h"
#include "sync/open_store.h"
#include "testsupport/keyring.h"
#include "testsupport/sync_peers.h"

namespace korvane::hosts::sync_worker {
namespace {

using testing::Device;
using testing::host_input;
using testing::is_done;

// Sorted, because devices receive the hosts in different orders and only the set of names matters.
std::vector<std::string> names_of(const HostData& d) {
  std::vector<std::string> names;
  for (const auto& h : d.hosts) names.push_back(h.name);
  std::ranges::sort(names);
  return names;
}

StoreOpener real_opener() {
  return [](const sync::SyncLocation& location,
            const base::SecretString* login) -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> {
    // A folder is opened directly and needs no login. The other kinds go through the general
    // opener, where a null login becomes an empty one.
    if (const auto* folder = std::get_if<sync::location::Folder>(&location)) {
      return std::make_shared<sync::FolderStore>(folder->path);
    }
    return sync::open_sync_store(location, login ? *login : base::SecretString(),
                                 sync::HttpClientOptions{"Korvane/test", std::nullopt, nullptr});
  };
}

struct Site {
  std::string what;
  sync::SyncLocation location;
  std::string login;
};

// Three devices at one site: set up on the first, joined on the others, then edits on
// each that every device ends with.
void three_devices_sync(const Site& site, Device& a, Device& b, Device& c) {
  SCOPED_TRACE(site.what);
  for (Device* d : {&a, &b, &c}) {
    d->location = site.location;
    d->config.open_store = real_opener();
    // A folder site has an empty login, and nothing is stored for it.
    if (!site.login.empty()) {
      ASSERT_TRUE(d->secrets->store(keychain::SecretId::sync_login(), base::SecretString(site.login)));
    }
  }
  // The set-up has to come first: it creates what the other two devices unlock, and they must use
  // the same password.
  ASSERT_TRUE(sync_worker_setup(*a.open(), *a.secrets, "site password", testing::kQuickKdf));
  ASSERT_TRUE(sync_worker_unlock(*b.open(), *b.secrets, "site password"));
  ASSERT_TRUE(sync_worker_unlock(*c.open(), *c.secrets, "site password"));

  const HostInput secret_host = host_input("a1");
  ASSERT_TRUE(add_host(a.data, secret_host));
  // Stored on the first device only, under user, address and port. The third device is asked for
  // this same id below, so its copy can only have come through the sync.
  ASSERT_TRUE(
      a.secrets->store(keychain::SecretId::password("root", secret_host.address, 22), base::SecretString("pw-a1")));
  ASSERT_TRUE(add_host(b.data, host_input("b1")));
  ASSERT_TRUE(add_host(c.data, host_input("c1")));
  // The order lets the edits reach everyone. The first a brings a1, b takes it and adds b1, and c
  // takes both and adds c1. The first device then lacks b1 and c1 and the second lacks c1, so
  // those two go again; c has everything after one round.
  for (Device* d : {&a, &b, &c, &a, &b}) ASSERT_TRUE(is_done(d->round()));

  const std::vector<std::string> expected{"a1", "b1", "c1"};
  for (Device* d : {&a, &b, &c}) EXPECT_EQ(names_of(d->data), expected);
  const auto password = c.secrets->get(keychain::SecretId::password("root", secret_host.address, 22));
  // The outer result says the store could be read, the inner one that it has such a password; both
  // are needed before the value is used.
  ASSERT_TRUE(password && *password);
  EXPECT_EQ((*password)->view(), "pw-a1");

  const RoundReport quiet = c.round();
  ASSERT_TRUE(is_done(quiet));
  // A further round with no new edits still succeeds, and counts the two other devices but not
  // this one.
  EXPECT_EQ(std::get<report::Done>(quiet).devices.size(), 2u);
}

TEST(HostsSyncPeer, ThreeDevicesThroughAFolder) {
  testsupport::TempDir folder("korvane-sync-folder");
  Device a(folder.path()), b(folder.path()), c(folder.path());
  three_devices_sync({"folder", sync::location::Folder{folder.path().string()}, ""}, a, b, c);
}

TEST(HostsSyncPeer, ThreeDevicesThroughApacheWebDav) {
  testsupport::ApacheDav apache;
  // A device needs some folder to be constructed. The shared steps replace its location before
  // anything is opened, so this one stays out of the sync.
  testsupport::TempDir unused("korvane-sync-unused");
  Device a(unused.path()), b(unused.path()), c(unused.path());
  three_devices_sync({"apache", sync::location::WebDav{apache.url(), std::string(testsupport::kDavUser)},
                      std::string(testsupport::kDavPassword)},
                     a, b, c);
}

TEST(HostsSyncPeer, ThreeDevicesThroughS3) {
  testsupport::FakeS3 s3;
  testsupport::TempDir unused("korvane-sync-unused");
  Device a(unused.path()), b(unused.path()), c(unused.path());
  // With path style on, the bucket is part of the address's path, so no host name made from the
  // bucket has to resolve.
  three_devices_sync({"s3",
                      sync::location::S3{s3.endpoint(), std::string(testsupport::FakeS3::region),
                                         std::string(testsupport::FakeS3::bucket), "team", true,
                                         std::string(testsupport::FakeS3::access_key)},
                      std::string(testsupport::FakeS3::secret_key)},
                     a, b, c);
}

// The device files on the server, by name.
std::vector<std::string> device_files(const std::filesystem::path& root) {
  std::vector<std::string> names;
  const auto folder = root / "korvane-sync" / "v1" / "devices";
  std::error_code ec;
  // With the error code given, a folder that does not exist yet yields an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  // The binary search in the repair test depends on this order.
  std::ranges::sort(names);
  return names;
}

// A device whose own file on the server was cut short writes it anew under its own id: no
// second device of its name for the others, and the file reads again.
TEST(HostsSyncPeer, ADamagedOwnFileIsRepairedUnderTheSameDevice) {
  testsupport::ApacheDav apache;
  testsupport::TempDir unused("korvane-sync-unused");
  Device a(unused.path()), b(unused.path());
  // The other device keeps the default name, so the name it reports later can only be this one's.
  a.config.device.name = "laptop";
  for (Device* d : {&a, &b}) {
    d->location = sync::location::WebDav{apache.url(), std::string(testsupport::kDavUser)};
    d->config.open_store = real_opener();
    ASSERT_TRUE(d->secrets->store(keychain::SecretId::sync_login(),
                                  base::SecretString(std::string(testsupport::kDavPassword))));
  }
  ASSERT_TRUE(sync_worker_setup(*a.open(), *a.secrets, "site password", testing::kQuickKdf));
  ASSERT_TRUE(sync_worker_unlock(*b.open(), *b.secrets, "site password"));
  ASSERT_TRUE(add_host(a.data, host_input("a1")));
  ASSERT_TRUE(is_done(a.round()));
  const auto a_files = device_files(apache.root());
  // Only the first device has run a round, so the single file is known to be its own. This must be
  // read before the second device adds another.
  ASSERT_EQ(a_files.size(), 1u);
  const std::string a_file = a_files[0];
  ASSERT_TRUE(is_done(b.round()));
  ASSERT_EQ(device_files(apache.root()).size(), 2u);

  const auto path = apache.root() / "korvane-sync" / "v1" / "devices" / a_file;
  // Half a file is left: the name is still there, but the content is incomplete.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  ASSERT_TRUE(add_host(a.data, host_input("a2")));
  ASSERT_TRUE(is_done(a.round()));
  // One file for each device. A repair under a fresh id would leave the old file beside it and
  // make three.
  EXPECT_EQ(device_files(apache.root()).size(), 2u) << "no new device id";
  EXPECT_TRUE(std::ranges::binary_search(device_files(apache.root()), a_file));

  const RoundReport seen = b.round();
  ASSERT_TRUE(is_done(seen));
  const auto& done = std::get<report::Done>(seen);
  // The reason is read only when the check fails, so taking the front of an empty list never
  // happens.
  EXPECT_TRUE(done.problems.empty()) << done.problems.front().reason;
  // The second device had already seen the first one before the damage, so a single entry shows
  // that it did not come back as a stranger.
  ASSERT_EQ(done.devices.size(), 1u);
  EXPECT_EQ(done.devices[0].name, "laptop");
  EXPECT_EQ(names_of(b.data), (std::vector<std::string>{"a1", "a2"}));
}

TEST(HostsSyncPeer, TheKeyRingAndLoginLiveInTheSecretService) {
  // Declared first so that it is destroyed last, after the stores and devices that use it.
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  testsupport::ApacheDav apache;
  testsupport::TempDir unused("korvane-sync-unused");
  Device a(unused.path());
  auto service = std::make_shared<keychain::SecretServiceStore>();
  ASSERT_TRUE(service->prepare_read());
  // The device's secrets go to the real service from here on.
  Device b(unused.path());
  auto real = new_secret_store(service);
  // Only the hosts data is switched over. The device's own member remains the in-memory store,
  // which its open() and round() use, so the steps below pass the real store by hand.
  b.data.secrets = real;
  for (Device* d : {&a, &b}) {
    d->location = sync::location::WebDav{apache.url(), std::string(testsupport::kDavUser)};
    d->config.open_store = real_opener();
  }
  const base::SecretString login{std::string(testsupport::kDavPassword)};
  ASSERT_TRUE(a.secrets->store(keychain::SecretId::sync_login(), login));
  ASSERT_TRUE(sync_worker_setup(*a.open(), *a.secrets, "pw", testing::kQuickKdf));
  ASSERT_TRUE(add_host(a.data, host_input("shared")));
  ASSERT_TRUE(is_done(a.round()));

  ASSERT_TRUE(real->store(keychain::SecretId::sync_login(), login));
  auto store = sync_worker_open(b.config, b.location, nullptr, *real);
  ASSERT_TRUE(store);
  // Unlocking puts the key ring into the store it is given, and the round needs it there; without
  // one it would stop and wait for the password.
  ASSERT_TRUE(sync_worker_unlock(**store, *real, "pw"));
  auto host = std::make_shared<testing::DataRoundHost>(b.data, real);
  std::optional<RoundReport> report;
  sync_round_task(host, b.config, b.location, false, false, [&](RoundReport r) { report = std::move(r); });
  ASSERT_TRUE(report && is_done(*report));
  EXPECT_EQ(names_of(b.data), (std::vector<std::string>{"shared"}));
  // Read from the service itself and not through the wrapping store, so a key ring held only in
  // memory would not pass.
  EXPECT_TRUE(load_key_ring(*service)) << "the key ring is in the service";
}

}  // namespace
}  // namespace korvane::hosts::sync_worker
