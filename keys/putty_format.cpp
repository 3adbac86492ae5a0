/*
 * Reads PuTTY private key texts of versions 2 and 3, encrypted or not, and yields a PrivateKey or
 * the reason there is none. parse splits the text into a PuttyFile, derive makes the cipher and
 * MAC keys, decrypt_cbc opens the private blob, mac_matches tests the result and build turns the
 * two blobs into a key. That order matters: the MAC covers the decrypted bytes, so they are not
 * interpreted until it has matched. read_putty_header stops after parse and so needs no
 * passphrase.
 */
#include "keys/putty_format.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

namespace korvane::keys {
namespace {

// A version of 0 means that no header line was seen. private_blob stays as stored, still encrypted
// if the file is, and fields keeps headers parse does not know, among them the Argon2 settings.
struct PuttyFile {
  int version = 0;
  std::string algorithm, encryption, comment;
  SecretBytes public_blob, private_blob;
  std::map<std::string, std::string> fields;
  std::string mac_hex;
};

std::string_view trim_cr(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// Headers are accepted in whatever order they come, and a repeated one replaces the earlier value.
// The lines are views into text, so text must outlive the loop; the PuttyFile holds its own
// copies.
std::optional<PuttyFile> parse(std::string_view text) {
  PuttyFile f;
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    auto nl = text.find('\n', at);
    lines.push_back(trim_cr(text.substr(at, nl == std::string_view::npos ? text.npos : nl - at)));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  std::size_t i = 0;
  while (i < lines.size() && lines[i].empty()) ++i;
  // Splits at the first ": ", so a value may hold more of them: "Comment: a: b" gives the value
  // "a: b".
  auto header = [&](std::string_view line, std::string& name) -> std::optional<std::string_view> {
    auto colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    name = std::string(line.substr(0, colon));
    return line.substr(colon + 2);
  };
  auto blob_lines = [&](std::string_view count_text, SecretBytes& out) {
    unsigned count = 0;
    auto [p, ec] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
    if (ec != std::errc() || p != count_text.data() + count_text.size() || i + count > lines.size()) return false;
    // Growing a plain string would free buffers that still hold the key's text.
    base::SecretString joined;
    for (unsigned k = 0; k < count; ++k) joined += lines[i++];
    auto bytes = base64_decode(joined.view());
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
  };
  for (; i < lines.size();) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    std::string name;
    auto value = header(lines[i++], name);
    if (!value) return std::nullopt;
    if (name == "PuTTY-User-Key-File-2" || name == "PuTTY-User-Key-File-3") {
      // The last character of the header name is the version digit, so '3' - '0' gives 3. Another
      // version lands in fields, leaves version at 0 and is refused at the end.
      f.version = name.back() - '0';
      f.algorithm = std::string(*value);
    } else if (name == "Encryption") {
      f.encryption = std::string(*value);
    } else if (name == "Comment") {
      f.comment = std::string(*value);
    } else if (name == "Public-Lines") {
      if (!blob_lines(*value, f.public_blob)) return std::nullopt;
    } else if (name == "Private-Lines") {
      if (!blob_lines(*value, f.private_blob)) return std::nullopt;
    } else if (name == "Private-MAC") {
      f.mac_hex = std::string(*value);
    } else {
      f.fields[name] = std::string(*value);
    }
  }
  // A blob announced with zero lines counts as missing here, so later steps can rely on both blobs
  // having content.
  if (f.version == 0 || f.algorithm.empty() || f.public_blob.empty() || f.private_blob.empty() || f.mac_hex.empty() ||
      (f.encryption != "none" && f.encryption != "aes256-cbc"))
    return std::nullopt;
  return f;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    // from_chars stops at the first bad digit and still reports success, so "1g" would pass as 1
    // without the test that both characters were used.
    if (ec != std::errc() || p != hex.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// What is filled depends on the file: everything when encrypted, just mac_key for a plain version
// 2 file, and nothing for a plain version 3 file.
struct Derived {
  SecretBytes cipher_key, iv, mac_key;
};

// A header's decimal number; nothing unless it is all digits and fits 32 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint32_t value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return value;
}

// puttygen writes Argon2id over 8 MiB, one lane, with as many passes as take 100 ms on
// the machine that made the key (a few dozen). The caps leave room for keys made slow on
// purpose, a few seconds of deriving, and refuse what would hold a login for minutes:
// memory up to 256 MiB, up to 16 lanes, and memory times passes up to 4 GiB of blocks.
constexpr std::uint64_t kMaxArgon2MemoryKib = 256 * 1024;
// In KiB, so at 8 MiB of memory it allows 4194304 / 8192 = 512 passes, and at the full 256 MiB it
// allows 16.
constexpr std::uint64_t kMaxArgon2WorkKib = 4ull * 1024 * 1024;
constexpr std::uint32_t kMaxArgon2Lanes = 16;

struct Argon2Settings {
  argon2_type type = Argon2_id;
  std::uint32_t memory_kib = 0, passes = 0, lanes = 0;
  std::string salt;
};

// The Argon2 settings of an encrypted version 3 file, checked against the caps.
std::expected<Argon2Settings, DecodeProblem> argon2_settings(const PuttyFile& f) {
  auto get = [&](const char* name) -> std::optional<std::string> {
    auto it = f.fields.find(name);
    if (it == f.fields.end()) return std::nullopt;
    return it->second;
  };
  auto kdf = get("Key-Derivation"), memory = get("Argon2-Memory"), passes = get("Argon2-Passes"),
       parallel = get("Argon2-Parallelism"), salt_hex = get("Argon2-Salt");
  const auto unreadable = std::unexpected(DecodeProblem::Unreadable);
  if (!kdf || !memory || !passes || !parallel || !salt_hex) return unreadable;
  Argon2Settings out;
  if (*kdf == "Argon2id")
    out.type = Argon2_id;
  else if (*kdf == "Argon2i")
    out.type = Argon2_i;
  else if (*kdf == "Argon2d")
    out.type = Argon2_d;
  else
    return unreadable;
  auto salt = from_hex(*salt_hex);
  auto m = decimal(*memory), t = decimal(*passes), p = decimal(*parallel);
  if (!salt || !m || !t || !p || *m == 0 || *t == 0 || *p == 0) return unreadable;
  // decimal gives 64-bit values that fit in 32 bits, so the product cannot overflow. TooCostly is
  // kept apart from Unreadable because such a file is well formed and merely asks for too much
  // work.
  if (*m > kMaxArgon2MemoryKib || *m * *t > kMaxArgon2WorkKib || *p > kMaxArgon2Lanes)
    return std::unexpected(DecodeProblem::TooCostly);
  out.memory_kib = static_cast<std::uint32_t>(*m);
  out.passes = static_cast<std::uint32_t>(*t);
  out.lanes = static_cast<std::uint32_t>(*p);
  out.salt = std::move(*salt);
  return out;
}

// Version 2 hashes the passphrase with SHA-1, version 3 stretches it with Argon2. The MAC key
// depends on the passphrase in both when the file is encrypted, which is how a wrong passphrase
// shows up in mac_matches.
std::expected<Derived, DecodeProblem> derive(const PuttyFile& f, std::string_view pass) {
  Derived d;
  bool encrypted = f.encryption != "none";
  if (f.version == 2) {
    if (encrypted) {
      // Room for two 20-byte SHA-1 digests, as one is too short for a 32-byte AES key. The last 8
      // of the 40 bytes are cut off afterwards.
      d.cipher_key.resize(40);
      for (std::uint8_t counter = 0; counter < 2; ++counter) {
        // Each digest covers a 4-byte big-endian counter, 0 and then 1, followed by the
        // passphrase.
        SecretBytes input(4 + pass.size(), 0);
        input.at(3) = counter;  // at() avoids GCC's false warning about a size wrapped to 0
        std::copy(pass.begin(), pass.end(), input.begin() + 4);
        SHA1(input.data(), input.size(), d.cipher_key.data() + 20 * counter);
      }
      d.cipher_key.resize(32);
      d.iv.assign(16, 0);
    }
    std::string_view label = "putty-private-key-file-mac-key";
    SecretBytes input(label.begin(), label.end());
    if (encrypted) input.insert(input.end(), pass.begin(), pass.end());
    d.mac_key.resize(20);
    SHA1(input.data(), input.size(), d.mac_key.data());
    return d;
  }
  if (!encrypted) return d;  // v3 without encryption: an empty MAC key
  auto settings = argon2_settings(f);
  if (!settings) return std::unexpected(settings.error());
  // One Argon2 output serves three uses: bytes 0 to 31 are the AES key, 32 to 47 the IV and 48 to
  // 79 the MAC key.
  SecretBytes out(80);
  if (argon2_hash(settings->passes, settings->memory_kib, settings->lanes, pass.data(), pass.size(),
                  settings->salt.data(), settings->salt.size(), out.data(), out.size(), nullptr, 0, settings->type,
                  ARGON2_VERSION_13) != ARGON2_OK)
    return std::unexpected(DecodeProblem::Unreadable);
  d.cipher_key.assign(out.begin(), out.begin() + 32);
  d.iv.assign(out.begin() + 32, out.begin() + 48);
  d.mac_key.assign(out.begin() + 48, out.end());
  return d;
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Decrypts in place. Padding is off, so the length must be a multiple of 16 and the filler bytes
// stay at the end of data, where the MAC expects them. With whole blocks and no padding the update
// call yields everything, and no final call is needed.
bool decrypt_cbc(const Derived& d, SecretBytes& data) {
  if (data.size() % 16) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, d.cipher_key.data(), d.iv.data()) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
         EVP_DecryptUpdate(ctx.get(), data.data(), &len, data.data(), static_cast<int>(data.size())) == 1;
}

// The MAC covers the algorithm, encryption, comment, public blob and decrypted private blob, each
// with its length. Editing just the comment of a file therefore makes it fail.
bool mac_matches(const PuttyFile& f, const Derived& d, const SecretBytes& plain) {
  WireWriter w;
  w.string(f.algorithm);
  w.string(f.encryption);
  w.string(f.comment);
  w.string(as_view(f.public_blob));
  w.string(as_view(plain));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned mac_len = 0;
  const EVP_MD* md = f.version == 2 ? EVP_sha1() : EVP_sha256();
  // An empty vector may give a null pointer, which OpenSSL's HMAC calls can take as no key given;
  // a real address with length 0 means an empty key.
  static const unsigned char kEmpty = 0;
  if (!HMAC(md, d.mac_key.empty() ? &kEmpty : d.mac_key.data(), static_cast<int>(d.mac_key.size()), w.bytes().data(),
            w.bytes().size(), mac, &mac_len))
    return false;
  auto expected = from_hex(f.mac_hex);
  // The lengths are compared first so that CRYPTO_memcmp stays inside both buffers; its running
  // time does not depend on where they differ.
  return expected && expected->size() == mac_len && CRYPTO_memcmp(expected->data(), mac, mac_len) == 0;
}

// Expects plain to have passed the MAC. The private blob lacks the public numbers, so each branch
// combines fields from both blobs.
std::expected<PrivateKey, DecodeProblem> build(const PuttyFile& f, const SecretBytes& plain) {
  auto type = key_type_from_name(f.algorithm);
  if (!type) return std::unexpected(DecodeProblem::Unreadable);
  WireReader pub(f.public_blob);
  WireReader priv(plain);
  auto name = pub.string();
  if (!name || *name != f.algorithm) return std::unexpected(DecodeProblem::Unreadable);
  std::expected<PrivateKey, KeyError> key = std::unexpected(KeyError{});
  if (*type == KeyType::Rsa) {
    auto e = pub.mpint(), n = pub.mpint();
    // Reading stops after q; rsa_key computes the coefficient itself, and filler left from
    // decryption is ignored.
    auto d = priv.mpint(), p = priv.mpint(), q = priv.mpint();
    if (!e || !n || !d || !p || !q) return std::unexpected(DecodeProblem::Unreadable);
    key = rsa_key(*n, *e, *d, *p, *q);
  } else if (*type == KeyType::Ed25519) {
    auto seed = priv.string();
    if (!seed || seed->size() > 32) return std::unexpected(DecodeProblem::Unreadable);
    // The secret is written as a little-endian number, so trailing zero bytes may be gone.
    SecretBytes full(seed->begin(), seed->end());
    full.resize(32, 0);
    key = ed25519_key(as_view(full));
  } else {
    auto curve = pub.string(), point = pub.string();
    auto d = priv.mpint();
    if (!curve || !point || !d || *curve != curve_name(*type)) return std::unexpected(DecodeProblem::Unreadable);
    key = ecdsa_key(*type, *d, *point);
  }
  // Writes the public blob anew from the finished key and compares it with the stored one. For
  // Ed25519 this is what ties the seed to the file's public key, since ed25519_key never sees the
  // stored half.
  if (!key || public_key_of(*key).blob != as_view(f.public_blob)) return std::unexpected(DecodeProblem::Unreadable);
  key->set_comment(f.comment);
  return std::move(*key);
}

}  // namespace

// Looks just for the marker, at whatever position and with whatever version follows, so a true
// result does not mean that parse will accept the text.
bool is_putty_key(std::string_view text) {
  return text.find("PuTTY-User-Key-File-") != std::string_view::npos;
}

// The public blob and comment are stored unencrypted, so they can be shown before a passphrase is
// asked for. The MAC is not tested at this stage.
std::optional<PuttyHeader> read_putty_header(std::string_view text) {
  auto f = parse(text);
  if (!f) return std::nullopt;
  return PuttyHeader{PublicKey{f->algorithm, std::string(as_view(f->public_blob))}, f->encryption != "none",
                     f->comment};
}

std::expected<PrivateKey, DecodeProblem> decode_putty_key(std::string_view text, std::string_view passphrase) {
  auto f = parse(text);
  if (!f) return std::unexpected(DecodeProblem::Unreadable);
  bool encrypted = f->encryption != "none";
  // Check the cost first: a key that would be refused is not worth asking a passphrase for.
  if (encrypted && f->version == 3) {
    if (auto settings = argon2_settings(*f); !settings) return std::unexpected(settings.error());
  }
  if (encrypted && passphrase.empty()) return std::unexpected(DecodeProblem::NeedsPassphrase);
  auto derived = derive(*f, encrypted ? passphrase : std::string_view());
  if (!derived) return std::unexpected(derived.error());
  // Decryption overwrites its buffer, so it works on a copy and the parsed file keeps the stored
  // bytes.
  SecretBytes plain = f->private_blob;
  if (encrypted && !decrypt_cbc(*derived, plain)) return std::unexpected(DecodeProblem::Unreadable);
  // In an encrypted file a mismatch is reported as a wrong passphrase, though damage would look
  // the same. Without encryption no passphrase is involved, so the file itself must be at fault.
  if (!mac_matches(*f, *derived, plain))
    return std::unexpected(encrypted ? DecodeProblem::WrongPassphrase : DecodeProblem::Unreadable);
  return build(*f, plain);
}

}  // namespace korvane::keys
