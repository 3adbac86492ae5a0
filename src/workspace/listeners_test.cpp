// The workspace's small reactions: the compose area's Enter, the recent-host row menu,
// and the hosts store's changes reaching the command-line server and the chrome.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/test_workspace.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "app/actions/action_binding.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/host_drafts.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/listeners.h"

namespace korvane::workspace {
namespace {

TEST(WorkspaceListeners, EnterSendsTheComposeTextShiftEnterDoesNot) {
  QWidget view;
  int sends = 0;
  ui::on_action(&view, app::full_name(app::ActionId::SendCompose), [&](const ui::ActionValue&) { ++sends; });
  const struct {
    ComposeEnter enter;
    int sends;
  } cases[] = {{{false, false}, 1}, {{true, false}, 1}, {{false, true}, 0}, {{true, true}, 0}};
  for (const auto& c : cases) {
    sends = 0;
    on_compose_enter(&view, c.enter);
    EXPECT_EQ(sends, c.sends) << "ctrl " << c.enter.ctrl << " shift " << c.enter.shift;
  }
}

TEST(WorkspaceListeners, ARecentRowHasItsHostsMenuWhileTheHostIsThere) {
  host::HostStore store{hosts::HostData{}};
  hosts::Id saved = 0, temporary = 0, gone = 0;
  store.update([&](hosts::HostData& d) {
    saved = *hosts::add_host(d, hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt));
    gone = *hosts::add_host(d, hosts::new_host_draft("10.0.0.2", 22, "me", true, std::nullopt));
    hosts::HostInput input;
    input.address = "10.0.0.3";
    temporary = *hosts::add_temporary_host(d, input);
    hosts::delete_host(d, gone);
  });
  QWidget dispatcher;
  const auto menu_size = [&](RecentRow row) {
    QMenu menu;
    menu.addAction("passed in");
    recent_host_menu(row, menu, store, &dispatcher);
    return menu.actions().size();
  };
  EXPECT_GT(menu_size({saved}), 1);
  EXPECT_GT(menu_size({temporary}), 1) << "a temporary host that is still open";
  EXPECT_EQ(menu_size({gone}), 1) << "a deleted host: the menu as it came";
  EXPECT_EQ(menu_size({std::nullopt}), 1) << "no saved host";
}

TEST(WorkspaceListeners, AHostStoreChangeRefreshesTheCommandLineServer) {
  testsupport::TempDir data("korvane-listeners");
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  std::vector<std::string> seen;
  w->cli_hosts_changed = [&] {
    for (const auto& h : w->hosts()->data().hosts) seen.push_back(h.name);
  };
  hosts::Id id = 0;
  w->hosts()->update([&](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
    draft.name = "old";
    id = *hosts::add_host(d, std::move(draft));
  });
  w->hosts()->update([&](hosts::HostData& d) {
    auto input = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
    input.name = "renamed";
    ASSERT_TRUE(hosts::save_host(d, id, std::move(input)));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"old", "renamed"}));
}

}  // namespace
}  // namespace korvane::workspace
