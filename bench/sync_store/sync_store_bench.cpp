// A device's snapshot of 10,000 hosts, sealed and written by this program's stores to
// apache's WebDAV and to the fake S3 service on loopback, beside curl uploading the very
// bytes (`curl -T`, with `--aws-sigv4` for S3) in the same run, interleaved so that both
// meet the same machine. Each figure is the best of its runs; the S3 rows also show what
// the signature costs, since the fake service checks each one. A round hands its state to
// the seal, so each seal is given a state of its own made beforehand, and the written state
// it gives back outlives the timing as a round's does. "deflate alone" is what the fixed
// compression (raw DEFLATE, level 6) of the snapshot's JSON costs by itself: a floor no
// seal goes below.
//
//   sync_store_bench [--hosts=N] [--runs=N]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/read_rest.h"
#include "sync/deflate.h"
#include "sync/envelope.h"
#include "sync/s3_store.h"
#include "sync/snapshot.h"
#include "sync/vault.h"
#include "sync/webdav_store.h"
#include "testsupport/process.h"
#include "testsupport/sync_peers.h"
#include "testsupport/temp_dir.h"
#include "sync/testing/raw_deflate.h"

namespace {

using namespace korvane;
using namespace korvane::sync;
using Clock = std::chrono::steady_clock;

int hosts = 10000;
int runs = 10;

// Ids, addresses and versions follow from the index alone, so two states of the same count differ
// only in the device.
SyncState state_of(const DeviceId& device, int count) {
  SyncState state;
  state.device = device;
  state.clock = {1'700'000'000'000, 1};
  for (int i = 0; i < count; ++i) {
    SyncRecord host;
    host.kind = *parse_record_kind("host");
    host.id = "host-" + std::to_string(i);
    host.version = {1'700'000'000'000 + static_cast<std::uint64_t>(i), 0, device};
    host.data = Json{{"label", "web-" + std::to_string(i) + ".prod"},
                     {"address", "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                                     std::to_string(i % 256)},
                     {"port", 22},
                     {"username", "deploy"},
                     {"group", "group-" + std::to_string(i % 50)},
                     {"tags", {"prod", "web", "eu"}},
                     {"notes", "Rack " + std::to_string(i % 40) + ", row " + std::to_string(i % 7)}};
    state.records.emplace(RecordKey{host.kind, host.id}, host);
  }
  return state;
}

// Only the call is timed; what the step assigns to captured variables is destroyed later, outside
// the measurement.
double seconds_of(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Works in every build type, unlike assert, so callers may put the measured work itself inside the
// condition.
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
  }
}

// A store that keeps nothing: what sealing alone costs.
class DiscardingStore final : public SyncStore {
 public:
  std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string) override { return {}; }
  std::expected<ReadResult, SyncFormatError> read(std::string, std::uint64_t) override {
    // Nothing is ever found here, matching the empty listing.
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::not_found));
  }
  std::expected<std::string, SyncFormatError> write(std::string, std::string, WriteCondition) override {
    // Reports success with a fixed tag, whatever the bytes or the condition.
    return std::string("e:\"0\"");
  }
  std::expected<void, SyncFormatError> remove(std::string) override { return {}; }
};

// The store and the curl command must lead to the same service, or the ratio compares different
// things. The curl function turns a local file and a store path into an argument list.
struct Row {
  std::string name;
  std::shared_ptr<SyncStore> store;
  std::function<std::vector<std::string>(const std::string& file, const std::string& path)> curl;
};

// Each run seals a new snapshot into the row's store, reads it back, and uses those stored bytes
// for the plain write and for curl. The steps depend on each other, so their order matters.
void run_row(const Row& row, const SyncKeyRing& ring, const std::string& folder) {
  const auto& source = system_source();
  const DeviceInfo device{"bench", "linux", "Korvane bench"};
  // The minima start at 1e9 seconds, far above a real run, so the first run replaces them.
  double ours = 1e9;
  double write_only = 1e9;
  double curl = 1e9;
  double seal_only = 1e9;
  double deflate_only = 1e9;
  std::size_t bytes = 0;
  std::size_t plain_bytes = 0;
  DiscardingStore nowhere;
  for (int run = 0; run < runs; ++run) {
    // A fresh id gives each run its own device path and is needed again below to open the file.
    auto id = new_device_id(source);
    check(id.has_value(), "a device id");
    // Both states are built and copied before any clock starts, because seal_snapshot is handed
    // its state by move.
    SyncState for_store = state_of(*id, hosts);
    SyncState for_nowhere = for_store;
    std::optional<std::expected<SealOutcome, SyncFormatError>> sealed, discarded;
    ours = std::min(
        ours, seconds_of([&] { sealed = seal_snapshot(*row.store, ring, device, std::move(for_store), source); }));
    // A seal can succeed with another outcome than Written; such a run would not have timed an
    // upload, so it ends the program.
    check(*sealed && std::holds_alternative<seal_outcome::Written>(**sealed), row.name + " seal");
    seal_only =
        std::min(seal_only,
                 seconds_of([&] { discarded = seal_snapshot(nowhere, ring, device, std::move(for_nowhere), source); }));
    check(discarded->has_value(), "seal");
    // The bytes are taken from the service rather than from the seal, so this also proves that the
    // upload arrived.
    const auto read = row.store->read(device_file_path(*id), kSnapshotReadLimit);
    check(read.has_value(), row.name + " read back");
    bytes = read->bytes.size();
    const auto opened = open_envelope(byte_span(read->bytes), byte_span(id->text), ring);
    check(opened.has_value(), row.name + " open");
    const auto plain = raw_inflate(*opened, kInflateLimit);
    check(plain.has_value(), row.name + " inflate");
    plain_bytes = plain->size();
    // Compresses the very text recovered from the sealed file, so the floor and the seal deal with
    // the same input.
    deflate_only =
        std::min(deflate_only, seconds_of([&] { check(sync::testing::raw_deflate(*plain).has_value(), "deflate"); }));
    write_only =
        std::min(write_only, seconds_of([&] {
                   // The seal has already put a file at this path, so the write replaces it, and
                   // Any sets no condition on what is there.
                   check(row.store->write(device_file_path(*id), read->bytes, write_condition::Any{}).has_value(),
                         row.name + " write");
                 }));
    const std::string file = folder + "/snapshot.kvn";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before curl opens it.
    std::ofstream(file, std::ios::binary) << read->bytes;
    // Built before the clock starts, so hashing the body for the S3 row is not charged to curl.
    const auto argv = row.curl(file, device_file_path(*id));
    // Starting the curl process is part of this figure, while the store works inside this process.
    curl = std::min(curl, seconds_of([&] {
                      const auto result = testsupport::run(argv);
                      // Without -f curl exits with 0 even on an HTTP error, so the status is
                      // checked as well: " 20" matches "HTTP 201" and "HTTP 204", but not "HTTP
                      // 403".
                      check(result.exit_code == 0 && result.output.find(" 20") != std::string::npos,
                            row.name + " curl: " + result.output);
                    }));
  }
  // Times are kept in seconds and printed in milliseconds. Ratios are relative to curl: 0.030 s
  // against 0.020 s prints 1.50, so above 1 means slower than curl. The two minima may come from
  // different runs.
  std::printf(
      "%-8s %8zu bytes  sealed+written %7.1f ms (sealing alone %7.1f ms, deflate alone %6.1f ms of %zu bytes)  "
      "written %6.1f ms  curl -T %6.1f ms  ratio %.2f (written alone %.2f, deflate alone %.2f)\n",
      row.name.c_str(), bytes, ours * 1e3, seal_only * 1e3, deflate_only * 1e3, plain_bytes, write_only * 1e3,
      curl * 1e3, ours / curl, write_only / curl, deflate_only / curl);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // 8 is the length of "--hosts=", so atoi starts at the digits; other arguments are passed
    // over.
    if (std::strncmp(argv[i], "--hosts=", 8) == 0) hosts = std::atoi(argv[i] + 8);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
  }
  // The folder and both services are declared before the stores, so they are destroyed after them.
  const testsupport::TempDir scratch("korvane-sync-bench");
  const testsupport::ApacheDav apache;
  const testsupport::FakeS3 s3;
  HttpClientOptions options;
  options.user_agent = "Korvane/bench";
  const base::SecretString password(testsupport::kDavPassword);
  auto dav = WebDavStore::open(apache.url(), std::string(testsupport::kDavUser), password, options);
  check(dav.has_value(), "WebDAV store");
  location::S3 where;
  where.endpoint = s3.endpoint();
  where.region = std::string(testsupport::FakeS3::region);
  where.bucket = std::string(testsupport::FakeS3::bucket);
  where.path_style = true;
  where.access_key = std::string(testsupport::FakeS3::access_key);
  auto bucket = S3Store::open(where, base::SecretString(testsupport::FakeS3::secret_key), options);
  check(bucket.has_value(), "S3 store");
  // Light key derivation: the vault is not what is measured.
  auto ring = create_vault(**dav, "bench", {8192, 1, 1}, system_source());
  // The vault is created through the WebDAV store only, yet its key ring serves both rows, since
  // run_row takes the keys from its argument.
  check(ring.has_value(), "vault");

  const std::string login = std::string(testsupport::kDavUser) + ":" + std::string(testsupport::kDavPassword);
  // The lambdas refer to locals of main, so the rows must not outlive it.
  const Row rows[] = {
      {"apache", *dav,
       [&](const std::string& file, const std::string& path) {
         // The response body is dropped and the status printed by -w, which is the text run_row
         // searches.
         return std::vector<std::string>{"curl", "-sS", "-o", "/dev/null",        "-w", "HTTP %{http_code}", "-u",
                                         login,  "-T",  file, apache.url() + path};
       }},
      {"s3", *bucket,
       [&](const std::string& file, const std::string& path) {
         // The body is read once more because its SHA-256 goes into a header that belongs to the
         // signed request.
         std::ifstream in(file, std::ios::binary);
         const std::string body = base::read_rest(in);
         return std::vector<std::string>{
             "curl",
             "-sS",
             "-o",
             "/dev/null",
             "-w",
             "HTTP %{http_code}",
             "--aws-sigv4",
             "aws:amz:" + std::string(testsupport::FakeS3::region) + ":s3",
             "--user",
             std::string(testsupport::FakeS3::access_key) + ":" + std::string(testsupport::FakeS3::secret_key),
             "-H",
             "x-amz-content-sha256: " + base::sha256_hex(body),
             "-T",
             file,
             s3.endpoint() + "/" + std::string(testsupport::FakeS3::bucket) + "/" + path};
       }},
  };
  std::printf("-- %d hosts, best of %d runs\n", hosts, runs);
  for (const Row& row : rows) run_row(row, *ring, scratch.path().string());
  return 0;
}
