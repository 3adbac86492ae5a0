// The signed feed against key pairs and signatures the minisign program makes in this run.
#include "update/feed.h"

#include <gtest/gtest.h>

#include <memory>

#include "update/feed_source.h"
#include "update/testing/minisign_test_keys.h"

namespace korvane::update {
namespace {

using ErrorKind = UpdateError::Kind;

// The signature covers these exact bytes, so the text is fixed here and not built by a JSON
// library. The two literals join into one line without a break.
constexpr char kManifest[] = R"({"schema":1,"channel":"stable","version":"0.2.0",)"
                             R"("assets":{"linux-x86_64":{"urls":["https://h/a"],"sha256":"ab","size":3}}})";
// Names the same channel and version as kManifest; if one changes, the other must follow, or the
// good cases are refused.
constexpr char kComment[] = "korvane-manifest stable 0.2.0";

// The key pairs are made once for the suite. "a" and "b" are trusted, while "c" is a valid pair
// that stays out of the list and stands for a foreign signer.
class FeedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = std::make_unique<testing::MinisignKeys>(std::initializer_list<std::string>{"a", "b", "c"});
  }
  static void TearDownTestSuite() { keys_.reset(); }

  static std::vector<MinisignKey> trusted() {
    // Named strings, because the views in `texts` point into them until the keys are decoded.
    const std::string a = keys_->public_text("a");
    const std::string b = keys_->public_text("b");
    const std::string_view texts[] = {a, b};
    return trusted_feed_keys(texts);
  }

  static std::unique_ptr<testing::MinisignKeys> keys_;
};
std::unique_ptr<testing::MinisignKeys> FeedTest::keys_;

// One feed signed for real with the given signer, manifest and comment, then checked on `channel`.
struct SignedCase {
  const char* name;
  std::string signer;
  std::string manifest;
  std::string comment;
  bool legacy = false;
  // The channel the caller follows; the signed comment and the manifest must both name it.
  UpdateChannel channel = UpdateChannel::Stable;
  std::optional<ErrorKind> error;  // none: the manifest is offered
};

TEST_F(FeedTest, SignatureAndSignedComment) {
  const std::string beta_manifest = R"({"schema":1,"channel":"beta","version":"0.2.0"})";
  // The signatures here are all genuine, so a refusal comes from the key, the mode or the comment.
  // With "stable 0.2.0 extra" the part after the channel is "0.2.0 extra", which is no version.
  // With two spaces before the channel, the part before the next space is empty and is not
  // "stable". "0.2.0+build.7" is a version but not equal to the manifest's "0.2.0", so build
  // metadata counts in the comparison.
  const SignedCase cases[] = {
      {"first key", "a", kManifest, kComment, false, UpdateChannel::Stable, std::nullopt},
      {"second key", "b", kManifest, kComment, false, UpdateChannel::Stable, std::nullopt},
      {"spaces after the channel and the version", "a", kManifest, "korvane-manifest stable   0.2.0  ", false,
       UpdateChannel::Stable, std::nullopt},
      {"beta on the beta channel", "a", beta_manifest, "korvane-manifest beta 0.2.0", false, UpdateChannel::Beta,
       std::nullopt},
      {"legacy mode with the right key", "a", kManifest, kComment, true, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"a key that is not trusted", "c", kManifest, kComment, false, UpdateChannel::Stable, ErrorKind::BadSignature},
      {"comment names beta on stable", "a", kManifest, "korvane-manifest beta 0.2.0", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"manifest says beta, comment stable", "a", beta_manifest, kComment, false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"a word after the version", "a", kManifest, "korvane-manifest stable 0.2.0 extra", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"two spaces before the channel", "a", kManifest, "korvane-manifest  stable 0.2.0", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"channel in other letter case", "a", kManifest, "korvane-manifest Stable 0.2.0", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"another prefix", "a", kManifest, "korvane-release stable 0.2.0", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
      {"no version", "a", kManifest, "korvane-manifest stable ", false, UpdateChannel::Stable, ErrorKind::BadSignature},
      {"build metadata only in the comment", "a", kManifest, "korvane-manifest stable 0.2.0+build.7", false,
       UpdateChannel::Stable, ErrorKind::BadSignature},
      {"another version in the comment", "a", kManifest, "korvane-manifest stable 0.2.1", false, UpdateChannel::Stable,
       ErrorKind::BadSignature},
  };
  const auto keys = trusted();
  // Key texts that do not decode are dropped silently, so the count is checked before the cases
  // rely on both keys.
  ASSERT_EQ(keys.size(), 2u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = check_update_feed(keys_->feed(c.signer, c.manifest, c.comment, c.legacy), c.channel, keys);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.error);
    } else {
      ASSERT_TRUE(result) << describe_update_error(result.error());
      // Asked first, because std::get throws on the other alternative.
      ASSERT_TRUE(std::holds_alternative<Manifest>(*result));
      EXPECT_EQ(to_string(std::get<Manifest>(*result).version), "0.2.0");
    }
  }
}

// What an attacker can change after signing: the manifest's bytes, the trusted comment
// (the global signature covers it), the key id; and what a build may hold: no key, or a
// key text that does not decode beside a good one.
TEST_F(FeedTest, TamperedFeedsAndKeyLists) {
  const auto keys = trusted();
  // One genuine signature serves as the base; each of the first three feeds below alters a single
  // thing in it or in the manifest.
  const std::string signature = keys_->sign("a", kManifest, kComment);
  // dump escapes the line breaks of the signature, so its several lines fit into one JSON string.
  const auto envelope = [](const std::string& manifest, const std::string& sig) {
    return nlohmann::json{{"manifest", manifest}, {"signature", sig}}.dump();
  };
  std::string changed_manifest = kManifest;
  // Eight characters replace eight and the result is still a valid manifest, so only the signature
  // can show the change.
  changed_manifest.replace(changed_manifest.find("\"size\":3"), 8, "\"size\":4");
  std::string changed_comment = signature;
  changed_comment.replace(changed_comment.find("0.2.0"), 5, "0.2.1");
  std::string changed_body = signature;
  // Five past the line break is the fifth character of the base64 line. Four characters hold three
  // bytes, so it carries the top bits of the fourth byte. The first two bytes name the algorithm
  // and the next eight are the key id, so the change falls into the id.
  const std::size_t body = changed_body.find('\n') + 5;
  // Picks a letter that differs from the present one and is still base64, so the text decodes and
  // the id is wrong.
  changed_body[body] = changed_body[body] == 'A' ? 'B' : 'A';
  for (const auto& [name, feed] : std::vector<std::pair<const char*, std::string>>{
           {"manifest", envelope(changed_manifest, signature)},
           {"trusted comment", envelope(kManifest, changed_comment)},
           {"key id", envelope(kManifest, changed_body)},
           {"signature not minisign", envelope(kManifest, "RWS\nnot a signature")}}) {
    SCOPED_TRACE(name);
    const auto result = check_update_feed(feed, UpdateChannel::Stable, keys);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::BadSignature);
  }
  const auto good = envelope(kManifest, signature);
  // Without keys nothing can verify, so even a good feed is refused instead of being let through
  // unchecked.
  EXPECT_EQ(check_update_feed(good, UpdateChannel::Stable, {}).error().kind, ErrorKind::BadSignature);
  const std::string a = keys_->public_text("a");
  const std::string padded = "  " + a + "\n";
  // The first text does not decode and must not take the second with it; the white space around
  // the second must not matter.
  const std::string_view texts[] = {"RWSnot-a-key", padded};
  const auto one = trusted_feed_keys(texts);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(check_update_feed(good, UpdateChannel::Stable, one));
  // A build's own feed trusts the keys it was given the same way; without an address it has none.
  const auto feed = feed_of("https://h/{channel}.json", texts);
  ASSERT_TRUE(feed);
  // The placeholder is still there: the channel is filled in when the feed is fetched.
  EXPECT_EQ(feed->source.feed_template, "https://h/{channel}.json");
  ASSERT_EQ(feed->keys.size(), 1u);
  EXPECT_TRUE(check_update_feed(good, UpdateChannel::Stable, feed->keys));
  // Without an address there is no feed, even though a good key is given.
  EXPECT_FALSE(feed_of("", texts));
}

// Exactly one outcome applies: with an error the kind is compared, without one `check` looks at
// the result.
struct ReadCase {
  const char* name;
  std::string manifest;
  std::optional<ErrorKind> error;
  // Must be set when no error is expected, since calling an empty std::function throws.
  std::function<void(const FeedCheck&)> check = {};
};

TEST_F(FeedTest, ManifestReading) {
  const auto keys = trusted();
  // In the schema 2 case "channel" is a number, which a manifest of schema 1 may not have. It
  // still passes, because no member of a newer format is read, and the version 0.2.0 comes from
  // the signed comment. Members and assets given twice are refused, so no reader can pick one
  // value where another picks the other.
  const ReadCase cases[] = {
      {"schema 2 with members of its own", R"({"schema":2,"whatever":[1,{"x":null}],"channel":7})", std::nullopt,
       [](const FeedCheck& c) {
         ASSERT_TRUE(std::holds_alternative<NewerSchemaRelease>(c));
         EXPECT_EQ(to_string(std::get<NewerSchemaRelease>(c).version), "0.2.0");
       }},
      {"schema 0 reads as 1 with defaults", R"({"schema":0,"channel":"stable","version":"0.2.0"})", std::nullopt,
       [](const FeedCheck& c) {
         const auto& m = std::get<Manifest>(c);
         EXPECT_EQ(m.rollout, 1.0);
         EXPECT_TRUE(m.assets.empty());
         EXPECT_TRUE(m.installers.empty());
         EXPECT_EQ(m.notes, "");
         EXPECT_FALSE(m.minimum_version);
       }},
      {"every member", kManifest, std::nullopt,
       [](const FeedCheck& c) {
         const auto& asset = std::get<Manifest>(c).assets.at("linux-x86_64");
         EXPECT_EQ(asset.urls, std::vector<std::string>{"https://h/a"});
         EXPECT_EQ(asset.size, 3u);
       }},
      {"negative schema", R"({"schema":-1,"channel":"stable","version":"0.2.0"})", ErrorKind::BadManifest},
      {"fractional schema", R"({"schema":1.5,"channel":"stable","version":"0.2.0"})", ErrorKind::BadManifest},
      {"no schema", R"({"channel":"stable","version":"0.2.0"})", ErrorKind::BadManifest},
      {"null notes", R"({"schema":1,"channel":"stable","version":"0.2.0","notes":null})", ErrorKind::BadManifest},
      {"no version", R"({"schema":1,"channel":"stable"})", ErrorKind::BadManifest},
      {"bad minimum version", R"({"schema":1,"channel":"stable","version":"0.2.0","minimum_version":"1.2"})",
       ErrorKind::BadManifest},
      {"url instead of urls",
       R"({"schema":1,"channel":"stable","version":"0.2.0","assets":{"k":{"url":[],"sha256":"a","size":1}}})",
       ErrorKind::BadManifest},
      {"a member twice", R"({"schema":1,"channel":"stable","version":"0.2.0","notes":"a","notes":"b"})",
       ErrorKind::BadManifest},
      {"an asset twice",
       R"({"schema":1,"channel":"stable","version":"0.2.0","assets":{"k":{"urls":[],"sha256":"a","size":1},)"
       R"("k":{"urls":[],"sha256":"a","size":1}}})",
       ErrorKind::BadManifest},
      {"text after the object", R"({"schema":1,"channel":"stable","version":"0.2.0"} x)", ErrorKind::BadManifest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Key and comment are good in all cases, so the outcome rests on the manifest's text. The
    // manifests that must pass as schema 1 repeat the comment's channel and version, or they would
    // end as BadSignature.
    const auto result = check_update_feed(keys_->feed("a", c.manifest, kComment), UpdateChannel::Stable, keys);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.error);
      // BadManifest must say what the reader objected to.
      EXPECT_FALSE(result.error().reason.empty());
    } else {
      ASSERT_TRUE(result) << describe_update_error(result.error());
      c.check(*result);
    }
  }
}

TEST_F(FeedTest, EnvelopeReading) {
  const auto keys = trusted();
  const std::string sig = keys_->sign("a", kManifest, kComment);
  const nlohmann::json sig_json = sig;
  // The signature as a quoted and escaped JSON string, ready to be pasted into the raw texts
  // below.
  const std::string sig_text = sig_json.dump();
  // The signature was made for kManifest and not for "{}". BadManifest instead of BadSignature
  // therefore shows that the envelope was refused before any signature was checked.
  const struct {
    const char* name;
    std::string feed;
  } cases[] = {
      {"manifest as an object", R"({"manifest":{"schema":1},"signature":)" + sig_text + "}"},
      {"no signature", R"({"manifest":"{}"})"},
      {"manifest twice", R"({"manifest":"{}","manifest":"{}","signature":)" + sig_text + "}"},
      {"not JSON", "manifest"},
      {"text after the envelope", R"({"manifest":"{}","signature":)" + sig_text + "} []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = check_update_feed(c.feed, UpdateChannel::Stable, keys);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::BadManifest);
    // The position is part of the text for a missing field as well, not just for a syntax error.
    EXPECT_NE(result.error().reason.find(" at line "), std::string::npos) << result.error().reason;
  }
}

}  // namespace
}  // namespace korvane::update
