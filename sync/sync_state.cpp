/*
 * Writes the sync state as compact JSON and reads it back, and seals and opens the secret records
 * that are kept in it as ciphertext. The encoder and the readers must agree on member names and
 * shapes, since a missing or malformed member makes the whole state unreadable. The inner readers
 * return a short reason, which decode_sync_state wraps in a state_unreadable error. Decoding needs
 * no key: the secrets stay sealed until open_secret_value is called with the key ring. Sealing and
 * opening share secret_aad, which ties the ciphertext to one vault and one key generation.
 */
#include "sync/sync_state.h"

#include <algorithm>
#include <string_view>

#include "base/try.h"
#include "json/reader.h"
#include "json/wipe.h"
#include "sync/json_shape.h"
#include "sync/hex.h"

namespace korvane::sync {

namespace {

using Reason = std::string;

SyncFormatError unreadable(std::string reason) {
  return SyncFormatError::with_reason(SyncErrorCase::state_unreadable, std::move(reason));
}

// Gives null both for a missing member and for one that is not a string, so callers report the two
// alike. The pointer reaches into `object` and must not outlive it.
const std::string* text_member(const Json& object, std::string_view name) {
  const Json* value = find_member(object, name);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Writes [kind, id], the form read_key takes back. For edited_seen the encoder appends the time as
// a third element.
Json key_pair(const RecordKey& key) {
  return Json::array({fmt_record_kind(key.kind), key.id});
}

std::expected<RecordKey, Reason> read_key(const Json& item) {
  // Asks for at least two elements, not exactly two, because read_edited_seen passes its [kind,
  // id, time] triples here as well.
  if (!item.is_array() || item.size() < 2 || !item[0].is_string() || !item[1].is_string()) {
    return std::unexpected("a record key");
  }
  auto kind = parse_record_kind(item[0].get_ref<const std::string&>());
  if (!kind) return std::unexpected("a record key");
  return make_record_key(*kind, item[1].get_ref<const std::string&>());
}

std::expected<SyncClock, Reason> read_clock(const Json& value) {
  const Json* clock = find_member(value, "clock");
  if (clock == nullptr || !clock->is_array() || clock->size() != 2) return std::unexpected("clock");
  const auto ms = json_uint(&(*clock)[0], UINT64_MAX);
  const auto counter = json_uint(&(*clock)[1], UINT32_MAX);
  if (!ms || !counter) return std::unexpected("clock");
  return SyncClock{*ms, static_cast<std::uint32_t>(*counter)};
}

std::expected<RecordMap, Reason> read_records(const Json& value) {
  const Json* records = find_member(value, "records");
  if (records == nullptr || !records->is_array()) return std::unexpected("records");
  RecordMap out;
  for (const Json& item : *records) {
    auto record = read_record_envelope(item);
    if (!record) return std::unexpected(record.error());
    // A secret kind in the open list is skipped without failing the state; secret records are
    // taken from the sealed value instead.
    if (record->kind.is_secret()) continue;
    RecordKey key = key_of(*record);
    // When two entries share a key, the later one replaces the earlier.
    out.insert_or_assign(std::move(key), std::move(*record));
  }
  return out;
}

std::expected<std::optional<SealedSecrets>, Reason> read_secrets(const Json& value) {
  const Json* secrets = find_member(value, "secrets");
  if (secrets == nullptr) return std::unexpected("secrets");
  // Null stands for "nothing sealed" and is what secrets_json writes for an empty optional. A
  // member that is missing altogether is an error. `own` and `read_only` follow the same rule.
  if (secrets->is_null()) return std::optional<SealedSecrets>{};
  if (!secrets->is_object()) return std::unexpected("secrets");
  const auto generation = json_uint(find_member(*secrets, "generation"), UINT32_MAX);
  if (!generation) return std::unexpected("secrets");
  const std::string* nonce_text = text_member(*secrets, "nonce");
  if (nonce_text == nullptr) return std::unexpected("nonce");
  const auto nonce = hex_decode(*nonce_text);
  // The length must be checked before the copy into out.nonce below, because std::copy does not
  // check the room at its destination.
  if (!nonce || nonce->size() != kNonceSize) return std::unexpected("secrets");
  const std::string* sealed_text = text_member(*secrets, "sealed");
  if (sealed_text == nullptr) return std::unexpected("sealed");
  const auto sealed = hex_decode(*sealed_text);
  if (!sealed) return std::unexpected("secrets");
  // Only the hex is undone here. The bytes stay encrypted, and whether they are genuine is found
  // out when they are opened.
  SealedSecrets out{static_cast<std::uint32_t>(*generation), {}, std::string(sealed->begin(), sealed->end())};
  std::copy(nonce->begin(), nonce->end(), out.nonce.begin());
  return std::optional<SealedSecrets>{std::move(out)};
}

std::expected<std::set<RecordKey>, Reason> read_app_had(const Json& value) {
  const Json* list = find_member(value, "app_had");
  if (list == nullptr || !list->is_array()) return std::unexpected("app_had");
  std::set<RecordKey> out;
  for (const Json& item : *list) {
    KORVANE_TRY(key, read_key(item));
    out.insert(std::move(key));
  }
  return out;
}

std::expected<std::map<RecordKey, std::uint64_t>, Reason> read_edited_seen(const Json& value) {
  const Json* list = find_member(value, "edited_seen");
  if (list == nullptr || !list->is_array()) return std::unexpected("edited_seen");
  std::map<RecordKey, std::uint64_t> out;
  for (const Json& item : *list) {
    // The length comes first because item[2] is read before read_key looks at the item, and
    // indexing a const JSON array past its end is undefined.
    if (!item.is_array() || item.size() < 3) return std::unexpected("a time");
    const auto time = json_uint(&item[2], UINT64_MAX);
    if (!time) return std::unexpected("a time");
    KORVANE_TRY(key, read_key(item));
    out.insert_or_assign(std::move(key), *time);
  }
  return out;
}

std::expected<FileSeen, Reason> read_file_seen(const Json& value) {
  if (!value.is_object()) return std::unexpected("etag");
  FileSeen seen;
  // Pairs each member name with a pointer to the field it fills, so one loop reads the four texts.
  // The name also serves as the reason when its member is missing or not a string.
  for (auto [name, field] : {std::pair{"etag", &seen.etag}, std::pair{"name", &seen.name},
                             std::pair{"platform", &seen.platform}, std::pair{"app", &seen.app}}) {
    const std::string* text = text_member(value, name);
    if (text == nullptr) return std::unexpected(name);
    *field = *text;
  }
  const auto clock = json_uint(find_member(value, "clock_ms"), UINT64_MAX);
  if (!clock) return std::unexpected("clock_ms");
  seen.clock_ms = *clock;
  return seen;
}

std::expected<std::map<DeviceId, FileSeen>, Reason> read_files(const Json& value) {
  const Json* files = find_member(value, "files");
  if (files == nullptr || !files->is_object()) return std::unexpected("files");
  std::map<DeviceId, FileSeen> out;
  for (const auto& [name, item] : files->items()) {
    // The member name is itself the device id, so a name that is not 16 characters of [a-z0-9]
    // fails the whole state.
    auto device = parse_short_id(name);
    if (!device) return std::unexpected("a device");
    KORVANE_TRY(seen, read_file_seen(item));
    out.insert_or_assign(std::move(*device), std::move(seen));
  }
  return out;
}

std::expected<std::optional<OwnFile>, Reason> read_own(const Json& value) {
  const Json* own = find_member(value, "own");
  if (own == nullptr) return std::unexpected("own");
  if (own->is_null()) return std::optional<OwnFile>{};
  if (!own->is_object()) return std::unexpected("own");
  const std::string* etag = text_member(*own, "etag");
  if (etag == nullptr) return std::unexpected("etag");
  const std::string* digest = text_member(*own, "digest");
  if (digest == nullptr) return std::unexpected("digest");
  const auto generation = json_uint(find_member(*own, "generation"), UINT32_MAX);
  if (!generation) return std::unexpected("generation");
  return std::optional<OwnFile>{OwnFile{*etag, *digest, static_cast<std::uint32_t>(*generation)}};
}

std::expected<std::optional<std::uint32_t>, Reason> read_read_only(const Json& value) {
  const Json* read_only = find_member(value, "read_only");
  if (read_only == nullptr) return std::unexpected("read_only");
  if (read_only->is_null()) return std::optional<std::uint32_t>{};
  const auto number = json_uint(read_only, UINT32_MAX);
  if (!number) return std::unexpected("read_only");
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(*number)};
}

std::expected<SyncState, Reason> read_state(const Json& value) {
  // A missing or non-numeric format gives an empty optional, which also compares unequal to 1, so
  // this one test refuses it along with any other number, such as 2.
  if (!value.is_object() || json_uint(find_member(value, "state_format"), UINT64_MAX) != 1u) {
    return std::unexpected("unknown state format");
  }
  SyncState state;
  const std::string* device_text = text_member(value, "device");
  auto device = device_text ? parse_short_id(*device_text) : std::nullopt;
  if (!device) return std::unexpected("device");
  state.device = std::move(*device);
  // The first reader that fails ends the function with its reason, so this order decides which of
  // several problems is reported.
  KORVANE_TRY(clock, read_clock(value));
  KORVANE_TRY(records, read_records(value));
  KORVANE_TRY(secrets, read_secrets(value));
  KORVANE_TRY(app_had, read_app_had(value));
  KORVANE_TRY(edited_seen, read_edited_seen(value));
  KORVANE_TRY(files, read_files(value));
  KORVANE_TRY(own, read_own(value));
  KORVANE_TRY(read_only, read_read_only(value));
  const Json* joined = find_member(value, "joined");
  if (joined == nullptr || !joined->is_boolean()) return std::unexpected("joined");
  state.clock = clock;
  state.records = std::move(records);
  state.secrets = std::move(secrets);
  state.app_had = std::move(app_had);
  state.edited_seen = std::move(edited_seen);
  state.files = std::move(files);
  state.own = std::move(own);
  state.read_only = read_only;
  state.joined = joined->get<bool>();
  return state;
}

Json secrets_json(const std::optional<SealedSecrets>& secrets) {
  if (!secrets) return nullptr;
  Json out = Json::object();
  out["generation"] = secrets->generation;
  out["nonce"] = hex_encode(secrets->nonce);
  out["sealed"] = hex_encode(byte_span(secrets->sealed));
  return out;
}

Json files_json(const std::map<DeviceId, FileSeen>& files) {
  Json out = Json::object();
  // The map iterates in device order, so equal maps give the same text.
  for (const auto& [device, seen] : files) {
    Json entry = Json::object();
    entry["etag"] = seen.etag;
    entry["name"] = seen.name;
    entry["platform"] = seen.platform;
    entry["app"] = seen.app;
    entry["clock_ms"] = seen.clock_ms;
    out[device.text] = std::move(entry);
  }
  return out;
}

Json own_json(const std::optional<OwnFile>& own) {
  if (!own) return nullptr;
  Json out = Json::object();
  out["etag"] = own->etag;
  out["digest"] = own->digest;
  out["generation"] = own->generation;
  return out;
}

}  // namespace

std::string encode_sync_state(const SyncState& state) {
  // The records are written straight into the text; the other members are small enough to
  // build as JSON trees.
  std::string out;
  // Guesses 256 bytes a record, plus one such share for the other members: 3 records reserve 1024
  // bytes. This only saves regrowth; a longer text still fits.
  out.reserve(256 * (state.records.size() + 1));
  CompactJsonWriter writer(out);
  // The punctuation is written by hand, so each literal must carry the commas and brackets that
  // join it to its neighbours. The members may change places, as the readers find them by name,
  // but a renamed one would no longer be found.
  writer.literal("{\"state_format\":1,\"device\":");
  writer.text(state.device.text);
  writer.literal(",\"clock\":[");
  writer.number(state.clock.ms);
  writer.literal(",");
  writer.number(state.clock.counter);
  // Closes the clock array opened above and runs on to the name of the next member, whose value
  // follows.
  writer.literal(state.joined ? "],\"joined\":true,\"read_only\":" : "],\"joined\":false,\"read_only\":");
  if (state.read_only) {
    writer.number(*state.read_only);
  } else {
    writer.literal("null");
  }
  writer.literal(",\"records\":");
  write_record_list(writer, state.records, [](const SyncRecord&) { return true; });
  writer.literal(",\"secrets\":");
  writer.value(secrets_json(state.secrets));
  Json app_had = Json::array();
  for (const RecordKey& key : state.app_had) app_had.push_back(key_pair(key));
  writer.literal(",\"app_had\":");
  writer.value(app_had);
  Json edited = Json::array();
  for (const auto& [key, time] : state.edited_seen) {
    Json triple = key_pair(key);
    triple.push_back(time);
    edited.push_back(std::move(triple));
  }
  writer.literal(",\"edited_seen\":");
  writer.value(edited);
  writer.literal(",\"files\":");
  writer.value(files_json(state.files));
  writer.literal(",\"own\":");
  writer.value(own_json(state.own));
  writer.literal("}");
  return out;
}

std::expected<SyncState, SyncFormatError> decode_sync_state(std::string_view bytes) {
  // The last argument turns exceptions off: a text that is not JSON gives a discarded value, which
  // is tested next.
  const Json value = Json::parse(bytes, nullptr, false);
  if (value.is_discarded()) return std::unexpected(unreadable("not JSON"));
  auto state = read_state(value);
  if (!state) return std::unexpected(unreadable(std::move(state.error())));
  return std::move(*state);
}

std::expected<DeviceId, SyncFormatError> new_device_id(const SystemSource& source) {
  // The same 36 characters that parse_short_id accepts, so a new id can be read back from the
  // state.
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  DeviceId id;
  while (id.text.size() < 16) {
    // On average 31.5 of the 32 bytes are usable (32 * 252 / 256), so one draw nearly always fills
    // the 16 characters. If too few pass, the loop keeps those it has and draws again.
    std::array<std::uint8_t, 32> draw{};
    KORVANE_TRY_VOID(source.fill_random(draw));
    // 252 is the largest multiple of 36 in a byte: taking only bytes below it keeps every
    // character equally likely.
    for (std::uint8_t byte : draw) {
      // 252 is 7 * 36, so each character comes from exactly 7 byte values. Bytes 0, 36 and 72 give
      // 'a', 251 gives '9', and 252 to 255 are dropped. The length test discards what is left of
      // the draw once the id is full.
      if (byte < 252 && id.text.size() < 16) id.text.push_back(kAlphabet[byte % 36]);
    }
  }
  return id;
}

// Builds the associated data, which is authenticated with the ciphertext but not stored in it: the
// label from byte 0, the vault id from byte 18 and the generation in bytes 34 to 37. Values
// already sealed will not open if this layout changes.
std::array<std::uint8_t, 38> secret_aad(const SyncKeyRing& ring, std::uint32_t generation) {
  std::array<std::uint8_t, 38> aad{};
  std::copy(kStateLabel.begin(), kStateLabel.end(), aad.begin());
  std::copy(ring.vault_id.begin(), ring.vault_id.end(), aad.begin() + 18);
  // Writes the generation with its highest byte first, whatever the machine's byte order: 258
  // becomes 0, 0, 1, 2.
  for (int i = 0; i < 4; ++i) aad[34 + i] = static_cast<std::uint8_t>(generation >> (24 - 8 * i));
  return aad;
}

// Returns the secret records by key, or nothing at all. An unknown generation, a failed
// authentication and a malformed plaintext give the same empty result, so the caller cannot tell
// them apart.
std::optional<SecretRecordMap> open_secret_value(const SealedSecrets& secrets, const SyncKeyRing& ring) {
  const Key32* key = ring.key(secrets.generation);
  if (key == nullptr) return std::nullopt;
  const auto aad = secret_aad(ring, secrets.generation);
  // The associated data is rebuilt from the ring and the stored generation. If either differs from
  // what was used for sealing, authentication fails and no plaintext comes out.
  const auto plain = aead_open(*key, secrets.nonce, aad, byte_span(secrets.sealed));
  if (!plain) return std::nullopt;
  // The plaintext is in wiped memory. A generic parser would keep every token, the secrets
  // too, in buffers of its own and free them unwiped. Our reader decodes each string in
  // wiped memory into a single record tree, which is wiped once the record is read from it.
  SecretRecordMap out;
  // The view borrows the bytes of `plain`, which therefore has to stay alive until parsing is
  // done.
  json::Reader reader(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  // Anything but an array is refused here, so that the reader's wrong-kind message never
  // quotes part of the plaintext.
  if (reader.peek_ws() != '[') return std::nullopt;
  try {
    reader.read_elements("an array", [&](std::size_t) {
      const json::WipedTree<Json> item(reader.read_secret_tree());
      auto record = read_record_envelope(item.value);
      // The record is dereferenced right after this, so the code counts on fail() not returning;
      // the ReadFailure it raises is caught below.
      if (!record) reader.fail(record.error());
      if (!record->kind.is_secret()) {
        // Wiped before fail(), because the exception leaves the callback and would skip any
        // cleanup placed after it.
        wipe_record(*record);
        reader.fail("a record of an open kind");
      }
      RecordKey key_of_record = key_of(*record);
      const auto held = out.records().find(key_of_record);
      // For a repeated key the later record wins. The one it replaces is wiped first, since the
      // assignment would otherwise release its old contents unwiped.
      if (held != out.records().end()) wipe_record(held->second);
      out.records().insert_or_assign(std::move(key_of_record), std::move(*record));
    });
    // Anything but white space after the closing bracket makes the whole value fail.
    reader.expect_end();
  } catch (const json::ReadFailure&) {
    // Records read before the failure are given up along with `out`, so a caller never gets part
    // of the list.
    return std::nullopt;
  }
  return out;
}

// Seals the secret records among `records` under the ring's current key. The generation goes into
// the result, so that open_secret_value can pick the same key after the ring has moved on, as long
// as the ring still holds it.
std::expected<std::optional<SealedSecrets>, SyncFormatError> seal_secret_value(const RecordMap& records,
                                                                               const SyncKeyRing& ring,
                                                                               const SystemSource& source) {
  auto is_secret = [](const SyncRecord& record) { return record.kind.is_secret(); };
  // With no secret record there is nothing to seal. The result is an empty optional, which the
  // state stores as null, and neither a key nor random bytes are needed.
  if (std::none_of(records.begin(), records.end(), [&](const auto& item) { return is_secret(item.second); })) {
    return std::optional<SealedSecrets>{};
  }
  const Key32* key = ring.key(ring.current);
  if (key == nullptr) return std::unexpected(unreadable("no current key"));
  SealedSecrets out;
  out.generation = ring.current;
  // Drawn anew for each sealing, because using a nonce twice under one key breaks the protection
  // of an AEAD cipher.
  KORVANE_TRY_VOID(source.fill_random(out.nonce));
  SecretText plain;
  CompactJsonWriter writer(plain);
  // The filter keeps open records out of the plaintext. A single one would make open_secret_value
  // refuse the whole list.
  write_record_list(writer, records, is_secret);
  base::SecretBytes sealed;
  const bool ok = aead_seal(*key, out.nonce, secret_aad(ring, ring.current),
                            byte_span(std::string_view(plain.data(), plain.size())), sealed);
  if (!ok) return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
  out.sealed.assign(sealed.begin(), sealed.end());
  return std::optional<SealedSecrets>{std::move(out)};
}

}  // namespace korvane::sync
