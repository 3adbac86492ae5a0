/*
 * Checks the listing command, both parsers, the filters and the record update without a real host,
 * by feeding fixed replies to the public functions. The ss sample kSs serves the parser, filter
 * and record tests alike, so a changed line in it shifts the positions and counts they expect. The
 * expected rows stand in the snapshot's sorted order, not in the order of the reply.
 */
#include "netstat/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netstat/testing/apply_result.h"
#include "terminal/shell_command.h"

namespace korvane::netstat {
namespace {

using S = SocketState;
using R = SocketRole;

// Returns a reference into `listing`, so callers keep the listing in a named variable first. An
// unsupported reply makes std::get throw, which fails the test.
const SocketSnapshot& snapshot_of(const SocketListing& listing) {
  return std::get<SocketSnapshot>(listing);
}

TEST(SocketCommand, IsTheThreePiecesWithBothProgramsQuoted) {
  const std::string command = socket_listing_command();
  // One quoted word whatever the login shell (fish reads \\ in quotes as one backslash),
  // so that sh gets the script whole.
  const auto words = terminal::split_shell_command(command);
  // The three words are sh, -c and the script. ASSERT is needed because the next lines dereference
  // the result.
  ASSERT_TRUE(words && words->size() == 3) << command;
  // Putting quotes back around the script must give the command again, which fails if a single
  // quote slips into a piece or a program.
  EXPECT_EQ(command, "sh -c '" + words->back() + "'");
  EXPECT_EQ(words->back().find("\\\\"), std::string::npos);
  EXPECT_TRUE(command.starts_with("sh -c 'export LC_ALL=C PATH=$PATH:/usr/sbin:/sbin; "));
  // The expected fragments are in their quoted form: a double quote or a dollar sign of the awk
  // text has a backslash before it, while the script's own $f has none.
  EXPECT_NE(command.find("ss -tuanpe 2>/dev/null | awk \"BEGIN { print \\\"@@uid\\\"; "), std::string::npos);
  EXPECT_NE(command.find("print \\\"@@ss\\\" } \\$1 == \\\"Netid\\\" { next } { n[\\$1 \\\" \\\" \\$2]++; "
                         "if (++r <= 3000) { sub(/ +\\$/, \\\"\\\"); print } } END"),
            std::string::npos);
  EXPECT_NE(command.find("awk -v p=$f \"FNR > 1 { n[\\$4]++; if (++r <= 3000) print \\$2, \\$3, \\$4, \\$8, \\$10 }"),
            std::string::npos);
  EXPECT_TRUE(command.ends_with("\" /proc/net/$f; fi; done; fi; else echo @@unsupported; uname -s; fi'"));
  // A LIMIT left behind would be an unset awk variable, and no row would pass the comparison.
  EXPECT_EQ(command.find("LIMIT"), std::string::npos);
}

TEST(SocketParser, ProcAddresses) {
  // Ports are plain hex (0016 is 22, 0277 is 631, 1F90 is 8080), while each address word is read
  // low byte first. The rows that give nothing have, in turn, no colon, an empty port, a port
  // above FFFF, a digit that isn't hex, two groups of digits, and no address.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"0100007F:0016", "127.0.0.1:22"},
      {"00000000:0000", "0.0.0.0:*"},
      {"00000000000000000000000001000000:0277", "[::1]:631"},
      {"0000000000000000FFFF00000100007F:1F90", "[::ffff:127.0.0.1]:8080"},
      // ::1:2 is not the old IPv4-compatible form: no dotted quad.
      {"00000000000000000000000002000100:0050", "[::1:2]:80"},
      {"B80D0120000000000000000001000000:01BB", "[2001:db8::1]:443"},
      {"0100007F0:0016", "127.0.0.1:22"},  // the remainder past a group is ignored
      {"0100007F", std::nullopt},
      {"0100007F:", std::nullopt},
      {"0100007F:10000", std::nullopt},
      {"0100007G:0016", std::nullopt},
      {"0100007F00000000:0016", std::nullopt},
      {":0016", std::nullopt},
  };
  for (const auto& [field, expected] : cases) {
    SCOPED_TRACE(field);
    EXPECT_EQ(parse_proc_address(field), expected);
  }
}

TEST(SocketParser, SmallReaders) {
  // The interface after the percent sign is part of the address, and the port is what follows the
  // last colon, also when the address has colons of its own.
  EXPECT_EQ(local_port("127.0.0.53%lo:53"), 53);
  EXPECT_EQ(local_port("[::ffff:127.0.0.1]:8080"), 8080);
  EXPECT_EQ(local_port("0.0.0.0:*"), std::nullopt);
  EXPECT_EQ(local_port("*:*"), std::nullopt);
  EXPECT_EQ(local_port("noport"), std::nullopt);
  // One leading plus is accepted, and 65536 is the first value past the range of a port.
  EXPECT_EQ(local_port("x:+40"), 40);
  EXPECT_EQ(local_port("x:65536"), std::nullopt);
  // The token is found in the middle of the line and its key is cut off; in the next line "ino:"
  // stands inside a field and so does not count.
  EXPECT_EQ(token_value("cgroup:/a ino:4711 sk:1 uid:1000", "uid:"), "1000");
  EXPECT_EQ(token_value("cgroup:/a xino:4711", "ino:"), std::nullopt);
  // The same word means a waiting socket for UDP and a closed one for TCP.
  EXPECT_EQ(parse_ss_state(true, "UNCONN"), S::Listen);
  EXPECT_EQ(parse_ss_state(false, "UNCONN"), S::Close);
  EXPECT_EQ(parse_ss_state(false, "ESTAB"), S::Established);
  EXPECT_EQ(parse_ss_state(false, "BOGUS"), std::nullopt);
}

TEST(SocketParser, UnsupportedHosts) {
  // An empty reply is unsupported with no system named; the next one has a blank line before the
  // name, which is passed over.
  EXPECT_EQ(std::get<SocketsUnsupported>(parse_socket_listing("")).system, std::nullopt);
  EXPECT_EQ(std::get<SocketsUnsupported>(parse_socket_listing("@@unsupported\n\nDarwin\n")).system, "Darwin");
  // Sockets without the uid section are not read.
  EXPECT_TRUE(std::holds_alternative<SocketsUnsupported>(parse_socket_listing("@@ss\ntcp LISTEN 0 1 a:1 b:2\n")));
}

// Lines of a real `ss -tuanpe` run, shortened.
constexpr const char* kSs =
    "@@uid\n1000\n"
    "@@users\n0 root\n1000 alice\n101 systemd-resolve\n"
    "@@ss   \n"
    "udp   UNCONN 0 0 127.0.0.53%lo:53 0.0.0.0:* users:((\"systemd-resolve\",pid=620,fd=13)) uid:101 ino:21039 sk:1\n"
    "tcp   LISTEN 0 128 0.0.0.0:22 0.0.0.0:* users:((\"sshd\",pid=812,fd=3)) ino:23912 sk:2 cgroup:/system.slice\n"
    "tcp   ESTAB  0 0 10.0.0.5:22 10.0.0.9:50111 users:((\"sshd\",pid=900,fd=4),(\"sshd\",pid=901,fd=4)) "
    "timer:(keepalive,1min,0) ino:3311 sk:3 uid:1000\n"
    "tcp   ESTAB  0 0 10.0.0.5:22 10.0.0.9:50111 users:((\"sshd\",pid=902,fd=4)) ino:3311 sk:3 uid:1000\n"
    "tcp   ESTAB  0 0 10.0.0.5:48000 1.1.1.1:22 users:((\"ssh\",pid=5,fd=3),(\"b\",pid=5,fd=3),(\"x\",fd=1),"
    "(\"ok\",pid=+7,fd=2)) ino:0 sk:4\n"
    "udp   ESTAB  0 0 10.0.0.5:22 10.0.0.9:9 ino:77 sk:5\n"
    "tcp   UNCONN 0 0 [::ffff:127.0.0.1]:8080 *:*\n"
    "tcp   TIME-WAIT 0 0 10.0.0.5:22 10.0.0.9:50000\n"
    "tcp   CLOSE-WAIT 0 0 10.0.0.5:40000 10.0.0.9:80\n"
    "tcp   WEIRD 0 0 10.0.0.5:1 10.0.0.9:1\n"
    "sctp  LISTEN 0 0 10.0.0.5:1 10.0.0.9:1\n"
    "tcp   LISTEN 0 0 10.0.0.5:1\n"
    "@@counts\n"
    "1 udp UNCONN\n1 tcp LISTEN\n3 tcp ESTAB\n1 udp ESTAB\n1 tcp UNCONN\n1 tcp TIME-WAIT\n1 tcp CLOSE-WAIT\n"
    "1 tcp WEIRD\n";

TEST(SocketParser, ReadsSsLines) {
  const auto listing = parse_socket_listing(kSs);
  const auto& s = snapshot_of(listing);
  // The uid section says 1000, so processes of other users may be hidden.
  EXPECT_EQ(s.process_visibility, ProcessVisibility::OwnOnly);
  // The fields to compare, without the protocol; the search texts checked below cover that for two
  // rows.
  struct Row {
    std::string local, peer;
    S state;
    R role;
    std::vector<SocketProcess> processes;
    std::optional<std::string> user;
  };
  // The sshd listener and the UDP socket with inode 77 carry no uid, so they belong to root, while
  // inode 0 leaves the ssh connection without a user. In that connection pid 5 is listed twice and
  // keeps its first name, the entry without a pid is skipped, and "+7" reads as 7.
  const std::vector<Row> expected = {
      {"0.0.0.0:22", "0.0.0.0:*", S::Listen, R::Listening, {{"sshd", 812}}, "root"},
      {"127.0.0.53%lo:53", "0.0.0.0:*", S::Listen, R::Listening, {{"systemd-resolve", 620}}, "systemd-resolve"},
      {"10.0.0.5:22",
       "10.0.0.9:50111",
       S::Established,
       R::Inbound,
       {{"sshd", 900}, {"sshd", 901}, {"sshd", 902}},
       "alice"},
      {"10.0.0.5:48000", "1.1.1.1:22", S::Established, R::Outbound, {{"ssh", 5}, {"ok", 7}}, std::nullopt},
      // A TCP listener on 22 makes no UDP socket on 22 inbound.
      {"10.0.0.5:22", "10.0.0.9:9", S::Established, R::Outbound, {}, "root"},
      {"10.0.0.5:40000", "10.0.0.9:80", S::CloseWait, R::Outbound, {}, std::nullopt},
      {"[::ffff:127.0.0.1]:8080", "*:*", S::Close, R::Outbound, {}, std::nullopt},
      {"10.0.0.5:22", "10.0.0.9:50000", S::TimeWait, R::Inbound, {}, std::nullopt},
  };
  // Stops here on a wrong size, since the loop indexes the sockets by the expected rows.
  ASSERT_EQ(s.sockets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& r = s.sockets[i];
    EXPECT_EQ(r.local, expected[i].local);
    EXPECT_EQ(r.peer, expected[i].peer);
    EXPECT_EQ(r.state, expected[i].state);
    EXPECT_EQ(r.role, expected[i].role);
    EXPECT_EQ(r.processes, expected[i].processes);
    EXPECT_EQ(r.user, expected[i].user);
  }
  // The state appears under its canonical name in lower case, and the user comes last.
  EXPECT_EQ(s.search_texts[0], "tcp listen 0.0.0.0:22 0.0.0.0:* sshd 812 root");
  EXPECT_EQ(s.search_texts[2], "tcp established 10.0.0.5:22 10.0.0.9:50111 sshd 900 sshd 901 sshd 902 alice");
  // Nine lines read and nine counted (the unknown state adds nothing): the list is whole.
  EXPECT_FALSE(s.truncated);
  // With a whole list the total is that of the merged sockets, so 8 and not the 9 lines counted by
  // the host.
  EXPECT_EQ(s.total, 8u);
  EXPECT_EQ(s.listening, 2u);
  EXPECT_EQ(s.established, 3u);
}

TEST(SocketParser, CountsAndTruncation) {
  std::string listed = "@@uid\n0\n@@ss\n";
  // Each line has its own local port, so none are merged and the list reaches the limit of 3000.
  for (int i = 0; i < 3000; ++i) listed += "tcp ESTAB 0 0 10.0.0.1:" + std::to_string(1000 + i) + " 10.0.0.2:80\n";
  {
    // The counts add up to 3400 + 100 = 3500, more than the 3000 lines parsed. The count "x" is no
    // number, so its line is skipped.
    const auto listing = parse_socket_listing(listed + "@@counts\n3400 tcp ESTAB\n100 tcp LISTEN\nx tcp LISTEN\n");
    const auto& s = snapshot_of(listing);
    EXPECT_EQ(s.process_visibility, ProcessVisibility::All);
    EXPECT_TRUE(s.truncated);
    EXPECT_EQ(s.sockets.size(), 3000u);
    EXPECT_EQ(s.total, 3500u);
    // No listening socket is among the lines sent; the 100 comes from the host's counts alone.
    EXPECT_EQ(s.listening, 100u);
    EXPECT_EQ(s.established, 3400u);
  }
  {
    // Without counts and without a cut there is no sign of missing lines, so the list passes as
    // whole.
    const auto listing = parse_socket_listing(listed);
    EXPECT_FALSE(snapshot_of(listing).truncated);
    EXPECT_EQ(snapshot_of(listing).total, 3000u);
  }
  {
    // The transport cut the reply before the counts: short all the same.
    const auto listing = parse_socket_listing(listed, true);
    EXPECT_TRUE(snapshot_of(listing).truncated);
    // With the counts lost, the sum is taken from the sockets that did arrive.
    EXPECT_EQ(snapshot_of(listing).established, 3000u);
  }
}

TEST(SocketParser, ReadsProcTables) {
  // Of the nine rows five are kept. Code 0D is outside the TCP table, two rows have four and six
  // fields instead of five, and UDP knows no code 02. The counts also come to five, because the
  // line for UDP 02 adds nothing.
  const auto listing = parse_socket_listing(
      "@@uid\n0\n@@users\n0 root\n1000 alice\n"
      "@@tcp\n"
      "0100007F:0016 00000000:0000 0A 0 4711\n"
      "0100007F:0016 0100007F:C350 01 1000 4712\n"
      "0100007F:C350 0100007F:0016 06 0 0\n"
      "0100007F:0017 00000000:0000 0D 0 1\n"
      "0100007F:0017 00000000:0000 0A 0\n"
      "0100007F:0017 00000000:0000 0A 0 1 extra\n"
      "@@counts\n1 tcp 0A\n1 tcp 01\n1 tcp 06\n"
      "@@tcp6\n"
      "00000000000000000000000001000000:0277 00000000000000000000000000000000:0000 0A 1000 99\n"
      "@@counts\n1 tcp6 0A\n"
      "@@udp\n"
      "00000000:0044 00000000:0000 07 0 55\n"
      "00000000:0045 00000000:0000 02 0 56\n"
      "@@counts\n1 udp 07\n1 udp 02\n");
  const auto& s = snapshot_of(listing);
  // Holds even for uid 0, because the tables name no processes.
  EXPECT_EQ(s.process_visibility, ProcessVisibility::NoProcesses);
  ASSERT_EQ(s.sockets.size(), 5u);
  EXPECT_EQ(s.sockets[0].local, "127.0.0.1:22");
  EXPECT_EQ(s.sockets[0].user, "root");
  EXPECT_EQ(s.sockets[1].local, "[::1]:631");
  EXPECT_EQ(s.sockets[1].user, "alice");
  // Hex 0044 is port 68, and UDP code 07 is shown as a listening socket.
  EXPECT_EQ(s.sockets[2].local, "0.0.0.0:68");
  EXPECT_EQ(s.sockets[2].protocol, SocketProtocol::Udp);
  EXPECT_EQ(s.sockets[2].state, S::Listen);
  // Its local port 22 has a TCP listener. The opposite end of the pair, at index 4, has local port
  // 50000 and no listener, so it is outbound.
  EXPECT_EQ(s.sockets[3].role, R::Inbound);
  EXPECT_EQ(s.sockets[3].peer, "127.0.0.1:50000");
  EXPECT_EQ(s.sockets[4].state, S::TimeWait);
  EXPECT_EQ(s.sockets[4].role, R::Outbound);
  EXPECT_EQ(s.sockets[4].user, std::nullopt);  // inode 0
  EXPECT_FALSE(s.truncated);
  EXPECT_EQ(s.total, 5u);
  // One listener each from the tcp, tcp6 and udp tables.
  EXPECT_EQ(s.listening, 3u);
}

// Plays the part of the panel's labels. "Listening" differs from the canonical LISTEN, so a match
// on it proves that the label was consulted.
std::string english_label(SocketState state) {
  if (state == S::Listen) return "Listening";
  if (state == S::Established) return "Established";
  return std::string(canonical_state_name(state));
}

TEST(SocketFilters, NarrowByProtocolStateAndText) {
  const auto listing = parse_socket_listing(kSs);
  const auto& s = snapshot_of(listing);
  // The filter's parts rather than a SocketFilter: a string member of the table trips GCC's
  // unwinding analysis at -O3.
  struct Case {
    const char* query;
    ProtocolFilter protocol;
    StateFilter state;
    std::vector<std::size_t> shown;
  };
  // The numbers are positions in the sorted list that ReadsSsLines expects. "  SSHD " shows that
  // the query is trimmed and lower-cased, "901" matches a process added by merging, and "estab"
  // finds TCP and UDP sockets through the canonical name.
  const std::vector<Case> cases = {
      {"", ProtocolFilter::All, StateFilter::All, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"  SSHD ", ProtocolFilter::All, StateFilter::All, {0, 2}},
      {"estab", ProtocolFilter::All, StateFilter::All, {2, 3, 4}},
      {"time_wait", ProtocolFilter::All, StateFilter::All, {7}},
      {"listening", ProtocolFilter::All, StateFilter::All, {0, 1}},  // through the label
      {"901", ProtocolFilter::All, StateFilter::All, {2}},
      {"alice", ProtocolFilter::All, StateFilter::All, {2}},
      {"", ProtocolFilter::Udp, StateFilter::Listen, {1}},
      {"", ProtocolFilter::Tcp, StateFilter::Established, {2, 3}},
      {"", ProtocolFilter::All, StateFilter::CloseWait, {5}},
      {"", ProtocolFilter::All, StateFilter::Other, {6}},
      {"nothing", ProtocolFilter::All, StateFilter::All, {}},
  };
  for (const auto& c : cases) {
    const SocketFilter filter{c.query, c.protocol, c.state};
    SCOPED_TRACE(filter.query);
    EXPECT_EQ(matching_sockets(s, filter, english_label), c.shown);
  }
  // A query of blanks alone is trimmed to nothing and does not count as a filter; a select other
  // than All does so by itself.
  EXPECT_FALSE(filter_is_set({"   ", ProtocolFilter::All, StateFilter::All}));
  EXPECT_TRUE(filter_is_set({"", ProtocolFilter::Tcp, StateFilter::All}));
}

TEST(SocketFilters, OtherStatesAreTheRest) {
  // Lists all eleven states, each with whether Other should show it. The four that are false have
  // a select of their own.
  const std::vector<std::pair<S, bool>> states = {{S::Listen, false},   {S::Established, false}, {S::SynSent, true},
                                                  {S::SynRecv, true},   {S::FinWait1, true},     {S::FinWait2, true},
                                                  {S::TimeWait, false}, {S::Close, true},        {S::CloseWait, false},
                                                  {S::LastAck, true},   {S::Closing, true}};
  // Built by hand, so the states keep this order and position i in the result is row i of the
  // table.
  SocketSnapshot s;
  for (const auto& [state, _] : states) {
    SocketRecord& r = s.sockets.emplace_back();
    r.local = "a:1";
    r.state = state;
    // Keeps the rule of one search text per socket, though an empty query never reads it.
    s.search_texts.emplace_back("x");
  }
  const auto shown = matching_sockets(s, {"", ProtocolFilter::All, StateFilter::Other}, english_label);
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].second) expected.push_back(i);
  EXPECT_EQ(shown, expected);
}

// The steps share one record and build on each other: a success in the middle supplies the
// snapshot that the later failures must leave in place.
TEST(SocketRecordUpdate, KeepsTheLastGoodSnapshot) {
  TerminalSockets record;
  // True asks for another try, which just a missing answer does; the outcomes below all return
  // false.
  EXPECT_TRUE(apply_socket_result(record, terminal::exec_outcome::NoAnswer{}));
  EXPECT_EQ(record.message, SocketMessage{socket_message::NotConnected{}});

  EXPECT_FALSE(apply_socket_result(record, terminal::ExecOutput{kSs, false}));
  // The default message is the empty alternative, so the earlier NotConnected has been cleared.
  EXPECT_EQ(record.message, SocketMessage{});
  ASSERT_TRUE(record.snapshot);
  // The copy of the pointer lets the later checks compare identity: the record must still hold
  // this very snapshot, not an equal one.
  const auto good = record.snapshot;

  EXPECT_FALSE(apply_socket_result(record, terminal::exec_outcome::Error{"broken pipe"}));
  EXPECT_EQ(record.message, SocketMessage{socket_message::Failed{"broken pipe"}});
  EXPECT_EQ(record.snapshot, good);

  // Even a reply that parses leaves the snapshot alone when it says the host is unsupported.
  EXPECT_FALSE(apply_socket_result(record, terminal::ExecOutput{"@@unsupported\nFreeBSD\n", false}));
  EXPECT_EQ(record.message, SocketMessage{socket_message::Unsupported{"FreeBSD"}});
  EXPECT_EQ(record.snapshot, good);
}

}  // namespace
}  // namespace korvane::netstat
