/*
 * Reads, extends and rewrites known-hosts files and turns key blobs into their text forms. Lookup
 * and removal share the same line splitter, field splitter and host matcher, so both agree on
 * which lines name a host. Both search for the text that host_text builds, and append writes that
 * same text. The functions that touch the file don't take its lock: a caller that reads and then
 * writes must hold the one from known_hosts_lock throughout.
 */
#include "ssh/connection/known_hosts.h"

#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/unicode.h"

namespace korvane::ssh {
namespace {

// Key text may be wrapped; the line ends carry no data.
constexpr base::Base64Rules kKeyText{.ignore = "\r\n"};

std::string_view as_chars(const std::vector<unsigned char>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads the name at the front of a key blob: a four-byte big-endian length, then that many
// characters. The bytes 0, 0, 0, 11 are followed by the 11 characters of "ssh-ed25519". The first
// size check also keeps `size() - 4` from wrapping around.
std::optional<std::string> blob_type(const std::vector<unsigned char>& blob) {
  if (blob.size() < 4) return std::nullopt;
  std::uint32_t n = (blob[0] << 24) | (blob[1] << 16) | (blob[2] << 8) | blob[3];
  if (n == 0 || n > blob.size() - 4) return std::nullopt;
  return std::string(blob.begin() + 4, blob.begin() + 4 + n);
}

std::optional<PublicKey> decode_key_text(std::string_view text) {
  std::vector<unsigned char> blob;
  if (!base::base64_decode(text, blob, kKeyText)) return std::nullopt;
  return public_key_from_blob(std::move(blob));
}

// Splitting "|1|salt|hash" at the bars gives an empty piece, "1", the salt and the hash, hence the
// indexes 2 and 3 and the minimum of four pieces. The salt is the HMAC key and the wanted host
// text, with brackets and port if it has them, is the message.
bool hashed_entry_matches(std::string_view entry, const std::string& wanted) {
  // "|1|" salt "|" hash
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    auto bar = entry.find('|', start);
    pieces.push_back(entry.substr(start, bar == std::string_view::npos ? entry.npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (pieces.size() < 4) return false;
  std::vector<unsigned char> salt, hash;
  if (!base::base64_decode(pieces[2], salt, kKeyText) || !base::base64_decode(pieces[3], hash, kKeyText)) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()), reinterpret_cast<const unsigned char*>(wanted.data()),
       wanted.size(), digest, &len);
  // The lengths are compared first, so a longer decoded hash can't make the comparison run past
  // the digest.
  return len == hash.size() && std::equal(hash.begin(), hash.end(), digest);
}

// Plain names are compared byte for byte: letter case counts, and a pattern such as "*.example"
// matches nothing but that very text.
bool entry_matches(std::string_view entry, const std::string& wanted) {
  if (entry.starts_with("|1|")) return hashed_entry_matches(entry, wanted);
  return entry == wanted;
}

bool host_list_matches(std::string_view list, const std::string& wanted) {
  std::size_t start = 0;
  for (;;) {
    auto comma = list.find(',', start);
    auto entry = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    if (entry_matches(entry, wanted)) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// The views point into `text`, which must outlive them. A line feed at the very end adds no empty
// last line, while empty lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

KnownHostsError known_hosts_error(KnownHostsError::Kind kind, const std::filesystem::path& path) {
  return KnownHostsError{kind, path};
}

// A line is a few hundred bytes; a file this large is no list of trusted keys.
constexpr std::size_t kMaxKnownHostsSize = 16 * 1024 * 1024;

// The fields of a known-hosts line as OpenSSH reads them: white space at the start
// skipped, fields separated by runs of spaces and tabs. None for a blank or comment line.
std::vector<std::string_view> known_host_fields(std::string_view line) {
  // Without this, a line holding just a carriage return would count as a line with one field, and
  // the lookup would call the file corrupt.
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::string_view> fields;
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] == '#') return fields;
  while (at != std::string_view::npos) {
    std::size_t end = line.find_first_of(" \t", at);
    fields.push_back(line.substr(at, end == std::string_view::npos ? line.npos : end - at));
    // Blanks at the end of the line lead to npos here, so they add no empty last field.
    at = end == std::string_view::npos ? end : line.find_first_not_of(" \t", end);
  }
  return fields;
}

}  // namespace

// The algorithm name comes from the blob itself. The libssh import is done just as a test: the
// imported key is freed at once and the result keeps the original bytes, which is what keys are
// compared by.
std::optional<PublicKey> public_key_from_blob(std::vector<unsigned char> blob) {
  auto type = blob_type(blob);
  if (!type) return std::nullopt;
  enum ssh_keytypes_e kt = ssh_key_type_from_name(type->c_str());
  if (kt == SSH_KEYTYPE_UNKNOWN) return std::nullopt;
  ssh_key key = nullptr;
  std::string b64 = base::base64_encode(as_chars(blob));
  if (ssh_pki_import_pubkey_base64(b64.c_str(), kt, &key) != SSH_OK) return std::nullopt;
  ssh_key_free(key);
  return PublicKey{*type, std::move(blob)};
}

std::string fingerprint_text(const PublicKey& key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(key.blob.data(), key.blob.size(), digest);
  return "SHA256:" + base::base64_encode({reinterpret_cast<const char*>(digest), sizeof digest}, false);
}

std::string openssh_text(const PublicKey& key) {
  return key.algorithm + " " + base::base64_encode(as_chars(key.blob));
}

// "alpha" with port 2222 becomes "[alpha]:2222". As port 22 gives the bare name, a line written as
// "[alpha]:22" isn't found by a lookup of alpha on port 22.
std::string host_text(const std::string& host, std::uint16_t port) {
  if (port == 22) return host;
  return "[" + host + "]:" + std::to_string(port);
}

bool is_writable_host(const std::string& host) {
  if (host.empty()) return false;
  // The loop has no step of its own because next_char_lossy moves `i` forward.
  for (std::size_t i = 0; i < host.size();) {
    char32_t c = base::next_char_lossy(host, i);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || base::is_unicode_white_space(c) || c == ',' || c == '#' ||
        c == '|' || c == '*' || c == '?' || c == '!')
      return false;
  }
  // The loop above decodes leniently, so malformed bytes have to be caught by this strict check.
  return base::is_valid_utf8(host);
}

// Paths are normalized as text, so "dir//kh" and "dir/kh" share a mutex. Entries stay in the table
// for good, which keeps a path's mutex the same for later callers. `table_mutex` guards just the
// table; locking the returned mutex is up to the caller.
KnownHostsLock known_hosts_lock(const std::filesystem::path& path) {
  static std::mutex table_mutex;
  static std::map<std::string, KnownHostsLock> table;
  std::string key = path.lexically_normal().generic_string();
  std::lock_guard lock(table_mutex);
  auto& entry = table[key];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

Result<std::vector<PublicKey>> lookup_known_hosts(const std::string& host, std::uint16_t port,
                                                  const std::filesystem::path& path) {
  // Only a regular file, and not without end: a link to a device would never finish.
  auto content = base::read_regular_file(path, kMaxKnownHostsSize);
  if (!content) {
    // A missing file is the one failure that means no saved keys. If others did too, an unreadable
    // file would make a known host look new.
    if (content.error().missing) return std::vector<PublicKey>{};
    return std::unexpected(
        Error(known_hosts_error(KnownHostsError::Kind::ReadFailed, path), IoError{EIO, content.error().message}));
  }
  const std::string& text = *content;
  if (!base::is_valid_utf8(text))
    return std::unexpected(Error(known_hosts_error(KnownHostsError::Kind::ReadFailed, path),
                                 Error(IoError{EILSEQ, "stream did not contain valid UTF-8"})));

  // Every line passes the damage check, whatever host it names, before any key counts.
  const std::string wanted = host_text(host, port);
  std::vector<PublicKey> keys;
  for (auto line : lines_of(text)) {
    auto fields = known_host_fields(line);
    if (fields.empty()) continue;
    // The key must be the third field. A line with a marker in front, such as "@cert-authority",
    // has the algorithm name there, which doesn't decode, so the whole file is reported as
    // corrupt.
    auto key = fields.size() >= 3 ? decode_key_text(fields[2]) : std::nullopt;
    if (!key) return std::unexpected(Error(known_hosts_error(KnownHostsError::Kind::Corrupt, path)));
    if (host_list_matches(fields[0], wanted)) keys.push_back(std::move(*key));
  }
  return keys;
}

std::expected<void, int> append_known_host(const std::string& host, std::uint16_t port, const PublicKey& key,
                                           const std::filesystem::path& path) {
  // A host text with blanks, line breaks or list marks would write a line that
  // names other hosts, or none.
  if (!is_writable_host(host)) return std::unexpected(EINVAL);
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.value());
  }
  std::FILE* f = std::fopen(path.c_str(), "a+b");
  if (!f) return std::unexpected(errno);
  // Stays true when the seek below fails, as it does on an empty file. A new file therefore starts
  // with an empty line, which readers skip.
  bool lead = true;
  if (std::fseek(f, -1, SEEK_END) == 0) {
    int c = std::fgetc(f);
    if (c == EOF && std::ferror(f)) {
      int err = errno;
      std::fclose(f);
      return std::unexpected(err);
    }
    lead = c != '\n';
  }
  std::string line = (lead ? "\n" : "") + host_text(host, port) + " " + openssh_text(key) + "\n";
  // C requires a repositioning between a read and a write on the same stream.
  std::fseek(f, 0, SEEK_END);
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  int err = errno;
  // The flush comes before `&&` so that it runs even after a short write. Buffered data may fail
  // only here, and the error is taken before fclose can change errno.
  ok = std::fflush(f) == 0 && ok;
  if (!ok) err = errno ? errno : EIO;
  std::fclose(f);
  if (!ok) return std::unexpected(err);
  return {};
}

std::expected<void, int> remove_known_host_lines(const std::string& host, std::uint16_t port,
                                                 const std::filesystem::path& path) {
  const std::string wanted = host_text(host, port);
  auto content = base::read_regular_file(path, kMaxKnownHostsSize);
  // Unlike in the lookup, a missing file is an error here, so callers skip the removal when
  // nothing was saved.
  if (!content) return std::unexpected(content.error().missing ? ENOENT : EIO);
  const std::string& text = *content;
  if (!base::is_valid_utf8(text)) return std::unexpected(EILSEQ);
  std::string kept;
  for (auto line : lines_of(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fields = known_host_fields(line);
    // Hashed entries go too: an old key must not stay trusted under a hashed name.
    bool drop = !fields.empty() && host_list_matches(fields[0], wanted);
    if (!drop) {
      kept.append(line);
      kept += '\n';
    }
  }
  std::filesystem::path tmp = path;
  // The temporary file sits in the same folder, so the rename stays within one directory and
  // replaces the old file in one step. Its name is fixed ("known_hosts" gives "known_hosts.tmp"),
  // so two removals on one path must not overlap.
  tmp.replace_extension("tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(errno ? errno : EIO);
    out << kept;
    // Flushed and checked before the rename, so that a failed write leaves the old file in place.
    out.flush();
    if (!out) return std::unexpected(errno ? errno : EIO);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return std::unexpected(ec.value());
  return {};
}

}  // namespace korvane::ssh
