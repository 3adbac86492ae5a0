/*
 * Writes sync JSON straight into a buffer, takes a record's digest over those bytes, and wipes
 * records that hold secrets. CompactJsonWriter walks a value and copies plain texts and integers
 * itself. Texts that need escaping or mending, and fractions, go to a serializer that appends to
 * the same buffer, so the two can take turns and the output stays in order. record_digest hashes
 * what record writes, which is why a changed byte in the writer changes digests.
 */
#include "sync/record_json.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "json/wipe.h"

namespace korvane::sync {

namespace {

// Bytes the serializer writes as they stand: a text of printable ASCII, 0x7f and well-formed
// UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF), without a quote, a
// backslash or a control character below 0x20.
bool written_as_is(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++p;
      continue;
    }
    std::size_t follow = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // 0xc0 and 0xc1 are left out as lead bytes, since they could only start an overlong form.
    if (c >= 0xc2 && c <= 0xdf) {
      follow = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      follow = 2;
      // The second byte's range narrows for four lead bytes. e0 9f bf would be an overlong U+07FF
      // and f0 8f bf bf an overlong U+FFFF; ed a0 80 would be the surrogate U+D800, and f4 90 80
      // 80 would be U+110000, past the last code point.
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      follow = 3;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // This has to come before p[1] is read. With 0xc3 as the last byte, end - p is 1 and follow is
    // 1, so the text counts as cut off.
    if (static_cast<std::size_t>(end - p) <= follow) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i <= follow; ++i) {
      if (p[i] < 0x80 || p[i] > 0xbf) return false;
    }
    p += follow + 1;
  }
  return true;
}

}  // namespace

CompactJsonWriter::CompactJsonWriter(std::string& out)
    : plain_(&out), out_(nlohmann::detail::output_adapter<char>(out)) {
  serializer_.emplace(out_, ' ', Json::error_handler_t::replace);
}

CompactJsonWriter::CompactJsonWriter(SecretText& out)
    : wiped_(&out), out_(nlohmann::detail::output_adapter<char>(out)) {
  serializer_.emplace(out_, ' ', Json::error_handler_t::replace);
}

CompactJsonWriter::~CompactJsonWriter() {
  // reset runs the serializer's destructor but leaves its storage inside the optional, which is
  // then zeroed. The address is taken first, because an empty optional must not be dereferenced.
  Serializer* const held = &*serializer_;
  serializer_.reset();
  base::secure_zero(static_cast<void*>(held), sizeof(Serializer));
}

void CompactJsonWriter::put(std::string_view chars) {
  if (wiped_ != nullptr) {
    wiped_->insert(wiped_->end(), chars.begin(), chars.end());
  } else {
    plain_->append(chars);
  }
}

void CompactJsonWriter::put(char c) {
  if (wiped_ != nullptr) {
    wiped_->push_back(c);
  } else {
    plain_->push_back(c);
  }
}

void CompactJsonWriter::literal(std::string_view json) {
  put(json);
}

void CompactJsonWriter::string(std::string_view chars, const Json* node) {
  if (written_as_is(chars)) {
    put('"');
    put(chars);
    put('"');
  } else if (node != nullptr) {
    // The second false turns off ASCII-only output, so valid non-ASCII characters stay raw when
    // another character forces this path.
    serializer_->dump(*node, false, false, 0);
  } else {
    // A text with no node of its own, such as a member's name, gets a node made for it. That
    // node is wiped afterwards, because the text may belong to a secret.
    json::WipedTree<Json> made{Json(std::string(chars))};
    serializer_->dump(made.value, false, false, 0);
  }
}

void CompactJsonWriter::text(std::string_view chars) {
  string(chars, nullptr);
}

void CompactJsonWriter::number(std::uint64_t value) {
  // 20 characters hold the largest value, 18446744073709551615, so to_chars has room for any
  // input.
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void CompactJsonWriter::value(const Json& json) {
  switch (json.type()) {
    case Json::value_t::object: {
      put('{');
      bool first = true;
      for (const auto& [key, member] : json.get_ref<const Json::object_t&>()) {
        if (!first) put(',');
        first = false;
        string(key, nullptr);
        put(':');
        value(member);
      }
      put('}');
      return;
    }
    case Json::value_t::array: {
      put('[');
      bool first = true;
      for (const Json& item : json) {
        if (!first) put(',');
        first = false;
        value(item);
      }
      put(']');
      return;
    }
    case Json::value_t::string: return string(json.get_ref<const std::string&>(), &json);
    case Json::value_t::number_unsigned: return number(json.get<std::uint64_t>());
    case Json::value_t::number_integer: {
      const auto signed_value = json.get<std::int64_t>();
      // -9223372036854775808 takes exactly 20 characters with its sign.
      std::array<char, 20> digits{};
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), signed_value).ptr;
      return put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    }
    case Json::value_t::boolean: return put(json.get<bool>() ? std::string_view("true") : std::string_view("false"));
    case Json::value_t::null: return put(std::string_view("null"));
    default:
      // Fractions, binary and discarded values are written in the serializer's own forms.
      serializer_->dump(json, false, false, 0);
  }
}

void CompactJsonWriter::record(const SyncRecord& record) {
  literal("{\"kind\":");
  text(fmt_record_kind(record.kind));
  literal(",\"id\":");
  text(record.id);
  literal(",\"v\":[");
  number(record.version.clock);
  literal(",");
  number(record.version.counter);
  literal(",");
  text(record.version.device.text);
  literal("]");
  if (record.data) {
    literal(",\"data\":");
    value(*record.data);
  } else {
    literal(",\"deleted\":true");
  }
  if (record.min_reader) {
    literal(",\"min_reader\":");
    number(*record.min_reader);
  }
  // Only the members written above are skipped, so an unknown "data" member beside
  // "deleted" is kept.
  const std::string_view held = record.data ? "data" : "deleted";
  for (const auto& [key, member] : record.extra.items()) {
    // An extra min_reader is skipped just when the record has its own: with 4 in the record and 7
    // in extra, 4 is written; without the 4, the 7 follows among the extras.
    if (key == "kind" || key == "id" || key == "v" || key == held || (record.min_reader && key == "min_reader")) {
      continue;
    }
    literal(",");
    text(key);
    literal(":");
    value(member);
  }
  literal("}");
}

RecordKey key_of(const SyncRecord& record) {
  return make_record_key(record.kind, record.id);
}

std::string compact_json(const Json& value) {
  std::string out;
  // The temporary writer is destroyed at the end of this statement, so its serializer is wiped
  // before the text is returned.
  CompactJsonWriter(out).value(value);
  return out;
}

base::Sha256 record_digest(const SyncRecord& record) {
  // Ties between versions are settled by comparing the digests of whole records. A secret's
  // record holds its value, so the text hashed here is wiped afterwards.
  SecretText text;
  text.reserve(256);
  CompactJsonWriter(text).record(record);
  return base::sha256(std::string_view(text.data(), text.size()));
}

void wipe_record(SyncRecord& record) {
  // kind, id and version stay as they are, so the record still matches its key in a map.
  if (record.data) json::wipe_strings(*record.data);
  json::wipe_strings(record.extra);
}

void wipe_secret_records(RecordMap& records) {
  for (auto& [key, record] : records) {
    if (key.kind.is_secret()) wipe_record(record);
  }
}

SecretRecordMap& SecretRecordMap::operator=(SecretRecordMap&& other) noexcept {
  if (this != &other) {
    // The records held so far are wiped before the move replaces them, as the map would free them
    // unwiped. The self check keeps an assignment to itself from wiping the records it has to
    // keep.
    for (auto& [key, record] : records_) wipe_record(record);
    records_ = std::move(other.records_);
  }
  return *this;
}

SecretRecordMap::~SecretRecordMap() {
  for (auto& [key, record] : records_) wipe_record(record);
}

}  // namespace korvane::sync
