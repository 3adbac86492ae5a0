#include "update/manifest.h"

#include <array>
#include <cmath>

#include "json/reader.h"

namespace korvane::update {
namespace {

using json::Reader;

constexpr std::array<std::string_view, 2> kChannels = {"stable", "beta"};

SemVer read_version(Reader& reader) {
  const std::string text = reader.read_string();
  auto version = parse_semver(text);
  if (!version) reader.fail(version.error());
  return *version;
}

std::optional<std::string> read_optional_string(Reader& reader) {
  if (reader.take_null()) return std::nullopt;
  return reader.read_string();
}

double read_number(Reader& reader) {
  const auto c = reader.peek_ws();
  if (!c || (*c != '-' && !(*c >= '0' && *c <= '9'))) reader.fail_invalid_type("f64");
  const nlohmann::json value = reader.read_any();
  return value.get<double>();
}

std::vector<std::string> read_string_list(Reader& reader) {
  if (reader.peek_ws() != '[') reader.fail_invalid_type("a sequence");
  const nlohmann::json list = reader.read_any();
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string()) reader.fail("invalid type: " + item.dump() + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

void require(Reader& reader, bool seen, std::string_view name) {
  if (!seen) reader.fail("missing field `" + std::string(name) + "`");
}

Asset read_asset(Reader& reader) {
  static constexpr std::array<std::string_view, 3> kFields = {"urls", "sha256", "size"};
  Asset asset;
  std::array<bool, 3> seen{};
  reader.read_struct("Asset", kFields, [&](std::size_t i) {
    seen[i] = true;
    if (i == 0) asset.urls = read_string_list(reader);
    if (i == 1) asset.sha256 = reader.read_string();
    if (i == 2) asset.size = reader.read_u64();
  });
  for (std::size_t i = 0; i < kFields.size(); ++i) require(reader, seen[i], kFields[i]);
  return asset;
}

template <class Value, class ReadValue>
std::map<std::string, Value> read_map(Reader& reader, ReadValue read_value) {
  std::map<std::string, Value> out;
  reader.read_members("a map", [&](const std::string& key) {
    if (out.contains(key)) reader.fail("duplicate field `" + key + "`");
    out.emplace(key, read_value(reader));
  });
  return out;
}

std::uint32_t read_schema(std::string_view text) {
  static constexpr std::array<std::string_view, 1> kFields = {"schema"};
  Reader reader(text);
  std::optional<std::uint32_t> schema;
  reader.read_struct("Manifest", kFields, [&](std::size_t) { schema = reader.read_u32(); });
  require(reader, schema.has_value(), "schema");
  reader.expect_end();
  return *schema;
}

Manifest read_manifest(std::string_view text) {
  static constexpr std::array<std::string_view, 10> kFields = {
      "schema",  "channel", "version",   "published_at", "minimum_version",
      "rollout", "notes",   "notes_url", "assets",       "installers"};
  Reader reader(text);
  Manifest m;
  std::array<bool, 10> seen{};
  reader.read_struct("Manifest", kFields, [&](std::size_t i) {
    seen[i] = true;
    switch (i) {
      case 0: m.schema = reader.read_u32(); break;
      case 1: m.channel = static_cast<UpdateChannel>(reader.read_choice(kChannels)); break;
      case 2: m.version = read_version(reader); break;
      case 3: m.published_at = read_optional_string(reader); break;
      case 4:
        if (!reader.take_null()) m.minimum_version = read_version(reader);
        break;
      case 5: m.rollout = read_number(reader); break;
      case 6: m.notes = reader.read_string(); break;
      case 7: m.notes_url = read_optional_string(reader); break;
      case 8: m.assets = read_map<Asset>(reader, read_asset); break;
      case 9: m.installers = read_map<std::string>(reader, [](Reader& r) { return r.read_string(); }); break;
    }
  });
  for (std::size_t i = 0; i < 3; ++i) require(reader, seen[i], kFields[i]);
  reader.expect_end();
  return m;
}

}  // namespace

std::string_view channel_text(UpdateChannel channel) {
  return kChannels[static_cast<std::size_t>(channel)];
}

std::expected<std::variant<Manifest, NewerSchema>, std::string> read_update_manifest(std::string_view text) {
  try {
    if (read_schema(text) > 1) return NewerSchema{};
    return read_manifest(text);
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

}  // namespace korvane::update
