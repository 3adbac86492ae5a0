// Sync rounds between three devices of N hosts (--hosts=N) with M host passwords
// (--secrets=M) through apache's WebDAV on loopback. Printed: the first round of a device
// beside `curl -T` of its device file; a round with no change, by its store requests,
// keychain reads and the time it spends outside its jobs (the UI thread's share); and the
// device files a round reads after one edit elsewhere.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/sync/testing/data_round_host.h"
#include "sync/open_store.h"
#include "sync/snapshot.h"
#include "testsupport/process.h"
#include "testsupport/sync_peers.h"
#include "testsupport/temp_dir.h"
#include "keychain/testing/store_reads.h"

namespace {

using namespace korvane;
using namespace korvane::hosts;
using namespace korvane::hosts::sync_worker;
using Clock = std::chrono::steady_clock;

// Counts what a round asks of the store: a listing is one PROPFIND, a read one GET.
class CountingStore final : public sync::SyncStore {
 public:
  // Shares ownership of the wrapped store; calls are passed on with their results unchanged.
  explicit CountingStore(std::shared_ptr<sync::SyncStore> inner) : inner_(std::move(inner)) {}
  std::expected<std::vector<sync::ObjectInfo>, sync::SyncFormatError> list(std::string folder) override {
    ++lists;
    return inner_->list(std::move(folder));
  }
  std::expected<sync::ReadResult, sync::SyncFormatError> read(std::string path, std::uint64_t limit) override {
    // A device file counts in both device_reads and reads, so the first is a part of the second
    // and not an addition to it.
    if (path.starts_with(sync::kDevicesFolder)) ++device_reads;
    ++reads;
    return inner_->read(std::move(path), limit);
  }
  std::expected<std::string, sync::SyncFormatError> write(std::string path, std::string bytes,
                                                          sync::WriteCondition condition) override {
    // Counted before the call, so a refused or failed write counts too.
    ++writes;
    return inner_->write(std::move(path), std::move(bytes), std::move(condition));
  }
  std::expected<void, sync::SyncFormatError> remove(std::string path) override {
    return inner_->remove(std::move(path));
  }
  // The totals run on until this is called; round() calls it at its start.
  void reset() { lists = reads = device_reads = writes = 0; }

  int lists = 0, reads = 0, device_reads = 0, writes = 0;

 private:
  std::shared_ptr<sync::SyncStore> inner_;
};

// One simulated machine. The folder is declared first and so destroyed last, after the data that
// was started in it. The secrets are shared with data and with each round's host, which lets one
// counter see the reads of both.
struct Device {
  testsupport::TempDir dir{"korvane-sync-bench"};
  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  HostData data;
  SyncWorkerConfig config;
  sync::SyncLocation location;
  std::shared_ptr<CountingStore> store;
};

void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "hosts_sync_bench: %s failed\n", what);
  std::exit(1);
}

void set_up(Device& d, const testsupport::ApacheDav& apache) {
  d.data = std::move(start_host_data(d.dir.path()).data);
  // Puts the in-memory store in place before any round runs, so keychain reads land where round()
  // counts them.
  d.data.secrets = d.secrets;
  d.location = sync::location::WebDav{apache.url(), std::string(testsupport::kDavUser)};
  auto opened = sync::open_sync_store(d.location, base::SecretString(testsupport::kDavPassword),
                                      sync::HttpClientOptions{"Korvane/bench", std::nullopt, nullptr});
  must(opened.has_value(), "opening the store");
  d.store = std::make_shared<CountingStore>(*opened);
  d.config.device = {"bench", "linux", "korvane bench"};
  // Hands every round the same counting store, whatever location or password it is given. Opening
  // a store is thus left out of the timings, and the counters can be read after the round.
  d.config.open_store = [store = d.store](const sync::SyncLocation&, const base::SecretString*)
      -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> { return store; };
  d.config.kdf = {65536, 3, 1};
  must(d.secrets->store(keychain::SecretId::sync_login(), base::SecretString(testsupport::kDavPassword)).has_value(),
       "saving the login");
}

struct RoundFigures {
  double seconds = 0;
  double ui_ms = 0;
  int keychain_reads = 0;
};

// Runs one round to its end and stops the program unless it reports Done, so no figure comes from
// a failed round. The store's counters are cleared first and hold this round's requests until the
// next one. The keychain counter is never cleared, hence the difference of two readings.
RoundFigures round(Device& d) {
  auto host = std::make_shared<testing::DataRoundHost>(d.data, d.secrets);
  const int reads_before = korvane::keychain::testing::store_reads(*d.secrets);
  d.store->reset();
  std::optional<RoundReport> report;
  const auto start = Clock::now();
  // The report is checked straight after this call, so the host must run the whole round, jobs
  // included, before it returns.
  sync_round_task(host, d.config, d.location, false, false, [&](RoundReport r) { report = std::move(r); });
  const auto took = Clock::now() - start;
  must(report && std::holds_alternative<report::Done>(*report), "a round");
  // The UI thread's share is everything outside the jobs: the hosts-data steps and the
  // round's own work between them, copies and releases included.
  const auto ui = took - host->background_time;
  // A round of 1.20 s with 1.15 s spent in jobs gives 1.2 seconds and 50 ms for the UI thread.
  return {std::chrono::duration<double>(took).count(), std::chrono::duration<double, std::milli>(ui).count(),
          korvane::keychain::testing::store_reads(*d.secrets) - reads_before};
}

// Times the whole curl process, its start and login included. The copy goes under its own name, so
// the device's file on the server is left alone.
double curl_upload(const testsupport::ApacheDav& apache, const std::filesystem::path& file) {
  const std::string user = std::string(testsupport::kDavUser) + ":" + std::string(testsupport::kDavPassword);
  const auto start = Clock::now();
  const auto result = testsupport::run(
      {"curl", "-s", "-o", "/dev/null", "-u", user, "-T", file.string(), apache.url() + "curl-copy.kvn"});
  must(result.exit_code == 0, "curl -T");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int hosts = 10000;
  int passwords = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The offsets 8 and 10 are the lengths of the two prefixes. Other arguments are ignored.
    if (arg.starts_with("--hosts=")) hosts = std::atoi(argv[i] + 8);
    if (arg.starts_with("--secrets=")) passwords = std::atoi(argv[i] + 10);
  }
  // Declared before the devices so that the server outlives their stores.
  testsupport::ApacheDav apache;
  Device a, b, c;
  for (Device* d : {&a, &b, &c}) set_up(*d, apache);
  // The first device has to set up the store before the other two can join it with the same
  // password.
  must(sync_worker_setup(*a.store, *a.secrets, "bench password", a.config.kdf).has_value(), "set-up");
  for (Device* d : {&b, &c}) must(sync_worker_unlock(*d->store, *d->secrets, "bench password").has_value(), "joining");

  // One transaction around the whole loop, so the hosts are not each committed on their own.
  begin_store_transaction(a.data);
  for (int i = 0; i < hosts; ++i) {
    HostInput input;
    input.name = "host-" + std::to_string(i);
    input.address =
        "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    input.username = "root";
    must(add_host(a.data, input).has_value(), "adding a host");
    // The first hosts get a password, filed under the same user and address as the host and port
    // 22. Host 300, for one, has the address 10.0.1.44.
    if (i < passwords) {
      must(a.secrets->store(keychain::SecretId::password("root", input.address, 22), base::SecretString("pw"))
               .has_value(),
           "a password");
    }
  }
  end_store_transaction(a.data);

  // Has to come before the decode below: sync_state is read without a check for being empty, and
  // the device's file must already be on the server.
  const RoundFigures first = round(a);
  const auto state = sync::decode_sync_state(std::string(a.data.sync_state->begin(), a.data.sync_state->end()));
  const std::filesystem::path file = apache.root() / sync::device_file_path(state->device);
  const double curl = curl_upload(apache, file);
  std::printf(
      "first round of %d hosts, %d passwords: %.3f s (UI thread %.1f ms); curl -T of its %ju-byte file: %.3f s\n",
      hosts, passwords, first.seconds, first.ui_ms, static_cast<std::uintmax_t>(std::filesystem::file_size(file)),
      curl);
  // Both join only after the first device has uploaded, so their rounds include taking in its
  // hosts.
  for (Device* d : {&b, &c}) {
    const RoundFigures joined = round(*d);
    std::printf("joining device's first round: %.3f s (UI thread %.1f ms)\n", joined.seconds, joined.ui_ms);
  }
  // Not printed: it takes in the device files that the other two have just written. Without it the
  // next round would still have news to read and would not be the quiet one.
  round(a);
  const RoundFigures quiet = round(a);
  std::printf(
      "round with no change: %.3f s, %d listing(s), %d read(s), %d write(s), %d keychain read(s), UI thread %.2f ms\n",
      quiet.seconds, a.store->lists, a.store->reads, a.store->writes, quiet.keychain_reads, quiet.ui_ms);

  // The host being edited reached this device through its joining round, so the list is empty if
  // --hosts=0 was given.
  HostInput edited = clone_host_details(b.data.hosts.front());
  edited.name = "edited";
  must(save_host(b.data, b.data.hosts.front().id, edited), "an edit");
  // The edit has to be uploaded before the first device looks for it. The third device stays idle,
  // so only one device has news.
  round(b);
  const RoundFigures after_edit = round(a);
  std::printf("round after one edit elsewhere: %.3f s, %d device file(s) read, UI thread %.2f ms\n", after_edit.seconds,
              a.store->device_reads, after_edit.ui_ms);
  return 0;
}
