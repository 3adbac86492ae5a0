// libFuzzer target for the sync's JSON readers. The first byte picks the reader (vault
// file, sync state, record with its typed data); whatever one accepts must write back to
// text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sync/record_data.h"
#include "sync/record_json.h"
#include "sync/sync_state.h"
#include "sync/vault_file.h"
#include "testsupport/fuzz_check.h"
#include "sync/testing/canonical_record.h"

namespace {

using namespace korvane::sync;

// Compares the parsed values, not the texts, since the input may be spaced or ordered differently
// from what is written back.
void vault(std::string_view text) {
  const auto file = parse_vault_file(text);
  if (!file) return;
  const auto again = parse_vault_file(vault_file_text(*file));
  FUZZ_CHECK(again && *again == *file);
}

void state(std::string_view text) {
  const auto read = decode_sync_state(text);
  if (!read) return;
  const std::string written = encode_sync_state(*read);
  const auto again = decode_sync_state(written);
  FUZZ_CHECK(again && *again == *read);
  // Encoding must also be stable: the value read back yields the same text byte for byte.
  FUZZ_CHECK(encode_sync_state(*again) == written);
}

void record(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line filters out.
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return;
  const auto read = read_record_envelope(value);
  if (!read) return;
  const std::string canonical = compact_json(testing::canonical_record_json(*read));
  std::string streamed;
  CompactJsonWriter(streamed).record(*read);
  // Two ways of writing the record, through a Json tree and straight into a string, must agree on
  // every byte.
  FUZZ_CHECK(streamed == canonical);
  const auto again = read_record_envelope(Json::parse(canonical));
  FUZZ_CHECK(again && *again == *read);
  FUZZ_CHECK(record_digest(*again) == record_digest(*read));
  // Data is optional, so a record without it is done once its envelope has passed.
  if (!read->data) return;
  // The typed data is decoded with the envelope's kind and id, and both passes must use the same
  // pair for the results to be comparable.
  const auto data = decode_record(read->kind, read->id, *read->data);
  if (!data) return;
  const auto data_again = decode_record(read->kind, read->id, encode_record_data(*data));
  FUZZ_CHECK(data_again && *data_again == *data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The remainder 2 falls to `default`, so a first byte of 5 picks the record reader.
  switch (data[0] % 3) {
    case 0: vault(text); break;
    case 1: state(text); break;
    default: record(text); break;
  }
  return 0;
}
