#include "sync/record_json.h"

namespace korvane::sync {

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
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

SecretText compact_json_wiped(const Json& value) {
  SecretText out;
  out.reserve(128);
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  return out;
}

base::Sha256 record_digest(const SyncRecord& record) {
  return base::sha256(compact_json(canonical_record_json(record)));
}

Json record_list_json(const RecordMap& records) {
  Json list = Json::array();
  for (const auto& [key, record] : records) list.push_back(canonical_record_json(record));
  return list;
}

}  // namespace korvane::sync
