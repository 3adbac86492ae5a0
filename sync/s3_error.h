#pragma once

// S3's error documents ("<Error><Code>…</Code><Message>…</Message></Error>") and what each
// code or status means to the store.

#include <string>
#include <string_view>

#include "sync/sync_error.h"

namespace korvane::sync {

struct S3ErrorText {
  std::string code;
  std::string message;
};

// Empty code and message for a body that is no error document.
S3ErrorText parse_s3_error(std::string_view body);
// The code decides first (compared exactly), then the status.
SyncFormatError map_s3_error(long status, std::string_view code, std::string_view message);

}  // namespace korvane::sync
