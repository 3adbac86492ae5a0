// The forwards page's rows without a window: the search, the row texts, the second line
// by status, the order and the empty states.
#include "forward/rows.h"

#include <gtest/gtest.h>

#include "forward/testing/failure_text.h"
#include "i18n/lookup.h"

namespace korvane::forward {
namespace {

// The protocol is left at its default, which makes this an SSH host. The empty-page test relies on
// that.
hosts::Host ssh_host(hosts::Id id, std::string name) {
  hosts::Host host;
  host.id = id;
  host.name = std::move(name);
  host.address = "10.0.0.1";
  return host;
}

// The host defaults to 1, which is "prod" in the sample, so only forwards on another host have to
// name one.
hosts::Forward forward(hosts::Id id, hosts::ForwardKind kind, std::string name, std::string bind, std::uint16_t port,
                       std::optional<hosts::ForwardTarget> target, hosts::Id host = 1) {
  hosts::Forward f;
  f.id = id;
  f.host_id = host;
  f.kind = kind;
  f.name = std::move(name);
  f.bind_host = std::move(bind);
  f.bind_port = port;
  f.target = std::move(target);
  return f;
}

// A local forward to db.internal through "prod", a remote one, a dynamic one through
// a quick connection, and one whose host is gone.
hosts::HostData sample() {
  hosts::HostData d;
  d.hosts.push_back(ssh_host(1, "prod"));
  d.temporary_hosts.push_back(ssh_host(50, "quick"));
  d.forwards.push_back(
      forward(1, hosts::ForwardKind::Local, "db", "127.0.0.1", 8080, hosts::ForwardTarget{"db.internal", 5432}));
  d.forwards.push_back(
      forward(2, hosts::ForwardKind::Remote, "", "0.0.0.0", 9000, hosts::ForwardTarget{"localhost", 3000}));
  d.forwards.push_back(forward(3, hosts::ForwardKind::Dynamic, "", "127.0.0.1", 1080, std::nullopt, 50));
  d.forwards.push_back(
      forward(4, hosts::ForwardKind::Local, "orphan", "127.0.0.1", 7000, hosts::ForwardTarget{"x.internal", 1}, 99));
  return d;
}

// Nothing is started through this manager, so every status is Stopped and only the search decides
// which ids come back. They come in the order of the sample.
std::vector<hosts::Id> ids_for(const hosts::HostData& d, std::string_view search) {
  ForwardManager manager([&]() -> const hosts::HostData& { return d; }, nullptr, [](std::function<void()>) {});
  std::vector<hosts::Id> out;
  for (const auto& row : visible_forward_rows(d, manager, search)) out.push_back(row.id);
  return out;
}

// The language is fixed first, since the kind's label is one of the fields searched and the
// English words below would not match in another language.
TEST(ForwardRows, TheSearchLooksAtNameSummaryKindAndHost) {
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  const auto d = sample();
  struct Case {
    const char* search;
    // The ids are compared as a whole list, so both a row too many and a wrong order fail. "PROD"
    // finds 1 and 2 through their host alone, and "socks" finds 3 through its summary, "SOCKS
    // 1080".
    std::vector<hosts::Id> ids;
  } cases[] = {
      {"   ", {1, 2, 3, 4}},                                   // blanks are no search
      {" DB ", {1}},                                           // db.internal:5432 and the name, trimmed and folded
      {"5432", {1}},         {"remote", {2}},                  // the kind's label
      {"8080 →", {1}},                                         // the summary shortens 127.0.0.1 to the port
      {"0.0.0.0:9000", {2}}, {"socks", {3}},  {"quick", {3}},  // a quick connection's host is found too
      {"PROD", {1, 2}},      {"nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_for(d, c.search), c.ids) << c.search;
  // The kind's label is that of the language shown.
  i18n::ThreadLocaleOverride ja(i18n::Locale::Ja);
  // No name, summary or host in the sample contains "remote", so the English word finds nothing
  // once the label is Japanese.
  EXPECT_EQ(ids_for(d, "remote"), std::vector<hosts::Id>{});
  EXPECT_EQ(ids_for(d, "リモート"), std::vector<hosts::Id>{2});
}

// The rows are checked by position, which works because they keep the order in which sample() adds
// the forwards. The size is asserted first, as the indexing below would otherwise run past the
// end.
TEST(ForwardRows, TitlesAndSubtitlesNameTheForwardItsKindAndHost) {
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  const auto d = sample();
  ForwardManager manager([&]() -> const hosts::HostData& { return d; }, nullptr, [](std::function<void()>) {});
  const auto rows = visible_forward_rows(d, manager, "");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].title, "db");
  EXPECT_EQ(rows[0].subtitle, "Local \u00b7 8080 \u2192 db.internal:5432 \u00b7 prod");
  EXPECT_EQ(rows[1].title, "0.0.0.0:9000 \u2190 localhost:3000");
  EXPECT_EQ(rows[1].subtitle, "Remote \u00b7 prod");
  EXPECT_EQ(rows[2].title, "SOCKS 1080");
  EXPECT_EQ(rows[2].subtitle, "Dynamic \u00b7 quick");
  // Host 99 is in neither list of hosts, so its name is empty and the subtitle ends right after
  // the separator.
  EXPECT_EQ(rows[3].subtitle, "Local \u00b7 7000 \u2192 x.internal:1 \u00b7 ") << "its host is gone";
  EXPECT_EQ(rows[3].status, ForwardStatus(status::Stopped{})) << "one the manager never saw";
}

// One row is reused for all cases, with a fixed subtitle and a new status and notice each time. A
// result that shows the subtitle therefore means that neither of the two was found worth showing.
TEST(ForwardRows, TheSecondLineSaysTheMostUsefulFactNow) {
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  ForwardRowData row;
  row.subtitle = "Local \u00b7 prod";
  // The notice "refused" comes with four statuses: it shows while running or connecting, but gives
  // way to a reconnect and to a failure. The stopped case carries the notice "old", which must
  // stay hidden.
  struct Case {
    ForwardStatus status;
    std::optional<std::string> notice;
    DetailLine line;
  } cases[] = {
      {status::Stopped{}, "old", {"Local \u00b7 prod", DetailTone::Muted, false}},
      {status::Running{3}, std::nullopt, {"Local \u00b7 prod", DetailTone::Muted, false}},
      {status::Running{3}, "refused", {"refused", DetailTone::Warning, true}},
      {status::Connecting{}, "refused", {"refused", DetailTone::Warning, true}},
      {status::Reconnecting{2, 5}, "refused", {"Connection lost, reconnecting (2/5)", DetailTone::Warning, true}},
      {status::Failed{testing::failure_text("Port 8080 on this computer is already in use")},
       "refused",
       {"Port 8080 on this computer is already in use", DetailTone::Danger, true}},
  };
  for (const auto& c : cases) {
    row.status = c.status;
    row.notice = c.notice;
    const auto got = detail_line(row);
    // The three parts are compared one by one, so a failure names the part that differs, and the
    // status text tells which case it was.
    EXPECT_EQ(got.text, c.line.text) << status_text(c.status);
    EXPECT_EQ(got.tone, c.line.tone) << status_text(c.status);
    EXPECT_EQ(got.wraps, c.line.wraps) << status_text(c.status);
  }
}

// One set of data grows step by step, so each change of the answer comes from what was just added.
TEST(ForwardRows, TheEmptyPageCountsOnlySavedSshHosts) {
  hosts::HostData d;
  EXPECT_EQ(empty_page(d), EmptyPage::NoSshHosts);
  // This host does speak SSH, but it is a temporary one and must not count. The saved host added
  // next is Telnet, so it must not count either, and the answer stays NoSshHosts.
  d.temporary_hosts.push_back(ssh_host(50, "quick"));
  auto telnet = ssh_host(2, "switch");
  telnet.protocol = hosts::ProtocolTelnet{};
  d.hosts.push_back(telnet);
  EXPECT_EQ(empty_page(d), EmptyPage::NoSshHosts);
  d.hosts.push_back(ssh_host(1, "prod"));
  EXPECT_EQ(empty_page(d), EmptyPage::NoForwards);
  // As soon as one forward exists the answer is NoMatches, whatever the hosts are.
  d.forwards.push_back(forward(1, hosts::ForwardKind::Dynamic, "", "127.0.0.1", 1080, std::nullopt));
  EXPECT_EQ(empty_page(d), EmptyPage::NoMatches);
}

}  // namespace
}  // namespace korvane::forward
