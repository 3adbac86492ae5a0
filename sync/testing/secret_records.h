#pragma once

// The records an opened secret map holds, read through a const map: a test checks what
// opening a sealed value gave. The program only reads and fills a map it owns.

#include "sync/record_json.h"

namespace korvane::sync {

struct SecretRecordMapWatch {
  static const RecordMap& records(const SecretRecordMap& map) { return map.records_; }
};

namespace testing {

inline const RecordMap& records(const SecretRecordMap& map) {
  return SecretRecordMapWatch::records(map);
}

}  // namespace testing
}  // namespace korvane::sync
