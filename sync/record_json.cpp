#include "sync/record_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "json/wipe.h"

namespace korvane::sync {

namespace {

// Bytes the serializer writes as they stand: printable ASCII but the quote and backslash.
bool needs_no_escape(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
}

}  // namespace

CompactJsonWriter::CompactJsonWriter(std::string& out) : out_(nlohmann::detail::output_adapter<char>(out)) {
  serializer_.emplace(out_, ' ', Json::error_handler_t::replace);
}

CompactJsonWriter::CompactJsonWriter(SecretText& out) : out_(nlohmann::detail::output_adapter<char>(out)) {
  serializer_.emplace(out_, ' ', Json::error_handler_t::replace);
}

CompactJsonWriter::~CompactJsonWriter() {
  Serializer* const held = &*serializer_;
  serializer_.reset();
  base::secure_zero(static_cast<void*>(held), sizeof(Serializer));
}

void CompactJsonWriter::literal(std::string_view json) {
  out_->write_characters(json.data(), json.size());
}

void CompactJsonWriter::text(std::string_view chars) {
  // Ids, kinds and device ids are plain ASCII: only other texts need the serializer's care.
  if (!needs_no_escape(chars)) return value(Json(std::string(chars)));
  out_->write_character('"');
  out_->write_characters(chars.data(), chars.size());
  out_->write_character('"');
}

void CompactJsonWriter::number(std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out_->write_characters(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void CompactJsonWriter::value(const Json& json) {
  serializer_->dump(json, false, false, 0);
}

void CompactJsonWriter::record(const SyncRecord& record) {
  literal("{\"kind\":");
  text(fmt_record_kind(record.kind));
  literal(",\"id\":");
  text(record.id);
  literal(",\"v\":[");
  number(record.version.clock);
  literal(",");
  number(record.version.counter);
  literal(",");
  text(record.version.device.text);
  literal("]");
  if (record.data) {
    literal(",\"data\":");
    value(*record.data);
  } else {
    literal(",\"deleted\":true");
  }
  if (record.min_reader) {
    literal(",\"min_reader\":");
    number(*record.min_reader);
  }
  // Only the members written above are skipped: "data" beside "deleted" is kept.
  const std::string_view held = record.data ? "data" : "deleted";
  for (const auto& [key, member] : record.extra.items()) {
    if (key == "kind" || key == "id" || key == "v" || key == held || (record.min_reader && key == "min_reader")) {
      continue;
    }
    literal(",");
    text(key);
    literal(":");
    value(member);
  }
  literal("}");
}

RecordKey key_of(const SyncRecord& record) {
  return make_record_key(record.kind, record.id);
}

Json canonical_record_json(const SyncRecord& record) {
  Json out = Json::object();
  out["kind"] = fmt_record_kind(record.kind);
  out["id"] = record.id;
  out["v"] = Json::array({record.version.clock, record.version.counter, record.version.device.text});
  if (record.data) {
    out["data"] = *record.data;
  } else {
    out["deleted"] = true;
  }
  if (record.min_reader) out["min_reader"] = *record.min_reader;
  for (const auto& [key, value] : record.extra.items()) {
    if (!out.contains(key)) out[key] = value;
  }
  return out;
}

std::string compact_json(const Json& value) {
  std::string out;
  CompactJsonWriter(out).value(value);
  return out;
}

SecretText compact_json_wiped(const Json& value) {
  SecretText out;
  out.reserve(128);
  CompactJsonWriter(out).value(value);
  return out;
}

base::Sha256 record_digest(const SyncRecord& record) {
  // A tie between two versions of a secret is settled over its value: the text is wiped.
  SecretText text;
  text.reserve(256);
  CompactJsonWriter(text).record(record);
  return base::sha256(std::string_view(text.data(), text.size()));
}

void wipe_record(SyncRecord& record) {
  if (record.data) json::wipe_strings(*record.data);
  json::wipe_strings(record.extra);
}

void wipe_secret_records(RecordMap& records) {
  for (auto& [key, record] : records) {
    if (key.kind.is_secret()) wipe_record(record);
  }
}

SecretRecordMap& SecretRecordMap::operator=(SecretRecordMap&& other) noexcept {
  if (this != &other) {
    for (auto& [key, record] : records_) wipe_record(record);
    records_ = std::move(other.records_);
  }
  return *this;
}

SecretRecordMap::~SecretRecordMap() {
  for (auto& [key, record] : records_) wipe_record(record);
}

}  // namespace korvane::sync
