/*
 * Writes records to a database file, loads them back and compares, which holds the SQL of the
 * writers against that of the loader. The fixture opens the file and adds the rows that foreign
 * keys need; the versions of each record type then go through one generic check. The single
 * connection travels with the data: a load takes it out of the fixture, and the comparison step
 * puts it back before the next write. Rows stay in the file from one record type to the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hosts/database/host_writers.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/database/writers.h"
#include "hosts/model/host_rules.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

// Versions of one record type, each with its fields set, and what it takes to write, find
// and update one. Each version is inserted as a row of its own and loaded, then that row is
// updated with the next version's fields and loaded again: a column that an insert, an
// update or the load leaves out, or binds to another field, gives back another record.
template <class R>
struct RoundTrip {
  std::string name;
  // At least two, for an update to change something: with one, the next version is the same
  // version, and a column missing from the update would go unnoticed.
  std::vector<R> versions;
  DbResult<void> (*insert)(Db&, const R&);
  DbResult<void> (*update)(Db&, const R&);
  std::function<std::optional<R>(const HostData&, const R&)> find;
  // Copies from the stored version the fields that an update leaves as they are.
  std::function<void(R& next, const R& stored)> keep;
};

// Makes `r` the update of the row that `stored` was written to.
template <class R>
void same_row(R& r, const R& stored) {
  r.id = stored.id;
}
// Chosen over the template for bookmarks, since a non-template overload wins on equal arguments.
// These three fields together are the primary key of the bookmarks table.
void same_row(Bookmark& b, const Bookmark& stored) {
  b.host_id = stored.host_id;
  b.side = stored.side;
  b.path = stored.path;
}

// Builds a finder for the list of HostData that the member pointer selects. A row that did not
// come back yields nullopt, which the comparison reports as a mismatch.
template <class R>
auto by_id(std::vector<R> HostData::*list) {
  return [list](const HostData& d, const R& r) -> std::optional<R> {
    for (const R& item : d.*list)
      if (item.id == r.id) return item;
    return std::nullopt;
  };
}

std::optional<Host> find_host(const HostData& d, const Host& h) {
  const Host* found = d.find_host(h.id);
  return found ? std::optional<Host>(*found) : std::nullopt;
}

// The loaded data keeps a bookmark's key apart from its order and edit time, so the record is put
// together from the key asked for and the values found. A wrongly stored key shows as a missing
// entry.
std::optional<Bookmark> find_bookmark(const HostData& d, const Bookmark& b) {
  auto it = d.bookmark_orders.find({b.host_id, b.side, b.path});
  if (it == d.bookmark_orders.end()) return std::nullopt;
  return Bookmark{b.host_id, b.side, b.path, it->second.sort_order, it->second.edited_ms};
}

class RowRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_hosts_database((dir_.path() / "korvane.db").string());
    // A fatal failure in SetUp makes gtest skip the test body, which may therefore count on `db_`
    // holding a connection.
    ASSERT_TRUE(opened);
    db_.emplace(std::move(*opened));
    // The rows that the versions below point at.
    for (Id id : {100, 101}) {
      std::string n = std::to_string(id);
      // Two of each, so that a version and its neighbour can point at different rows. Ids from 100
      // stay clear of the versions' ids 1 to 5, and `n` keeps the unique texts apart, as in
      // sync-g100 beside sync-g1.
      ASSERT_TRUE(insert_group_row(*db_, Group{id, "group" + n, {}, 0, true, "sync-g" + n, 0}));
      ASSERT_TRUE(insert_snippet_category_row(*db_, SnippetCategory{id, "category" + n, {}, 0, "sync-c" + n, 0}));
      ASSERT_TRUE(insert_terminal_group_row(*db_, TerminalGroup{id, "project" + n, 0, true}));
      HostInput in;
      in.name = "jump" + n;
      in.address = "jump" + n + ".example";
      in.username = "root";
      Host h = new_host_record(std::move(in), id);
      h.public_id = "pub" + n;
      ASSERT_TRUE(insert_host_row(*db_, h));
    }
    // Neither is of kind Key, so neither may have a key path: the table's CHECK allows one for
    // that kind alone.
    ASSERT_TRUE(insert_credential_row(
        *db_, Credential{100, "kc100", "deploy key", CredentialKind::Password, "deploy", {}, 0, 0}));
    ASSERT_TRUE(
        insert_credential_row(*db_, Credential{101, "kc101", "ops agent", CredentialKind::Agent, "ops", {}, 0, 0}));
  }

  template <class R>
  void check(const RoundTrip<R>& t) {
    // Row i is inserted as version i and updated to version i + 1, the last one wrapping to
    // version 0. Group row 1 goes from "web" to "db", then row 2 from "db" to "web".
    for (size_t i = 0; i < t.versions.size(); ++i) {
      SCOPED_TRACE(t.name + " version " + std::to_string(i));
      const R& first = t.versions[i];
      auto inserted = t.insert(*db_, first);
      ASSERT_TRUE(inserted) << inserted.error().message;
      ASSERT_NO_FATAL_FAILURE(expect_loaded(t, first, first));

      R next = t.versions[(i + 1) % t.versions.size()];
      same_row(next, first);
      // `next` reaches the writer still carrying the unique text of another version, while
      // `expected` gets the stored one. For group row 1 these are sync-g2 and sync-g1, so an
      // update that writes the sync id is caught.
      R expected = next;
      t.keep(expected, first);
      auto updated = t.update(*db_, next);
      ASSERT_TRUE(updated) << updated.error().message;
      ASSERT_NO_FATAL_FAILURE(expect_loaded(t, first, expected));
    }
  }

  template <class R>
  void expect_loaded(const RoundTrip<R>& t, const R& key, const R& expected) {
    // The load consumes the connection and hands it back inside its result; until the last line of
    // this function `db_` holds a moved-from one.
    auto loaded = load_hosts_data(std::move(*db_));
    ASSERT_TRUE(loaded) << loaded.error().message;
    // EXPECT and not ASSERT: on a mismatch an ASSERT would return before the connection is put
    // back for the next write.
    EXPECT_EQ(t.find(*loaded, key), std::optional<R>(expected));
    db_.emplace(std::move(*loaded->db));
  }

  // Declared before `db_` and so destroyed after it: the connection closes while its directory
  // object still exists.
  korvane::testsupport::TempDir dir_{"korvane-hosts-round-trip"};
  std::optional<Db> db_;
};

// Derives the numbers from `order`: 3 gives edit time 83, line delay 30 and character delay 3. The
// delays must stay within the table's limits of 10000 and 1000.
Host host(Id id, std::string name, std::string address, Id group, std::int64_t order) {
  Host h;
  h.id = id;
  h.public_id = "pub" + std::to_string(id);
  h.name = name;
  h.address = std::move(address);
  h.group_id = group;
  h.notes = "notes of " + name;
  h.sort_order = order;
  h.edited_ms = 80 + order;
  h.line_delay_ms = 10 * static_cast<std::uint32_t>(order);
  h.character_delay_ms = static_cast<std::uint32_t>(order);
  return h;
}

// Hosts in the shapes their fields take: each protocol, each route, a credential with a
// user name of its own and one that follows it.
std::vector<Host> host_versions() {
  Host proxy = host(1, "web", "web.example", 100, 3);
  proxy.port = 2222;
  proxy.username = "alice";
  proxy.credential_id = 100;
  proxy.route = RouteProxy{ProxyKind::Socks5, "proxy.example", 1080, "proxy-user"};
  proxy.os = OsKind::Debian;
  proxy.sidebar_tool = "files";
  proxy.directory_follow = false;
  // The table accepts a one-time code, legacy algorithms, shell-only mode and a history file on
  // SSH rows alone, so the Telnet and serial versions below leave them out.
  proxy.one_time_code = {true, "Code:"};
  proxy.login_commands = "cd /srv";
  proxy.sync_browsing = true;
  proxy.legacy_algorithms = true;
  proxy.backspace = BackspaceMode::ControlH;
  proxy.shell_only = true;
  proxy.history_file = "~/.bash_history";

  Host jump = host(2, "db", "10.0.0.7", 101, 4);
  jump.port = 22022;
  jump.no_password = true;
  jump.username = "postgres";
  // The empty middle hop is what a deleted jump host leaves behind, as its reference is set to
  // NULL. It must come back in second place, not be skipped.
  jump.route = RouteJump{{100, std::nullopt, 101}};
  jump.os = OsKind::Ubuntu;
  jump.sidebar_tool = "processes";
  jump.directory_follow = true;
  jump.one_time_code = {true, std::nullopt};
  jump.login_commands = "tmux attach";
  jump.history_file = "~/.zsh_history";

  Host command = host(3, "edge", "edge.example", 100, 5);
  command.port = 2200;
  command.username = "ops";
  command.credential_id = 101;
  // Credential 101 has the user name "ops" in SetUp, the same as this host, so the record matches
  // when the name comes back from the credential.
  command.username_follows_credential = true;
  command.route = RouteProxyCommand{"nc -X connect %h %p"};
  command.os = OsKind::Alpine;
  command.sidebar_tool = "docker";
  command.directory_follow = false;
  command.login_commands = "uptime";
  command.sync_browsing = true;

  Host telnet = host(4, "switch", "192.0.2.10", 101, 6);
  telnet.port = 23;
  telnet.username = "admin";
  telnet.protocol = ProtocolTelnet{"User:", "Secret:"};
  telnet.login_rules = {{"r1", "User:", "admin", false}, {"r2", "Secret:", "", true}};
  telnet.os = OsKind::Freebsd;
  telnet.sidebar_tool = "history";
  telnet.directory_follow = true;
  telnet.backspace = BackspaceMode::ControlH;

  Host serial = host(5, "console", "/dev/ttyUSB0", 100, 7);
  // The table's port range of 1 to 65535 holds for serial rows too, so a port is needed even here.
  serial.port = 1;
  serial.no_password = true;
  serial.username = "pi";
  serial.protocol = SerialSettings{9600, 7, Parity::Even, 2, FlowControl::Hardware};
  serial.os = OsKind::Raspbian;
  serial.sidebar_tool = "tmux";
  serial.directory_follow = false;
  serial.sync_browsing = true;
  // The order decides which shape each row changes into. Row 1 swaps its proxy for jumps, row 4
  // turns from Telnet to serial, and row 5 from serial to SSH behind a proxy. Each update must set
  // the columns of the shape it leaves to NULL, or the table's CHECKs refuse the row.
  return {proxy, jump, command, telnet, serial};
}

TEST_F(RowRoundTripTest, EveryRecordComesBackAsWrittenAfterAnInsertAndAnUpdate) {
  check(RoundTrip<Group>{"group",
                         {{1, "web", 100, 3, false, "sync-g1", 11}, {2, "db", 101, 4, true, "sync-g2", 12}},
                         insert_group_row,
                         update_group_row,
                         by_id(&HostData::groups),
                         [](Group& g, const Group& was) { g.sync_id = was.sync_id; }});
  check(RoundTrip<Host>{"host", host_versions(), insert_host_row, update_host_row, find_host,
                        [](Host& h, const Host& was) {
                          // These five fields are expected to survive an update. Row 1, updated
                          // with the "db" version, must still have Debian and "files" while its
                          // address becomes 10.0.0.7. A field that update_host_row starts to write
                          // has to leave this list.
                          h.public_id = was.public_id;
                          h.os = was.os;
                          h.sidebar_tool = was.sidebar_tool;
                          h.directory_follow = was.directory_follow;
                          h.sync_browsing = was.sync_browsing;
                        }});
  // Going from Key to Agent must clear the key path, and going back must set it.
  check(RoundTrip<Credential>{"credential",
                              {{1, "kc1", "prod key", CredentialKind::Key, "alice", "/home/a/.ssh/id", 5, 21},
                               {2, "kc2", "agent", CredentialKind::Agent, "bob", {}, 6, 22}},
                              insert_credential_row,
                              update_credential_row,
                              by_id(&HostData::credentials),
                              [](Credential& c, const Credential& was) { c.keychain_id = was.keychain_id; }});
  // Row 2 turns from Remote into Dynamic and has to lose its target; row 3 turns from Dynamic into
  // Local and has to gain one.
  check(RoundTrip<Forward>{
      "forward",
      {{1, 100, "web", ForwardKind::Local, "127.0.0.1", 8080, ForwardTarget{"10.0.0.5", 80}, true, 2, "sync-f1", 31},
       {2, 101, "db", ForwardKind::Remote, "0.0.0.0", 15432, ForwardTarget{"db.internal", 5432}, false, 3, "sync-f2",
        32},
       {3, 100, "socks", ForwardKind::Dynamic, "localhost", 1080, std::nullopt, true, 4, "sync-f3", 33}},
      insert_forward_row,
      update_forward_row,
      by_id(&HostData::forwards),
      [](Forward& f, const Forward& was) { f.sync_id = was.sync_id; }});
  // The insert also serves as the update: the second call meets a row with the same primary key
  // and must replace its order and edit time, here 4 and 41 by 5 and 42.
  check(RoundTrip<Bookmark>{"bookmark",
                            {{100, Side::Remote, "/srv/www", 4, 41}, {101, Side::Local, "/home/me/work", 5, 42}},
                            insert_bookmark_row,
                            insert_bookmark_row,
                            find_bookmark,
                            [](Bookmark&, const Bookmark&) {}});
  check(RoundTrip<SnippetCategory>{"snippet category",
                                   {{1, "deploy", 100, 2, "sync-c1", 51}, {2, "debug", 101, 3, "sync-c2", 52}},
                                   insert_snippet_category_row,
                                   update_snippet_category_row,
                                   by_id(&HostData::snippet_categories),
                                   [](SnippetCategory& c, const SnippetCategory& was) { c.sync_id = was.sync_id; }});
  // The scope moves from group to host to every host. Row 1 must drop its group when it gains host
  // 101, since the table refuses a row with both.
  check(RoundTrip<Snippet>{"snippet",
                           {{1, 100, "restart", "systemctl restart web", ScopeGroup{100}, true, "sync-s1", 61, 2},
                            {2, 101, "logs", "journalctl -f", ScopeHost{101}, false, "sync-s2", 62, 3},
                            {3, std::nullopt, "uptime", "uptime", ScopeEveryHost{}, true, "sync-s3", 63, 4}},
                           insert_snippet_row,
                           update_snippet_row,
                           by_id(&HostData::snippets),
                           [](Snippet& s, const Snippet& was) { s.sync_id = was.sync_id; }});
  check(RoundTrip<AiProvider>{
      "assistant provider",
      {{1, "pub-ai1", "hosted", ProviderProtocol::OpenAi, "https://api.example/v1", {"large", "small"}, 2, 71, 200000},
       {2,
        "pub-ai2",
        "local",
        ProviderProtocol::OpenAiResponses,
        "http://127.0.0.1:8080",
        {"llama"},
        3,
        72,
        std::nullopt}},
      insert_ai_provider_row,
      update_ai_provider_row,
      by_id(&HostData::ai_providers),
      [](AiProvider& p, const AiProvider& was) { p.public_id = was.public_id; }});
  // Nothing is kept: apart from the id, an update replaces the whole record, so row 1 comes back
  // as "home", 3, true.
  check(RoundTrip<TerminalGroup>{"terminal group",
                                 {{1, "work", 2, false}, {2, "home", 3, true}},
                                 insert_terminal_group_row,
                                 update_terminal_group_row,
                                 by_id(&HostData::terminal_groups),
                                 [](TerminalGroup&, const TerminalGroup&) {}});
  check(RoundTrip<SavedTerminal>{
      "saved terminal",
      {{1, 100, "build", true, "make", "/src", 2}, {2, 101, "shell", false, "bash", "/tmp", 3}},
      insert_saved_terminal_row,
      update_saved_terminal_row,
      by_id(&HostData::saved_terminals),
      [](SavedTerminal&, const SavedTerminal&) {}});
}

}  // namespace
}  // namespace korvane::hosts
