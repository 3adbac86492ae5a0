#pragma once

// A record's canonical form built as a JSON tree, member by member: what the streaming
// writer (CompactJsonWriter::record) must give byte for byte.

#include "sync/record_json.h"

namespace korvane::sync::testing {

inline Json canonical_record_json(const SyncRecord& record) {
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

}  // namespace korvane::sync::testing
