// libFuzzer target for the resume records of unfinished transfers: any bytes as a record
// file in "upload-resume" (first byte even) or "download-resume" (odd). A record the
// reader takes must write out as text that reads back as the same record, and writes out
// the same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ssh/sftp/journal.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::ssh::sftp;

template <class Parse, class Write>
void round_trip(std::string_view json, Parse parse, Write write) {
  auto record = parse(json);
  if (!record) return;
  auto text = write(*record);
  if (!text) return;  // a local path that is not UTF-8 is refused on the way out
  auto again = parse(*text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *record);
  auto text_again = write(*again);
  FUZZ_CHECK(text_again && *text_again == *text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    round_trip(json, parse_download_record, serialize_download_record);
  else
    round_trip(json, parse_upload_record, serialize_upload_record);
  return 0;
}
