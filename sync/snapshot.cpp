#include "sync/snapshot.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/thread_name.h"
#include "base/try.h"
#include "json/reader.h"
#include "json/wipe.h"
#include "sync/json_shape.h"
#include "sync/aead.h"
#include "sync/deflate.h"
#include "sync/envelope.h"
#include "sync/vault.h"

namespace korvane::sync {

namespace {

using Outcome = SnapshotReadOutcome;

Outcome bad(const DeviceId& device, std::string message) {
  return snapshot_read::BadFile{device, bad_file::Text{std::move(message)}};
}

// Visits the state's records and its opened secrets together in key order, without copying
// either map. A key found in both is visited with the secret's value.
template <class Visit>
void for_each_record(const RecordMap& records, const RecordMap& secrets, Visit visit) {
  auto plain = records.begin();
  auto secret = secrets.begin();
  while (plain != records.end() || secret != secrets.end()) {
    if (secret == secrets.end() || (plain != records.end() && plain->first < secret->first)) {
      visit((plain++)->second);
      continue;
    }
    if (plain != records.end() && !(secret->first < plain->first)) ++plain;
    visit((secret++)->second);
  }
}

// Most records of a snapshot are hosts of about 200 bytes.
constexpr std::size_t kRecordSizeGuess = 256;
// Records are written in runs of this many, several runs at once on large snapshots.
constexpr std::size_t kRunRecords = 512;
// At most this many threads write one snapshot's runs, the caller's among them.
constexpr unsigned kMostWriters = 4;

// A run of records written on its own: its JSON, with a comma before every record except the
// snapshot's first, and what each record adds to the digest.
struct WrittenRun {
  SecretText json;
  std::vector<base::Sha256> parts;
  bool done = false;
};

void write_run(std::span<const SyncRecord* const> records, bool first_of_all, WrittenRun& run) {
  run.json.reserve(kRecordSizeGuess * records.size());
  run.parts.reserve(records.size());
  CompactJsonWriter writer(run.json);
  for (const SyncRecord* record : records) {
    if (!first_of_all) writer.literal(",");
    first_of_all = false;
    const std::size_t start = run.json.size();
    writer.record(*record);
    run.parts.push_back(
        SnapshotDigest::part_of(*record, std::string_view(run.json.data() + start, run.json.size() - start)));
  }
}

// The snapshot's JSON written into `packer`, which packs it as it fills, and its digest. The
// records are written in runs on up to four threads; the caller takes each run in order into
// the packer (the records' digests into the snapshot's), writing runs itself while the next
// one is not done. A digest equal to `unchanged` drops what the packer holds.
std::string snapshot_text(const SyncState& state, const DeviceInfo& device, const RecordMap& secrets,
                          DeflateStream& packer, std::string_view unchanged) {
  std::vector<const SyncRecord*> records;
  records.reserve(state.records.size() + secrets.size());
  for_each_record(state.records, secrets, [&](const SyncRecord& record) { records.push_back(&record); });
  DeflateStream::Text& json = packer.text();
  // Reserve room only up to the first cut: until then the text is held whole, and after it
  // the packer's own buffers take the text over.
  json.reserve(std::min(kRecordSizeGuess * (records.size() + 1), 2 * kDeflatePiece + 4096));
  {
    CompactJsonWriter writer(json);
    writer.literal("{\"format\":1,\"min_reader\":1,\"device\":{\"id\":");
    writer.text(state.device.text);
    writer.literal(",\"name\":");
    writer.text(device.name);
    writer.literal(",\"platform\":");
    writer.text(device.platform);
    writer.literal(",\"app\":");
    writer.text(device.app);
    writer.literal("},\"clock\":[");
    writer.number(state.clock.ms);
    writer.literal(",");
    writer.number(state.clock.counter);
    writer.literal("],\"purged_before\":0,\"records\":[");
  }
  const std::size_t count = (records.size() + kRunRecords - 1) / kRunRecords;
  std::vector<WrittenRun> runs(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0;
  // Takes the next run that no thread has taken yet and writes it on the calling thread;
  // false once every run is taken.
  const auto write_next = [&] {
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex);
      if (next == count) return false;
      index = next++;
    }
    const std::size_t start = index * kRunRecords;
    write_run(std::span(records).subspan(start, std::min(kRunRecords, records.size() - start)), index == 0,
              runs[index]);
    {
      const std::lock_guard lock(mutex);
      runs[index].done = true;
    }
    finished.notify_all();
    return true;
  };
  SnapshotDigest digest(device);
  std::string digest_text;
  {
    std::vector<std::jthread> writers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, kMostWriters);
    for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t) {
      // A writer that finds no run left helps pack the pieces queued meanwhile.
      writers.emplace_back([&write_next, &packer] {
        base::set_thread_name("sync-json");
        while (write_next()) {}
        packer.help();
      });
    }
    for (WrittenRun& run : runs) {
      while (true) {
        {
          const std::lock_guard lock(mutex);
          if (run.done) break;
        }
        if (write_next()) continue;
        std::unique_lock lock(mutex);
        finished.wait(lock, [&run] { return run.done; });
        break;
      }
      json.insert(json.end(), run.json.begin(), run.json.end());
      packer.pack_ready();
      for (const base::Sha256& part : run.parts) digest.add(part);
      // Wipe and free the run's copy of the text now rather than with the rest at the end,
      // so that the copies of all the runs do not stay in memory until then.
      run.json = SecretText();
    }
    json.insert(json.end(), {']', '}'});
    digest_text = digest.finish();
    if (digest_text == unchanged) {
      packer.abandon();
    } else {
      // The last piece is packed alongside the others, by whichever is free: the writers that
      // finished their runs, the packer's helpers or this thread.
      packer.end_text();
      packer.help();
    }
  }
  return digest_text;
}

std::expected<base::SecretBytes, EnvelopeError> open_with(const SyncKeyRing& ring, std::string_view file,
                                                          const DeviceId& device) {
  return open_envelope(byte_span(file), byte_span(device.text), ring);
}

bool wants_reload(const EnvelopeError& error) {
  return std::holds_alternative<envelope_error::OtherVault>(error) ||
         std::holds_alternative<envelope_error::UnknownGeneration>(error);
}

Outcome failed_open(const EnvelopeError& error, const DeviceId& device) {
  if (std::holds_alternative<envelope_error::UnknownVersion>(error)) return snapshot_read::NeedsFormat{2};
  if (std::holds_alternative<envelope_error::OtherVault>(error)) {
    return snapshot_read::BadFile{device, bad_file::OtherVault{}};
  }
  if (const auto* unknown = std::get_if<envelope_error::UnknownGeneration>(&error)) {
    return snapshot_read::BadFile{device, bad_file::UnknownGeneration{unknown->generation}};
  }
  return bad(device, "does not decrypt");
}

std::optional<std::string> device_text_field(const Json& description, std::string_view name) {
  const Json* value = find_member(description, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The snapshot in the file's JSON, or the outcome that ends its reading.
Outcome read_snapshot_json(const Json& value, const DeviceId& device, std::string etag) {
  const auto min_reader = value.is_object() ? json_uint(find_member(value, "min_reader")) : std::nullopt;
  if (!min_reader) return bad(device, "no min_reader");
  if (*min_reader >= 2)
    return snapshot_read::NeedsFormat{static_cast<std::uint32_t>(std::min<std::uint64_t>(*min_reader, UINT32_MAX))};
  if (!json_uint(find_member(value, "format"))) return bad(device, "no format");
  const Json* description = find_member(value, "device");
  if (description == nullptr) return bad(device, "no device");
  if (!description->is_object() || device_text_field(*description, "id") != device.text) {
    return bad(device, std::string(kAnotherDevicesFile));
  }
  const Json* clock = find_member(value, "clock");
  if (clock == nullptr || !clock->is_array() || clock->size() != 2) return bad(device, "no clock");
  const auto ms = json_uint(&(*clock)[0]);
  const auto counter = json_uint(&(*clock)[1]);
  if (!ms || !counter || *counter > UINT32_MAX) return bad(device, "bad clock");
  if (*ms > kMaxVersionClock) return bad(device, "a clock past any date");
  const Json* records = find_member(value, "records");
  if (records == nullptr || !records->is_array()) return bad(device, "no records");
  Snapshot snapshot{std::move(etag), {}, {*ms, static_cast<std::uint32_t>(*counter)}, {}};
  for (const Json& item : *records) {
    auto record = read_record_envelope(item);
    if (!record) {
      wipe_secret_records(snapshot.records);
      return bad(device, record.error());
    }
    merge_record(snapshot.records, std::move(*record));
  }
  auto name = device_text_field(*description, "name");
  auto platform = device_text_field(*description, "platform");
  auto app = device_text_field(*description, "app");
  if (!name || !platform || !app) {
    wipe_secret_records(snapshot.records);
    return bad(device, "no device description");
  }
  snapshot.device = DeviceInfo{std::move(*name), std::move(*platform), std::move(*app)};
  return snapshot_read::Found{std::move(snapshot)};
}

// Seals and writes this device's file unless it holds these records already. Gives the file
// written, or the reason none was.
using OwnFileOutcome = std::variant<seal_outcome::Unchanged, seal_outcome::Conflict, OwnFile>;

std::expected<OwnFileOutcome, SyncFormatError> write_own_file(SyncStore& store, const SyncKeyRing& ring,
                                                              const DeviceInfo& device, const SyncState& state,
                                                              const SystemSource& source) {
  if (state.read_only) return std::unexpected(SyncFormatError::numbered(SyncErrorCase::read_only, *state.read_only));
  SecretRecordMap secrets;
  if (state.secrets) {
    auto opened = open_secret_value(*state.secrets, ring);
    if (!opened) {
      return std::unexpected(SyncFormatError::with_reason(SyncErrorCase::state_unreadable, "its secrets do not open"));
    }
    secrets = std::move(*opened);
  }
  // The snapshot is packed while it is written, so that for a changed snapshot the packing
  // overlaps the writing. An unchanged snapshot is not written, and its pieces are dropped.
  DeflateStream packer;
  const bool kept = state.own && state.own->generation == ring.current;
  std::string digest = snapshot_text(state, device, secrets.records(), packer, kept ? state.own->digest : "");
  if (kept && digest == state.own->digest) {
    return seal_outcome::Unchanged{};
  }
  const std::optional<base::SecretBytes> packed = packer.finish();
  // A snapshot that did not pack fails the round, and nothing is written in its place.
  if (!packed) return std::unexpected(SyncFormatError::plain(SyncErrorCase::compression));
  KORVANE_TRY(sealed, seal_envelope(ring, byte_span(state.device.text), *packed, source));
  const WriteCondition condition =
      state.own ? WriteCondition{write_condition::Matches{state.own->etag}} : WriteCondition{write_condition::Absent{}};
  auto etag = store.write(device_file_path(state.device), std::move(sealed), condition);
  if (!etag) {
    if (etag.error().code == SyncErrorCase::changed) return seal_outcome::Conflict{};
    return std::unexpected(etag.error());
  }
  return OwnFile{std::move(*etag), std::move(digest), ring.current};
}

}  // namespace

std::string device_file_path(const DeviceId& device) {
  return std::string(kDevicesFolder) + "/" + device.text + ".kvn";
}

// `state` is moved into the written state only once its file is written.
std::expected<SealOutcome, SyncFormatError> seal_snapshot(SyncStore& store, const SyncKeyRing& ring,
                                                          const DeviceInfo& device, SyncState&& state,
                                                          const SystemSource& source) {
  KORVANE_TRY(file, write_own_file(store, ring, device, state, source));
  auto* own = std::get_if<OwnFile>(&file);
  if (own == nullptr) {
    if (std::holds_alternative<seal_outcome::Unchanged>(file)) return seal_outcome::Unchanged{};
    return seal_outcome::Conflict{};
  }
  SyncState written = std::move(state);
  written.own = std::move(*own);
  return seal_outcome::Written{std::move(written)};
}

std::expected<SnapshotReadOutcome, SyncFormatError> read_device_snapshot(SnapshotReader& reader,
                                                                         const DeviceId& device) {
  auto file = reader.store.read(device_file_path(device), kSnapshotReadLimit);
  if (!file) {
    if (file.error().code == SyncErrorCase::not_found) return snapshot_read::NoFile{};
    if (file.error().code == SyncErrorCase::too_large) return bad(device, "too large");
    return std::unexpected(file.error());
  }
  auto plain = open_with(reader.new_key_ring ? *reader.new_key_ring : reader.ring, file->bytes, device);
  if (!plain && wants_reload(plain.error()) && !reader.reloaded) {
    reader.reloaded = true;
    KORVANE_TRY(fresh, load_vault_keys(reader.store, reader.ring));
    reader.new_key_ring = std::move(fresh);
    plain = open_with(*reader.new_key_ring, file->bytes, device);
  }
  if (!plain) return failed_open(plain.error(), device);
  auto json = raw_inflate(*plain, kInflateLimit);
  if (!json) return bad(device, json.error() == InflateFault::too_large ? "too large" : "not compressed as expected");
  // The file holds the device's secret records, so it is read the way the secret list is
  // (see open_secret_value), and its tree is wiped once the records are read from it.
  json::WipedTree<Json> value;
  try {
    json::Reader text(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()));
    value.value = text.read_secret_tree();
    text.expect_end();
  } catch (const json::ReadFailure&) {
    return bad(device, "not JSON");
  }
  return read_snapshot_json(value.value, device, std::move(file->etag));
}

}  // namespace korvane::sync
