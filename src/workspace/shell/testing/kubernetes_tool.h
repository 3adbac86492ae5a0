#pragma once

// The real window of a remote terminal with the Kubernetes tool shown, for the tests that
// click the tool and its dialogs as the user does: a loopback sshd whose host runs Debian's
// kubectl against the fake API server. What the controls send travels the program's own
// way to the workspace.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/panel.h"
#include "kubernetes/testing/details_state.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/kube_api.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "shared/testing/notices.h"
#include "kubernetes/testing/panel_watch.h"

namespace korvane::workspace::tool_testing {

using kubernetes::testing::state_of;
using shared::testing::visible_dialog;
using shared::testing::wait_for;

// The one on show: a page drawn anew leaves its old controls behind until they are deleted.
inline QWidget* shown(QWidget* root, const char* id) {
  QWidget* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(id)))
          if (w->isVisible() && w->isEnabled()) found = w;
        return found != nullptr;
      },
      10000);
  return found;
}

// With KORVANE_SHOTS_DIR set, the screen as it stands, as <name>.png there (never the build folder).
inline void shoot(const char* name) {
  const char* dir = std::getenv("KORVANE_SHOTS_DIR");
  if (!dir || !*dir) return;
  QCoreApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + ".png");
}

inline void click(QWidget* target) {
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->isVisible() && target->isEnabled()) << target->objectName().toStdString();
  QTest::mouseClick(target, Qt::LeftButton);
}

inline void click_tab(kubernetes::KubernetesDetails& details, const QString& label) {
  auto* tabs = ui::find_element<QTabBar>(&details, "k8s-detail-tabs");
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == label) return QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
  FAIL() << "no tab " << label.toStdString();
}

class KubernetesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    i18n::set_locale("en");
    app::shortcuts::init_shortcuts();
    fs::create_directories(bin_);
    fs::create_symlink(*testsupport::find_program("dash"), bin_ / "sh");
    fs::create_symlink(api_.kubectl(), bin_ / "kubectl");
    for (const char* p : {"gzip", "base64"}) fs::create_symlink(*testsupport::find_program(p), bin_ / p);
    api_.write_kubeconfig(kube_.path() / "config", {"it's", "本番"}, "it's");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "cluster";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_directory_follow(started.data, host_, false);
  }

  testsupport::SshdOptions options() const {
    auto o = quick_shell();
    o.extra_config.push_back("SetEnv PATH=" + bin_.string() + " KUBECONFIG=" + (kube_.path() / "config").string());
    return o;
  }

  // The workspace with the host's terminal connected, the tool not shown yet; with
  // `apply_settings` the settings reach the app-wide values as in the program.
  Workspace* connect(bool apply_settings = false) {
    built_ = build_test_workspace(data_.path(),
                                  R"({"local_terminal": {"shell": "/bin/sh"}, "sidebar_tools": {"kubernetes": true}})",
                                  false, {1400, 900}, apply_settings);
    Workspace* w = built_->workspace;
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                            app::RecordId{static_cast<std::uint64_t>(host_)})));
    EXPECT_NE(w->terminal_panel(1), nullptr);
    if (!w->terminal_panel(1)) return nullptr;
    auto& view = w->terminal_panel(1)->view();
    EXPECT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
        << server_.log();
    shared::testing::dismiss_all_notifications(w->window());
    return w;
  }

  // The tool shown over the host's terminal, its list of `kind` read.
  kubernetes::KubernetesPanel* open_panel(kubernetes::ResourceKind kind = kubernetes::ResourceKind::Pod,
                                          bool apply_settings = false) {
    Workspace* w = connect(apply_settings);
    if (!w) return nullptr;
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                            app::ToolChoice{settings::SidebarTool::Kubernetes})));
    kubernetes::KubernetesPanel* panel = nullptr;
    EXPECT_TRUE(wait_for([&] { return (panel = kubernetes_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
    if (!panel) return nullptr;
    EXPECT_TRUE(
        wait_for([&] { return !kubernetes::testing::loading(*panel) && kubernetes::testing::context(*panel); }));
    if (kind != kubernetes::ResourceKind::Pod) select_kind(*panel, kind);
    EXPECT_TRUE(wait_for([&] { return !kubernetes::testing::resources(*panel)->empty(); }))
        << kubernetes::testing::error(*panel).value_or("");
    return panel;
  }

  // The kind chosen as the panel's select sends it, the list read.
  static void select_kind(kubernetes::KubernetesPanel& panel, kubernetes::ResourceKind kind) {
    ui::dispatch_action(&panel, ui::ActionValue(app::make_action(
                                    app::ActionId::KubernetesAction,
                                    app::KubernetesCommand{app::KubernetesCommandKind::SelectKind, {}, int(kind)})));
    EXPECT_TRUE(
        wait_for([&] { return kubernetes::testing::kind(panel) == kind && !kubernetes::testing::loading(panel); }));
  }

  // A click on the row of `name`, as the user opens its details; the dialog once loaded.
  static kubernetes::KubernetesDetails* open_row(kubernetes::KubernetesPanel& panel, const std::string& name) {
    auto* list = ui::find_element<QListView>(&panel, "k8s-resources");
    const auto& rows = *kubernetes::testing::resources(panel);  // in the list's order: no search is typed
    for (int i = 0; i < int(rows.size()); ++i) {
      if (rows[std::size_t(i)].name != name) continue;
      const QRect cell = list->visualRect(list->model()->index(i, 0));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        QPoint(cell.left() + cell.width() / 3, cell.center().y()));
      break;
    }
    EXPECT_TRUE(wait_for(
        [&] {
          const kubernetes::KubernetesDetails* const shown = panel.details();
          return shown != nullptr && state_of(*shown).resource().name == name && visible_dialog("k8s-detail-dialog");
        },
        10000));
    kubernetes::KubernetesDetails* details = panel.details();
    if (details) {
      EXPECT_TRUE(wait_for([&] { return !state_of(*details).loading() && state_of(*details).resource_json(); }));
    }
    return details;
  }

  testsupport::TempDir data_{"korvane-kube-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::TempDir kube_{"korvane-kube"};
  std::filesystem::path bin_ = kube_.path() / "bin";
  testsupport::KubeApiServer api_;
  testsupport::SshdServer server_{options()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
  std::unique_ptr<TestWorkspace> built_;
};

}  // namespace korvane::workspace::tool_testing
