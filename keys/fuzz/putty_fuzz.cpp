// libFuzzer target for PuTTY key files, versions 2 and 3. The input is a key file whose
// Private-Lines hold the private part in the clear; this harness encrypts it as the file's
// Encryption line asks (with the passphrase "fuzz", padded to the cipher's block) and
// writes the Private-MAC that the file's fields call for, so that the runs get past the
// MAC to the key's own fields. A v3 file whose Argon2 settings cost more than a moment is
// given no passphrase.
#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "keys/ssh_wire.h"
#include "keys/normalize.h"
#include "keys/putty_format.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane;
using namespace korvane::keys;

constexpr std::string_view kPassphrase = "fuzz";

// `version` stays 0 when no header line is seen. `private_blob` is the plain private part, and
// `other` keeps the remaining named lines, such as the Argon2 settings, for lookup by string_view.
struct Fields {
  int version = 0;
  std::string algorithm, encryption, comment;
  std::string public_blob, private_blob;
  std::map<std::string, std::string, std::less<>> other;
};

// The views point into `text`, which must outlive them. Text ending in a newline gives one last
// empty line: "a\n" becomes "a" and "".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const auto nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return lines;
}

// The whole text must be a decimal number up to 4096; "12x" and empty text give none.
std::optional<unsigned> count_of(std::string_view text) {
  unsigned n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || p != text.data() + text.size() || n > 4096) return std::nullopt;
  return n;
}

// The fields as the reader would take them; none where this harness cannot follow.
std::optional<Fields> fields_of(const std::vector<std::string_view>& lines) {
  Fields f;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i++];
    const auto colon = line.find(": ");
    // An empty comment arrives as "Comment:", its trailing space already stripped, so it is
    // skipped here and the field stays empty as it should. If a name is repeated, the last value
    // wins.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "PuTTY-User-Key-File-2" || name == "PuTTY-User-Key-File-3") {
      f.version = name.back() - '0';
      f.algorithm = value;
    } else if (name == "Encryption") {
      f.encryption = value;
    } else if (name == "Comment") {
      f.comment = value;
    } else if (name == "Public-Lines" || name == "Private-Lines") {
      const auto n = count_of(value);
      // A block that claims more lines than are left ends the attempt, and the input then goes to
      // the reader unchanged.
      if (!n || i + *n > lines.size()) return std::nullopt;
      std::string joined;
      // Advancing `i` past the block keeps its base64 lines from being taken for fields.
      for (unsigned k = 0; k < *n; ++k) joined += lines[i++];
      auto bytes = base64_decode(joined);
      if (!bytes) return std::nullopt;
      (name == "Public-Lines" ? f.public_blob : f.private_blob) = std::string(as_view(*bytes));
    } else {
      f.other[std::string(name)] = std::string(value);
    }
  }
  return f;
}

// Accepts 1 to `most`; a missing field, zero or trailing characters give none.
std::optional<std::uint32_t> small_number(const Fields& f, std::string_view name, std::uint32_t most) {
  auto it = f.other.find(name);
  if (it == f.other.end()) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
  if (ec != std::errc() || p != it->second.data() + it->second.size() || v == 0 || v > most) return std::nullopt;
  return v;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    // A pair such as "0g" parses only its first digit, so the end position is checked as well as
    // the error code.
    if (ec != std::errc() || p != hex.data() + i + 2) return std::nullopt;
    out.push_back(char(v));
  }
  return out;
}

// Raw bytes, not hex. A string left empty means the file's settings call for no such key.
struct Keys {
  std::string cipher, iv, mac;
};

// The keys the file's settings derive from the passphrase; none when too costly here.
std::optional<Keys> derive(const Fields& f, bool encrypted) {
  Keys k;
  if (f.version == 2) {
    std::string label = "putty-private-key-file-mac-key";
    if (encrypted) {
      // Two 20-byte SHA-1 digests make 40 bytes, of which the cipher key takes the first 32.
      unsigned char digest[40];
      for (unsigned char counter = 0; counter < 2; ++counter) {
        // The length is given because the literal begins with a NUL and would otherwise read as
        // empty. With the counter byte it forms a 4-byte big-endian number, 0 then 1.
        std::string input("\0\0\0", 3);
        input.push_back(char(counter));
        input += kPassphrase;
        SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest + 20 * counter);
      }
      k.cipher.assign(reinterpret_cast<char*>(digest), 32);
      k.iv.assign(16, '\0');
      label += kPassphrase;
    }
    unsigned char mac_key[20];
    SHA1(reinterpret_cast<const unsigned char*>(label.data()), label.size(), mac_key);
    k.mac.assign(reinterpret_cast<char*>(mac_key), 20);
    return k;
  }
  // An unencrypted version 3 file has no derived keys, and mac_hex copes with the empty MAC key.
  if (!encrypted) return k;
  // Argon2 counts memory in KiB, so a run uses at most 64 KiB, two passes and two lanes. Settings
  // below Argon2's own minimums pass here but fail in argon2_hash, which also gives none.
  const auto memory = small_number(f, "Argon2-Memory", 64), passes = small_number(f, "Argon2-Passes", 2),
             lanes = small_number(f, "Argon2-Parallelism", 2);
  auto kdf = f.other.find("Key-Derivation");
  auto salt_hex = f.other.find("Argon2-Salt");
  if (!memory || !passes || !lanes || kdf == f.other.end() || salt_hex == f.other.end()) return std::nullopt;
  const auto salt = from_hex(salt_hex->second);
  argon2_type type;
  if (kdf->second == "Argon2id")
    type = Argon2_id;
  else if (kdf->second == "Argon2i")
    type = Argon2_i;
  else if (kdf->second == "Argon2d")
    type = Argon2_d;
  else
    return std::nullopt;
  // One 80-byte output is split into 32 bytes of cipher key, 16 of IV and 32 of MAC key.
  unsigned char out[80];
  if (!salt || argon2_hash(*passes, *memory, *lanes, kPassphrase.data(), kPassphrase.size(), salt->data(), salt->size(),
                           out, sizeof out, nullptr, 0, type, ARGON2_VERSION_13) != ARGON2_OK)
    return std::nullopt;
  k.cipher.assign(reinterpret_cast<char*>(out), 32);
  k.iv.assign(reinterpret_cast<char*>(out) + 32, 16);
  k.mac.assign(reinterpret_cast<char*>(out) + 48, 32);
  return k;
}

// SSH string form: a 4-byte big-endian length, then the bytes. "none" becomes 00 00 00 04 followed
// by its four letters.
void put_string(std::string& out, std::string_view s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(n >> shift));
  out += s;
}

// The MAC covers these five strings in this order, and the private part goes in as padded
// plaintext, not as ciphertext. Version 2 gives 40 hex digits, version 3 gives 64.
std::string mac_hex(const Fields& f, const Keys& k, std::string_view plain) {
  std::string data;
  put_string(data, f.algorithm);
  put_string(data, f.encryption);
  put_string(data, f.comment);
  put_string(data, f.public_blob);
  put_string(data, plain);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  static const unsigned char kEmpty = 0;
  HMAC(f.version == 2 ? EVP_sha1() : EVP_sha256(),
       k.mac.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(k.mac.data()), int(k.mac.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex.push_back(kHex[mac[i] >> 4]);
    hex.push_back(kHex[mac[i] & 15]);
  }
  return hex;
}

// `plain` must be whole 16-byte blocks. With padding off the output is then as long as the input,
// and the update call emits all of it, so no final call is needed.
std::string encrypt(const Keys& k, const std::string& plain) {
  std::string out(plain.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.cipher.data()),
                     reinterpret_cast<const unsigned char*>(k.iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                    reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// The file again, with the private part as the file would carry it and a MAC that fits.
std::string rewrite(const std::vector<std::string_view>& lines, const std::string& private_lines,
                    const std::string& mac) {
  std::string out;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i++];
    if (line.starts_with("Private-Lines: ")) {
      // Skips the old block by its own count, since the new one is written as a single base64 line
      // whatever its length.
      i += count_of(line.substr(15)).value_or(0);
      out += "Private-Lines: 1\n" + private_lines + "\n";
    } else if (line.starts_with("Private-MAC: ")) {
      out += "Private-MAC: " + mac + "\n";
    } else {
      out.append(line);
      out += '\n';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string_view passphrase;
  const auto lines = lines_of(text);
  if (auto f = fields_of(lines); f && (f->version == 2 || f->version == 3)) {
    // Any value but "none" counts as encrypted, including a missing or unknown one; the harness
    // still uses AES-256-CBC and leaves judging the name to the reader.
    const bool encrypted = f->encryption != "none";
    std::string plain = f->private_blob;
    // Rounds up to the cipher's block: 20 bytes become 32, and 32 stay 32. The MAC below covers
    // the added zeros too.
    if (encrypted) plain.resize((plain.size() + 15) / 16 * 16, '\0');
    if (auto keys = derive(*f, encrypted)) {
      const std::string carried = encrypted ? encrypt(*keys, plain) : plain;
      // `lines` points into the old text, so it must not be used after this assignment; `f` holds
      // its own copies.
      text = rewrite(lines, base::base64_encode(carried), mac_hex(*f, *keys, plain));
      if (encrypted) passphrase = kPassphrase;
    }
  }
  const auto header = read_putty_header(text);
  auto key = decode_putty_key(text, passphrase);
  if (key) {
    // A key that decodes must have a header that reads, with the same public key; the later uses
    // of `header` under `key` rely on this.
    FUZZ_CHECK(header.has_value());
    FUZZ_CHECK(public_key_of(*key).blob == header->public_key.blob);
  }
  // Encrypted files stop here, because the normalising below is given no passphrase.
  if (!passphrase.empty() || (header && header->encrypted)) return 0;
  // Unencrypted: normalising gives the same key in OpenSSH form, which reads back.
  auto normalized = normalize_private_key(text);
  // (Text that also holds another format's markers may be read as that format instead.)
  if (normalized && key && text.find("-----BEGIN") == std::string::npos) {
    FUZZ_CHECK(normalized->public_key && normalized->public_key->blob == header->public_key.blob);
    auto again = normalize_private_key(normalized->text.view());
    FUZZ_CHECK(again && again->public_key == normalized->public_key);
  }
  return 0;
}
