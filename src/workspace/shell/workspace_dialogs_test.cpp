// The dialogs the workspace opens for its actions, clicked as the user does in the real
// window: what each one sends or saves reaches the workspace's own parts (the hosts store,
// the remote host's processes), not only the dialog.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "base/unique_fd.h"
#include "docker/testing/docker_login.h"
#include "docker/docker_panel.h"
#include "docker/docker_rows.h"
#include "docker/testing/panel_watch.h"
#include "forward/manager.h"
#include "forward/rows.h"
#include "forward/qt/forward_panel.h"
#include "forward/qt/forward_row_delegate.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "processes/process_panel.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/dockerd.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "shared/testing/notices.h"
#include "forward/qt/testing/forward_panel_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::visible_dialog;
using shared::testing::wait_for;
namespace fs = std::filesystem;

// Waits for the target to become clickable before pressing it, since Qt does not hand mouse input
// to a disabled widget. The assertions return from this helper only. A caller that must stop on a
// failure has to check for it itself, as the save test does by wrapping its fill step in
// ASSERT_NO_FATAL_FAILURE.
void click(QWidget* target) {
  ASSERT_NE(target, nullptr);
  // Up to 10 seconds are allowed, because a control can appear or become enabled some time after
  // the step that leads to it. The object name in the message tells which control never got there.
  ASSERT_TRUE(wait_for([&] { return target->isVisible() && target->isEnabled(); }, 10000))
      << target->objectName().toStdString();
  QTest::mouseClick(target, Qt::LeftButton);
}

// Replaces what the field holds, key by key: select all, Backspace, then the new text. A port
// field showing 40001 that is given "40002" ends up as 40002, not as both numbers joined. On an
// empty field the Backspace has nothing to remove. The text goes in as key events, so the field
// handles it as typing.
void type_into(QWidget* root, const char* id, const QString& text) {
  auto* input = ui::find_element<shared::TextInput>(root, id);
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
  // Runs while the dialog is open and before "commit" is clicked. It is left empty where the
  // dialog needs no input.
  std::function<void(shared::Dialog&)> fill;
  // Polled after the dialog has closed until it returns true or the wait runs out, so it must only
  // read the workspace and must bear being called many times.
  std::function<bool(Workspace&)> reached;
};

// Gives each test its own data directory and its own home with an OpenSSH configuration, so
// nothing saved by one test shows up in the next. HOME points at that home for the whole life of
// the test.
class WorkspaceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    app::shortcuts::init_shortcuts();
    fs::create_directories(home_.path() / ".ssh");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a workspace can read it. It describes exactly two hosts, the number and names the
    // import case checks for.
    std::ofstream(home_.path() / ".ssh" / "config")
        << "Host web\n  HostName 10.0.0.5\n  User deploy\nHost db\n  HostName db.lan\n  Port 2222\n";
  }
  testsupport::TempDir data_{"korvane-dialogs-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  // Declared after home_ because its initialiser reads home_.path(). Members are destroyed in
  // reverse order, so this one goes before the directory it names.
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
};

// Each case gets a workspace of its own over an emptied data directory, opens one dialog by its
// action, fills it, commits it and then looks in the hosts store. A closed dialog alone does not
// pass: the saved record has to be found in the store's data.
TEST_F(WorkspaceDialogs, WhatEachDialogSavesReachesTheWorkspace) {
  const auto host_named = [](Workspace& w, const char* name) {
    for (const auto& h : w.hosts()->data().hosts)
      if (h.name == name) return true;
    return false;
  };
  const DialogCase cases[] = {
      {"import from the OpenSSH configuration", app::ActionId::ImportSshConfig, "import-dialog", [](shared::Dialog&) {},
       [&](Workspace& w) {
         // The count and the two names together mean that both hosts came in and that nothing else
         // did, such as a duplicate.
         return w.hosts()->data().hosts.size() == 2 && host_named(w, "web") && host_named(w, "db");
       }},
      {"a new assistant service", app::ActionId::NewAiProvider, "provider-dialog",
       [](shared::Dialog& d) {
         type_into(&d, "provider-name", "Local");
         type_into(&d, "provider-base-url", "http://127.0.0.1:9/v1");
         click(ui::find_element(&d, "provider-add-model"));
         // The field for the model's name exists only after the add button has made its row, so
         // typing has to wait for it. Rows are numbered from 0.
         ASSERT_TRUE(wait_for([&] { return ui::find_element(&d, "provider-model-0") != nullptr; }, 5000));
         type_into(&d, "provider-model-0", "m1");
       },
       [](Workspace& w) {
         // The models are compared as a whole list. A service saved with "m1" and an extra empty
         // entry would not match.
         for (const auto& p : w.hosts()->data().ai_providers)
           if (p.name == "Local" && p.base_url == "http://127.0.0.1:9/v1" && p.models == std::vector<std::string>{"m1"})
             return true;
         return false;
       }},
      {"a new snippet", app::ActionId::NewSnippet, "snippet-dialog",
       [](shared::Dialog& d) {
         type_into(&d, "snippet-name", "Uptime");
         // The command is a TextArea, which type_into would not find because it looks for a
         // TextInput. Nothing is selected or erased first, so the exact comparison below also
         // needs the area to start out empty.
         auto* command = ui::find_element<shared::TextArea>(&d, "snippet-command");
         ASSERT_NE(command, nullptr);
         command->setFocus();
         QTest::keyClicks(command, "uptime -p");
       },
       [](Workspace& w) {
         for (const auto& s : w.hosts()->data().snippets)
           if (s.name == "Uptime" && s.command == "uptime -p") return true;
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
    Workspace* w = built->workspace;
    // A false result means that nothing handled the action, which would otherwise show only as a
    // ten-second wait for a dialog.
    ASSERT_TRUE(ui::dispatch_action(w, ui::ActionValue(app::make_action(c.opens)))) << "the workspace takes it";
    ASSERT_TRUE(wait_for([&] { return visible_dialog(c.dialog) != nullptr; }, 10000));
    // A QPointer turns null when its widget is deleted, so the later question whether the dialog
    // has closed can be asked even after the dialog object is gone.
    QPointer<shared::Dialog> dialog = visible_dialog(c.dialog);
    // The fill step is a lambda with assertions of its own, and those leave only the lambda. This
    // wrapper carries a fatal failure out to the test, so a half-filled form is not committed.
    ASSERT_NO_FATAL_FAILURE(c.fill(*dialog));
    click(ui::find_element(dialog, "commit"));
    EXPECT_TRUE(wait_for([&] { return shared::testing::closed(dialog); }, 10000));
    EXPECT_TRUE(wait_for([&] { return c.reached(*w); }, 10000));
    // The workspace has to be gone before its directory is removed, since it works on the files
    // there. The directory is then made again under the same path, so the next case starts with an
    // empty store.
    built.reset();
    fs::remove_all(data_.path());
    fs::create_directories(data_.path());
  }
}

// Every dialog the workspace opens for an action keeps each input, button and label where it
// is and as large as it is while a notice of one line and one of two lines come and go, again
// and again, raised for the workspace's window as its tasks raise theirs, also over a short
// window at the screen's bottom edge; none of them lies under a notice.
TEST_F(WorkspaceDialogs, NoticesMoveSqueezeAndCoverNothingInAnyDialog) {
  // These dialogs are only opened, measured and closed, so the table needs no fill step or result
  // to check. One workspace serves the whole table.
  const struct {
    const char* name;
    app::ActionId opens;
  } cases[] = {
      {"new host", app::ActionId::NewHost},
      {"new group", app::ActionId::NewGroup},
      {"new credential", app::ActionId::NewCredential},
      {"new snippet", app::ActionId::NewSnippet},
      {"new assistant service", app::ActionId::NewAiProvider},
      {"import from the OpenSSH configuration", app::ActionId::ImportSshConfig},
      {"connect WebDAV", app::ActionId::SetUpWebDavSync},
      {"connect S3", app::ActionId::SetUpS3Sync},
      {"join sync with a code", app::ActionId::SetUpSyncWithCode},
  };
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  // The normal window has to come first: make_short changes the one shared window and nothing here
  // undoes it. With nine actions, the two passes check 18 dialogs.
  for (const bool short_window : {false, true}) {
    if (short_window) shared::testing::make_short(w->window());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (short_window ? ", short window" : ""));
      ASSERT_TRUE(ui::dispatch_action(w, ui::ActionValue(app::make_action(c.opens))));
      ASSERT_TRUE(wait_for([&] { return visible_dialog() != nullptr; }, 10000));
      // No name is given, so this takes whichever dialog is visible. It relies on the previous
      // round's dialog being closed, which is why the wait at the end of each round is an
      // assertion that stops the test.
      QPointer<shared::Dialog> dialog = visible_dialog();
      // Comparing with an empty list, rather than asking only whether there were faults, makes a
      // failure print each fault that was found.
      EXPECT_EQ(shared::testing::notice_faults(w->window(), dialog), std::vector<std::string>{});
      // Closed rather than committed, so no round saves anything that the next dialog would then
      // show.
      click(ui::find_element(dialog, "close"));
      ASSERT_TRUE(wait_for([&] { return shared::testing::closed(dialog); }, 10000));
    }
  }
}

// The window's notices are read over its dialog while the dialog is open: one already on show
// moves over it as it opens, and stands there beside the form's error. Once the dialog closes,
// the form's error is gone with it and the window's notice is read in the window again.
TEST_F(WorkspaceDialogs, TheWindowsNoticesAreReadOverItsDialogAndInItAgainOnceTheDialogCloses) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  QWidget* window = w->window();
  // Where the notice raised for `raised_for` with that message, or its form's error, can be
  // read; none when it is nowhere to be read.
  const auto read_in = [&](QWidget* raised_for, const QString& message) -> const QWidget* {
    // An empty message selects the form's error by its fixed id, and any other message selects a
    // notice by its text. The result is the toast's top-level window, which tells whether it is
    // drawn in the main window or over the dialog, no matter which of the two it was raised for.
    for (const shared::Toast* t : shared::notification_area(raised_for)->toasts()) {
      const bool form_error = t->notification().id == std::string(shared::kFormErrorId);
      if ((message.isEmpty() ? form_error : t->notification().message == message) && shared::testing::readable(t))
        return t->window();
    }
    return nullptr;
  };
  const QString copied = QStringLiteral("Copied");
  // Raised before any dialog exists and with a time of 0 ms. The test still expects to read this
  // same notice at its end, after the dialog has come and gone.
  shared::push_notification(
      window, {shared::NotificationKind::Success, {}, copied, std::nullopt, std::chrono::milliseconds(0)});
  ASSERT_EQ(read_in(window, copied), window);
  ASSERT_TRUE(ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewHost))));
  ASSERT_TRUE(wait_for([&] { return visible_dialog("host-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> dialog = visible_dialog("host-dialog");
  // Waited for rather than checked at once, because the notice may move over a moment after the
  // dialog becomes visible.
  EXPECT_TRUE(wait_for([&] { return read_in(window, copied) == dialog; }, 5000));
  // Nothing typed: the form says what is missing.
  click(ui::find_element(dialog, "commit"));
  // The form's error belongs to the dialog's own notification area, so it is looked up with the
  // dialog, while the copied notice is still looked up with the window.
  ASSERT_TRUE(wait_for([&] { return read_in(dialog, {}) == dialog; }, 5000));
  EXPECT_EQ(read_in(window, copied), dialog.data());
  click(ui::find_element(dialog, "close"));
  ASSERT_TRUE(wait_for([&] { return shared::testing::closed(dialog); }, 10000));
  // There is no wait here: by the time the dialog counts as closed, the notice must already be
  // back in the window. The next check makes sure that the form's error did not move over with it.
  EXPECT_EQ(read_in(window, copied), window);
  EXPECT_EQ(read_in(window, {}), nullptr);
}

// The window closing while its dialog stands open with notices over it, the window's and the
// dialog's own, one of them with its time still running: all of them end with the window.
TEST_F(WorkspaceDialogs, ClosingTheWindowWhileItsDialogShowsNoticesEndsThemWithIt) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  QWidget* window = w->window();
  ASSERT_TRUE(ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewHost))));
  ASSERT_TRUE(wait_for([&] { return visible_dialog("host-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> dialog = visible_dialog("host-dialog");
  // Commits the untouched form, which raises the form's error, the first of the three notices the
  // test needs over the dialog.
  click(ui::find_element(dialog, "commit"));
  // With 40 ms to live, this notice is still counting down when the window closes just below,
  // while the next one, with 0 ms, has no such countdown.
  shared::push_notification(
      dialog,
      {shared::NotificationKind::Info, {}, QStringLiteral("Checking"), std::nullopt, std::chrono::milliseconds(40)});
  // The form's error, the dialog's own notice and the window's (and any the window raised as it
  // started), all drawn over the dialog.
  shared::push_notification(
      window,
      {shared::NotificationKind::Success, {}, QStringLiteral("Copied"), std::nullopt, std::chrono::milliseconds(0)});
  // QPointers rather than plain pointers, so that after the window has closed they show whether
  // each toast was really deleted.
  std::vector<QPointer<shared::Toast>> drawn;
  // Both areas are searched because a notice raised for the window is also drawn over the dialog.
  // The cast gives both entries of the list the same type, which the braces need.
  for (QWidget* raised_for : {window, static_cast<QWidget*>(dialog.data())})
    for (shared::Toast* t : shared::notification_area(raised_for)->toasts())
      if (t->window() == dialog) drawn.emplace_back(t);
  // At least three and not exactly three, because the workspace may have raised notices of its own
  // while it started.
  ASSERT_GE(drawn.size(), 3u);
  window->close();
  built.reset();
  // Longer than the 40 ms notice had left, so a timer that outlived its toast would fire during
  // this wait and not after the test has ended.
  QTest::qWait(100);
  EXPECT_TRUE(dialog.isNull());
  for (const auto& t : drawn) EXPECT_TRUE(t.isNull());
}

// The forward list's buttons, keys, switch, double click and menu, each reaching the
// workspace: its dialogs open, and a forward asked to start leaves the stopped state (its
// host's port is closed, so none gets further).
TEST_F(WorkspaceDialogs, TheForwardListsControlsReachTheWorkspace) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  w->chrome().show_sidebar_page(SidebarPage::Forwards);
  // The panel is picked out by its C++ type among all the widgets below the workspace, so the
  // search needs no object name. It comes after the Forwards page is shown.
  forward::ForwardPanel* panel = nullptr;
  for (QWidget* child : w->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<forward::ForwardPanel*>(child)) panel = found;
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(w->forwards(), nullptr);
  // Waits for the named dialog, cancels it so that nothing is saved, and waits until it has
  // closed, so the next check cannot find the old dialog still open. The result is false if it
  // never opens or never closes.
  const auto opens = [](const char* id) {
    if (!wait_for([&] { return visible_dialog(id) != nullptr; }, 10000)) return false;
    QPointer<shared::Dialog> dialog = visible_dialog(id);
    dialog->cancel();
    return wait_for([&] { return shared::testing::closed(dialog); }, 5000);
  };
  click(ui::find_element(panel, "forward-empty-new-host"));
  EXPECT_TRUE(opens("host-dialog")) << "no SSH host yet";

  // The host points at a loopback port that was found free, so nothing answers there. A forward
  // through it can be asked to start but cannot get a connection. The update call hands back what
  // the lambda returns, here the new host's id.
  const hosts::Id host = w->hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", testsupport::free_loopback_port(), "me", true, std::nullopt);
    draft.name = "prod";
    return *hosts::add_host(d, draft);
  });
  // The empty list's own button and the panel's general one are separate controls that lead to the
  // same dialog. This one has to be clicked while there is still no forward.
  click(ui::find_element(panel, "forward-empty-new"));
  EXPECT_TRUE(opens("forward-dialog"));
  click(ui::find_element(panel, "new-forward"));
  EXPECT_TRUE(opens("forward-dialog"));

  // Every forward gets a bind port of its own, so that starting one does not take the port of
  // another.
  const auto add = [&](const char* name) {
    return w->hosts()->update([&](hosts::HostData& d) {
      hosts::ForwardDraft draft{
          hosts::ForwardTarget{"127.0.0.1", 1}, "127.0.0.1", testsupport::free_loopback_port(), host, name, {}, false};
      return *hosts::add_forward(d, draft);
    });
  };
  // One forward for each control under test. A forward that one control has started is no longer
  // stopped, so it could not show whether the next control works.
  const hosts::Id by_switch = add("switch"), by_key = add("key"), by_hidden = add("hidden"), by_click = add("click"),
                  by_menu = add("menu");
  // The checks ask for "not stopped" rather than "running". With the host's port closed, a forward
  // may be connecting or may already have failed, and both show that the request arrived.
  const auto stopped = [&](hosts::Id id) {
    return std::holds_alternative<forward::status::Stopped>(w->forwards()->status(id));
  };
  auto* list = ui::find_element<shared::ListView>(panel, "forward-list");
  ASSERT_NE(list, nullptr);
  const auto cell = [&](hosts::Id id) {
    // The rows are read afresh on each call, because a search or a change of state can alter them.
    // Row i of the list is also row i of the model. A forward that is not listed yields an empty
    // rectangle.
    const auto& rows = forward::testing::rows(*panel);
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[std::size_t(i)].id == id) return list->visualRect(list->model()->index(i, 0));
    return QRect();
  };
  // A point a quarter of the row's width left of its centre. In a row 400 pixels wide that starts
  // at x = 0, the centre is at 199 and the click lands at 99. The clicks meant to select a row use
  // this point, while the switch is hit through its own rectangle.
  const auto body = [&](hosts::Id id) { return cell(id).center() - QPoint(cell(id).width() / 4, 0); };

  // The switch starts its forward without selecting it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    forward::ForwardRowDelegate::switch_rect(cell(by_switch)).center());
  EXPECT_TRUE(wait_for([&] { return !stopped(by_switch); }, 5000));
  // Enter starts the selected one.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_key));
  ASSERT_EQ(forward::testing::selected(*panel), by_key);
  // A widget receives keyboard focus only in the active window, so the window is activated and
  // waited for before the list is given focus and the key is sent.
  w->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(wait_for([&] { return !stopped(by_key); }, 5000));
  // A selection the search hides still takes Enter.
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next press is a click of its own
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_hidden));
  ASSERT_EQ(forward::testing::selected(*panel), by_hidden);
  auto* search = ui::find_element<shared::TextInput>(panel, "forward-search");
  // Only the forward called "switch" matches, so the selected one leaves the list. The count is
  // checked at once, so the filter has to take effect within this call.
  search->setText("switch");
  ASSERT_EQ(forward::testing::rows(*panel).size(), 1U);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(wait_for([&] { return !stopped(by_hidden); }, 5000));
  // Brings the other rows back. Without this, the row clicked next would not be listed and its
  // rectangle would be empty.
  search->clear();
  // A click only selects; a double click starts.
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next press is a click of its own
  // Starting is what a double click does. If this press were joined with an earlier one, the
  // forward would start and the check that it is still stopped would fail.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body(by_click));
  EXPECT_EQ(forward::testing::selected(*panel), by_click);
  // Delivers whatever the click has queued, so that a start arriving late would be seen by the
  // check below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(stopped(by_click));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, body(by_click));
  EXPECT_TRUE(wait_for([&] { return !stopped(by_click); }, 5000));

  // The row's menu: Start, Edit, Delete.
  const auto choose = [&](const char* item) {
    // The menu is built anew for each choice, is not popped up on screen, and is destroyed as soon
    // as its action has been triggered. A dialog opened by the action therefore has to outlive the
    // menu. If no item has the given name, nothing is triggered and the wait that follows fails.
    std::unique_ptr<shared::Menu> menu(panel->build_context_menu(by_menu));
    for (QAction* action : menu->actions())
      if (action->objectName() == item) action->trigger();
  };
  choose("forward-menu-start");
  EXPECT_TRUE(wait_for([&] { return !stopped(by_menu); }, 5000));
  choose("forward-menu-edit");
  EXPECT_TRUE(opens("forward-dialog"));
  choose("forward-menu-delete");
  ASSERT_TRUE(wait_for([] { return visible_dialog("forward-delete-dialog") != nullptr; }, 10000));
  click(ui::find_element(visible_dialog("forward-delete-dialog"), "confirm"));
  // The proof is the store: the forward's id must no longer be in its data. The list is read again
  // on each poll, since the delete may land after the confirm click has returned.
  EXPECT_TRUE(wait_for(
      [&] {
        const auto& forwards = w->hosts()->data().forwards;
        return std::ranges::none_of(forwards, [&](const hosts::Forward& f) { return f.id == by_menu; });
      },
      5000));
}

// A forward that failed keeps its reason, which a live switch of language shows in the new
// one on its row, as the row draws it.
TEST_F(WorkspaceDialogs, AForwardsFailureFollowsALanguageSwitch) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900}, true);
  Workspace* w = built->workspace;
  w->chrome().show_sidebar_page(SidebarPage::Forwards);
  forward::ForwardPanel* panel = nullptr;
  for (QWidget* child : w->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<forward::ForwardPanel*>(child)) panel = found;
  ASSERT_NE(panel, nullptr);
  std::uint16_t taken = 0;
  // Listens on a port, writes its number into `taken`, and holds it until the test ends. It has to
  // come before the forward is added, whose bind port is this number, so that the forward cannot
  // listen there.
  const base::UniqueFd holder(testsupport::listen_on_loopback(taken));
  const hosts::Id id = w->hosts()->update([&](hosts::HostData& d) {
    // The host's port is closed as well, but the failure expected below is the one about the local
    // port, not one about reaching the host.
    auto host = hosts::new_host_draft("127.0.0.1", testsupport::free_loopback_port(), "me", true, std::nullopt);
    host.name = "prod";
    const hosts::Id host_id = *hosts::add_host(d, host);
    hosts::ForwardDraft draft{hosts::ForwardTarget{"127.0.0.1", 1}, "127.0.0.1", taken, host_id, "web", {}, false};
    return *hosts::add_forward(d, draft);
  });
  auto* list = ui::find_element<shared::ListView>(panel, "forward-list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(forward::testing::rows(*panel).size(), 1U);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    forward::ForwardRowDelegate::switch_rect(list->visualRect(list->model()->index(0, 0))).center());
  ASSERT_TRUE(
      wait_for([&] { return std::holds_alternative<forward::status::Failed>(w->forwards()->status(id)); }, 10000));
  // Builds the text from the row each time it is called, so after a change of language it shows
  // what would be drawn now and not a string kept from before.
  const auto drawn = [&] { return forward::detail_line(forward::testing::rows(*panel).front()).text; };
  // Translated on each call with the locale in force at that moment, which lets the same
  // comparison serve both languages.
  const auto in_use = [&] { return i18n::localize("forward.error.port_in_use", {{"port", std::to_string(taken)}}); };
  // Compared with literal English once, so that the test does not rest on the translation lookup
  // alone. For port 40001 the line reads "Port 40001 on this computer is already in use".
  EXPECT_EQ(drawn(), "Port " + std::to_string(taken) + " on this computer is already in use");
  // The test starts in English, so Japanese followed by English makes both steps a real change.
  const std::pair<settings::UiLanguage, std::string_view> switches[] = {{settings::UiLanguage::Ja, "ja"},
                                                                        {settings::UiLanguage::En, "en"}};
  for (const auto& [language, locale] : switches) {
    settings::update_settings(*w->settings(), [&](settings::AppSettings& s) { s.language = language; });
    // The first call delivers the language-change events that are already posted, and the second
    // handles what the widgets queue in response. The row is compared only after both.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QApplication::processEvents();
    // Both sides of the next comparison depend on the locale. If the switch had not happened, they
    // would still agree in the old language, so the locale itself is checked first.
    ASSERT_EQ(i18n::current_locale(), locale);
    EXPECT_EQ(drawn(), in_use().toStdString());
  }
}

// A connection to 127.0.0.1:`port` comes out at `target` (a listener set not to block), and
// bytes cross it both ways. Connections that close with nothing sent (a probe) are passed over.
bool carries(std::uint16_t port, int target) {
  base::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection gives false straight away. This lets callers poll the function, both to
  // wait until a port starts to listen and to wait until it has been let go.
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  // Sent before the far side has been accepted; the bytes wait in the sockets' buffers until then.
  // MSG_NOSIGNAL turns a closed peer into a failed send, where a SIGPIPE would end the test
  // process.
  if (::send(client.get(), "ping", 4, MSG_NOSIGNAL) != 4) return false;
  // What `fd` sends until `want` is there or it closes.
  const auto receive = [](int fd, const std::string& want) {
    std::string got;
    bool closed = false;
    (void)wait_for(
        [&] {
          char chunk[16];
          // Does not block, so wait_for keeps control of the time limit. A positive result is a
          // piece of the data, 0 means the peer has closed, and a negative one usually means
          // nothing has arrived yet and the poll goes on. "pi" followed by "ng" is joined to
          // "ping".
          const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
          if (n > 0) got.append(chunk, std::size_t(n));
          closed = n == 0;
          return closed || got.size() >= want.size();
        },
        10000);
    return got;
  };
  // Each pass takes one connection from the target's queue. Connections left by earlier probes can
  // stand ahead of this one, so the function goes on until it meets one that carries data.
  for (;;) {
    base::UniqueFd served;
    bool dropped = false;  // by a listener whose connection is not up yet
    (void)wait_for(
        [&] {
          // The target does not block, so with no connection waiting this returns -1 and the
          // holder stays empty until the next poll.
          served = base::UniqueFd(::accept4(target, nullptr, nullptr, SOCK_CLOEXEC));
          char peek = 0;
          // Reading 0 bytes means the near side has closed the client's connection, so there is no
          // point in waiting out the ten seconds. MSG_PEEK leaves any data in place for the later
          // read of the answer.
          dropped = ::recv(client.get(), &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
          return served.get() >= 0 || dropped;
        },
        10000);
    // Reached when the client was dropped as well as when nothing came out at the target in time.
    // Both mean that the port does not carry.
    if (served.get() < 0) return false;
    const std::string got = receive(served.get(), "ping");
    // Nothing was received on this connection, so it is treated as a probe and the next one in the
    // queue is tried.
    if (got.empty()) continue;
    if (got != "ping" || ::send(served.get(), "pong", 4, MSG_NOSIGNAL) != 4) return false;
    return receive(client.get(), "pong") == "pong";
  }
}

// A saved SSH host on a loopback sshd whose forwards reach the targets the test listens on.
class ForwardDialogSave : public ::testing::Test {
 protected:
  // Saves the host into the data directory before any workspace exists. The store opened here is
  // local to SetUp and is gone when a test builds its workspace over the same path, which then
  // finds the host already saved.
  void SetUp() override {
    i18n::set_locale("en");
    app::shortcuts::init_shortcuts();
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "tunnel";
    host_ = *hosts::add_host(started.data, std::move(draft));
    // The call also fills in target_port_. The listener is then set not to block, because
    // `carries` accepts inside a polled condition, where a blocking accept would hang past the
    // time limit.
    target_ = base::UniqueFd(testsupport::listen_on_loopback(target_port_));
    ::fcntl(target_.get(), F_SETFL, ::fcntl(target_.get(), F_GETFL) | O_NONBLOCK);
  }

  // Shows the Forwards page before it looks for the panel, and returns null if there is none,
  // which callers have to check.
  static forward::ForwardPanel* forward_panel(Workspace& w) {
    w.chrome().show_sidebar_page(SidebarPage::Forwards);
    for (QWidget* child : w.findChildren<QWidget*>())
      if (auto* found = dynamic_cast<forward::ForwardPanel*>(child)) return found;
    return nullptr;
  }

  testsupport::SshdServer server_{quick_shell()};
  testsupport::TempDir data_{"korvane-forwards-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  // Points the SSH agent's socket at a path that does not exist, so keys held by an agent on the
  // machine running the test play no part in the login.
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
  std::uint16_t target_port_ = 0;
  // Stays open for the whole test. `carries` only borrows the descriptor, and each connection it
  // accepts is closed by its own holder.
  base::UniqueFd target_;
};

// The forward dialog opened from the list saves into the store and the list; the saved
// forward listens once started, an edit of its port while running moves the listener, and
// its auto-start box starts it when the program opens again.
TEST_F(ForwardDialogSave, ASavedForwardIsListedListensAndMovesWithItsEdit) {
  const std::uint16_t first = testsupport::free_loopback_port();
  // Kept outside the block, because the workspace opened after it has to find the same forward by
  // this id.
  hosts::Id saved = 0;
  {
    // This workspace lives only inside the block. It is destroyed at the closing brace, so the
    // second one starts from what was saved on disk.
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
    Workspace* w = built->workspace;
    forward::ForwardPanel* panel = forward_panel(*w);
    ASSERT_NE(panel, nullptr);
    click(ui::find_element(panel, "forward-empty-new"));
    ASSERT_TRUE(wait_for([] { return visible_dialog("forward-dialog") != nullptr; }, 10000));
    QPointer<shared::Dialog> dialog = visible_dialog("forward-dialog");
    type_into(dialog, "forward-name", "db");
    type_into(dialog, "forward-bind-port", QString::number(first));
    type_into(dialog, "forward-target-host", "127.0.0.1");
    type_into(dialog, "forward-target-port", QString::number(target_port_));
    click(ui::find_element(dialog, "commit"));
    ASSERT_TRUE(wait_for([&] { return shared::testing::closed(dialog); }, 10000));

    const auto& forwards = w->hosts()->data().forwards;
    ASSERT_EQ(forwards.size(), 1U);
    // A reference into the store's own list, used only for the checks right after the save. The id
    // is copied out of it, and after the edit the fields are read from the store again.
    const hosts::Forward& f = forwards.front();
    saved = f.id;
    EXPECT_EQ(f.name, "db");
    // The test did not pick a host or a kind in the dialog, so this and the next check also cover
    // what the form offers by itself: the only saved host and a local forward.
    EXPECT_EQ(f.host_id, host_);
    EXPECT_EQ(f.kind, hosts::ForwardKind::Local);
    EXPECT_EQ(f.bind_host, "127.0.0.1");
    EXPECT_EQ(f.bind_port, first);
    EXPECT_EQ(f.target, (hosts::ForwardTarget{"127.0.0.1", target_port_}));
    EXPECT_FALSE(f.auto_start);
    // The store has the forward as soon as the dialog is done, but the panel's rows may follow a
    // moment later.
    ASSERT_TRUE(wait_for(
        [&] {
          return forward::testing::rows(*panel).size() == 1 && forward::testing::rows(*panel).front().id == saved;
        },
        5000));
    EXPECT_EQ(forward::testing::rows(*panel).front().title, "db");
    EXPECT_TRUE(std::holds_alternative<forward::status::Stopped>(w->forwards()->status(saved)))
        << "a save starts nothing";

    // Its switch in the list starts it: the port listens and carries to the target.
    auto* list = ui::find_element<shared::ListView>(panel, "forward-list");
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      forward::ForwardRowDelegate::switch_rect(list->visualRect(list->model()->index(0, 0))).center());
    ASSERT_TRUE(wait_for([&] {
      return std::holds_alternative<forward::status::Running>(w->forwards()->status(saved));
    })) << forward::status_text(w->forwards()->status(saved))
        << server_.log();
    EXPECT_TRUE(carries(first, target_.get()));

    // Edited while running: another port and auto start; the listener moves there.
    const std::uint16_t second = testsupport::free_loopback_port();
    {
      // The same route as a choice in the row's menu: the edit action opens the dialog, which
      // outlives the menu destroyed at the end of this block.
      std::unique_ptr<shared::Menu> menu(panel->build_context_menu(saved));
      for (QAction* action : menu->actions())
        if (action->objectName() == "forward-menu-edit") action->trigger();
    }
    ASSERT_TRUE(wait_for([] { return visible_dialog("forward-dialog") != nullptr; }, 10000));
    dialog = visible_dialog("forward-dialog");
    // The dialog must open with the saved port in it. That shows it edits the existing forward and
    // is not an empty form for a new one.
    EXPECT_EQ(ui::find_element<shared::TextInput>(dialog, "forward-bind-port")->text(), QString::number(first));
    type_into(dialog, "forward-bind-port", QString::number(second));
    // A click toggles the box. It was off after the first save, as checked above, so this turns it
    // on.
    click(ui::find_element(dialog, "forward-auto-start"));
    click(ui::find_element(dialog, "commit"));
    ASSERT_TRUE(wait_for([&] { return shared::testing::closed(dialog); }, 10000));
    EXPECT_EQ(w->hosts()->data().forwards.front().bind_port, second);
    EXPECT_TRUE(w->hosts()->data().forwards.front().auto_start);
    // Polled, because the listener may need a moment to move. Until the new port listens, the
    // connection is refused, `carries` returns false and the wait goes on.
    EXPECT_TRUE(wait_for([&] { return carries(second, target_.get()); }))
        << forward::status_text(w->forwards()->status(saved));
    // While the old listener is still up, a round trip through it succeeds and the wait continues.
    // It ends once the old port no longer carries.
    EXPECT_TRUE(wait_for([&] { return !carries(first, target_.get()); }, 10000)) << "the old port is let go";
  }
  // The program opens again: the auto-start forward listens without a click.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  ASSERT_TRUE(wait_for([&] { return std::holds_alternative<forward::status::Running>(w->forwards()->status(saved)); }))
      << forward::status_text(w->forwards()->status(saved)) << server_.log();
  // The port comes from the store that was just loaded, so the check also covers that the edited
  // port was saved and not only used by the running listener.
  EXPECT_TRUE(carries(w->hosts()->data().forwards.front().bind_port, target_.get()));
}

// A host saved in the data directory whose sshd runs on this same machine. Its process list
// therefore contains the test's own child processes, which lets a test watch from outside what the
// panel does to them.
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
  // Started before the panel reads the host, and with ten minutes to sleep, so if it ends during
  // the test the panel's request is what ended it.
  testsupport::ChildProcess sleeper({*testsupport::find_program("sleep"), "600"});
  const auto pid = static_cast<std::uint32_t>(sleeper.pid());
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
  Workspace* w = built->workspace;
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                          app::RecordId{static_cast<std::uint64_t>(host_)})));
  // This is the first terminal opened in a new workspace, so its id is 1.
  ASSERT_NE(w->terminal_panel(1), nullptr);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
      << server_.log();
  shared::testing::dismiss_all_notifications(w->window());
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                          app::ToolChoice{settings::SidebarTool::Processes})));
  processes::ProcessPanel* panel = nullptr;
  // The pointer is assigned inside the condition, since the panel appears some time after the tool
  // is asked for. Once the wait succeeds, it is set.
  ASSERT_TRUE(wait_for([&] { return (panel = process_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
  // The details are asked for by process id, so the id has to be in the panel's listing first.
  ASSERT_TRUE(wait_for([&] { return panel->process_entry_of(pid).has_value(); }));
  // As the row's details entry sends it.
  ui::dispatch_action(panel, ui::ActionValue(app::make_action(app::ActionId::ShowProcess, app::ProcessId{pid})));
  ASSERT_TRUE(wait_for([] { return visible_dialog("process-details-dialog") != nullptr; }, 10000));
  click(ui::find_element(visible_dialog("process-details-dialog"), "process-end"));
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  click(ui::find_element(visible_dialog("confirm-dialog"), "confirm"));
  // Asks the child process itself and not the panel, so a row that merely vanished from the list
  // would not pass.
  EXPECT_TRUE(wait_for([&] { return !sleeper.running(); }));
}

// A Docker engine reached through a loopback sshd whose sessions run against it.
class DockerTool : public ::testing::Test {
 protected:
  // One engine serves all tests of this suite, as do the image and the "web" container made here.
  // If the engine is unavailable, nothing is set up and SetUp skips each test.
  static void SetUpTestSuite() {
    engine_ = new testsupport::DockerEngine;
    if (engine_->unavailable()) return;
    engine_->import_busybox("tbox:1");
    // The shell is the container's first process and exits on TERM. The sleep runs in the
    // background because a shell runs a trap at once while it is in `wait`, but would hold it back
    // until a foreground sleep had ended. Stopping this container is therefore quick.
    engine_->must({"run", "-d", "--name", "web", "tbox:1", "sh", "-c", "trap \"exit 0\" TERM; sleep 1000 & wait"});
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    if (const auto& why = engine_->unavailable()) GTEST_SKIP() << *why;
    i18n::set_locale("en");
    // The login comes first because the server is started with its options. Both are pointers, so
    // a skipped test creates neither of them.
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

  // Shared by all tests of the suite, so containers and volumes that one test leaves behind are
  // still there for the next. The tests use names of their own: web, scratch, arrived and
  // stubborn.
  inline static testsupport::DockerEngine* engine_ = nullptr;
  std::unique_ptr<docker::testing::DockerLogin> login_;
  std::unique_ptr<testsupport::SshdServer> server_;
  testsupport::TempDir data_{"korvane-docker-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;

  // The workspace with the engine's host connected and the Docker tool shown.
  docker::DockerPanel* open_panel() {
    // Held by the fixture and not by this function, because the panel that is returned belongs to
    // this workspace and has to stay valid for the rest of the test.
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 900});
    Workspace* w = built_->workspace;
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ConnectHost,
                                                            app::RecordId{static_cast<std::uint64_t>(host_)})));
    // ASSERT macros can only be used in functions that return nothing. This one records the
    // failure with EXPECT and returns null, which the callers then assert on.
    EXPECT_NE(w->terminal_panel(1), nullptr);
    if (!w->terminal_panel(1)) return nullptr;
    auto& view = w->terminal_panel(1)->view();
    EXPECT_TRUE(wait_for([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }))
        << server_->log();
    shared::testing::dismiss_all_notifications(w->window());
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                            app::ToolChoice{settings::SidebarTool::Docker})));
    docker::DockerPanel* panel = nullptr;
    EXPECT_TRUE(wait_for([&] { return (panel = docker_panel(*w->chrome().tool_sidebar())) != nullptr; }, 5000));
    return panel;
  }

  // Declared last, so it is destroyed first: the workspace goes while the server, the directories
  // and the environment it uses are still in place.
  std::unique_ptr<TestWorkspace> built_;
};

// The container window's Stop closes it, asks, and once confirmed the engine stops it.
TEST_F(DockerTool, TheContainerWindowsStopReachesTheEngine) {
  // Docker's inspect prints the full id of 64 characters, while the panel may know the container
  // by the short form.
  const std::string id = engine_->must({"inspect", "-f", "{{.Id}}", "web"});
  docker::DockerPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  std::string listed;
  // Tries the full id and its first 12 characters, and keeps the one the panel knows. The action
  // below has to name the container in that same form.
  ASSERT_TRUE(wait_for([&] {
    for (const std::string& candidate : {id, id.substr(0, 12)})
      if (panel->find_container(candidate)) listed = candidate;
    return !listed.empty();
  }));
  // As the row's click sends it.
  ui::dispatch_action(panel,
                      ui::ActionValue(app::make_action(app::ActionId::ShowDockerObject,
                                                       app::DockerObject{app::DockerObjectKind::Container, listed})));
  ASSERT_TRUE(wait_for([] { return visible_dialog("docker-container-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> details = visible_dialog("docker-container-dialog");
  click(ui::find_element(details, "container-dialog-stop"));
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  // Checked without a wait: once the question is visible, the window has to be closed already.
  EXPECT_TRUE(shared::testing::closed(details)) << "the container window is gone before the question";
  click(ui::find_element(visible_dialog("confirm-dialog"), "confirm"));
  // The answer comes from the engine itself, so a panel that only showed the container as stopped
  // would not pass.
  EXPECT_TRUE(wait_for([&] { return engine_->must({"inspect", "-f", "{{.State.Running}}", "web"}) == "false"; }));
}

// A volume's window: its Delete closes it, asks, and once confirmed the engine removes it.
TEST_F(DockerTool, TheObjectWindowsDeleteReachesTheEngine) {
  // Created before the panel is opened, so its first listing already includes the volume.
  engine_->must({"volume", "create", "scratch"});
  docker::DockerPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(
      wait_for([&] { return panel->find_object_row(docker::DockerObjectKind::Volume, "scratch").has_value(); }));
  // As the row's click sends it.
  ui::dispatch_action(panel,
                      ui::ActionValue(app::make_action(app::ActionId::ShowDockerObject,
                                                       app::DockerObject{app::DockerObjectKind::Volume, "scratch"})));
  ASSERT_TRUE(wait_for([] { return visible_dialog("docker-object-dialog") != nullptr; }, 10000));
  QPointer<shared::Dialog> details = visible_dialog("docker-object-dialog");
  click(ui::find_element(details, "docker-dialog-remove"));
  ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
  EXPECT_TRUE(shared::testing::closed(details)) << "the volume's window is gone before the question";
  click(ui::find_element(visible_dialog("confirm-dialog"), "confirm"));
  // Looks for the name in the engine's own list of volumes and prints that list if the volume is
  // still there.
  EXPECT_TRUE(wait_for([&] {
    return engine_->must({"volume", "ls", "-q"}).find("scratch") == std::string::npos;
  })) << engine_->must({"volume", "ls", "-q"});
}

// A listing is read once; the terminal's reconnect reads the host again by itself, so what
// changed there meanwhile shows without a Refresh.
TEST_F(DockerTool, TheListingIsReadAgainWhenItsTerminalReconnects) {
  docker::DockerPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  // True once a reading is complete: nothing is loading, there is an inventory and there is no
  // message with it.
  const auto listed = [&] {
    return !docker::testing::loading(*panel) && panel->current_reading() && panel->current_reading()->inventory &&
           !panel->current_reading()->message;
  };
  // The first listing has to be finished before the volume is created. Otherwise that first
  // reading could pick the volume up itself, and the test would pass without a second one.
  ASSERT_TRUE(wait_for(listed)) << server_->log();
  engine_->must({"volume", "create", "arrived"});
  const auto arrived = [&] { return panel->find_object_row(docker::DockerObjectKind::Volume, "arrived").has_value(); };

  Workspace* w = built_->workspace;
  auto& view = w->terminal_panel(1)->view();
  // Right after the reconnect is asked for, the old session may still count as running. A changed
  // generation shows that the running state seen below belongs to the new session.
  const auto session = view.engine().generation();
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ReconnectTerminal, app::RecordId{1})));
  ASSERT_TRUE(wait_for([&] {
    return view.engine().generation() != session &&
           view.engine().lifecycle().state == terminal::LifecycleState::Running;
  })) << server_->log();
  EXPECT_TRUE(wait_for(arrived));
  // The engine is shared by the suite, so the volume is removed again.
  engine_->must({"volume", "rm", "arrived"});
}

// A container whose first process ignores TERM ends only when Docker kills it, just after
// the request has stopped waiting: its row shows the command under way, and what is told
// is the outcome the engine shows, never the time-out.
TEST_F(DockerTool, AStopOrRestartThatOutlastsItsRequestIsToldWhenItEnds) {
  // Here sleep is the container's first process and has no handler for TERM. Linux does not apply
  // a signal's default action to the first process of a pid namespace when the signal comes from
  // inside it or is TERM from outside, so only the kill ends it.
  engine_->must({"run", "-d", "--name", "stubborn", "tbox:1", "sleep", "3000"});
  const std::string id = engine_->must({"inspect", "-f", "{{.Id}}", "stubborn"});
  docker::DockerPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(wait_for([&] { return panel->find_container(id).has_value(); }));
  auto* rows = ui::find_element<QAbstractItemView>(panel, "docker-rows");
  ASSERT_NE(rows, nullptr);
  auto* model = static_cast<docker::DockerListModel*>(rows->model());
  // The container's row: what it reads, and whether any of its buttons can be clicked.
  const auto row_text = [&] {
    // The row is searched for by its element id on each call, since its place in the list can
    // change. If it is not listed, the text is empty.
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->data(model->index(r), docker::ElementIdRole).toString() == "docker-container:stubborn")
        return model->data(model->index(r), Qt::AccessibleTextRole).toString().toStdString();
    return std::string();
  };
  const auto row_offers = [&] {
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->data(model->index(r), docker::ElementIdRole).toString() == "docker-container:stubborn") {
        const auto buttons = model->buttons(r, rows->visualRect(model->index(r)));
        // Only enabled buttons whose id begins with "docker-st" count: an id such as docker-stop
        // would match, docker-remove would not. While a command is under way, none of them may be
        // offered.
        return std::ranges::any_of(buttons, [](const auto& b) { return b.enabled && b.id.starts_with("docker-st"); });
      }
    return false;
  };
  struct Case {
    app::ContainerOperation operation;
    const char* under_way;
    const char* told;
    docker::ContainerState after;
  };
  // Restart has to come before stop, because it leaves the container running for the second case.
  // The expected texts include the invisible Unicode isolates, U+2068 and U+2069, around the
  // container's name, so the comparison fails without them.
  for (const Case& c : {Case{app::ContainerOperation::Restart, "Restarting",
                             "Container \u201c\u2068stubborn\u2069\u201d restarted", docker::ContainerState::Running},
                        Case{app::ContainerOperation::Stop, "Stopping",
                             "Container \u201c\u2068stubborn\u2069\u201d stopped", docker::ContainerState::Exited}}) {
    SCOPED_TRACE(c.under_way);
    // A restarted container ends in the same running state it began in. Only a new start time
    // shows that it was down in between, so the old one is noted before the command.
    const std::string started = engine_->must({"inspect", "-f", "{{.State.StartedAt}}", "stubborn"});
    auto* area = shared::notification_area(built_->workspace->window());
    // Messages are collected from this area below and compared exactly, so a notice left from
    // starting up or from the previous case would count as an extra one.
    shared::testing::dismiss_all_notifications(built_->workspace->window());
    // As the row's button sends it.
    ui::dispatch_action(panel,
                        ui::ActionValue(app::make_action(app::ActionId::ControlContainers,
                                                         app::ContainerControl{0, "stubborn", {id}, c.operation})));
    ASSERT_TRUE(wait_for([] { return visible_dialog("confirm-dialog") != nullptr; }, 10000));
    click(ui::find_element(visible_dialog("confirm-dialog"), "confirm"));
    // Both must hold at the same moment: the row names the command under way and none of the
    // matching buttons can be used. Five seconds are allowed for it to show.
    EXPECT_TRUE(wait_for([&] { return row_text().find(c.under_way) != std::string::npos && !row_offers(); }, 5000))
        << row_text();
    std::vector<std::string> told;
    EXPECT_TRUE(wait_for(
        [&] {
          // Each poll notes every message on show and keeps one copy of it. A time-out notice seen
          // on the way to the outcome therefore stays in the list, even if it is gone by the end,
          // and fails the exact comparison after the wait.
          for (auto* toast : shared::testing::toasts(area)) {
            const std::string message = toast->notification().message.toStdString();
            if (std::ranges::find(told, message) == told.end()) told.push_back(message);
          }
          return std::ranges::find(told, std::string(c.told)) != told.end();
        },
        60000));
    EXPECT_EQ(told, std::vector<std::string>{c.told});
    // The outcome may be told before the listing has been read again, so the row's new state and
    // its usable buttons are waited for separately.
    EXPECT_TRUE(wait_for([&] {
      const auto listed = panel->find_container(id);
      return listed && listed->state == c.after && row_offers();
    })) << row_text();
    // Compared only after the restart, since the stop does not start the container again.
    if (c.after == docker::ContainerState::Running) {
      EXPECT_NE(engine_->must({"inspect", "-f", "{{.State.StartedAt}}", "stubborn"}), started);
    }
  }
}

}  // namespace
}  // namespace korvane::workspace
