#pragma once

// Every record is written in one fixed JSON form: "kind", "id", "v", then "deleted": true or
// "data", then "min_reader" when present, then the unknown members in their order. Two
// devices holding the same record write the same bytes, so its digest (SHA-256 of the
// compact form) settles ties between equal versions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.h"
#include "base/secure.h"
#include "sync/sync_record.h"

namespace korvane::sync {

using RecordMap = std::map<RecordKey, SyncRecord>;
using SecretText = std::vector<char, base::WipingAllocator<char>>;

// The one compact writer of sync JSON: no white space, members in their held order,
// non-ASCII as raw UTF-8 (invalid UTF-8 mended), control characters escaped. It appends to
// its buffer as it goes, so large documents are written without building a tree first.
// Its bytes are the serializer's own (`dump` with the `replace` handler): older versions
// wrote with it, and a record's digest is taken over them. Texts that are valid UTF-8 with
// nothing to escape, integers and punctuation are copied straight into the buffer; only
// the rest goes through the serializer, which reads a text byte by byte.
class CompactJsonWriter {
 public:
  explicit CompactJsonWriter(std::string& out);
  explicit CompactJsonWriter(SecretText& out);
  CompactJsonWriter(const CompactJsonWriter&) = delete;
  CompactJsonWriter& operator=(const CompactJsonWriter&) = delete;
  ~CompactJsonWriter();

  // Writes JSON that is already compact, such as punctuation and keys that need no escaping.
  void literal(std::string_view json);
  void text(std::string_view chars);
  void number(std::uint64_t value);
  void value(const Json& json);
  // A record in its canonical form.
  void record(const SyncRecord& record);

 private:
  using Serializer = nlohmann::detail::serializer<Json>;
  void put(std::string_view chars);
  void put(char c);
  // Writes a JSON string as it stands when it needs no escaping, else in the serializer's
  // escaped form.
  void string(std::string_view chars, const Json* node);

  // The buffer the writer appends to; exactly one of the two is set, and the serializer
  // appends to the same one.
  std::string* plain_ = nullptr;
  SecretText* wiped_ = nullptr;
  nlohmann::detail::output_adapter_t<char> out_;
  // The serializer escapes strings through a buffer of its own inside this object. That
  // buffer is wiped when the writer is destroyed, because the strings may be secrets.
  std::optional<Serializer> serializer_;
};

// The records `keep` accepts, in key order, as a JSON array of canonical records.
template <class Keep>
void write_record_list(CompactJsonWriter& writer, const RecordMap& records, Keep keep) {
  writer.literal("[");
  bool first = true;
  for (const auto& [key, record] : records) {
    if (!keep(record)) continue;
    if (!first) writer.literal(",");
    first = false;
    writer.record(record);
  }
  writer.literal("]");
}

RecordKey key_of(const SyncRecord& record);
base::Sha256 record_digest(const SyncRecord& record);

// Wipes and empties every string of a record's data and unknown members, for a secret record
// whose holder is done with it.
void wipe_record(SyncRecord& record);
// The same for every secret record of `records`; the open ones are left as they are.
void wipe_secret_records(RecordMap& records);

// Secret records held in the open between their opening and their sealing. Every string they
// hold is wiped when the map is destroyed. The map moves without a copy and cannot be copied
// by accident.
class SecretRecordMap {
 public:
  SecretRecordMap() = default;
  SecretRecordMap(SecretRecordMap&&) noexcept = default;
  SecretRecordMap& operator=(SecretRecordMap&& other) noexcept;
  SecretRecordMap(const SecretRecordMap&) = delete;
  SecretRecordMap& operator=(const SecretRecordMap&) = delete;
  ~SecretRecordMap();

  RecordMap& records() { return records_; }

 private:
  friend struct SecretRecordMapWatch;  // the tests' read of an opened map (testing/)
  RecordMap records_;
};

std::string compact_json(const Json& value);

}  // namespace korvane::sync
