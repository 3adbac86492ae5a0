/*
 * Builds host data in memory, exports it and compares the result with exact strings, counts or the
 * aliases and groups parsed back out of the text. The tests of the text and of the file names are
 * plain function calls. The two save tests need the Qt event loop, because the outcome of a write
 * is delivered on the UI thread, so they pump events until a toast or the file turns up. The
 * current locale is shared by all tests in the process: those that switch it set zh-CN again at
 * their end.
 */
#include "host/export.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/atomic_file.h"
#include "hosts/data/group_paths.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "shared/testing/notices.h"

namespace korvane::host {
namespace {

// A host with a user but no port set. The expected texts show what follows from that: a User line
// and no Port line, unless a test changes the field afterwards.
hosts::HostInput ssh(std::string name, std::string address, std::optional<hosts::Id> group = {}) {
  hosts::HostInput in;
  in.name = std::move(name);
  in.address = std::move(address);
  in.username = "root";
  in.group_id = group;
  return in;
}

// Takes the wording from the same translation keys as the expected export, so the full-text
// comparisons don't depend on which locale is current.
std::string header(const std::string& date) {
  return "# " + i18n::localize("host.export.header.title", {{"date", date}}).toStdString() + "\n# " +
         i18n::localize("host.export.header.contents").toStdString() + "\n";
}

// The aliases of the Host lines and the group each "# Korvane group:" line gives them, read
// as the import reads them: the comment belongs to the Host line above it.
std::vector<std::pair<std::string, std::string>> hosts_and_groups(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::string marker = "# Korvane group:";
    // The blank after "Host" and the match at the line's start keep the indented HostName lines
    // out.
    if (line.starts_with("Host ")) {
      out.emplace_back(line.substr(5), "");
    } else if (const auto m = line.find(marker); m != std::string::npos && line.find_first_not_of(' ') == m) {
      // The extra 1 skips the blank after the colon: with an indent of two the marker starts at 2
      // and is 16 long, so the path starts at 19. A marker above the first Host line belongs to no
      // host and is passed over.
      if (!out.empty()) out.back().second = line.substr(m + marker.size() + 1);
    }
  }
  return out;
}

TEST(SshConfigExport, WritesSshHostsWithTheirGroupsAndTheirJumpHostsAfterThem) {
  hosts::HostData d = hosts::empty_hosts_data();
  // The blanks around this name must not show up in the path, which is expected as "Servers/Prod".
  const hosts::Id servers = hosts::add_group(d, " Servers ", std::nullopt);
  const hosts::Id prod = hosts::add_group(d, "Prod", servers);
  const hosts::Id other = hosts::add_group(d, "other", std::nullopt);
  // The blank and the percent sign in the key path make the export quote the value and double the
  // percent sign.
  const hosts::Id key = hosts::add_credential(
      d, *hosts::normalize_credential({"deploy", "deploy", "/keys/my id%1", hosts::CredentialKind::Key}));
  const hosts::Id jump = *hosts::add_host(d, ssh("bastion", "10.0.0.1", other));
  // This host sets everything that gets a line of its own: a port, a user, a key and a jump host.
  auto w = ssh("Web 1", "10.0.0.5", prod);
  w.port = 2222;
  w.username = "deploy";
  w.credential_id = key;
  w.route = hosts::RouteJump{{jump}};
  hosts::add_host(d, w);
  // The same name again, so the alias gets a number: "Web 1" becomes Web-1 and this one Web-1-2.
  // Its empty user must leave out the User line instead of writing an empty one.
  auto second = ssh("Web 1", "w2.example", prod);
  second.username = "";
  hosts::add_host(d, second);
  auto proxied = ssh("behind", "b.example", servers);
  proxied.route = hosts::RouteProxy{hosts::ProxyKind::Socks5, "10.1.1.1", 1080, std::nullopt};
  hosts::add_host(d, proxied);
  auto telnet = ssh("switch", "sw.example", prod);
  telnet.protocol = hosts::ProtocolTelnet{};
  hosts::add_host(d, telnet);

  auto all = export_ssh_config(d, std::nullopt, "2026-12-19");
  // The four are bastion, both "Web 1" hosts and behind. The proxied host counts as written too,
  // while the telnet host only shows up in left_out. Bastion comes first in the store, so it keeps
  // that place here and is not repeated as a jump host.
  EXPECT_EQ(all.written, 4u);
  EXPECT_EQ(all.left_out, 1u);
  EXPECT_EQ(all.proxied, 1u);
  const std::string socks = i18n::localize("host.export.proxy.socks5", {{"address", "10.1.1.1:1080"}}).toStdString();
  const std::string web_block =
      "\nHost Web-1\n  # Korvane group: Servers/Prod\n  HostName 10.0.0.5\n  Port 2222\n  User deploy\n"
      "  IdentityFile \"/keys/my id%%1\"\n  ProxyJump bastion\n"
      "\nHost Web-1-2\n  # Korvane group: Servers/Prod\n  HostName w2.example\n";
  EXPECT_EQ(all.text, header("2026-12-19") +
                          "\nHost bastion\n  # Korvane group: other\n  HostName 10.0.0.1\n  User root\n" + web_block +
                          "\nHost behind\n  # Korvane group: Servers\n  HostName b.example\n  User root\n  # " + socks +
                          "\n");

  // The group's hosts first, then the jump host from elsewhere that one of them needs.
  auto group = export_ssh_config(d, prod, "2026-12-19");
  // Both "Web 1" hosts plus bastion: a jump host pulled in from another group counts as written.
  // The host "behind" sits in the parent group Servers and stays out, and the telnet host of Prod
  // is still counted as left out.
  EXPECT_EQ(group.written, 3u);
  EXPECT_EQ(group.left_out, 1u);
  EXPECT_EQ(group.text, header("2026-12-19") + web_block +
                            "\nHost bastion\n  # Korvane group: other\n  HostName 10.0.0.1\n  User root\n");
}

TEST(SshConfigExport, GivesEveryHostAnAliasOfItsOwn) {
  struct Case {
    std::string name, address, alias;
  };
  // The order matters, since a number depends on the aliases given before. The last name, "web-2",
  // is already taken by the second "web" and so becomes web-2-2. Blanks and special characters
  // turn into single dashes inside a name and vanish at its ends; a name with nothing left falls
  // back to the address, and without an address to "host".
  const std::vector<Case> cases = {
      {"web", "a", "web"},
      {"web", "b", "web-2"},
      {"web", "c", "web-3"},
      {" a  b ", "d", "a-b"},
      {" !# ", "e.example", "e.example"},
      {"x\n  ProxyCommand evil", "f", "x-ProxyCommand-evil"},
      {"-*db,'1'?-", "g", "db-1"},
      {"", "", "host"},
      {"東京 サーバ", "h", "東京-サーバ"},
      {"web-2", "i", "web-2-2"},
  };
  hosts::HostData d = hosts::empty_hosts_data();
  // Straight into the list: the store would refuse a host without an address.
  for (const Case& c : cases) {
    // The list has already grown when the id is taken from its size, so the ids run from 1 upwards
    // without a repeat.
    hosts::Host& host = d.hosts.emplace_back();
    host.id = static_cast<hosts::Id>(d.hosts.size());
    host.name = c.name;
    host.address = c.address;
  }
  const auto seen = hosts_and_groups(export_ssh_config(d, std::nullopt, "today").text);
  // Must hold before the loop, which pairs the aliases with the cases by position. It also fails
  // if a name with a line break manages to add a Host line.
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(seen[i].first, cases[i].alias) << cases[i].name;
}

TEST(SshConfigExport, TheWrittenExportSaysItsCountAsTitleAndJoinsItsSentencesByLanguage) {
  // Three written and one left out, so that the title needs the plural text and the second
  // sentence the singular one.
  const SshConfigExport result{"", 3, 1, 0};
  i18n::set_locale("en");
  ExportDone done = export_done_texts(result, "/tmp/k.conf");
  EXPECT_EQ(done.title, i18n::localize("host.export.done.other", {{"count", "3"}}));
  EXPECT_EQ(done.message, i18n::localize("host.export.saved_to", {{"path", "/tmp/k.conf"}}) + " " +
                              i18n::localize("host.export.left_out.one", {{"count", "1"}}));
  // Sentences in these languages follow each other without a blank, so a "。" with a blank after it
  // means that the English way of joining was used.
  for (const char* locale : {"ja", "zh-CN"}) {
    i18n::set_locale(locale);
    done = export_done_texts(result, "/tmp/k.conf");
    EXPECT_FALSE(done.title.isEmpty()) << locale;
    EXPECT_FALSE(done.message.contains(QStringLiteral("。 "))) << locale << ": " << done.message.toStdString();
    EXPECT_TRUE(done.message.startsWith(i18n::localize("host.export.saved_to", {{"path", "/tmp/k.conf"}}))) << locale;
  }
  i18n::set_locale("zh-CN");
}

TEST(SshConfigExport, SuggestsAFileNameFromTheGroup) {
  hosts::HostData d = hosts::empty_hosts_data();
  // Unlike in an alias, each blank inside the name becomes a dash of its own: " a  b " gives a--b
  // here but a-b as a Host alias. A name with nothing usable left gives the same file name as no
  // group at all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Prod", "korvane-Prod.conf"},    {" a  b ", "korvane-a--b.conf"}, {"x/y:z", "korvane-x-y-z.conf"},
      {"\"*?\"", "korvane-hosts.conf"}, {"   ", "korvane-hosts.conf"},   {"東京", "korvane-東京.conf"},
  };
  for (const auto& [name, file] : cases)
    EXPECT_EQ(export_file_name(d, hosts::add_group(d, name, std::nullopt)), file) << name;
  EXPECT_EQ(export_file_name(d, std::nullopt), "korvane-hosts.conf");
  // An id that no group has falls back to the general name instead of failing.
  EXPECT_EQ(export_file_name(d, hosts::Id{999}), "korvane-hosts.conf");
}

TEST(SshConfigExport, ReadsBackIntoTheSameGroups) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id a = hosts::add_group(d, "a", std::nullopt);
  const hosts::Id b = hosts::add_group(d, "b", a);
  const hosts::Id c = hosts::add_group(d, "c", std::nullopt);
  // Nested, top-level and ungrouped hosts are mixed, so a group comment that slipped to a
  // neighbouring block would be noticed. The names are plain words that the export keeps as
  // aliases, which the lookup by name below relies on.
  for (auto [name, group] : std::vector<std::pair<std::string, std::optional<hosts::Id>>>{
           {"one", b}, {"two", std::nullopt}, {"three", a}, {"four", c}, {"five", std::nullopt}, {"six", b}})
    hosts::add_host(d, ssh(name, name + ".example", group));

  for (const auto& [alias, path] : hosts_and_groups(export_ssh_config(d, std::nullopt, "today").text)) {
    const hosts::Host* host = nullptr;
    for (const auto& h : d.hosts)
      if (h.name == alias) host = &h;
    ASSERT_TRUE(host) << alias;
    // No group comment was found for this alias, which is right only for a host without a group.
    if (path.empty()) {
      EXPECT_FALSE(host->group_id) << alias;
      continue;
    }
    const auto resolved = hosts::resolve_group_path(d, path);
    ASSERT_TRUE(resolved.has_value()) << alias << " " << path;
    // The path has to lead to the very group the host is in, not just to some group with the same
    // last name.
    EXPECT_EQ(*resolved, hosts::GroupTarget{hosts::ExistingGroup{*host->group_id}}) << alias << " " << path;
  }
}

TEST(SshConfigExport, NamesAndCommandsCannotStartSettingsOfTheirOwn) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id g = hosts::add_group(d, "a\nHost *", std::nullopt);
  // Name, group, user and command each carry a line break followed by something that would read as
  // a setting if the break were written out.
  auto h = ssh("x\n  ProxyCommand evil", "h.example", g);
  h.username = "we ird\nUser root";
  h.route = hosts::RouteProxyCommand{"nc %h %p\nHost *"};
  hosts::add_host(d, h);
  const auto out = export_ssh_config(d, std::nullopt, "today");
  std::size_t settings = 0;
  // Visits the line after each line break, so the very first header line is not looked at. After
  // the final break the rest is empty and counts as nothing.
  for (std::size_t at = 0; (at = out.text.find('\n', at)) != std::string::npos; ++at) {
    const std::string_view line = std::string_view(out.text).substr(at + 1, out.text.find('\n', at + 1) - at - 1);
    if (line.starts_with("Host ") || (line.starts_with("  ") && !line.starts_with("  #"))) ++settings;
  }
  EXPECT_EQ(settings, 4u) << out.text;  // Host, HostName, User, ProxyCommand and nothing else
  // The line break has become a blank, and the value is quoted because it now contains blanks.
  EXPECT_NE(out.text.find("  User \"we ird User root\"\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("  # Korvane group: a Host *\n"), std::string::npos) << out.text;
}

// The toast that a save ends with, once the write has come back to the UI thread.
const shared::Notification* outcome_of(QWidget& window) {
  // Events have to be processed within the wait, or the result of the write would never reach the
  // window. Stays null if no toast appears before the wait ends. The pointer refers to what the
  // toast holds, so it is read while the window still exists.
  const shared::Notification* seen = nullptr;
  testsupport::wait_until([&] {
    QCoreApplication::processEvents();
    const auto toasts = shared::testing::toasts(shared::notification_area(&window));
    if (!toasts.empty()) seen = &toasts.back()->notification();
    return seen != nullptr;
  });
  return seen;
}

TEST(SshConfigExportSave, ReplacesAnExistingFileOrTellsTheSystemsReasonOnce) {
  i18n::set_locale("en");
  testsupport::TempDir dir("korvane-export-save");
  const SshConfigExport result{"Host a\n", 1, 0, 0};
  const auto existing = dir.write("old.conf", "Host old\n");
  // The folder "gone" is never created, so opening the file fails with ENOENT, whose text the
  // error message must carry.
  const auto missing = dir.path() / "gone" / "k.conf";
  struct Case {
    std::filesystem::path path;
    shared::NotificationKind kind;
    QString message;
    bool saved;
  };
  const Case cases[] = {
      {existing, shared::NotificationKind::Success, export_done_texts(result, existing).message, true},
      {missing, shared::NotificationKind::Error,
       i18n::localize("host.export.failed", {{"path", missing.string()}, {"error", std::strerror(ENOENT)}}), false},
  };
  for (const Case& c : cases) {
    // A new window for each case, so a toast of the case before cannot be taken for this one's.
    QWidget window;
    bool saved = false;
    save_ssh_config_export(result, c.path, &window, [&] { saved = true; });
    const shared::Notification* told = outcome_of(window);
    ASSERT_NE(told, nullptr) << c.path;
    EXPECT_EQ(told->kind, c.kind) << c.path;
    EXPECT_EQ(told->message, c.message) << c.path;
    // The callback must have run by the time the success toast is seen, and must not run after a
    // failure.
    EXPECT_EQ(saved, c.saved) << c.path;
  }
  EXPECT_EQ(base::read_file(existing).value_or(""), result.text);
  i18n::set_locale("zh-CN");
}

TEST(SshConfigExportSave, AWindowGoneBeforeTheWriteEndsStillGetsTheFileButNoWord) {
  testsupport::TempDir dir("korvane-export-gone");
  const auto path = dir.path() / "k.conf";
  // Declared outside the block because the callback refers to it and could outlive the window.
  bool saved = false;
  {
    // The window is destroyed at the end of this block before any events are processed, so the
    // outcome cannot have been delivered to it.
    QWidget window;
    save_ssh_config_export({"Host a\n", 1, 0, 0}, path, &window, [&] { saved = true; });
  }
  // With no window there is no toast to wait for, so the file's contents tell when the write has
  // ended.
  EXPECT_TRUE(testsupport::wait_until([&] {
    QCoreApplication::processEvents();
    return base::read_file(path).value_or("") == "Host a\n";
  }));
  // One more pass gives a callback that was still queued the chance to run before the check that
  // it did not.
  QCoreApplication::processEvents();
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace korvane::host
