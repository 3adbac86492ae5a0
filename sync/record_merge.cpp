#include "sync/record_merge.h"

#include <compare>

#include "sync/hex.h"

namespace korvane::sync {

namespace {

std::strong_ordering compare_versions(const SyncRecord& a, const SyncRecord& b) {
  if (auto c = a.version.clock <=> b.version.clock; c != 0) return c;
  if (auto c = a.version.counter <=> b.version.counter; c != 0) return c;
  if (auto c = a.version.device.text.compare(b.version.device.text) <=> 0; c != 0) return c;
  return record_digest(a) <=> record_digest(b);
}

void append_u64_be(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void append_u32_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void append_sized(std::string& out, std::string_view text) {
  append_u64_be(out, text.size());
  out.append(text);
}

// A secret's stand-in: what identifies its version, never its value.
base::Sha256 secret_stamp(const SyncRecord& record) {
  std::string stamp;
  stamp.append(fmt_record_kind(record.kind)).push_back('\0');
  stamp.append(record.id).push_back('\0');
  append_u64_be(stamp, record.version.clock);
  append_u32_be(stamp, record.version.counter);
  stamp.append(record.version.device.text);
  stamp.push_back(record.deleted() ? 1 : 0);
  return base::sha256(stamp);
}

}  // namespace

void merge_record(RecordMap& records, SyncRecord incoming) {
  RecordKey key = key_of(incoming);
  const auto held = records.find(key);
  if (held == records.end()) {
    records.emplace(std::move(key), std::move(incoming));
    return;
  }
  // The version that loses is dropped; a secret one is wiped first.
  const bool secret = key.kind.is_secret();
  if (compare_versions(incoming, held->second) > 0) {
    if (secret) wipe_record(held->second);
    held->second = std::move(incoming);
  } else if (secret) {
    wipe_record(incoming);
  }
}

SnapshotDigest::SnapshotDigest(const DeviceInfo& device) {
  std::string head;
  append_sized(head, device.name);
  append_sized(head, device.platform);
  append_sized(head, device.app);
  stream_.update(std::span(reinterpret_cast<const unsigned char*>(head.data()), head.size()));
}

base::Sha256 SnapshotDigest::part_of(const SyncRecord& record, std::string_view canonical) {
  return record.kind.is_secret() ? secret_stamp(record) : base::sha256(canonical);
}

void SnapshotDigest::add(const base::Sha256& part) {
  stream_.update(part);
}

std::string SnapshotDigest::finish() {
  return hex_encode(stream_.finish());
}

std::string snapshot_digest(const DeviceInfo& device, const RecordMap& records) {
  SnapshotDigest digest(device);
  std::string text;
  CompactJsonWriter writer(text);
  for (const auto& [key, record] : records) {
    text.clear();
    if (!record.kind.is_secret()) writer.record(record);
    digest.add(record, text);
  }
  return digest.finish();
}

}  // namespace korvane::sync
