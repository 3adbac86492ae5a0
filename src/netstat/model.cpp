/*
 * Builds one shell command that lists a host's TCP and UDP sockets, turns the reply into a
 * snapshot, and narrows that snapshot by a filter. The command's output is text in sections marked
 * by @@ lines, and parse_socket_listing picks the ss reader or the /proc reader by the sections it
 * finds. Both readers fill a Reading with records and with the host's own counts; the records are
 * then merged, given roles and sorted, and the search texts are made last so that their positions
 * match the sockets. matching_sockets relies on that shared position. file_socket_result stores an
 * outcome in the terminal's record and leaves the last good snapshot alone when a refresh fails.
 */
#include "netstat/model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>

#include "base/hex.h"
#include "base/ip_text.h"
#include "base/unicode.h"
#include "terminal/shell_command.h"
#include "tool_panel/script_format.h"

namespace korvane::netstat {
namespace {

// The header comes from the awk that reads ss's lines, from the files whole: a shell's
// `read` takes a byte per call and each `echo` leaves as a packet of its own. The user
// is the awk's own effective uid, as `id -u` would print it.
constexpr std::string_view kPieceOne =
    "sh -c 'export LC_ALL=C PATH=$PATH:/usr/sbin:/sbin; if test -r /proc/net/tcp; then if command -v ss >/dev/null "
    "2>&1; then ss -tuanpe 2>/dev/null | awk ";
// Taken when the host has no ss. The awk that follows consists of a BEGIN block alone, so it
// prints the header and ends without waiting for input.
constexpr std::string_view kPieceTwo = "; else awk ";
// The test skips a table the kernel doesn't offer, such as tcp6 without IPv6. The echo opens a
// section named after the table, and p carries the same name into the count lines.
constexpr std::string_view kPieceThree =
    "; for f in tcp tcp6 udp udp6; do if test -r /proc/net/$f; then echo @@$f; awk -v p=$f ";
// The last else belongs to the outer test: with no readable /proc/net/tcp the reply has no uid
// section, just @@unsupported and the system's name.
constexpr std::string_view kPieceFour = " /proc/net/$f; fi; done; fi; else echo @@unsupported; uname -s; fi'";
// In a split "Uid:" line f[1] is the label, f[2] the real uid and f[3] the effective one. The text
// leaves the BEGIN block open, because socket_listing_command adds a different ending for each
// branch.
constexpr std::string_view kHeader =
    "print \"@@uid\"; while ((getline l < \"/proc/self/status\") > 0) if (l ~ /^Uid:/) { split(l, f); print f[3]; "
    "break }; print \"@@users\"; while ((getline l < \"/etc/passwd\") > 0) { split(l, f, \":\"); print f[3] \" \" "
    "f[1] }";
// ss pads each line to the widest on the host, often past half of it: the padding goes,
// so that a full listing keeps within what the transport carries, with its counts.
constexpr std::string_view kSsProgram =
    "$1 == \"Netid\" { next } { n[$1 \" \" $2]++; if (++r <= LIMIT) { sub(/ +$/, \"\"); print } } END { print "
    "\"@@counts\"; for (k in n) print n[k], k }";
// FNR > 1 skips the table's column titles. The five columns kept are local address, peer address,
// state, uid and inode, the order parse_proc_line indexes. Rows past the limit are still counted
// in n, which is how the reader learns that the list is short.
constexpr std::string_view kProcProgram =
    "FNR > 1 { n[$4]++; if (++r <= LIMIT) print $2, $3, $4, $8, $10 } END { print \"@@counts\"; for (k in n) print "
    "n[k], p, k }";

// Puts kSocketLimit in place of the word LIMIT, so that "++r <= LIMIT" becomes "++r <= 3000" and
// the awk programs can't drift from the constant.
std::string with_limit(std::string_view program) {
  std::string out(program);
  const std::string limit = std::to_string(kSocketLimit);
  // The search resumes after the inserted digits, and the 5 below is the length of "LIMIT".
  for (auto at = out.find("LIMIT"); at != std::string::npos; at = out.find("LIMIT", at + limit.size()))
    out.replace(at, 5, limit);
  return out;
}

// Reads a number that must fill the whole text: "812" gives 812, while "812x", an empty text or a
// value too big for T gives nothing.
template <typename T>
std::optional<T> read_number(std::string_view text, int base = 10) {
  // std::from_chars refuses a leading plus, so one is dropped here: "+7" reads as 7.
  if (base == 10 && text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

using base::hex_digit;

// Exactly hex digits (no sign, no "0x"), at most `max`; read by hand, since each /proc
// line holds several and the table has thousands.
std::optional<std::uint32_t> read_hex(std::string_view text, std::uint32_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum can't wrap however many digits come. Leading zeros are accepted.
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Decides between the byte-wise paths and the Unicode ones. The cast matters where char is signed,
// since bytes from 0x80 up would compare as negative.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The C locale's white space, without a call per byte.
bool is_ascii_space(char c) {
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Hands `f` each field of ASCII text in turn until it answers true; true then.
template <class F>
bool find_ascii_field(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_ascii_space(text[i])) ++i;
    // At trailing white space the field is empty (i == start), and f is not called for it.
    if (i > start && f(text.substr(start, i - start))) return true;
  }
  return false;
}

// ss and /proc lines are ASCII; other text takes the Unicode split.
std::vector<std::string_view> split_fields(std::string_view text) {
  // The views must point into `text` on either path, because parse_ss_line works out an offset
  // from a field's data().
  if (!is_ascii(text)) return base::split_unicode_white(text);
  std::vector<std::string_view> fields;
  fields.reserve(8);
  find_ascii_field(text, [&](std::string_view field) {
    fields.push_back(field);
    // False keeps the walk going, so that every field is collected.
    return false;
  });
  return fields;
}

// Only the front: the padding ss puts after a line is left for the field reader.
std::string_view trim_front(std::string_view text) {
  // The result ends where `text` ends; just its start moves.
  if (!is_ascii(text)) return base::trim_unicode_white(text, true, false);
  std::size_t i = 0;
  while (i < text.size() && is_ascii_space(text[i])) ++i;
  return text.substr(i);
}

// Both the search texts and the query go through this function, so the two sides of a match are
// folded alike.
std::string lower(std::string text) {
  if (!is_ascii(text)) return base::unicode_lower(text);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

using tool_panel::UserNames;

// Takes the names ss prints as well as the /proc table names, and folds the IPv6 tables into their
// protocol. Another name, such as "sctp", gives nothing and the line is dropped.
std::optional<SocketProtocol> protocol_of(std::string_view name) {
  if (name == "tcp" || name == "tcp6") return SocketProtocol::Tcp;
  if (name == "udp" || name == "udp6") return SocketProtocol::Udp;
  return std::nullopt;
}

// users:(("nginx",pid=812,fd=6),("nginx",pid=813,fd=6))
std::vector<SocketProcess> parse_users(std::string_view rest) {
  std::vector<SocketProcess> processes;
  const auto start = rest.find("users:((");
  if (start == std::string_view::npos) return processes;
  // "users:((" has eight characters; stepping over seven leaves the second parenthesis in place,
  // so the first entry begins with (" like those after it.
  std::string_view text = rest.substr(start + 7);
  // Each turn consumes one entry. The closing parenthesis of the whole list does not begin an
  // entry, so it ends the loop, as does an entry that is cut short.
  while (text.starts_with("(\"")) {
    const auto name_end = text.find("\",", 2);
    if (name_end == std::string_view::npos) break;
    const auto body_end = text.find(')', name_end + 2);
    if (body_end == std::string_view::npos) break;
    const std::string_view name = text.substr(2, name_end - 2);
    // For ("nginx",pid=812,fd=6) name_end is 7, so the name is the five characters from 2, and
    // this text is "pid=812,fd=6". The next two steps cut it to "pid=812" and then "812".
    std::string_view pid_text = text.substr(name_end + 2, body_end - name_end - 2);
    pid_text = pid_text.substr(0, pid_text.find(','));
    while (pid_text.starts_with("pid=")) pid_text.remove_prefix(4);
    const auto pid = read_number<std::uint32_t>(pid_text);
    // An entry without a pid, such as ("x",fd=1), fails to read as a number and is skipped. A pid
    // seen before is skipped too, so a process holding several descriptors appears once, under its
    // first name.
    if (pid && std::ranges::none_of(processes, [&](const SocketProcess& p) { return p.pid == *pid; }))
      processes.push_back({std::string(name), *pid});
    text.remove_prefix(body_end + 1);
    if (text.starts_with(',')) text.remove_prefix(1);
  }
  return processes;
}

// What either reader collects. The three sums come from the host's count lines and may exceed the
// number of records, which stops at the limit; they stay 0 when no counts arrived.
struct Reading {
  std::vector<SocketRecord> records;
  std::uint64_t total = 0;
  std::uint64_t listening = 0;
  std::uint64_t established = 0;
};

// A state that can't be read adds nothing, just as a line with that state yields no record. The
// total therefore stays comparable with the number of parsed lines.
void count(Reading& reading, std::uint64_t n, std::optional<SocketState> state) {
  if (!state) return;
  reading.total += n;
  if (*state == SocketState::Listen) reading.listening += n;
  if (*state == SocketState::Established) reading.established += n;
}

std::optional<SocketRecord> parse_ss_line(std::string_view line, const UserNames& users) {
  const auto fields = split_fields(line);
  // The columns are protocol, state, two queue sizes, local address and peer address; what follows
  // is optional and varies in number.
  if (fields.size() < 6) return std::nullopt;
  const auto protocol = protocol_of(fields[0]);
  if (!protocol) return std::nullopt;
  const auto state = parse_ss_state(*protocol == SocketProtocol::Udp, fields[1]);
  if (!state) return std::nullopt;
  SocketRecord record;
  record.local = fields[4];
  record.peer = fields[5];
  record.protocol = *protocol;
  record.state = *state;
  // The remainder is cut from the original line at the end of the peer field, not rebuilt from the
  // fields, so a process name with blanks in it reaches parse_users unbroken.
  const auto after = static_cast<std::size_t>(fields[5].data() + fields[5].size() - line.data());
  const std::string_view rest = trim_front(line.substr(after));
  record.processes = parse_users(rest);
  // A missing or zero inode means no owner can be named, so user stays empty. With a real inode
  // but no uid token the owner is uid 0: "ino:23912 sk:2" gives root's name.
  const auto inode = token_value(rest, "ino:");
  if (inode && *inode != "0")
    record.user = tool_panel::user_name_for_uid(users, token_value(rest, "uid:").value_or("0"));
  return record;
}

// Maps a /proc state code to a state. For UDP just two codes are known: 01 for a connected socket
// and 07 for one that waits for datagrams, shown as Listen to agree with parse_ss_state.
std::optional<SocketState> proc_state(SocketProtocol protocol, std::uint32_t code) {
  if (protocol == SocketProtocol::Udp) {
    if (code == 0x01) return SocketState::Established;
    if (code == 0x07) return SocketState::Listen;
    return std::nullopt;
  }
  // Indexed by code - 1, so the order is the kernel's: 0A lands on index 9, Listen. The twelfth
  // code is a second form of SYN_RECV and shares its state.
  static constexpr std::array<SocketState, 12> kTcp{
      SocketState::Established, SocketState::SynSent,  SocketState::SynRecv, SocketState::FinWait1,
      SocketState::FinWait2,    SocketState::TimeWait, SocketState::Close,   SocketState::CloseWait,
      SocketState::LastAck,     SocketState::Listen,   SocketState::Closing, SocketState::SynRecv};
  if (code < 1 || code > 0x0C) return std::nullopt;
  return kTcp[code - 1];
}

std::optional<SocketRecord> parse_proc_line(std::string_view line, SocketProtocol protocol, const UserNames& users) {
  const auto fields = split_fields(line);
  // The awk prints exactly five columns, so any other number means a damaged line.
  if (fields.size() != 5) return std::nullopt;
  const auto code = read_hex(fields[2], 0xFF);
  const auto state = code ? proc_state(protocol, *code) : std::nullopt;
  if (!state) return std::nullopt;
  auto local = parse_proc_address(fields[0]);
  auto peer = parse_proc_address(fields[1]);
  if (!local || !peer) return std::nullopt;
  SocketRecord record;
  record.local = std::move(*local);
  record.peer = std::move(*peer);
  record.protocol = protocol;
  record.state = *state;
  // A row with inode 0 has no owning socket, and its uid column would otherwise name root for it.
  if (fields[4] != "0") record.user = tool_panel::user_name_for_uid(users, fields[3]);
  return record;
}

// Needs the "ss" section, since at() throws without it; parse_socket_listing checks for it before
// calling.
void read_ss(Reading& reading, const tool_panel::ScriptSections& sections, const UserNames& users) {
  const auto& lines = sections.at("ss");
  reading.records.reserve(lines.size());
  for (const auto& line : lines)
    if (auto record = parse_ss_line(line, users)) reading.records.push_back(std::move(*record));
  const auto counts = sections.find("counts");
  // Without counts the sums stay 0, and parse_socket_listing then counts the merged sockets
  // itself.
  if (counts == sections.end()) return;
  for (const auto& line : counts->second) {
    const auto fields = split_fields(line);
    if (fields.size() < 3) continue;
    const auto n = read_number<std::uint64_t>(fields[0]);
    const auto protocol = protocol_of(fields[1]);
    if (!n || !protocol) continue;
    count(reading, *n, parse_ss_state(*protocol == SocketProtocol::Udp, fields[2]));
  }
}

// The same work as read_ss, but the section's name supplies the protocol and states are hex codes.
// A first pass adds up the lines, so that the records are allocated once.
void read_proc(Reading& reading, const tool_panel::ScriptSections& sections, const UserNames& users) {
  constexpr std::string_view kTables[] = {"tcp", "tcp6", "udp", "udp6"};
  std::size_t lines = 0;
  for (const std::string_view table : kTables)
    if (const auto found = sections.find(std::string(table)); found != sections.end()) lines += found->second.size();
  reading.records.reserve(lines);
  for (const std::string_view table : kTables) {
    const auto found = sections.find(std::string(table));
    if (found == sections.end()) continue;
    // Dereferenced unchecked because protocol_of knows all four names in kTables. A table added
    // there must be added to protocol_of as well.
    const auto protocol = *protocol_of(table);
    for (const auto& line : found->second)
      if (auto record = parse_proc_line(line, protocol, users)) reading.records.push_back(std::move(*record));
  }
  const auto counts = sections.find("counts");
  if (counts == sections.end()) return;
  for (const auto& line : counts->second) {
    const auto fields = split_fields(line);
    if (fields.size() < 3) continue;
    const auto n = read_number<std::uint64_t>(fields[0]);
    const auto protocol = protocol_of(fields[1]);
    const auto code = read_hex(fields[2], 0xFF);
    if (!n || !protocol || !code) continue;
    // TCP codes other than the two summed apart still count toward the total.
    count(reading, *n, proc_state(*protocol, *code));
  }
}

// Two records are the same socket when these four values agree. The addresses are views, so a key
// is valid just as long as its record stays unmoved.
struct MergeKey {
  SocketProtocol protocol;
  SocketState state;
  std::string_view local;
  std::string_view peer;
  bool operator==(const MergeKey&) const = default;
};
// Local and peer get different factors, so the two ends of a loopback connection, which swap the
// addresses, normally hash apart. Equality still decides.
struct MergeKeyHash {
  std::size_t operator()(const MergeKey& k) const {
    const std::hash<std::string_view> h;
    return h(k.local) * 31 + h(k.peer) * 7 + static_cast<std::size_t>(k.state) * 3 +
           static_cast<std::size_t>(k.protocol);
  }
};

// Joins records of one socket: the first occurrence keeps its place, later ones add their
// processes, and a later user fills in if the first had none.
std::vector<SocketRecord> merge(std::vector<SocketRecord> records) {
  // Find the first record of each key before any record moves, because the keys are views
  // of the records' strings.
  std::vector<std::size_t> first(records.size());
  {
    std::unordered_map<MergeKey, std::size_t, MergeKeyHash> index;
    index.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      // try_emplace leaves an existing entry alone and returns it. For records A, B, A, C the
      // result is first = 0, 1, 0, 3.
      first[i] = index.try_emplace(MergeKey{r.protocol, r.state, r.local, r.peer}, i).first->second;
    }
  }
  std::vector<SocketRecord> merged;
  merged.reserve(records.size());
  // Where each first record landed in merged; entries of repeats are never read. For A, B, A, C
  // the places of A, B and C are 0, 1 and 2.
  std::vector<std::size_t> place(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& record = records[i];
    if (first[i] == i) {
      place[i] = merged.size();
      merged.push_back(std::move(record));
      continue;
    }
    // A repeat's first index is smaller than i, so its place is already set.
    SocketRecord& kept = merged[place[first[i]]];
    for (auto& process : record.processes)
      if (std::ranges::find(kept.processes, process) == kept.processes.end())
        kept.processes.push_back(std::move(process));
    if (!kept.user) kept.user = std::move(record.user);
  }
  return merged;
}

void assign_roles(std::vector<SocketRecord>& records) {
  std::unordered_set<std::uint32_t> listening;  // protocol << 16 | port
  const auto key = [](const SocketRecord& r, std::uint16_t port) {
    // A port fills the low 16 bits exactly, so TCP 53 and UDP 53 give different keys.
    return static_cast<std::uint32_t>(r.protocol) << 16 | port;
  };
  // All listeners must be known before a role is given, because a connection may come before its
  // listener in the list.
  for (const auto& r : records)
    if (r.state == SocketState::Listen)
      if (const auto port = local_port(r.local)) listening.insert(key(r, *port));
  for (auto& r : records) {
    if (r.state == SocketState::Listen) {
      r.role = SocketRole::Listening;
      continue;
    }
    // A port shown as "*" can't be read, and such a socket counts as outbound.
    const auto port = local_port(r.local);
    r.role = port && listening.contains(key(r, *port)) ? SocketRole::Inbound : SocketRole::Outbound;
  }
}

// Positions sorted, then each record moved once: a record is too big to move at every step.
void sort_sockets(std::vector<SocketRecord>& records) {
  std::vector<SocketKey> keys;
  keys.reserve(records.size());
  for (const auto& r : records) keys.push_back({r.protocol, r.local, r.peer, r.state});
  // The order is complete before the first record moves, so no key is used after its record's
  // strings are gone.
  const auto order = sorted_positions(keys);
  std::vector<SocketRecord> sorted;
  sorted.reserve(records.size());
  for (const std::size_t i : order) sorted.push_back(std::move(records[i]));
  records = std::move(sorted);
}

// Joins the parts with single blanks, so a query may span neighbours, such as "sshd 812". Absent
// processes or user leave no extra blank.
std::string search_text(const SocketRecord& r) {
  std::string text = r.protocol == SocketProtocol::Tcp ? "tcp " : "udp ";
  text += canonical_state_name(r.state);
  text += ' ';
  text += r.local;
  text += ' ';
  text += r.peer;
  for (const auto& p : r.processes) {
    text += ' ';
    text += p.name;
    text += ' ';
    text += std::to_string(p.pid);
  }
  if (r.user) {
    text += ' ';
    text += *r.user;
  }
  return lower(std::move(text));
}

}  // namespace

// Each awk program goes in double quotes inside the single-quoted sh -c script, so neither the
// programs nor the pieces may contain a single quote beyond the outer pair. The ss branch ends its
// header with the @@ss line, because the socket lines follow from the same awk.
std::string socket_listing_command() {
  const std::string header = "BEGIN { " + std::string(kHeader);
  std::string command(kPieceOne);
  command += terminal::shell_double_quote(header + "; print \"@@ss\" } " + with_limit(kSsProgram));
  command += kPieceTwo;
  command += terminal::shell_double_quote(header + " }");
  command += kPieceThree;
  command += terminal::shell_double_quote(with_limit(kProcProgram));
  command += kPieceFour;
  return command;
}

std::optional<SocketState> parse_ss_state(bool udp, std::string_view name) {
  static constexpr std::pair<std::string_view, SocketState> kNames[] = {
      {"LISTEN", SocketState::Listen},       {"ESTAB", SocketState::Established},
      {"SYN-SENT", SocketState::SynSent},    {"SYN-RECV", SocketState::SynRecv},
      {"FIN-WAIT-1", SocketState::FinWait1}, {"FIN-WAIT-2", SocketState::FinWait2},
      {"TIME-WAIT", SocketState::TimeWait},  {"CLOSE-WAIT", SocketState::CloseWait},
      {"LAST-ACK", SocketState::LastAck},    {"CLOSING", SocketState::Closing},
  };
  // An unconnected UDP socket is one that waits for datagrams.
  if (name == "UNCONN") return udp ? SocketState::Listen : SocketState::Close;
  for (const auto& [text, state] : kNames)
    if (text == name) return state;
  return std::nullopt;
}

// The names stand in the order of SocketState's enumerators, since the value is the index. A new
// state needs an entry here and a larger label_hit in matching_sockets.
std::string_view canonical_state_name(SocketState state) {
  static constexpr std::array<std::string_view, 11> kNames{"LISTEN",     "ESTABLISHED", "SYN_SENT",  "SYN_RECV",
                                                           "FIN_WAIT1",  "FIN_WAIT2",   "TIME_WAIT", "CLOSE",
                                                           "CLOSE_WAIT", "LAST_ACK",    "CLOSING"};
  return kNames[static_cast<std::size_t>(state)];
}

std::optional<std::string_view> token_value(std::string_view text, std::string_view key) {
  std::optional<std::string_view> value;
  // The key must open a field, so "ino:" does not match "xino:4711". True stops the walk at the
  // first match.
  const auto take = [&](std::string_view field) {
    if (field.starts_with(key)) value = field.substr(key.size());
    return value.has_value();
  };
  if (is_ascii(text)) {
    find_ascii_field(text, take);
  } else {
    for (const auto field : base::split_unicode_white(text))
      if (take(field)) break;
  }
  return value;
}

std::optional<std::string> parse_proc_address(std::string_view field) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = read_hex(field.substr(colon + 1), 0xFFFF);
  if (!port) return std::nullopt;
  const std::string_view digits = field.substr(0, colon);
  // One group of eight digits is IPv4 and four are IPv6. The division drops a remainder, so nine
  // digits still count as one group, while sixteen make two and are refused.
  const std::size_t groups = digits.size() / 8;
  if (groups != 1 && groups != 4) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t g = 0; g < groups; ++g) {
    const auto word = read_hex(digits.substr(g * 8, 8), 0xFFFFFFFF);
    if (!word) return std::nullopt;
    // Each group is a 32-bit word whose low byte comes first in the address: 0100007F yields 7F,
    // 00, 00, 01.
    for (std::size_t b = 0; b < 4; ++b) bytes[g * 4 + b] = static_cast<std::uint8_t>(*word >> (8 * b));
  }
  std::string out =
      groups == 1 ? base::ipv4_text({bytes[0], bytes[1], bytes[2], bytes[3]}) : "[" + base::ipv6_text(bytes) + "]";
  out += ':';
  // Port 0 means no port, written "*" as ss writes it.
  if (*port == 0) {
    out += '*';
  } else {
    // A port has at most five digits, so the conversion always fits. to_chars adds no terminator;
    // its end pointer bounds the append.
    char port_digits[8];
    out.append(port_digits, std::to_chars(port_digits, port_digits + sizeof port_digits, *port).ptr);
  }
  return out;
}

SocketListing parse_socket_listing(std::string_view output, bool cut) {
  const auto sections = tool_panel::split_sections(output);
  // Both working branches of the script print the uid section first, so its absence means an
  // unsupported host or an empty reply.
  if (!sections.contains("uid")) return SocketsUnsupported{tool_panel::first_section_line(sections, "unsupported")};
  const bool root = tool_panel::first_section_line(sections, "uid") == "0";
  const UserNames users = tool_panel::read_user_names(sections);
  const bool with_ss = sections.contains("ss");

  Reading reading;
  if (with_ss)
    read_ss(reading, sections, users);
  else
    read_proc(reading, sections, users);
  // Taken before merging, because the host's counts are per line too. Compared after merging,
  // joined duplicates would look like missing lines.
  const std::uint64_t parsed = reading.records.size();

  SocketSnapshot snapshot;
  // Root sees the processes of all users through ss, another user just their own, and the /proc
  // tables name no processes.
  snapshot.process_visibility =
      with_ss ? (root ? ProcessVisibility::All : ProcessVisibility::OwnOnly) : ProcessVisibility::NoProcesses;
  snapshot.sockets = merge(std::move(reading.records));
  assign_roles(snapshot.sockets);
  sort_sockets(snapshot.sockets);
  // With 3000 lines parsed and 3500 counted, the host's sums are kept. Otherwise the numbers come
  // from the merged list, so that they agree with the rows shown.
  if (parsed < reading.total) {
    snapshot.truncated = true;
    snapshot.total = reading.total;
    snapshot.listening = reading.listening;
    snapshot.established = reading.established;
  } else {
    // A reply cut at the transport's limit lost its counts: the list is short all the same.
    snapshot.truncated = cut;
    snapshot.total = snapshot.sockets.size();
    for (const auto& r : snapshot.sockets) {
      snapshot.listening += r.state == SocketState::Listen;
      snapshot.established += r.state == SocketState::Established;
    }
  }
  // Made after sorting: search_texts[i] has to describe sockets[i].
  snapshot.search_texts.reserve(snapshot.sockets.size());
  for (const auto& r : snapshot.sockets) snapshot.search_texts.push_back(search_text(r));
  return snapshot;
}

bool filter_is_set(const SocketFilter& filter) {
  return filter.protocol != ProtocolFilter::All || filter.state != StateFilter::All ||
         !base::trim_unicode_white(filter.query).empty();
}

namespace {

bool protocol_passes(ProtocolFilter filter, SocketProtocol protocol) {
  switch (filter) {
    case ProtocolFilter::All: return true;
    case ProtocolFilter::Tcp: return protocol == SocketProtocol::Tcp;
    case ProtocolFilter::Udp: return protocol == SocketProtocol::Udp;
  }
  // Reached just for a value outside the enumeration, which shows nothing.
  return false;
}

bool state_passes(StateFilter filter, SocketState state) {
  switch (filter) {
    case StateFilter::All: return true;
    case StateFilter::Listen: return state == SocketState::Listen;
    case StateFilter::Established: return state == SocketState::Established;
    case StateFilter::TimeWait: return state == SocketState::TimeWait;
    case StateFilter::CloseWait: return state == SocketState::CloseWait;
    case StateFilter::Other:
      return state != SocketState::Listen && state != SocketState::Established && state != SocketState::TimeWait &&
             state != SocketState::CloseWait;
  }
  return false;
}

}  // namespace

// Applies the two selects first, then the text. The label is tried when the search text misses,
// and its answer is kept per state.
std::vector<std::size_t> matching_sockets(const SocketSnapshot& snapshot, const SocketFilter& filter,
                                          const StateLabel& state_label) {
  const std::string query = lower(std::string(base::trim_unicode_white(filter.query)));
  // Empty until a state's label has been asked for, then whether that label contains the query.
  std::array<std::optional<bool>, 11> label_hit;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < snapshot.sockets.size(); ++i) {
    const auto& r = snapshot.sockets[i];
    if (!protocol_passes(filter.protocol, r.protocol) || !state_passes(filter.state, r.state)) continue;
    if (!query.empty() && snapshot.search_texts[i].find(query) == std::string::npos) {
      auto& hit = label_hit[static_cast<std::size_t>(r.state)];
      if (!hit) hit = lower(state_label(r.state)).find(query) != std::string::npos;
      if (!*hit) continue;
    }
    kept.push_back(i);
  }
  return kept;
}

// Plain ASCII is parsed without a copy. Otherwise the decoded text is a temporary that ends with
// the return, so a listing must own its strings and hold no views of the output.
SocketListing read_socket_output(const terminal::ExecOutput& output) {
  return is_ascii(output.bytes) ? parse_socket_listing(output.bytes, output.cut)
                                : parse_socket_listing(base::utf8_lossy(output.bytes), output.cut);
}

// Each outcome sets the message, but a snapshot replaces the old one just on success.
bool file_socket_result(TerminalSockets& record, ParsedSockets parsed) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    record.message = socket_message::NotConnected{};
    return true;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    record.message = socket_message::Failed{std::move(error->text)};
    return false;
  }
  auto& listing = std::get<SocketListing>(parsed);
  if (auto* unsupported = std::get_if<SocketsUnsupported>(&listing)) {
    record.message = socket_message::Unsupported{std::move(unsupported->system)};
    return false;
  }
  // A new shared object is put in place and the old one is not altered, so a reader that still
  // holds the earlier pointer can go on using it.
  record.snapshot = std::make_shared<const SocketSnapshot>(std::move(std::get<SocketSnapshot>(listing)));
  // Clears the message that an earlier failure may have left.
  record.message = std::monostate{};
  return false;
}

}  // namespace korvane::netstat
