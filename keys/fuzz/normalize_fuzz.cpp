// libFuzzer target for private-key normalisation: any text, as if pasted or loaded. What it
// accepts as a plain key must read back as the same key. No passphrase is given, so nothing
// is derived: the runs go to the readers, not to the key derivation's rounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keys/normalize.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::keys;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = normalize_private_key(text);
  if (!key || key->encrypted) return 0;
  FUZZ_CHECK(key->format == KeyTextFormat::OpenSsh);
  auto again = normalize_private_key(key->text.view());
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(!again->encrypted && again->format == KeyTextFormat::OpenSsh);
  FUZZ_CHECK(again->public_key == key->public_key);
  FUZZ_CHECK(again->comment == key->comment);
  return 0;
}
