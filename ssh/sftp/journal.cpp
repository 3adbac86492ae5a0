/*
 * Keeps each resume record as a JSON file named by a hash of endpoint, source and target, so that
 * saving, loading and removing find the same file from those three. Saving turns a record into
 * text and replaces the file by a rename; loading reads the file into a small node tree and picks
 * the fields out of it. A file that doesn't exist gives an empty result, one that can't be parsed
 * is reported as damaged. Parsing judges only a record's form: whether it belongs to the transfer
 * at hand is for check_upload_record and check_download_record, to be called before a loaded
 * record is used.
 */
#include "ssh/sftp/journal.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "base/digest.h"
#include "base/read_rest.h"
#include "base/try.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;

Error journal(JournalError kind) {
  return kind;
}
Error journal(JournalError kind, Error cause) {
  return Error(kind, std::move(cause));
}
Error json_error(std::string text) {
  return JsonError{std::move(text)};
}

// ---- Reading: a small tree built by SAX, so that numbers keep every digit and a
// key given twice is noticed.

struct Member;

// The type tells which of the other fields mean something. Numbers stay as text because a
// modified_ns can exceed 64 bits; number_of turns them into a value within the range its caller
// sets.
struct Node {
  enum class Type : std::uint8_t { Null, Bool, Number, String, Object, Array } type = Type::Null;
  bool boolean = false;
  bool negative = false;        // numbers
  std::string text;             // a string's value, or a number's digits as written
  std::vector<Member> members;  // a vector of pairs would need Node complete here
  std::vector<Node> items;
};

struct Member {
  std::string name;
  Node value;
};

// Receives the parser's events; a callback that returns false stops the parse. stack_ holds the
// open containers, innermost last. For {"a":[1]} the object becomes root and is pushed, key()
// keeps "a", the array is stored as that member's value and pushed, and 1 lands in its items.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  std::string problem;

  bool null() override { return put(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.type = Node::Type::Bool;
    n.boolean = v;
    return put(std::move(n));
  }
  // The parser reports integers with a minus sign here; the sign is noted so that number_of can
  // refuse them.
  bool number_integer(number_integer_t v) override {
    Node n;
    n.type = Node::Type::Number;
    n.negative = v < 0;
    n.text = std::to_string(v);
    return put(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    n.type = Node::Type::Number;
    n.text = std::to_string(v);
    return put(std::move(n));
  }
  // Fractions and exponents come here too; their '.' or 'e' makes number_of refuse them.
  bool number_float(number_float_t, const string_t& raw) override {
    Node n;
    n.type = Node::Type::Number;
    n.text = raw;  // digits beyond 64 bits arrive here, exactly as written
    return put(std::move(n));
  }
  bool string(string_t& v) override {
    Node n;
    n.type = Node::Type::String;
    n.text = std::move(v);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return fail("binary value"); }
  bool start_object(std::size_t) override {
    Node n;
    n.type = Node::Type::Object;
    if (!put(std::move(n))) return false;
    // last_ is the node in its final place inside the tree; n is a moved-from local whose address
    // would soon dangle.
    stack_.push_back(last_);
    return true;
  }
  bool key(string_t& k) override {
    Node* obj = stack_.back();
    // Earlier keys of this object are in members by now, since each got its value before the next
    // key came. The same name in a nested object is fine, as only the innermost object is
    // searched.
    for (const auto& [name, _] : obj->members)
      if (name == k) return fail("the key \"" + k + "\" is given twice");
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Node n;
    n.type = Node::Type::Array;
    if (!put(std::move(n))) return false;
    stack_.push_back(last_);
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  bool fail(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }
  // Stores a finished value, or a container just opened and still empty, in the innermost open
  // container, and leaves its address in last_ for start_object and start_array.
  bool put(Node n) {
    if (stack_.empty()) {
      root = std::move(n);
      last_ = &root;
    } else if (stack_.back()->type == Node::Type::Object) {
      stack_.back()->members.push_back(Member{std::move(pending_key_), std::move(n)});
      last_ = &stack_.back()->members.back().value;
    } else {
      stack_.back()->items.push_back(std::move(n));
      last_ = &stack_.back()->items.back();
    }
    return true;
  }
  // Children are only appended to the innermost open container, so pointers to
  // the open containers stay valid.
  std::vector<Node*> stack_;
  Node* last_ = nullptr;
  std::string pending_key_;
};

Result<Node> parse_tree(std::string_view json) {
  TreeBuilder builder;
  bool ok = false;
  try {
    // The last argument makes the parser strict: text after the closing brace, as in {} x, is an
    // error.
    ok = nlohmann::json::sax_parse(json, &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return std::unexpected(json_error(ex.what()));
  }
  if (!ok) return std::unexpected(json_error(builder.problem.empty() ? "invalid JSON" : builder.problem));
  if (builder.root.type != Node::Type::Object) return std::unexpected(json_error("a record must be an object"));
  // A member isn't moved on return by itself; without std::move the whole tree would be copied.
  return std::move(builder.root);
}

// The pointer leads into obj's tree and holds only while that tree lives. nullptr stands for a
// missing key; a key whose value is null still gives a node.
const Node* member(const Node& obj, std::string_view key) {
  for (const auto& [name, value] : obj.members)
    if (name == key) return &value;
  return nullptr;
}

Result<const Node*> required(const Node& obj, std::string_view key) {
  const Node* n = member(obj, key);
  if (!n) return std::unexpected(json_error("missing \"" + std::string(key) + "\""));
  return n;
}

// Tests the limit before each step, so v can't wrap even when max is the largest u128. For max
// 4294967295 and v = 429496729, a next digit 5 passes, as (max - 5) / 10 is 429496729, while 6
// gives 429496728 and is refused. max must be at least 9 for the subtraction to hold.
Result<u128> number_of(const Node* n, u128 max, std::string_view key) {
  auto bad = [&] { return std::unexpected(json_error("\"" + std::string(key) + "\" isn't a number in range")); };
  if (n->type != Node::Type::Number || n->negative || n->text.empty()) return bad();
  u128 v = 0;
  for (char c : n->text) {
    if (c < '0' || c > '9') return bad();
    const u128 digit = static_cast<u128>(c - '0');
    if (v > (max - digit) / 10) return bad();
    v = v * 10 + digit;
  }
  return v;
}

Result<std::uint64_t> u64_at(const Node& obj, std::string_view key) {
  KORVANE_TRY(n, required(obj, key));
  KORVANE_TRY(v, number_of(n, UINT64_MAX, key));
  // The cast loses nothing, since number_of has held v to UINT64_MAX.
  return static_cast<std::uint64_t>(v);
}

Result<std::uint32_t> u32_at(const Node& obj, std::string_view key) {
  KORVANE_TRY(n, required(obj, key));
  KORVANE_TRY(v, number_of(n, UINT32_MAX, key));
  return static_cast<std::uint32_t>(v);
}

// A null value reads as an absent one.
Result<std::optional<std::uint32_t>> optional_u32_at(const Node& obj, std::string_view key, bool may_be_absent) {
  const Node* n = member(obj, key);
  if (!n) {
    // A missing key is an error unless the caller allows it. file_metadata_of doesn't, so
    // file_metadata_json has to write null rather than leave a field out.
    if (may_be_absent) return std::nullopt;
    return std::unexpected(json_error("missing \"" + std::string(key) + "\""));
  }
  if (n->type == Node::Type::Null) return std::nullopt;
  KORVANE_TRY(v, number_of(n, UINT32_MAX, key));
  return static_cast<std::uint32_t>(v);
}

Result<std::string> string_at(const Node& obj, std::string_view key) {
  KORVANE_TRY(n, required(obj, key));
  if (n->type != Node::Type::String) return std::unexpected(json_error("\"" + std::string(key) + "\" isn't a string"));
  return n->text;
}

// Indexed by the value of FileKind, as kPhaseNames is by ResumePhase, both when writing and when
// reading. The order must follow the enums, and the names stand in saved records: after a rename
// those would fail as unknown.
constexpr const char* kKindNames[] = {"File", "Directory", "Symlink", "Other"};
constexpr const char* kPhaseNames[] = {"Writing", "Ready", "BackingUp", "BackedUp", "Publishing", "Published"};

Result<FileMetadata> file_metadata_of(const Node& n) {
  if (n.type != Node::Type::Object) return std::unexpected(json_error("metadata must be an object"));
  KORVANE_TRY(kind, string_at(n, "kind"));
  FileMetadata m;
  bool known = false;
  for (int i = 0; i < 4; ++i)
    if (kind == kKindNames[i]) {
      m.kind = static_cast<FileKind>(i);
      known = true;
    }
  if (!known) return std::unexpected(json_error("unknown kind \"" + kind + "\""));
  KORVANE_TRY(size, u64_at(n, "size"));
  KORVANE_TRY(modified, optional_u32_at(n, "modified", false));
  KORVANE_TRY(permissions, optional_u32_at(n, "permissions", false));
  m.size = size;
  m.modified = modified;
  m.permissions = permissions;
  return m;
}

Result<SourceMetadata> source_metadata_of(const Node& n) {
  if (n.type != Node::Type::Object) return std::unexpected(json_error("source metadata must be an object"));
  KORVANE_TRY(size, u64_at(n, "size"));
  KORVANE_TRY(ns_node, required(n, "modified_ns"));
  // The whole range of u128 is allowed, because nanoseconds since 1970 outgrow 64 bits a little
  // after 18446744073 seconds.
  KORVANE_TRY(ns, number_of(ns_node, ~u128{0}, "modified_ns"));
  return SourceMetadata{size, ns};
}

// ---- Writing.

std::string u128_text(u128 v) {
  // Zero would otherwise come out as an empty string, since the loop writes nothing for it.
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    // Digits come from the low end and go in front: 120 grows as 0, 20, 120.
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

// dump() adds the quotes and escapes, and throws on text that isn't valid UTF-8. Such a path
// therefore gets no record at all rather than one with an altered name.
Result<std::string> quoted(std::string_view text) {
  try {
    return nlohmann::json(std::string(text)).dump();
  } catch (const nlohmann::json::type_error&) {
    return std::unexpected(json_error("path contains invalid UTF-8 characters"));
  }
}

std::string optional_number(const std::optional<std::uint32_t>& v) {
  return v ? std::to_string(*v) : "null";
}

std::string file_metadata_json(const FileMetadata& m) {
  // kind indexes kKindNames, so it must be one of the four values named there.
  return "{\"kind\":\"" + std::string(kKindNames[static_cast<int>(m.kind)]) + "\",\"size\":" + std::to_string(m.size) +
         ",\"modified\":" + optional_number(m.modified) + ",\"permissions\":" + optional_number(m.permissions) + "}";
}

// A JSON object written in the order its fields are added.
class ObjectWriter {
 public:
  // The value goes in as it stands and must be JSON already; text() is for strings that need
  // quoting. The first field also writes the opening brace, so done() needs at least one field
  // before it.
  ObjectWriter& raw(std::string_view key, std::string_view value) {
    out_ += first_ ? "{" : ",";
    first_ = false;
    out_ += "\"" + std::string(key) + "\":" + std::string(value);
    return *this;
  }
  ObjectWriter& text(std::string_view key, std::string_view value) {
    auto q = quoted(value);
    if (!q) {
      // The first failure is remembered and the chain runs on, so that callers test once, at
      // done(), which then gives the error instead of the text.
      if (!error_) error_ = q.error();
      return *this;
    }
    return raw(key, *q);
  }
  Result<std::string> done() {
    if (error_) return std::unexpected(*error_);
    return out_ + "}";
  }

 private:
  std::string out_;
  bool first_ = true;
  std::optional<Error> error_;
};

// Paths are compared as written: neither . nor .. nor links are resolved. A trailing slash yields
// an empty last component, so /a/b/ equals /a/b by way of rest_empty.
bool same_local_path(const fs::path& a, const fs::path& b) {
  // Component by component, so that redundant separators don't count.
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    if (ia->empty() && ib->empty()) continue;
    if (*ia != *ib) return false;
  }
  auto rest_empty = [](fs::path::iterator it, fs::path::iterator end) {
    for (; it != end; ++it)
      if (!it->empty()) return false;
    return true;
  };
  return rest_empty(ia, a.end()) && rest_empty(ib, b.end());
}

// Gives nullopt only for a file that isn't there. Other failures to open or read are errors, so
// that a caller doesn't take an unreadable record for none. damaged says which kind of record
// failed to parse.
template <class T>
Result<std::optional<T>> load(const fs::path& path, JournalError damaged, Result<T> (*parse)(std::string_view)) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(journal(JournalError::Unreadable, io_error(errno, path.string())));
  }
  const std::string bytes = base::read_rest(in);
  // The stream keeps no error number for a failed read, so EIO stands for it.
  if (in.bad()) return std::unexpected(journal(JournalError::Unreadable, io_error(EIO, path.string())));
  auto record = parse(bytes);
  if (!record) return std::unexpected(journal(damaged, record.error()));
  return std::optional<T>(std::move(*record));
}

}  // namespace

fs::path journal_file_name(const fs::path& folder, std::string_view endpoint, std::string_view source,
                           std::string_view target) {
  std::string input;
  for (std::string_view piece : {endpoint, source, target}) {
    const std::uint64_t n = piece.size();
    // The length goes before each piece as eight bytes, highest first. Without it the pieces ab, c
    // and a, bc would both join to abc and share a file. Records already saved are found only
    // while this layout stays as it is.
    for (int i = 0; i < 8; ++i) input += static_cast<char>(n >> (56 - 8 * i));
    input += piece;
  }
  return folder / (base::sha256_hex(input) + ".json");
}

fs::path partial_path(const fs::path& target) {
  const auto name = target.filename();
  // A path that ends in a slash or in .. has no name to add to, so the partial goes inside: /d/
  // gives /d/.filepart, whereas /d/big gives /d/big.filepart.
  if (name.empty() || name == "..") return target / ".filepart";
  fs::path out = target;
  out.replace_filename(name.native() + ".filepart");
  return out;
}

DownloadRecord new_download_record(std::string endpoint, std::string host_key, std::string source,
                                   FileMetadata source_metadata, fs::path target) {
  DownloadRecord r;
  r.endpoint = std::move(endpoint);
  r.host_key = std::move(host_key);
  r.source = std::move(source);
  r.source_metadata = source_metadata;
  // Must come before target is moved from on the next line.
  r.temporary = partial_path(target);
  r.target = std::move(target);
  return r;
}

Result<std::string> serialize_upload_record(const ResumeRecord& r) {
  ObjectWriter w;
  w.raw("version", std::to_string(r.version)).text("endpoint", r.endpoint).text("host_key", r.host_key);
  w.text("source", r.source.native());
  // Nanoseconds go through u128_text, as std::to_string has no 128-bit form. An absent value is
  // written as null, which parse_upload_record reads as absent.
  w.raw("source_metadata", r.source_metadata ? "{\"size\":" + std::to_string(r.source_metadata->size) +
                                                   ",\"modified_ns\":" + u128_text(r.source_metadata->modified_ns) + "}"
                                             : "null");
  if (r.link_target)
    w.text("link_target", *r.link_target);
  else
    w.raw("link_target", "null");
  w.text("target", r.target).text("temporary", r.temporary).text("backup", r.backup);
  w.raw("original", r.original ? file_metadata_json(*r.original) : "null");
  w.raw("phase", "\"" + std::string(kPhaseNames[static_cast<int>(r.phase)]) + "\"");
  return w.done();
}

Result<std::string> serialize_download_record(const DownloadRecord& r) {
  ObjectWriter w;
  w.raw("version", std::to_string(r.version)).text("endpoint", r.endpoint).text("host_key", r.host_key);
  w.text("source", r.source).raw("source_metadata", file_metadata_json(r.source_metadata));
  w.text("target", r.target.native()).text("temporary", r.temporary.native());
  return w.done();
}

// Checks that the fields have the right types, but compares their values with nothing, the version
// included; that is left to check_upload_record.
Result<ResumeRecord> parse_upload_record(std::string_view json) {
  KORVANE_TRY(root, parse_tree(json));
  ResumeRecord r;
  KORVANE_TRY(version, u32_at(root, "version"));
  KORVANE_TRY(endpoint, string_at(root, "endpoint"));
  KORVANE_TRY(host_key, string_at(root, "host_key"));
  KORVANE_TRY(source, string_at(root, "source"));
  KORVANE_TRY(target, string_at(root, "target"));
  KORVANE_TRY(temporary, string_at(root, "temporary"));
  KORVANE_TRY(backup, string_at(root, "backup"));
  KORVANE_TRY(phase, string_at(root, "phase"));
  r.version = version;
  r.endpoint = std::move(endpoint);
  r.host_key = std::move(host_key);
  r.source = source;
  r.target = std::move(target);
  r.temporary = std::move(temporary);
  r.backup = std::move(backup);
  bool known = false;
  for (int i = 0; i < 6; ++i)
    if (phase == kPhaseNames[i]) {
      r.phase = static_cast<ResumePhase>(i);
      known = true;
    }
  if (!known) return std::unexpected(json_error("unknown phase \"" + phase + "\""));
  // This field, link_target and original may be null or missing alike; the fields above must be
  // there.
  if (const Node* m = member(root, "source_metadata"); m && m->type != Node::Type::Null) {
    KORVANE_TRY(sm, source_metadata_of(*m));
    r.source_metadata = sm;
  }
  if (const Node* l = member(root, "link_target"); l && l->type != Node::Type::Null) {
    if (l->type != Node::Type::String) return std::unexpected(json_error("\"link_target\" isn't a string"));
    r.link_target = l->text;
  }
  if (const Node* o = member(root, "original"); o && o->type != Node::Type::Null) {
    KORVANE_TRY(om, file_metadata_of(*o));
    r.original = om;
  }
  return r;
}

Result<DownloadRecord> parse_download_record(std::string_view json) {
  KORVANE_TRY(root, parse_tree(json));
  DownloadRecord r;
  KORVANE_TRY(version, u32_at(root, "version"));
  KORVANE_TRY(endpoint, string_at(root, "endpoint"));
  KORVANE_TRY(host_key, string_at(root, "host_key"));
  KORVANE_TRY(source, string_at(root, "source"));
  // Unlike in an upload record, the metadata is mandatory: null is no object and fails in
  // file_metadata_of.
  KORVANE_TRY(meta_node, required(root, "source_metadata"));
  KORVANE_TRY(meta, file_metadata_of(*meta_node));
  KORVANE_TRY(target, string_at(root, "target"));
  KORVANE_TRY(temporary, string_at(root, "temporary"));
  r.version = version;
  r.endpoint = std::move(endpoint);
  r.host_key = std::move(host_key);
  r.source = std::move(source);
  r.source_metadata = meta;
  r.target = target;
  r.temporary = temporary;
  return r;
}

// The bytes go to a file beside the record, are flushed, and only then take the record's name. A
// failure before the rename leaves the old record as it was; the next save truncates a leftover
// pending file.
Result<void> save_journal_record(const fs::path& folder, const fs::path& record_path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error(ec.value(), folder.string()));
  fs::path pending = record_path;
  // x.json becomes x.pending in the same folder, which keeps the rename within one directory. Two
  // saves of the same record share this name and must not overlap.
  pending.replace_extension(".pending");
  // A newly created file is open to its owner alone, as the record tells hosts and paths.
  const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(io_error(errno, pending.string()));
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as an I/O error, since the loop could otherwise spin without progress.
    // A short write is no failure: off moves by n and the rest follows.
    if (n <= 0) {
      // Kept before close(), which may change errno.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(io_error(err, pending.string()));
    }
    off += static_cast<std::size_t>(n);
  }
  // Without this, a crash after the rename could leave the record's name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(err, pending.string()));
  }
  // close() can still report a failed write, so it is tested before the old record is replaced.
  if (::close(fd) != 0) return std::unexpected(io_error(errno, pending.string()));
  if (::rename(pending.c_str(), record_path.c_str()) != 0)
    return std::unexpected(journal(JournalError::Unsaved, io_error(errno, record_path.string())));
  return {};
}

Result<void> remove_journal_record(const fs::path& path) {
  // A record already gone counts as removed, so a repeated call succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(io_error(errno, path.string()));
  return {};
}

Result<void> save_upload_record(const fs::path& folder, const ResumeRecord& record) {
  KORVANE_TRY(bytes, serialize_upload_record(record));
  // The name comes from the record's own fields, so load_upload_record finds the file only when
  // given the same endpoint, source and target, byte for byte.
  return save_journal_record(folder, journal_file_name(folder, record.endpoint, record.source.native(), record.target),
                             bytes);
}

Result<void> save_download_record(const fs::path& folder, const DownloadRecord& record) {
  KORVANE_TRY(bytes, serialize_download_record(record));
  return save_journal_record(folder, journal_file_name(folder, record.endpoint, record.source, record.target.native()),
                             bytes);
}

Result<std::optional<ResumeRecord>> load_upload_record(const fs::path& folder, std::string_view endpoint,
                                                       const fs::path& source, std::string_view target) {
  return load<ResumeRecord>(journal_file_name(folder, endpoint, source.native(), target), JournalError::UploadDamaged,
                            &parse_upload_record);
}

Result<std::optional<DownloadRecord>> load_download_record(const fs::path& folder, std::string_view endpoint,
                                                           std::string_view source, const fs::path& target) {
  return load<DownloadRecord>(journal_file_name(folder, endpoint, source, target.native()),
                              JournalError::DownloadDamaged, &parse_download_record);
}

Result<void> remove_upload_record(const fs::path& folder, const ResumeRecord& record) {
  // Uses the fields as they are now: had one of the three changed since the save, another name
  // would come out and the saved file would stay.
  return remove_journal_record(journal_file_name(folder, record.endpoint, record.source.native(), record.target));
}

Result<void> remove_download_record(const fs::path& folder, const DownloadRecord& record) {
  return remove_journal_record(journal_file_name(folder, record.endpoint, record.source, record.target.native()));
}

std::string random_uuid() {
  unsigned char b[16];
  // RAND_bytes returns 1 only on success; after another result the contents of b can't be relied
  // on, so the fallback fills all of it.
  if (RAND_bytes(b, sizeof b) != 1) {
    // The system's generator is the fallback; names only need to be unique.
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  // Marks a version 4 UUID: the high half of byte 6 becomes 4, so AB turns into 4B, and the top
  // two bits of byte 8 become 10, so FF turns into BF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // At two digits a byte, this puts the hyphens at positions 8, 13, 18 and 23, where
    // is_uuid_text looks for them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

// Accepts four spellings told apart by length: 32 bare digits, 36 with hyphens, 38 with braces
// around that, and 45 behind urn:uuid:. Other lengths end in hyphenated(), which refuses them. The
// version and variant bits aren't looked at.
bool is_uuid_text(std::string_view t) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  auto all_hex = [&](std::string_view s) {
    for (char c : s)
      if (!hex(c)) return false;
    return true;
  };
  auto hyphenated = [&](std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? s[i] != '-' : !hex(s[i])) return false;
    }
    return true;
  };
  if (t.size() == 32) return all_hex(t);
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') return hyphenated(t.substr(1, 36));
  if (t.size() == 45 && t.substr(0, 9) == "urn:uuid:") return hyphenated(t.substr(9));
  return hyphenated(t);
}

// Tests a loaded record against the transfer about to resume, identity first. The temporary and
// backup names were read from disk and lead to remote files, so they must have the form that
// belongs to this very target.
Result<void> check_upload_record(const ResumeRecord& r, std::string_view endpoint, std::string_view host_key,
                                 const fs::path& source, std::string_view target) {
  if (r.version != 2 || r.endpoint != endpoint || r.host_key != host_key)
    return std::unexpected(journal(JournalError::Mismatch));
  if (!same_local_path(r.source, source)) return std::unexpected(journal(JournalError::Mismatch));
  if (r.target != target) return std::unexpected(journal(JournalError::Mismatch));
  const std::string expected = std::string(target) + ".filepart";
  // A NUL byte in the target is reported as an invalid remote path, ahead of the comparison with
  // the recorded temporary.
  if (expected.find('\0') != std::string::npos) {
    SftpError e;
    e.kind = SftpError::Kind::RemotePathInvalid;
    return std::unexpected(Error(std::move(e)));
  }
  if (r.temporary != expected) return std::unexpected(journal(JournalError::TemporaryInvalid));
  const auto slash = r.backup.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(r.backup) : std::string_view(r.backup).substr(slash + 1);
  constexpr std::string_view kLead = ".korvane-", kTail = ".backup";
  // The lead has 9 characters and the tail 7, so 16 is the least that holds both without overlap,
  // and testing it first keeps the subtraction from wrapping. The name .korvane-.backup passes
  // that test but leaves an empty middle, which is no UUID.
  if (last.size() < 16 || !last.starts_with(kLead) || !last.ends_with(kTail) ||
      !is_uuid_text(last.substr(kLead.size(), last.size() - kLead.size() - kTail.size())))
    return std::unexpected(journal(JournalError::TemporaryInvalid));
  if (remote_parent(r.backup) != remote_parent(r.target))
    return std::unexpected(journal(JournalError::TemporaryInvalid));
  // The tests above don't rule this out: a target may itself be named like a backup, and would
  // then be its own.
  if (r.backup == r.target) return std::unexpected(journal(JournalError::TemporaryInvalid));
  if (r.original && r.original->kind == FileKind::Directory)
    return std::unexpected(journal(JournalError::ReplacesFolder));
  return {};
}

Result<void> check_download_record(const DownloadRecord& r, std::string_view endpoint, std::string_view host_key,
                                   std::string_view source, const fs::path& target) {
  // The partial path is worked out again from target and the recorded one must agree with it.
  // Local paths are compared by component, the remote source byte for byte.
  if (r.version != 1 || r.endpoint != endpoint || r.host_key != host_key || r.source != source ||
      !same_local_path(r.target, target) || !same_local_path(r.temporary, partial_path(target)))
    return std::unexpected(journal(JournalError::Mismatch));
  return {};
}

Result<SourceMetadata> read_source_metadata(const fs::path& path) {
  struct stat st {};
  // lstat doesn't follow a symbolic link, so a link ends in SourceNotFile even when it leads to a
  // regular file.
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(io_error(errno, path.string()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(journal(JournalError::SourceNotFile));
  // A negative time would turn into a huge number in the unsigned u128.
  if (st.st_mtim.tv_sec < 0) return std::unexpected(io_error(EINVAL, "modified before 1970"));
  // The seconds are widened before the product, which could outgrow 64 bits for a far date.
  // 1700000000 seconds and 5 nanoseconds give 1700000000000000005.
  const u128 ns = static_cast<u128>(st.st_mtim.tv_sec) * 1'000'000'000u + static_cast<u128>(st.st_mtim.tv_nsec);
  return SourceMetadata{static_cast<std::uint64_t>(st.st_size), ns};
}

}  // namespace korvane::ssh::sftp
