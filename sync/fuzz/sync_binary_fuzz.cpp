// libFuzzer target for the sync's binary readers. The first byte picks the reader (key
// ring, envelope, setup code, raw inflate, XML answer, HTTP date); none may crash, and what one accepts keeps its
// promises.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sync/deflate.h"
#include "sync/envelope.h"
#include "sync/http_date.h"
#include "sync/key_ring.h"
#include "sync/setup_code.h"
#include "sync/xml_elements.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::sync;

// An accepted ring must hold the key its `current` names, and must keep `current` and the vault id
// through encoding and decoding. The key bytes are not compared.
void key_ring(std::span<const std::uint8_t> bytes) {
  const auto ring = decode_key_ring(bytes);
  if (!ring) return;
  FUZZ_CHECK(ring->key(ring->current) != nullptr);
  const auto again = decode_key_ring(encode_key_ring(*ring));
  FUZZ_CHECK(again && again->current == ring->current && again->vault_id == ring->vault_id);
}

// Ring and context are fixed, so the input varies the envelope alone.
void envelope(std::span<const std::uint8_t> bytes) {
  SyncKeyRing ring;
  ring.vault_id.fill(1);
  ring.keys[1].bytes.fill(2);
  ring.current = 1;
  const std::string_view context = "aaaaaaaaaaaaaaaa";
  const auto plain = open_envelope(bytes, byte_span(context), ring);
  // Sealing adds exactly the header and the tag, so the plain size follows from the input's size.
  if (plain) FUZZ_CHECK(plain->size() + kEnvelopeHeaderSize + kTagSize == bytes.size());
}

void setup_code(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto parts = parse_setup_code(text);
  if (parts) FUZZ_CHECK(parts->sealed.size() >= kTagSize && check_kdf_params(parts->params));
}

void inflate(std::span<const std::uint8_t> bytes) {
  // The cap is 1 << 20, or 1,048,576 bytes; a short input can expand enormously, so output has to
  // be bounded separately from input.
  const auto plain = raw_inflate(bytes, 1 << 20);
  if (plain) FUZZ_CHECK(plain->size() <= (1u << 20));
}

void xml(std::span<const std::uint8_t> bytes) {
  const auto records = read_xml_elements({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (records) {
    // An accepted name carries no namespace prefix, hence no colon.
    for (const auto& record : *records) FUZZ_CHECK(record.name.find(':') == std::string::npos);
  }
}

// The result has no property to check; this looks for crashes alone.
void date(std::span<const std::uint8_t> bytes) {
  const auto seconds = parse_http_date({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  (void)seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  // A first byte of 13 gives 1 and picks the envelope. Renumbering the cases would send saved
  // inputs to other readers. A one-byte input reaches its reader as an empty span.
  switch (data[0] % 6) {
    case 0: key_ring(bytes); break;
    case 1: envelope(bytes); break;
    case 2: setup_code(bytes); break;
    case 3: inflate(bytes); break;
    case 4: xml(bytes); break;
    default: date(bytes); break;
  }
  return 0;
}
