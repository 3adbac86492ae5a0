// A user's road through the hosts panel on a real workspace: a new group from its dialog,
// a host in it, a double click that connects to the loopback sshd, a command and its
// output, a drag that reorders, the order found again after a restart, and the tab closed.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "terminal/qt/terminal_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>

#include "app/startup/data_dir.h"
#include "host/host_panel.h"
#include "host/host_tree_model.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"
#include "host/testing/host_panel_rows.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

struct Window {
  QWidget window;
  Workspace* workspace = nullptr;
};

std::unique_ptr<Window> open_window(const fs::path& data) {
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.string());
  auto loaded = startup::load_startup_settings();
  auto w = std::make_unique<Window>();
  w->window.resize(1000, 640);
  w->workspace =
      build_workspace({data, loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &w->window);
  w->workspace->resize(1000, 640);
  w->window.show();
  QApplication::processEvents();
  return w;
}

std::string text_of(terminal::TerminalView& view) {
  auto content = view.engine().visible_content();
  std::string out;
  for (auto& cell : content.cells) out += cell.text.empty() ? " " : cell.text;
  return out;
}

// The panel's rows as "label@depth", in order.
std::vector<std::string> rows_of(host::HostPanel& panel) {
  std::vector<std::string> out;
  for (const auto& row : host::testing::host_rows(panel)) out.push_back(row.label + "@" + std::to_string(row.depth));
  return out;
}

int row_named(host::HostPanel& panel, const std::string& label) {
  const auto& rows = host::testing::host_rows(panel);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].label == label) return static_cast<int>(i);
  return -1;
}

TEST(HostsPanelUi, GroupHostConnectReorderRestartAndClose) {
  i18n::set_locale("en");
  testsupport::SshdServer server(quick_shell());
  testsupport::TempDir data("korvane-hosts-ui");
  testsupport::TempDir home("korvane-hosts-ui-home");
  fs::create_directories(home.path() / ".ssh");
  fs::copy_file(server.client_key(), home.path() / ".ssh" / "id_ed25519");
  fs::permissions(home.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", home.path().string());

  {
    auto w = open_window(data.path());
    host::HostPanel& panel = *w->workspace->host_panel();

    // A group, from the panel's button and the group dialog.
    QTest::mouseClick(ui::find_element<shared::IconButton>(&panel, "new-group"), Qt::LeftButton);
    shared::Dialog* dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = w->workspace->findChild<shared::Dialog*>("group-dialog")); }, 3000));
    auto* name = ui::find_element<shared::TextInput>(dialog, "group-name");
    QTest::keyClicks(name, "prod");
    QTest::mouseClick(ui::find_element<shared::Button>(dialog, "commit"), Qt::LeftButton);
    ASSERT_EQ(rows_of(panel), (std::vector<std::string>{"prod@0"}));
    const hosts::Id group = w->workspace->hosts()->data().groups.at(0).id;

    // Two hosts in it, saved as the host editor saves them.
    w->workspace->hosts()->update([&](hosts::HostData& d) {
      for (const char* host_name : {"alpha", "beta"}) {
        auto draft = hosts::new_host_draft("127.0.0.1", server.port(), server.user(), true, group);
        draft.name = host_name;
        ASSERT_TRUE(hosts::add_host(d, std::move(draft)));
      }
    });
    ASSERT_EQ(rows_of(panel), (std::vector<std::string>{"prod@0", "alpha@1", "beta@1"}));

    // A double click on the host connects it in a terminal tab.
    auto* tree = host::testing::tree(panel);
    const QRect alpha = tree->visualRect(host::testing::model(panel)->index(row_named(panel, "alpha"), 0));
    // As the system delivers one: a click, then the double click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, alpha.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, alpha.center());
    auto* tab = w->workspace->terminal_panel(1);
    ASSERT_NE(tab, nullptr);
    auto& view = tab->view();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
        << text_of(view) << server.log();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text_of(view).find("$ ") != std::string::npos || text_of(view).find("# ") != std::string::npos; },
        150000))
        << text_of(view);
    EXPECT_TRUE(host::testing::model(panel)
                    ->data(host::testing::model(panel)->index(row_named(panel, "alpha"), 0), Qt::FontRole)
                    .isValid())
        << "the host of the tab in front is marked";
    view.setFocus();
    QTest::keyClicks(&view, "echo remote-$((40+2))");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("remote-42") != std::string::npos; }, 20000))
        << text_of(view);

    // Dragging beta above alpha: the drag value of beta's row dropped between prod and alpha.
    auto* model = host::testing::model(panel);
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(row_named(panel, "beta"), 0)}));
    ASSERT_TRUE(model->canDropMimeData(dragged.get(), Qt::MoveAction, row_named(panel, "alpha"), 0, {}));
    model->dropMimeData(dragged.get(), Qt::MoveAction, row_named(panel, "alpha"), 0, {});
    EXPECT_EQ(rows_of(panel), (std::vector<std::string>{"prod@0", "beta@1", "alpha@1"}));
    EXPECT_EQ(panel.selected(),
              (hosts::HostNode{hosts::HostNodeKind::Host, host::testing::host_rows(panel)[1].node.id}));

    // The tab's close button closes it: nothing of it is left to ask about.
    QTest::mouseClick(ui::find_element<QWidget>(w->workspace, "close-terminal-1"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->workspace->terminal_panel(1) == nullptr; }, 3000));
    EXPECT_TRUE(w->workspace->dock()->panels().empty());
  }

  // The next start finds the order the drag left.
  auto again = open_window(data.path());
  EXPECT_EQ(rows_of(*again->workspace->host_panel()), (std::vector<std::string>{"prod@0", "beta@1", "alpha@1"}));
}

}  // namespace
}  // namespace korvane::workspace
