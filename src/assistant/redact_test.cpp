#include "assistant/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::assistant {
namespace {

struct RedactCase {
  std::string text;
  std::string redacted;
};

const std::string R(kSecretRemoved);  // the text in place of each secret

TEST(Redaction, RemovesOnlyTheSecrets) {
  const std::string token40(40, 'a');
  const std::vector<RedactCase> cases = {
      {"Authorization: Bearer " + token40, "Authorization: Bearer " + R},
      {"authorization: bearer abcdefghijk", "authorization: bearer abcdefghijk"},  // 11 characters
      {"export DB_PASSWORD=\"hunter2x\"", "export DB_PASSWORD=\"" + R + "\""},
      {"password=abc", "password=abc"},
      {"api_key: 'sk_live_abcd'", "api_key: '" + R + "'"},
      {"mysql -u root -phunter22 db", "mysql -u root -p" + R + " db"},
      {"mysql -u root -p db", "mysql -u root -p db"},
      {"git clone https://me:s3cret@example.invalid/x.git", "git clone https://me:" + R + "@example.invalid/x.git"},
      {"id AKIAABCDEFGHIJKLMNOP end", "id " + R + " end"},
      {"ghp_" + std::string(36, 'x'), R},
      {"t=github_pat_" + std::string(22, 'A'), "t=" + R},
      {"glpat-abcdefghij0123456789", R},
      {"xoxb-1234567890-abc", R},
      {"key sk-proj-" + std::string(24, 'z'), "key " + R},
      {"eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeK", R},
      {"nothing to see here: ls -la /var/log", "nothing to see here: ls -la /var/log"},
      {"日本語 token=値値値値 ok", "日本語 token=" + R + " ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.redacted) << c.text;
}

// White space of other kinds than ASCII's: a no-break space, an ideographic space.
TEST(Redaction, UnicodeWhiteSpaceDoesNotHideASecret) {
  const std::string nbsp = "\u00A0";
  const std::string ideographic = "\u3000";
  const std::string token(20, 't');
  const std::vector<RedactCase> cases = {
      {"Bearer" + nbsp + token, "Bearer" + nbsp + R},
      {"password" + ideographic + "= hunter22", "password" + ideographic + "= " + R},
      {"DB_PASSWORD" + nbsp + "=" + nbsp + "hunter22x", "DB_PASSWORD" + nbsp + "=" + nbsp + R},
      // The value ends at such a space as at an ASCII one.
      {"token=abcdefgh" + ideographic + "next", "token=" + R + ideographic + "next"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.redacted) << c.text;
}

// The word boundaries are ASCII's, on purpose: each stands beside an ASCII letter of the
// pattern, so a letter of another script next to the secret counts as a boundary and the
// secret still goes. Unicode's boundaries would keep all of these.
TEST(Redaction, LettersOfOtherScriptsBesideASecretDoNotHideIt) {
  const std::vector<RedactCase> cases = {
      {"キーAKIAABCDEFGHIJKLMNOPです", "キー" + R + "です"},
      {"密钥sk-proj-" + std::string(24, 'z'), "密钥" + R},
      {"clé_token=abcdefgh", "clé_token=" + R},
      {"ПарольBearer " + std::string(16, 't'), "ПарольBearer " + R},
      {"ключghp_" + std::string(36, 'x') + "ё", "ключ" + R + "ё"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.text), c.redacted) << c.text;
}

// The key block goes whole, its ends included, before the token patterns could cut it up.
TEST(Redaction, PrivateKeyBlocksGoWhole) {
  const std::string block =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA token=abcdefgh\n"
      "-----END OPENSSH PRIVATE KEY-----";
  EXPECT_EQ(redact_secrets("before\n" + block + "\nafter"), "before\n" + R + "\nafter");
  EXPECT_EQ(redact_secrets("x\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nmore"), "x\n" + R);
  EXPECT_EQ(redact_secrets("-----BEGIN PUBLIC KEY-----\nMIIB"), "-----BEGIN PUBLIC KEY-----\nMIIB");
  // What gpg --export-secret-keys -a prints, and its public counterpart, which stays.
  const std::string pgp =
      "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGV0ZXN0AQgAx\n=AbCd\n-----END PGP PRIVATE KEY BLOCK-----";
  EXPECT_EQ(redact_secrets("sec\n" + pgp + "\nend"), "sec\n" + R + "\nend");
  EXPECT_EQ(redact_secrets("-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQOYBGV0"), R);
  const std::string public_block = "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQENBGV0\n-----END PGP PUBLIC KEY BLOCK-----";
  EXPECT_EQ(redact_secrets(public_block), public_block);
}

}  // namespace
}  // namespace korvane::assistant
