#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <argon2.h>

#include <fstream>
#include <sstream>

#include "keys/blowfish.h"
#include "hosts/kept_keys/key_files.h"
#include "keys/normalize.h"
#include "keys/openssh_format.h"
#include "keys/private_key.h"
#include "keys/testing/key_inputs.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts::kept_keys {
namespace {

using korvane::testsupport::run;
using korvane::testsupport::TempDir;
// The key formats are tested here through the store's key files.
using namespace korvane::keys;
using keys::testing::putty_file;
using keys::testing::with_bcrypt_rounds;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "type base64" of a public key line, without the comment.
std::string key_part(const std::string& line) {
  auto first = line.find(' ');
  auto second = line.find(' ', first + 1);
  std::string out = line.substr(0, second);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

SecretBytes bytes_of(std::string_view s) {
  return SecretBytes(s.begin(), s.end());
}

// What real ssh-keygen reads as the public half of a private key file.
std::string keygen_public(const std::filesystem::path& file, const std::string& passphrase = "") {
  auto r = run({"ssh-keygen", "-y", "-P", passphrase, "-f", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return key_part(r.output);
}

class KeysTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, std::string_view text) {
    auto folder = dir_.path() / "keys";
    auto path = write_key_file_atomically(folder, folder / name, bytes_of(text));
    EXPECT_TRUE(path);
    return *path;
  }
  std::filesystem::path keygen(const std::string& name, const std::vector<std::string>& args,
                               const std::string& passphrase = "") {
    auto path = dir_.path() / name;
    std::vector<std::string> argv = {"ssh-keygen", "-q", "-N", passphrase, "-C", "made by keygen", "-f", path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv, std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return path;
  }
  TempDir dir_{"korvane-keys"};
};

// The reference is OpenSSL's own Blowfish, which OpenSSL 3 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST(BlowfishTest, TablesMatchTheStandardCipher) {
  const unsigned char key[] = "a key of some length";
  BF_KEY reference;
  BF_set_key(&reference, sizeof key - 1, key);
  Blowfish mine;
  mine.expand0(key, sizeof key - 1);
  for (std::uint32_t i = 0; i < 4; ++i) {
    BF_LONG data[2] = {0x01234567u * i, 0x89abcdefu ^ i};
    std::uint32_t l = data[0], r = data[1];
    BF_encrypt(data, &reference);
    mine.encipher(l, r);
    EXPECT_EQ(l, data[0]);
    EXPECT_EQ(r, data[1]);
  }
}
#pragma GCC diagnostic pop

TEST_F(KeysTest, GeneratedKeysExportToFilesThatSshKeygenReads) {
  for (auto algorithm : {KeyAlgorithm::Ed25519, KeyAlgorithm::Rsa}) {
    auto key = generate_private_key(algorithm);
    ASSERT_TRUE(key) << key.error().message;
    if (algorithm == KeyAlgorithm::Rsa) {
      EXPECT_EQ(EVP_PKEY_get_bits(key->pkey()), 4096);
    }
    for (std::string passphrase : {"", "correct horse"}) {
      SCOPED_TRACE(std::string(key_type_name(key->type())) + " passphrase=" + passphrase);
      auto text = encode_private_key(*key, "me@work", passphrase);
      ASSERT_TRUE(text) << text.error().message;
      std::string_view t = text->view();
      EXPECT_TRUE(t.starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
      EXPECT_TRUE(t.ends_with("-----END OPENSSH PRIVATE KEY-----\n"));
      auto body = t.substr(36);
      EXPECT_EQ(body.find('\n'), 70u);
      auto file = write(std::string(key_type_name(key->type())) + (passphrase.empty() ? "" : "-enc"), t);
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(keygen_public(file, passphrase), public_key_line(*key, ""));
      auto header = read_openssh_header(t);
      ASSERT_TRUE(header);
      EXPECT_EQ(header->encrypted, !passphrase.empty());
      auto back = decode_openssh_private_key(t, passphrase);
      ASSERT_TRUE(back);
      EXPECT_EQ(public_key_of(*back), public_key_of(*key));
      EXPECT_EQ(back->comment(), "me@work");
      if (!passphrase.empty()) {
        EXPECT_EQ(decode_openssh_private_key(t).error(), DecodeProblem::NeedsPassphrase);
        EXPECT_EQ(decode_openssh_private_key(t, "wrong").error(), DecodeProblem::WrongPassphrase);
      }
    }
  }
  auto dir_mode = std::filesystem::status(dir_.path() / "keys").permissions();
  EXPECT_EQ(dir_mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(KeysTest, KeysFromSshKeygenInEveryFormBecomeOpenSshText) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string passphrase;
    KeyTextFormat kept_format;  // while the passphrase is not given
    bool public_without_passphrase;
  };
  std::vector<Case> cases = {
      {"ed25519", {"-t", "ed25519"}, "", KeyTextFormat::OpenSsh, true},
      {"ed25519-enc", {"-t", "ed25519"}, "passw1", KeyTextFormat::OpenSsh, true},
      {"rsa-openssh-enc", {"-t", "rsa", "-b", "2048"}, "passw2", KeyTextFormat::OpenSsh, true},
      {"rsa-pkcs1", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, "", KeyTextFormat::OpenSsh, true},
      {"rsa-pkcs1-enc", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, "passw3", KeyTextFormat::Pem, false},
      {"rsa-pkcs8", {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, "", KeyTextFormat::OpenSsh, true},
      {"rsa-pkcs8-enc", {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, "passw4", KeyTextFormat::Pem, false},
      {"ecdsa256-pem", {"-t", "ecdsa", "-b", "256", "-m", "PEM"}, "", KeyTextFormat::OpenSsh, true},
      {"ecdsa384-pkcs8-enc", {"-t", "ecdsa", "-b", "384", "-m", "PKCS8"}, "passw5", KeyTextFormat::Pem, false},
      {"ecdsa521", {"-t", "ecdsa", "-b", "521"}, "", KeyTextFormat::OpenSsh, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto original = keygen(c.name, c.args, c.passphrase);
    std::string expected = key_part(slurp(original.string() + ".pub"));
    std::string pasted = slurp(original);
    // Pasted text may come with Windows line ends.
    std::string crlf;
    for (char ch : pasted) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    auto first = normalize_private_key(crlf);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->encrypted, !c.passphrase.empty());
    EXPECT_EQ(first->format, c.kept_format);
    EXPECT_EQ(first->public_key.has_value(), c.public_without_passphrase);
    if (first->public_key) {
      EXPECT_EQ(public_key_line(*first->public_key, ""), expected);
    }
    EXPECT_EQ(first->text.view().find('\r'), std::string_view::npos);

    auto normalized = normalize_private_key(pasted, c.passphrase);
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->format, KeyTextFormat::OpenSsh);
    EXPECT_TRUE(normalized->text.view().starts_with("-----BEGIN OPENSSH PRIVATE KEY-----"));
    auto file = write(c.name + ".converted", normalized->text.view());
    EXPECT_EQ(keygen_public(file, c.passphrase), expected);
    // The line carries the key's comment when the file shows it without a passphrase.
    std::string line = read_private_key_file(file).value_or("");
    EXPECT_EQ(key_part(line), expected);
    if (c.passphrase.empty() && c.name.find("pkcs") == std::string::npos && c.name.find("pem") == std::string::npos) {
      EXPECT_TRUE(line.ends_with(" made by keygen")) << line;
    }
    if (!c.passphrase.empty()) {
      EXPECT_EQ(normalize_private_key(pasted, "not it").error(), PastedKeyError::WrongPassphrase);
    }
  }
}

TEST_F(KeysTest, TextsThatAreNotPrivateKeys) {
  auto original = keygen("k", {"-t", "ed25519"});
  std::string pub = slurp(original.string() + ".pub");
  struct Case {
    std::string text;
    PastedKeyError error;
  };
  std::string damaged = slurp(original);
  damaged[60] = damaged[60] == 'A' ? 'B' : 'A';
  for (const Case& c :
       {Case{"", PastedKeyError::Empty}, Case{" \r\n\t", PastedKeyError::Empty}, Case{pub, PastedKeyError::PublicKey},
        Case{"-----BEGIN PUBLIC KEY-----\nMCow\n-----END PUBLIC KEY-----\n", PastedKeyError::PublicKey},
        Case{"hello", PastedKeyError::Unreadable}, Case{damaged, PastedKeyError::Unreadable},
        Case{"-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n", PastedKeyError::Unreadable},
        Case{"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", PastedKeyError::Unreadable}}) {
    auto r = normalize_private_key(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST_F(KeysTest, PuttyKeysOfBothVersionsConvert) {
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"ed", {"-t", "ed25519"}}, {"rsa", {"-t", "rsa", "-b", "2048"}}}) {
    auto original = keygen(name, args);
    std::string expected = key_part(slurp(original.string() + ".pub"));
    auto key = decode_openssh_private_key(slurp(original));
    ASSERT_TRUE(key);
    for (int version : {2, 3}) {
      for (std::string passphrase : {"", "putty pass"}) {
        SCOPED_TRACE(name + " v" + std::to_string(version) + " " + passphrase);
        std::string ppk = putty_file(*key, version, passphrase, "laptop key");
        auto first = normalize_private_key(ppk);
        ASSERT_TRUE(first);
        EXPECT_EQ(public_key_line(*first->public_key, ""), expected);
        EXPECT_EQ(first->encrypted, !passphrase.empty());
        auto converted = normalize_private_key(ppk, passphrase);
        ASSERT_TRUE(converted);
        auto file = write(name + std::to_string(version) + (passphrase.empty() ? "" : "e"), converted->text.view());
        EXPECT_EQ(keygen_public(file, passphrase), expected);
        auto back = decode_openssh_private_key(converted->text.view(), passphrase);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->comment(), "laptop key");
        if (!passphrase.empty()) {
          EXPECT_EQ(normalize_private_key(ppk, "nope").error(), PastedKeyError::WrongPassphrase);
        }
        std::string tampered = ppk;
        tampered.replace(tampered.find("Comment: laptop key"), 19, "Comment: laptop kez");
        EXPECT_FALSE(normalize_private_key(tampered, passphrase));
      }
    }
  }
}

// An encrypted PKCS#8 text whose key derivation is `algorithm`; the sealed bytes are
// noise, since such a key is refused before anything derives.
std::string pkcs8_with(X509_ALGOR* algorithm) {
  X509_SIG* sig = X509_SIG_new();
  X509_ALGOR* alg = nullptr;
  ASN1_OCTET_STRING* sealed = nullptr;
  X509_SIG_getm(sig, &alg, &sealed);
  X509_ALGOR_copy(alg, algorithm);
  unsigned char noise[48];
  RAND_bytes(noise, sizeof noise);
  ASN1_OCTET_STRING_set(sealed, noise, sizeof noise);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8(bio, sig);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  X509_SIG_free(sig);
  X509_ALGOR_free(algorithm);
  return text;
}

// Files that ask for more passphrase derivation than any tool writes are refused before
// any deriving starts (without a passphrase too), so normalising, converting and
// logging in all stop at once with the same answer.
TEST_F(KeysTest, KeyDerivationBeyondWhatToolsWriteIsRefused) {
  auto made = keygen("bcrypt", {"-t", "ed25519"}, "pw");
  const std::string openssh = slurp(made);
  auto key = decode_openssh_private_key(openssh, "pw");
  ASSERT_TRUE(key);
  const std::string ppk = putty_file(*key, 3, "pp", "c");
  auto argon2 = [&](const std::string& memory, const std::string& passes, const std::string& lanes) {
    std::string t = ppk;
    t.replace(t.find("Argon2-Memory: 1024"), 19, "Argon2-Memory: " + memory);
    t.replace(t.find("Argon2-Passes: 2"), 16, "Argon2-Passes: " + passes);
    t.replace(t.find("Argon2-Parallelism: 1"), 21, "Argon2-Parallelism: " + lanes);
    return t;
  };
  unsigned char salt[16] = {}, iv[16] = {};
  struct Case {
    std::string name, text, passphrase;
    std::optional<DecodeProblem> expected;  // nullopt: the cost passes (the noise may not decrypt)
  };
  const std::vector<Case> cases = {
      {"bcrypt 16 rounds, as made", openssh, "pw", std::nullopt},
      {"bcrypt 1001 rounds", with_bcrypt_rounds(openssh, kMaxBcryptRounds + 1), "pw", DecodeProblem::TooCostly},
      {"bcrypt 2^32-1 rounds", with_bcrypt_rounds(openssh, 0xFFFFFFFFu), "pw", DecodeProblem::TooCostly},
      {"bcrypt 0 rounds", with_bcrypt_rounds(openssh, 0), "pw", DecodeProblem::Unreadable},
      {"Argon2 as made", ppk, "pp", std::nullopt},
      {"Argon2 1 GiB, 1000 passes", argon2("1048576", "1000", "1"), "pp", DecodeProblem::TooCostly},
      {"Argon2 257 MiB", argon2("263168", "1", "1"), "pp", DecodeProblem::TooCostly},
      {"Argon2 8 MiB, 513 passes", argon2("8192", "513", "1"), "pp", DecodeProblem::TooCostly},
      {"Argon2 17 lanes", argon2("1024", "2", "17"), "pp", DecodeProblem::TooCostly},
      {"Argon2 passes beyond 32 bits", argon2("1024", "4294967296", "1"), "pp", DecodeProblem::Unreadable},
      {"PBKDF2 10,000,001 iterations",
       pkcs8_with(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), 10'000'001, salt, 16, iv, NID_hmacWithSHA256)), "x",
       DecodeProblem::TooCostly},
      {"PBKDF2 2^31-1 iterations",
       pkcs8_with(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), 0x7FFFFFFF, salt, 16, iv, NID_hmacWithSHA256)), "x",
       DecodeProblem::TooCostly},
      {"PKCS#12 PBE 2^31-1 iterations",
       pkcs8_with(PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 0x7FFFFFFF, salt, 16)), "x",
       DecodeProblem::TooCostly},
      {"scrypt N=2^14 r=8 p=64", pkcs8_with(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), salt, 16, iv, 1 << 14, 8, 64)),
       "x", DecodeProblem::TooCostly},
      {"scrypt as openssl writes it", pkcs8_with(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), salt, 16, iv, 1 << 14, 8, 1)),
       "x", DecodeProblem::WrongPassphrase},
      {"PBKDF2 2048 iterations",
       pkcs8_with(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), 2048, salt, 16, iv, NID_hmacWithSHA256)), "x",
       DecodeProblem::WrongPassphrase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.text.empty());
    auto decoded = decode_private_key(c.text, c.passphrase);
    if (!c.expected) {
      EXPECT_TRUE(decoded);
      EXPECT_TRUE(normalize_private_key(c.text));
      continue;
    }
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), *c.expected);
    if (*c.expected != DecodeProblem::TooCostly) continue;
    EXPECT_EQ(decode_private_key(c.text).error(), DecodeProblem::TooCostly);
    EXPECT_EQ(normalize_private_key(c.text).error(), PastedKeyError::TooCostly);
    EXPECT_EQ(normalize_private_key(c.text, c.passphrase).error(), PastedKeyError::TooCostly);
  }
}

// Cut and bit-flipped key texts must give an error, never a crash or a wrong key.
TEST_F(KeysTest, DamagedKeyTextsAreRefused) {
  auto original = keygen("cut", {"-t", "ed25519"}, "passw0");
  auto key = decode_openssh_private_key(slurp(original), "passw0");
  ASSERT_TRUE(key);
  std::string expected = public_key_line(*key, "");
  auto plain = encode_private_key(*key, "c", "");
  ASSERT_TRUE(plain);
  std::vector<std::string> texts = {slurp(original), putty_file(*key, 3, "pp", "c"), putty_file(*key, 2, "", "c"),
                                    std::string(plain->view())};
  for (const auto& text : texts) {
    std::string pass = text.starts_with("PuTTY") ? "pp" : "passw0";
    for (std::size_t cut = 0; cut < text.size(); cut += 11) {
      auto r = normalize_private_key(text.substr(0, cut), cut % 2 ? pass : "");
      if (r && r->public_key) {
        EXPECT_EQ(public_key_line(*r->public_key, ""), expected);
      }
    }
    for (std::size_t at = 40; at < text.size(); at += 29) {
      std::string flipped = text;
      flipped[at] = flipped[at] == 'Q' ? 'R' : 'Q';
      auto r = normalize_private_key(flipped, pass);
      if (r && !r->encrypted) {
        auto back = decode_openssh_private_key(r->text.view());
        ASSERT_TRUE(back);
        EXPECT_EQ(public_key_line(*back, ""), expected);
      }
    }
  }
}

TEST_F(KeysTest, PublicKeyOfAFileFallsBackToItsPubFile) {
  auto encrypted_pem = keygen("pem", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, "secret");
  std::string expected = key_part(slurp(encrypted_pem.string() + ".pub"));
  EXPECT_EQ(key_part(read_private_key_file(encrypted_pem).value_or("")), expected);
  // The first line that parses counts: a note or a broken line before it does not hide it.
  const std::string pub_text = slurp(encrypted_pem.string() + ".pub");
  std::ofstream(encrypted_pem.string() + ".pub", std::ios::trunc) << "# deploy key\n\nssh-rsa broken\n" << pub_text;
  EXPECT_EQ(key_part(read_private_key_file(encrypted_pem).value_or("")), expected);
  std::ofstream(encrypted_pem.string() + ".pub", std::ios::trunc) << "# only a note\nssh-rsa broken\n";
  EXPECT_FALSE(read_private_key_file(encrypted_pem));
  std::filesystem::remove(encrypted_pem.string() + ".pub");
  EXPECT_FALSE(read_private_key_file(encrypted_pem));
  std::ofstream(dir_.path() / "big") << std::string(kMaxKeyFileSize + 1, 'x');
  EXPECT_FALSE(read_key_file(dir_.path() / "big"));
  EXPECT_FALSE(read_key_file(dir_.path() / "missing"));
}

TEST_F(KeysTest, KeptKeysAreOverwrittenOnlyWhenTheCredentialOwnsThem) {
  HostData data;
  data.keys_folder = dir_.path() / "data" / "keys";
  auto first = write_kept_key(data, std::nullopt, bytes_of("one"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(is_in_key_folder(data.keys_folder, *first));
  data.credentials.push_back(Credential{1, "k1", "a", CredentialKind::Key, "u", *first, 0, 0});
  auto again = write_kept_key(data, Id{1}, bytes_of("two"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(slurp(*first), "two");
  data.credentials.push_back(Credential{2, "k2", "b", CredentialKind::Key, "u", *first, 0, 0});
  auto shared = write_kept_key(data, Id{1}, bytes_of("three"));
  ASSERT_TRUE(shared);
  EXPECT_NE(*shared, *first);

  auto outside = dir_.path() / "id_outside";
  std::ofstream(outside) << "key bytes";
  auto copied = copy_key_into_keys(data, std::nullopt, outside.string());
  ASSERT_TRUE(copied);
  ASSERT_TRUE(std::holds_alternative<std::string>(*copied));
  EXPECT_EQ(slurp(std::get<std::string>(*copied)), "key bytes");
  auto keep = copy_key_into_keys(data, std::nullopt, *first);
  ASSERT_TRUE(keep);
  EXPECT_TRUE(std::holds_alternative<KeepPath>(*keep));

  delete_orphaned_kept_key(data, *first);  // still used by two credentials
  EXPECT_TRUE(std::filesystem::exists(*first));
  data.credentials.clear();
  delete_orphaned_kept_key(data, *first);
  EXPECT_FALSE(std::filesystem::exists(*first));
  delete_orphaned_kept_key(data, outside.string());  // not ours to delete
  EXPECT_TRUE(std::filesystem::exists(outside));

  HostData no_folder;
  EXPECT_TRUE(std::holds_alternative<NoKeyFolder>(write_kept_key(no_folder, std::nullopt, bytes_of("x")).error()));
}

}  // namespace
}  // namespace korvane::hosts::kept_keys
