/*
 * Turns a key ring into one byte blob and back. encode_key_ring picks the generations to keep and
 * writes them in ascending order; decode_key_ring reads the fixed header, then as many entries as
 * its count says, and gives the same error for each kind of malformed blob.
 */
#include "sync/key_ring.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace korvane::sync {

namespace {

constexpr std::string_view kMagic = "QYK1";
constexpr std::size_t kHeader = 60;
constexpr std::size_t kEntry = 36;
constexpr std::size_t kKeptOthers = 7;

void put_u32(base::SecretBytes& out, std::uint32_t value) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t get_u32(std::span<const std::uint8_t> at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

template <class Bytes>
void put_bytes(base::SecretBytes& out, const Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

SyncFormatError not_a_keyring() {
  return SyncFormatError::with_reason(SyncErrorCase::state_unreadable, "not a keyring");
}

}  // namespace

const Key32* SyncKeyRing::key(std::uint32_t generation) const {
  const auto found = keys.find(generation);
  return found == keys.end() ? nullptr : &found->second;
}

base::SecretBytes encode_key_ring(const SyncKeyRing& ring) {
  std::vector<std::uint32_t> chosen;
  // The map is walked from its highest generation down, so the cap drops the lowest. The current
  // one is skipped here and added apart, which keeps it however old it is: at most 8 entries, or
  // 60 + 36 * 8 = 348 bytes.
  for (auto it = ring.keys.rbegin(); it != ring.keys.rend() && chosen.size() < kKeptOthers; ++it) {
    if (it->first != ring.current) chosen.push_back(it->first);
  }
  if (ring.keys.contains(ring.current)) chosen.push_back(ring.current);
  std::sort(chosen.begin(), chosen.end());

  base::SecretBytes out;
  out.reserve(kHeader + kEntry * chosen.size());
  put_bytes(out, kMagic);
  put_bytes(out, ring.vault_id);
  put_bytes(out, ring.password_key.bytes);
  put_u32(out, ring.current);
  put_u32(out, static_cast<std::uint32_t>(chosen.size()));
  for (std::uint32_t generation : chosen) {
    put_u32(out, generation);
    put_bytes(out, ring.keys.at(generation).bytes);
  }
  return out;
}

std::expected<SyncKeyRing, SyncFormatError> decode_key_ring(std::span<const std::uint8_t> blob) {
  if (blob.size() < kHeader || !std::equal(kMagic.begin(), kMagic.end(), blob.begin())) {
    return std::unexpected(not_a_keyring());
  }
  SyncKeyRing ring;
  std::copy_n(blob.begin() + 4, 16, ring.vault_id.begin());
  std::copy_n(blob.begin() + 20, 32, ring.password_key.bytes.begin());
  ring.current = get_u32(blob.subspan(52));
  const std::uint32_t count = get_u32(blob.subspan(56));
  std::size_t at = kHeader;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never passes blob.size(), so the subtraction cannot wrap, and a count larger than the
    // bytes present ends at the first entry that is cut short.
    if (blob.size() - at < kEntry) return std::unexpected(not_a_keyring());
    const std::uint32_t generation = get_u32(blob.subspan(at));
    ring.keys.insert_or_assign(generation, Key32(blob.subspan(at + 4).first<32>()));
    at += kEntry;
  }
  // Bytes left after the last entry refuse the blob, as does a current generation without its key.
  if (at != blob.size() || !ring.keys.contains(ring.current)) return std::unexpected(not_a_keyring());
  return ring;
}

}  // namespace korvane::sync
