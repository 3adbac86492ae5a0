// libFuzzer target for private-key normalisation: any text, as if pasted or loaded. What it
// accepts as a plain key must read back as the same key. No passphrase is given, so nothing
// is derived: the runs go to the readers, not to the key derivation's rounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hosts/keys/normalize.h"

namespace {

#define check(cond)                                                               \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::hosts::keys;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = normalize_private_key(text);
  if (!key || key->encrypted) return 0;
  check(key->format == KeyTextFormat::OpenSsh);
  auto again = normalize_private_key(key->text.view());
  check(again.has_value());
  check(!again->encrypted && again->format == KeyTextFormat::OpenSsh);
  check(again->public_key == key->public_key);
  check(again->comment == key->comment);
  return 0;
}
