// libFuzzer target for what the remote stores read from a server. The first byte picks the
// reader (WebDAV multistatus, S3 error document, a failed reply's page, a percent-encoded
// name); none may crash, and what one accepts keeps its promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/unicode.h"
#include "sync/s3_error.h"
#include "sync/store_url.h"
#include "sync/webdav_reply.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::sync;

void multistatus(std::string_view text) {
  const auto entries = read_multistatus(text);
  if (!entries) return;
  for (const auto& entry : *entries) {
    FUZZ_CHECK(!entry.href.empty());
    const std::string etag = dav_entry_etag(entry, 0);
    FUZZ_CHECK(etag.starts_with("e:") || etag.starts_with("t:"));
  }
}

void s3_error(std::string_view text) {
  const S3ErrorText parsed = parse_s3_error(text);
  const SyncFormatError error = map_s3_error(400, parsed.code, parsed.message);
  FUZZ_CHECK(static_cast<int>(error.code) <= static_cast<int>(SyncErrorCase::io));
}

void page(std::string_view text) {
  HttpReply reply;
  reply.status = 503;
  reply.body = std::string(text);
  const SyncFormatError error = webdav_reply_error("GET", "http://127.0.0.1/dav/", reply);
  FUZZ_CHECK(error.code == SyncErrorCase::unavailable);
  FUZZ_CHECK(korvane::base::is_valid_utf8(error.reason));
}

void name(std::string_view text) {
  const auto decoded = percent_decoded(text);
  if (decoded) FUZZ_CHECK(decoded->size() <= text.size() && korvane::base::is_valid_utf8(*decoded));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: multistatus(text); break;
    case 1: s3_error(text); break;
    case 2: page(text); break;
    default: name(text); break;
  }
  return 0;
}
