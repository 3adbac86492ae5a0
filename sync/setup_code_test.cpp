/*
 * Makes setup codes from a vault in a temporary folder and opens or parses them again, checking
 * which ones open and which error the others give. The fixture creates the vault and keeps its
 * ring, which make() hands to make_setup_code. Damage takes one of two routes: a change to the
 * text, which the code's own check catches, or a change to the decoded bytes with the check made
 * anew, which gets as far as the parameters or the seal.
 */
#include "sync/setup_code.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "base/digest.h"
#include "sync/hex.h"
#include "sync/testing/test_source.h"
#include "sync/vault.h"

namespace korvane::sync {
namespace {

// The key bytes are 0 to 31 and the expected value is fixed, so a change to the label or the
// derivation shows here. After such a change, codes already handed out would no longer open.
TEST(SetupCodeKeyTest, TheLabelIsFrozen) {
  Key32 password_key;
  for (std::size_t i = 0; i < 32; ++i) password_key.bytes[i] = static_cast<std::uint8_t>(i);
  // HMAC-SHA256 computed apart from this library.
  EXPECT_EQ(hex_encode(derive_setup_code_key(password_key).bytes),
            "f23ea968fc9b7b753090c3f8d27e1c1e4dfbbec948cb0c44b6f069956b6c76c1");
}

std::string base64url(std::span<const std::uint8_t> bytes) {
  // The length macro counts the closing NUL that sodium writes, so the string is one too long
  // until c_str() ends it there.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out.c_str();
}

std::vector<std::uint8_t> decoded(const std::string& code) {
  std::vector<std::uint8_t> bytes(code.size());
  std::size_t length = 0;
  // The prefix is 13 characters long. With no end pointer given, sodium fails unless it can take
  // the whole rest of the code.
  EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), code.data() + 13, code.size() - 13, nullptr, &length, nullptr,
                              sodium_base64_VARIANT_URLSAFE_NO_PADDING),
            0);
  bytes.resize(length);
  return bytes;
}

// A code with its check made again, as a change the check cannot catch.
std::string rechecked(std::vector<std::uint8_t> bytes) {
  // The old check goes first, as the new one covers only the bytes before it; the input must hold
  // at least those 4 bytes.
  bytes.resize(bytes.size() - 4);
  const auto check = base::sha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  bytes.insert(bytes.end(), check.begin(), check.begin() + 4);
  return "korvane-sync:" + base64url(bytes);
}

class SetupCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ring = create_vault(store_, "the password", {64, 1, 1}, system_source());
    ASSERT_TRUE(ring);
    ring_ = *ring;
  }
  std::string make(std::string_view plain) {
    auto code = make_setup_code(store_, ring_, byte_span(plain), system_source());
    EXPECT_TRUE(code) << code.error().reason;
    return code.value_or("");
  }
  testing::TempFolder folder_;
  // Built from folder_, so it has to be declared after it.
  FolderStore store_ = folder_.store();
  SyncKeyRing ring_;
};

TEST_F(SetupCodeTest, OnlyThePasswordOpensTheCode) {
  const std::string plain = R"({"location":{"kind":"webdav","url":"https://nas/dav","username":"me"},"login":"pw"})";
  const std::string code = make(plain);
  ASSERT_TRUE(code.starts_with("korvane-sync:"));
  const auto opened = open_setup_code(code, "the password");
  ASSERT_TRUE(opened) << opened.error().reason;
  EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);
  EXPECT_EQ(open_setup_code(code, "another").error().code, SyncErrorCase::setup_code_wrong_password);
  const std::string second = make(plain);
  EXPECT_NE(second, code);
  EXPECT_TRUE(open_setup_code(second, "the password"));
}

TEST_F(SetupCodeTest, WhiteSpaceAnywhereIsDropped) {
  std::string code = make("x");
  std::string spread = code;
  // Position 4 lies inside the prefix, so white space has to go before the prefix is compared. The
  // no-break space further on is not ASCII and must go as well.
  spread.insert(4, " \t");
  spread.insert(20, "\n");
  spread.insert(30, "\u00a0");
  spread.insert(spread.size() - 3, "\r\n  ");
  EXPECT_TRUE(open_setup_code(spread, "the password"));
}

TEST_F(SetupCodeTest, DamagedCodesAreRefusedBeforeAnyDerivation) {
  const std::string code = make("x");
  std::string changed = code;
  changed[40] = changed[40] == 'A' ? 'B' : 'A';
  std::string standard = code;
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  auto bytes = decoded(code);
  auto version_only = [](std::uint8_t version) {
    // Five bytes, without parameters or check: version 2 still counts as too new, so the version
    // is judged before the length.
    return "korvane-sync:" + base64url(std::vector<std::uint8_t>{'Q', 'Y', 'N', 'K', version});
  };
  auto passes = bytes;
  // The passes take bytes 9 to 12, big-endian, so this sets their lowest byte and the count
  // becomes 11.
  passes[12] = 11;
  struct Case {
    std::string code;
    SyncErrorCase expected;
  };
  const std::vector<Case> cases = {
      {code + "=", SyncErrorCase::bad_setup_code},
      {"KORVANE-SYNC:" + code.substr(13), SyncErrorCase::bad_setup_code},
      {changed, SyncErrorCase::bad_setup_code},
      {code.substr(0, code.size() - 1), SyncErrorCase::bad_setup_code},
      {version_only(2), SyncErrorCase::setup_code_too_new},
      {version_only(1), SyncErrorCase::bad_setup_code},
      {version_only(0), SyncErrorCase::bad_setup_code},
      {rechecked(passes), SyncErrorCase::bad_setup_code},
      {std::string(4097, ' ') + code, SyncErrorCase::setup_code_wrong_password},  // white space is not counted
      {code + std::string(4097 - code.size(), 'A'), SyncErrorCase::bad_setup_code},
  };
  if (standard != code) {
    EXPECT_EQ(parse_setup_code(standard).error().code, SyncErrorCase::bad_setup_code);
  }
  for (const auto& c : cases) {
    auto opened =
        open_setup_code(c.code, c.expected == SyncErrorCase::setup_code_wrong_password ? "no" : "the password");
    ASSERT_FALSE(opened) << c.code;
    EXPECT_EQ(opened.error().code, c.expected) << c.code;
  }
  // The sealed part starts at byte 57 with one byte of ciphertext, so 60 falls in the tag. A
  // changed salt gives another key, while the other two break the seal under the right one.
  for (std::size_t at : {20u, 40u, 60u}) {  // salt, nonce, sealed part
    auto tampered = bytes;
    tampered[at] ^= 1;
    EXPECT_EQ(open_setup_code(rechecked(tampered), "the password").error().code,
              SyncErrorCase::setup_code_wrong_password)
        << at;
  }
}

TEST_F(SetupCodeTest, TheTextIsAtMost4096Characters) {
  // 57 header bytes, 2985 of text, 16 of tag and 4 of check make 3062 bytes, or 4083 characters,
  // and the prefix brings them to 4096. One more byte gives 4097.
  const std::string longest(2985, 'p');
  EXPECT_EQ(make(longest).size(), 4096u);
  EXPECT_EQ(make_setup_code(store_, ring_, byte_span(longest + "p"), system_source()).error().code,
            SyncErrorCase::bad_setup_code);
}

TEST_F(SetupCodeTest, AStaleRingMakesNoCode) {
  const auto changed = change_vault_password(store_, ring_, "new", {64, 1, 1}, system_source());
  ASSERT_TRUE(changed);
  EXPECT_EQ(make_setup_code(store_, ring_, byte_span("x"), system_source()).error().code,
            SyncErrorCase::needs_password);
  // This ring has the new password key, so its vault id alone is wrong.
  SyncKeyRing other = *changed;
  other.vault_id[0] ^= 1;
  EXPECT_EQ(make_setup_code(store_, other, byte_span("x"), system_source()).error().code,
            SyncErrorCase::vault_replaced);
}

}  // namespace
}  // namespace korvane::sync
