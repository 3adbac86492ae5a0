/*
 * Turns the text of a feed into a manifest that may be acted on, or into an error. The envelope is
 * read first, then the signature is checked over the manifest's bytes, and only after that are
 * those bytes parsed. The signed comment gives a channel and a version that the manifest must
 * repeat. Unreadable JSON ends as BadManifest with the reader's text, a failed proof or a mismatch
 * as BadSignature.
 */
#include "update/feed.h"

#include <array>

#include "base/unicode.h"
#include "json/reader.h"

namespace korvane::update {
namespace {

constexpr std::string_view kCommentPrefix = "korvane-manifest ";

struct Envelope {
  std::string manifest;
  std::string signature;
};

std::expected<Envelope, std::string> read_envelope(std::string_view feed) {
  static constexpr std::array<std::string_view, 2> kFields = {"manifest", "signature"};
  json::Reader reader(feed);
  try {
    Envelope envelope;
    std::array<bool, 2> seen{};
    reader.read_struct("Feed", kFields, [&](std::size_t i) {
      // Presence is kept apart from the value, since an empty string is a field that is there.
      seen[i] = true;
      (i == 0 ? envelope.manifest : envelope.signature) = reader.read_string();
    });
    for (std::size_t i = 0; i < kFields.size(); ++i)
      if (!seen[i]) reader.fail("missing field `" + std::string(kFields[i]) + "`");
    reader.expect_end();
    return envelope;
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

// "korvane-manifest <channel> <version>": the channel exactly, the version trimmed.
std::optional<SemVer> signed_version(std::string_view comment, UpdateChannel channel) {
  if (!comment.starts_with(kCommentPrefix)) return std::nullopt;
  comment.remove_prefix(kCommentPrefix.size());
  // Only the first space splits: "stable   0.2.0" gives "stable" and "  0.2.0", which is then
  // trimmed. With a space too many before the channel the first part is empty and matches no
  // channel.
  const std::size_t space = comment.find(' ');
  if (space == std::string_view::npos || comment.substr(0, space) != channel_text(channel)) return std::nullopt;
  auto version = parse_semver(base::trim_unicode_white(comment.substr(space + 1)));
  if (!version) return std::nullopt;
  return *version;
}

UpdateError bad_signature() {
  return UpdateError::of(UpdateError::Kind::BadSignature);
}

}  // namespace

std::expected<FeedCheck, UpdateError> check_update_feed(std::string_view feed, UpdateChannel channel,
                                                        std::span<const MinisignKey> keys) {
  auto envelope = read_envelope(feed);
  if (!envelope) return std::unexpected(UpdateError::of(UpdateError::Kind::BadManifest, envelope.error()));
  const auto signature = decode_minisign_signature(envelope->signature);
  if (!signature) return std::unexpected(bad_signature());
  const auto* bytes = reinterpret_cast<const unsigned char*>(envelope->manifest.data());
  if (!first_verifying_key(*signature, {bytes, envelope->manifest.size()}, keys))
    return std::unexpected(bad_signature());
  auto version = signed_version(signature->trusted_comment, channel);
  if (!version) return std::unexpected(bad_signature());
  auto manifest = read_update_manifest(envelope->manifest);
  if (!manifest) return std::unexpected(UpdateError::of(UpdateError::Kind::BadManifest, manifest.error()));
  // Members of a newer format cannot be relied on, so the version comes from the signed comment.
  if (std::holds_alternative<NewerSchema>(*manifest)) return NewerSchemaRelease{std::move(*version)};
  auto& m = std::get<Manifest>(*manifest);
  if (m.channel != channel || !(m.version == *version)) return std::unexpected(bad_signature());
  return std::move(m);
}

}  // namespace korvane::update
