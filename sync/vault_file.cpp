/*
 * Turns the vault's JSON text into structs and back, and carries that text through a store.
 * Reading goes from the outside in: the format number first, then the top-level members, then the
 * nested objects, stopping at the first fault. Faults travel as plain strings until
 * `parse_vault_file` turns them into `bad_vault`. Members without a field of their own are
 * gathered in `extra`, and writing puts them back behind the known ones.
 */
#include "sync/vault_file.h"

#include <algorithm>

#include "base/try.h"

namespace korvane::sync {

namespace {

using Fault = std::string;

// Checks types only; the algorithm, salt and cost bounds are judged by `vault_kdf_params`. The
// names given to `extra_members` must match the members read above, or a known member would be
// kept a second time as an extra.
std::expected<KdfFile, Fault> read_kdf(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct KdfFile"));
  KORVANE_TRY(algorithm, read_text(value, "algorithm"));
  KORVANE_TRY(version, read_u32(value, "version"));
  KORVANE_TRY(memory, read_u32(value, "memory_kib"));
  KORVANE_TRY(passes, read_u32(value, "passes"));
  KORVANE_TRY(parallelism, read_u32(value, "parallelism"));
  KORVANE_TRY(salt, read_text(value, "salt"));
  return KdfFile{std::move(algorithm),
                 version,
                 memory,
                 passes,
                 parallelism,
                 std::move(salt),
                 extra_members(value, {"algorithm", "version", "memory_kib", "passes", "parallelism", "salt"})};
}

std::expected<WrappedKey, Fault> read_wrapped_key(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct WrappedKey"));
  KORVANE_TRY(generation, read_u32(value, "generation"));
  KORVANE_TRY(nonce, read_text(value, "nonce"));
  KORVANE_TRY(wrapped, read_text(value, "wrapped"));
  return WrappedKey{generation, std::move(nonce), std::move(wrapped),
                    extra_members(value, {"generation", "nonce", "wrapped"})};
}

// An empty array passes here and is refused by `parse_vault_file`.
std::expected<std::vector<WrappedKey>, Fault> read_keys(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<WrappedKey> keys;
  for (const Json& item : value) {
    KORVANE_TRY(key, read_wrapped_key(item));
    keys.push_back(std::move(key));
  }
  return keys;
}

// `format` comes from the caller, which has already checked it; it is still listed among the known
// names so that it does not land in `extra`.
std::expected<VaultFile, Fault> read_vault_members(const Json& value, std::uint32_t format) {
  VaultFile file;
  file.format = format;
  KORVANE_TRY(vault_id, read_text(value, "vault_id"));
  KORVANE_TRY(kdf_member, require_member(value, "kdf"));
  KORVANE_TRY(kdf, read_kdf(*kdf_member));
  KORVANE_TRY(current, read_u32(value, "current"));
  KORVANE_TRY(keys_member, require_member(value, "keys"));
  KORVANE_TRY(keys, read_keys(*keys_member));
  file.vault_id = std::move(vault_id);
  file.kdf = std::move(kdf);
  file.current = current;
  file.keys = std::move(keys);
  file.extra = extra_members(value, {"format", "vault_id", "kdf", "current", "keys"});
  return file;
}

// A known member wins over an extra of the same name, and extras follow in their own order:
// {"generation":1} with the extra {"x":[1]} becomes {"generation":1,"x":[1]}.
Json with_extra(Json object, const Json& extra) {
  for (const auto& [key, value] : extra.items()) {
    if (!object.contains(key)) object[key] = value;
  }
  return object;
}

}  // namespace

std::expected<VaultFile, SyncFormatError> parse_vault_file(std::string_view bytes) {
  auto parsed = parse_sync_json(bytes);
  if (!parsed) return std::unexpected(SyncFormatError::bad_vault(parsed.error()));
  const Json& value = *parsed;
  const auto format = value.is_object() ? value.find("format") : value.end();
  // A format that is text, fractional or negative counts as no format at all.
  if (!value.is_object() || format == value.end() || !is_json_integer(*format)) {
    return std::unexpected(SyncFormatError::bad_vault("no format"));
  }
  // Read as 64 bits so that a huge number is compared whole: 99999999999 is too new and is
  // reported as 4294967295. Past this check the number is at most `kVaultFormat`, so narrowing it
  // to 32 bits loses nothing. Testing it before the other members lets a later format be named as
  // such even when its shape is unknown here.
  const auto number = format->get<std::uint64_t>();
  if (number > kVaultFormat) {
    return std::unexpected(
        SyncFormatError::numbered(SyncErrorCase::vault_too_new, std::min<std::uint64_t>(number, UINT32_MAX)));
  }
  auto file = read_vault_members(value, static_cast<std::uint32_t>(number));
  if (!file) return std::unexpected(SyncFormatError::bad_vault(file.error()));
  // The first key is what tells a wrong password from a right one, so a vault without keys could
  // not be unlocked.
  if (file->keys.empty()) return std::unexpected(SyncFormatError::bad_vault("no keys"));
  return std::move(*file);
}

// The order of the assignments is the order of the members in the file; moving one changes the
// written text.
std::string vault_file_text(const VaultFile& file) {
  Json kdf = Json::object();
  kdf["algorithm"] = file.kdf.algorithm;
  kdf["version"] = file.kdf.version;
  kdf["memory_kib"] = file.kdf.memory_kib;
  kdf["passes"] = file.kdf.passes;
  kdf["parallelism"] = file.kdf.parallelism;
  kdf["salt"] = file.kdf.salt;
  Json keys = Json::array();
  for (const WrappedKey& key : file.keys) {
    Json entry = Json::object();
    entry["generation"] = key.generation;
    entry["nonce"] = key.nonce;
    entry["wrapped"] = key.wrapped;
    keys.push_back(with_extra(std::move(entry), key.extra));
  }
  Json top = Json::object();
  top["format"] = file.format;
  top["vault_id"] = file.vault_id;
  top["kdf"] = with_extra(std::move(kdf), file.kdf.extra);
  top["current"] = file.current;
  top["keys"] = std::move(keys);
  // Indents by two spaces and leaves non-ASCII text unescaped. Invalid UTF-8 in a string is
  // written as the replacement character, where the default handler would throw.
  return with_extra(std::move(top), file.extra).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<VaultRead, SyncFormatError> read_vault_file(SyncStore& store) {
  auto read = store.read(std::string(kVaultPath), kVaultReadLimit);
  if (!read) {
    if (read.error().code == SyncErrorCase::not_found) {
      return std::unexpected(SyncFormatError::plain(SyncErrorCase::vault_missing));
    }
    return std::unexpected(read.error());
  }
  KORVANE_TRY(file, parse_vault_file(read->bytes));
  // The etag stays with the file it belongs to, for a later `Matches` write.
  return VaultRead{std::move(file), std::move(read->etag)};
}

// Replaces the whole file. A refused precondition comes back as the store's own `changed`, which
// `create_vault` turns into `vault_exists` and `add_data_key` answers with another attempt.
std::expected<void, SyncFormatError> write_vault_file(SyncStore& store, const VaultFile& file,
                                                      const WriteCondition& condition) {
  KORVANE_TRY_VOID(store.write(std::string(kVaultPath), vault_file_text(file), condition));
  return {};
}

}  // namespace korvane::sync
