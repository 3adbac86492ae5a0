// The dialogs the workspace opens for its actions, clicked as the user does in the real
// window: what each one sends or saves reaches the workspace's own parts (the hosts store,
// the remote host's processes), not only the dialog.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/test_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "docker/docker_login.h"
#include "docker/docker_panel.h"
#include "forward/manager.h"
#include "forward/qt/forward_panel.h"
#include "forward/qt/forward_row_delegate.h"
#include "processes/process_panel.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "testsupport/dockerd.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

shared::Dialog* shown_dialog(const char* id) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == id) return d;
  return nullptr;
}

bool wait_for(const std::function<bool()>& done, int ms = 30000) {
  return QTest::qWaitFor(done, ms);
}

template <typename T = QWidget>
T* element(QWidget* root, const char* id) {
  return root ? root->findChild<T*>(QString::fromLatin1(id)) : nullptr;
}

void click(QWidget* target) {
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(wait_for([&] { return target->isVisible() && target->isEnabled(); }, 10000))
      << target->objectName().toStdString();
  QTest::mouseClick(target, Qt::LeftButton);
}

void type_into(QWidget* root, const char* id, const QString& text) {
  auto* input = element<shared::TextInput>(root, id);
  ASSERT_NE(input, nullptr) << id;
  input->setFocus();
  input->selectAll();
  QTest::keyClick(input, Qt::Key_Backspace);
  QTest::keyClicks(input, text);
}

// A dialog the workspace opens for an action, what the user does in it, and what the
// workspace holds once it is done.
struct DialogCase {
  const char* name;
  app::ActionId opens;
  const char* dialog;
  std::function<void(shared::Dialog&)> fill;
  std::function<bool(Workspace&)> reached;
};

class WorkspaceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    app::shortcuts::init_shortcuts();
    fs::create_directories(home_.path() / ".ssh");
    std::ofstream(home_.path() / ".ssh" / "config")
        << "Host web\n  HostName 10.0.0.5\n  User deploy\nHost db\n  HostName db.lan\n  Port 2222\n";
  }
  testsupport::TempDir data_{"korvane-dialogs-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
};

TEST_F(WorkspaceDialogs, WhatEachDialogSavesReachesTheWorkspace) {
  const auto host_named = [](Workspace& w, const char* name) {
    for (const auto& h : w.hosts()->data().hosts)
      if (h.name == name) return true;
    return false;
  };
  const DialogCase cases[] = {
      {"import from the OpenSSH configuration", app::ActionId::ImportSshConfig, "import-dialog", [](shared::Dialog&) {},
       [&](Workspace& w) {
         return w.hosts()->data().hosts.size() == 2 && host_named(w, "web") && host_named(w, "db");
       }},
      {"a new assistant service", app::ActionId::NewAiProvider, "provider-dialog",
       [](shared::Dialog& d) {
         type_into(&d, "provider-name", "Local");
         type_into(&d, "provider-base-url", "http://127.0.0.1:9/v1");
         click(element(&d, "provider-add-model"));
         ASSERT_TRUE(wait_for([&] { return element(&d, "provider-model-0") != nullptr; }, 5000));
         type_into(&d, "provider-model-0", "m1");
       },
       [](Workspace& w) {
         for (const auto& p : w.hosts()->data().ai_providers)
           if (p.name == "Local" && p.base_url == "http://127.0.0.1:9/v1" && p.models == std::vector<std::string>{"m1"})
             return true;
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
    Workspace* w = built->workspace;
    ASSERT_TRUE(ui::dispatch_action(w, ui::ActionValue(app::make_action(c.opens)))) << "the workspace takes it";
    ASSERT_TRUE(wait_for([&] { return shown_dialog(c.dialog) != nullptr; }, 10000));
    QPointer<shared::Dialog> dialog = shown_dialog(c.dialog);
    ASSERT_NO_FATAL_FAILURE(c.fill(*dialog));
    click(element(dialog, "commit"));
    EXPECT_TRUE(wait_for([&] { return !dialog || !dialog->isVisible(); }, 10000));
    EXPECT_TRUE(wait_for([&] { return c.reached(*w); }, 10000));
    built.reset();
    fs::remove_all(data_.path());
    fs::create_directories(data_.path());
  }
}

// The forward list's buttons, keys, switch, double click and menu, each reaching the
// workspace: its dialogs open, and a forward asked to start leaves the stopped state (its
// host's port is closed, so none gets further).
TEST_F(WorkspaceDialogs, TheForwardListsControlsReachTheWorkspace) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  w->chrome().show_sidebar_page(SidebarPage::Forwards);
  forward::ForwardPanel* panel = nullptr;
  for (QWidget* child : w->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<forward::ForwardPanel*>(child)) panel = found;
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(w->forwards(), nullptr);
  const auto opens = [](const char* id) {
    if (!wait_for([&] { return shown_dialog(id) != nullptr; }, 10000)) return false;
    QPointer<shared::Dialog> dialog = shown_dialog(id);
    dialog->cancel();
    return wait_for([&] { return !dialog || !dialog->isVisible(); }, 5000);
  };
  click(element(panel, "forward-empty-new-host"));
  EXPECT_TRUE(opens("host-dialog")) << "no SSH host yet";

  const hosts::Id host = w->hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", testsupport::free_loopback_port(), "me", true, std::nullopt);
    draft.name = "prod";
    return *hosts::add_host(d, draft);
  });
  click(element(panel, "forward-empty-new"));
  EXPECT_TRUE(opens("forward-dialog"));
  click(element(panel, "new-forward"));
  EXPECT_TRUE(opens("forward-dialog"));

  const auto add = [&](const char* name) {
    return w->hosts()->update([&](hosts::HostData& d) {
      hosts::ForwardDraft draft{
          hosts::ForwardTarget{"127.0.0.1", 1}, "127.0.0.1", testsupport::free_loopback_port(), host, name, {}, false};
      return *hosts::add_forward(d, draft);
    });
  };
  const hosts::Id by_switch = add("switch"), by_key = add("key"), by_hidden = add("hidden"), by_click = add("click"),
                  by_menu = add("menu");
  const auto stopped = [&](hosts::Id id) {
    return std::holds_alternative<forward::status::Stopped>(w->forwards()->status(id));
  };
  auto* list = element<shared::ListView>(panel, "forward-list");
  ASSERT_NE(list, nullptr);
  const auto cell = [&](hosts::Id id) {
    const auto& rows = panel->rows();
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[std::size_t(i)].id == id) return list->visualRect(list->model()->index(i, 0));
    return QRect();
  };
  const auto body = [&](hosts::Id id) { return cell(id).center() - QPoint(cell(id).width() / 4, 0); };

  // The switch starts its forward without selecting it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    forward::ForwardRowDelegate::switch_rect(cell(by_switch)).center());
  EXPECT_TRUE(wait_for([&] { return !stopped(by_switch); }, 5000));
  // Enter starts the selected one.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_key));
  ASSERT_EQ(panel->selected(), by_key);
  w->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(wait_for([&] { return !stopped(by_key); }, 5000));
  // A selection the search hides still takes Enter.
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next press is a click of its own
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_hidden));
  ASSERT_EQ(panel->selected(), by_hidden);
  auto* search = element<shared::TextInput>(panel, "forward-search");
  search->setText("switch");
  ASSERT_EQ(panel->rows().size(), 1U);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(wait_for([&] { return !stopped(by_hidden); }, 5000));
  search->clear();
  // A click only selects; a double click starts.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_click));
  EXPECT_EQ(panel->selected(), by_click);
  QCoreApplication::processEvents();
  EXPECT_TRUE(stopped(by_click));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, body(by_click));
  EXPECT_TRUE(wait_for([&] { return !stopped(by_click); }, 5000));

  // The row's menu: Start, Edit, Delete.
  const auto choose = [&](const char* item) {
    std::unique_ptr<shared::Menu> menu(panel->build_context_menu(by_menu));
    for (QAction* action : menu->actions())
      if (action->objectName() == item) action->trigger();
  };
  choose("forward-menu-start");
  EXPECT_TRUE(wait_for([&] { return !stopped(by_menu); }, 5000));
  choose("forward-menu-edit");
  EXPECT_TRUE(opens("forward-dialog"));
  choose("forward-menu-delete");
  ASSERT_TRUE(wait_for([] { return shown_dialog("forward-delete-dialog") != nullptr; }, 10000));
  click(element(shown_dialog("forward-delete-dialog"), "confirm"));
  EXPECT_TRUE(wait_for(
      [&] {
        const auto& forwards = w->hosts()->data().forwards;
        return std::ranges::none_of(forwards, [&](const hosts::Forward& f) { return f.id == by_menu; });
      },
      5000));
}

class ProcessTool : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "here";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_os(started.data, host_, hosts::OsKind::Debian);
    hosts::set_host_directory_follow(started.data, host_, false);
  }

  testsupport::SshdServer server_{quick_shell()};
  testsupport::TempDir data_{"korvane-processes-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

// The details window's End asks, and once confirmed the host's process ends.
TEST_F(ProcessTool, TheDetailsEndReachesTheHost) {
  testsupport::ChildProcess sleeper({*testsupport::find_program("sleep"), "600"});
  const auto pid = static_cast<std::uint32_t>(sleeper.pid());
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  ASSERT_NE(w->terminal_panel(1), nullptr);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
      << server_.log();
  shared::notification_area(w->window())->dismiss_all();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                          app::ToolChoice{settings::SidebarTool::Processes})));
  processes::ProcessPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = process_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  ASSERT_TRUE(wait_for([&] { return panel->process_entry_of(pid).has_value(); }));
  // As the row's details entry sends it.
  ui::dispatch_action(panel, ui::ActionValue(app::make_action(app::ActionId::ShowProcess, app::ProcessId{pid})));
  ASSERT_TRUE(wait_for([] { return shown_dialog("process-details-dialog") != nullptr; }, 10000));
  click(element(shown_dialog("process-details-dialog"), "process-end"));
  ASSERT_TRUE(wait_for([] { return shown_dialog("confirm-dialog") != nullptr; }, 10000));
  click(element(shown_dialog("confirm-dialog"), "confirm"));
  EXPECT_TRUE(wait_for([&] { return !sleeper.running(); }));
}

// A Docker engine reached through a loopback sshd whose sessions run against it.
class DockerTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = new testsupport::DockerEngine;
    if (engine_->unavailable()) return;
    engine_->import_busybox("tbox:1");
    engine_->must({"run", "-d", "--name", "web", "tbox:1", "sh", "-c", "trap \"exit 0\" TERM; sleep 1000 & wait"});
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    if (const auto& why = engine_->unavailable()) GTEST_SKIP() << *why;
    i18n::set_locale("en");
    login_ = std::make_unique<docker::testing::DockerLogin>(docker::testing::Login{}, engine_->host());
    server_ = std::make_unique<testsupport::SshdServer>(login_->options());
    trust_loopback_server(*server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_->port(), server_->user(), true, std::nullopt);
    draft.name = "engine";
    host_ = *hosts::add_host(started.data, std::move(draft));
    hosts::set_host_os(started.data, host_, hosts::OsKind::Debian);
    hosts::set_host_directory_follow(started.data, host_, false);
  }

  inline static testsupport::DockerEngine* engine_ = nullptr;
  std::unique_ptr<docker::testing::DockerLogin> login_;
  std::unique_ptr<testsupport::SshdServer> server_;
  testsupport::TempDir data_{"korvane-docker-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

// The container window's Stop closes it, asks, and once confirmed the engine stops it.
TEST_F(DockerTool, TheContainerWindowsStopReachesTheEngine) {
  const std::string id = engine_->must({"inspect", "-f", "{{.Id}}", "web"});
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  ASSERT_NE(w->terminal_panel(1), nullptr);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
      << server_->log();
  shared::notification_area(w->window())->dismiss_all();
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Docker})));
  docker::DockerPanel* panel = nullptr;
  ASSERT_TRUE(wait_for([&] { return (panel = docker_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  std::string listed;
  ASSERT_TRUE(wait_for([&] {
    for (const std::string& candidate : {id, id.substr(0, 12)})
      if (panel->find_container(candidate)) listed = candidate;
    return !listed.empty();
  }));
  // As the row's click sends it.
  ui::dispatch_action(panel,
                      ui::ActionValue(app::make_action(app::ActionId::ShowDockerObject,
                                                       app::DockerObject{app::DockerObjectKind::Container, listed})));
  ASSERT_TRUE(wait_for([] { return shown_dialog("docker-container-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> details = shown_dialog("docker-container-dialog");
  click(element(details, "container-dialog-stop"));
  ASSERT_TRUE(wait_for([] { return shown_dialog("confirm-dialog") != nullptr; }, 10000));
  EXPECT_TRUE(!details || !details->isVisible()) << "the container window is gone before the question";
  click(element(shown_dialog("confirm-dialog"), "confirm"));
  EXPECT_TRUE(wait_for([&] { return engine_->must({"inspect", "-f", "{{.State.Running}}", "web"}) == "false"; }));
}

}  // namespace
}  // namespace korvane::workspace
