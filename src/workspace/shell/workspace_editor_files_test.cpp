// Editor tabs of the window over a loopback sshd: files saved back in the encoding and
// line endings they came in, a character the encoding lacks refused by name, the change
// check after someone else touched or deleted the file, a save cut off by the server's
// end, a save the server's disk has no room for, and the tab's words after a change of
// language. The tabs open from the explorer and their commands and answers reach
// them through the workspace's own routes.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/editor_panel.h"
#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/tabs.h"
#include "shared/testing/widget_testing.h"
#include "ssh/sftp/testing/scoped_mount.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/editor_tabs.h"
#include "shared/testing/notices.h"
#include "editor/testing/editor_panel_watch.h"
#include "explorer/qt/testing/file_edit_watch.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;
using shared::testing::shown_dialog;
using shared::testing::toast_texts;

std::string bytes_of(const fs::path& p) {
  return ssh::testing::read_text(p);
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class EditorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    root_ = fs::canonical(server_.dir()) / "work";
    fs::create_directories(root_);
    trust_loopback_server(server_, home_.path(), data_.path());
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
    w_ = built_->workspace;
    tab_ = open_sftp_tab(*w_, add_loopback_host(*w_, server_, "web1"));
    ASSERT_NE(tab_, nullptr);
    ASSERT_TRUE(connected()) << server_.log();
    shared::testing::dismiss_all_notifications(w_->window());
  }
  bool connected() {
    return QTest::qWaitFor([&] { return tab_->connection_state() == ExplorerConnection::Connected; }, 20000);
  }
  std::size_t opened() const { return w_->dock_tabs().panels().editors().size(); }

  // Opens the file as the pane's Edit does; the editor tab the window opened for it, or
  // null.
  editor::EditorPanel* edit(const fs::path& file, bool remote = true) {
    editor_ = nullptr;
    std::set<std::uint64_t> before;
    for (const auto& [key, panel] : w_->dock_tabs().panels().editors()) before.insert(key);
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Edit;
    c.side = remote ? app::PaneSide::Remote : app::PaneSide::Local;
    c.path = file.string();
    send_command(*tab_, c);
    (void)QTest::qWaitFor(
        [&] {
          for (const auto& [key, panel] : w_->dock_tabs().panels().editors())
            if (!before.contains(key)) editor_ = editor_panel(*w_, key);
          return editor_ != nullptr;
        },
        15000);
    return editor_;
  }
  void type_at_end(const QString& text) {
    auto* view = shared::testing::alive(editor_).text_view();
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);
  }
  bool idle() {
    return QTest::qWaitFor(
        [&] { return editor::testing::busy(shared::testing::alive(editor_)) == editor::EditorBusy::Idle; }, 20000);
  }
  // The tab's command as its own buttons send it, through the window's route.
  void run(app::EditorCommand command) {
    ui::dispatch_action(editor_, ui::ActionValue(app::make_action(
                                     app::ActionId::EditorAction,
                                     app::EditorActionPayload{shared::testing::alive(editor_).editor_id(), command})));
  }
  bool save() {
    run(app::EditorCommand::Save);
    return idle();
  }
  std::vector<std::string> toasts() const { return toast_texts(w_->window()); }

  testsupport::SshdServer server_;
  testsupport::TempDir data_{"korvane-editor-data"};
  testsupport::TempDir home_{"korvane-editor-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  fs::path root_;
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
  ExplorerTab* tab_ = nullptr;
  QPointer<editor::EditorPanel> editor_;
};

// What is typed is written in the file's own form: Shift_JIS stays Shift_JIS, a BOM and
// CR LF endings stay; the tab is no longer modified and holds the new stamp.
TEST_F(EditorFiles, SavesKeepTheEncodingBomAndLineEndings) {
  struct Case {
    const char* name;
    std::string before;
    QString typed;
    std::string after;
  };
  const Case cases[] = {
      // "日本語のテキスト\n" in Shift_JIS, then "追記" typed at the end.
      {"sjis.txt", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n", QString::fromUtf8("追記"),
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n\x92\xc7\x8b\x4c"},
      {"bom.txt",
       "\xEF\xBB\xBF"
       "one\r\ntwo\r\n",
       "three\n",
       "\xEF\xBB\xBF"
       "one\r\ntwo\r\nthree\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(root_ / c.name, c.before);
    ASSERT_NE(edit(root_ / c.name), nullptr);
    EXPECT_FALSE(shared::testing::alive(editor_).modified());
    type_at_end(c.typed);
    EXPECT_TRUE(shared::testing::alive(editor_).modified());
    ASSERT_TRUE(save());
    EXPECT_EQ(bytes_of(root_ / c.name), c.after);
    EXPECT_FALSE(shared::testing::alive(editor_).modified());
    EXPECT_EQ(editor::testing::stamp(shared::testing::alive(editor_))->size, c.after.size());
  }
  EXPECT_EQ(explorer::qt::testing::waiting(tab_->view().file_edit()), 0u);
}

// An emoji in a Shift_JIS file: nothing is written, and the notice names the encoding
// and the character.
TEST_F(EditorFiles, ACharacterTheEncodingLacksIsRefusedByName) {
  // "日本語のテキスト\n"
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n";
  write_bytes(root_ / "sjis.txt", sjis);
  ASSERT_NE(edit(root_ / "sjis.txt"), nullptr);
  type_at_end(QString::fromUtf8("\U0001F600"));
  run(app::EditorCommand::Save);
  EXPECT_EQ(editor::testing::busy(shared::testing::alive(editor_)), editor::EditorBusy::Idle);
  const auto said = toasts();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("Shift_JIS"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("\U0001F600"), std::string::npos) << said[0];
  EXPECT_EQ(bytes_of(root_ / "sjis.txt"), sjis);
  EXPECT_TRUE(shared::testing::alive(editor_).modified());
}

// A file touched, rewritten or deleted on the server after it was opened: the save asks,
// writes nothing until told, and Overwrite writes it (a deleted file comes back).
TEST_F(EditorFiles, AChangedOrDeletedFileAsksBeforeOverwriting) {
  enum class Change { Touched, Rewritten, Deleted };
  const std::pair<Change, const char*> changes[] = {
      {Change::Touched, "touched.txt"}, {Change::Rewritten, "rewritten.txt"}, {Change::Deleted, "gone.txt"}};
  for (const auto& [change, name] : changes) {
    SCOPED_TRACE(name);
    const bool deleted = change == Change::Deleted;
    const fs::path file = root_ / name;
    write_bytes(file, "old\n");
    ASSERT_NE(edit(file), nullptr);
    type_at_end("new\n");
    std::string theirs = "old\n";
    if (change == Change::Deleted) {
      fs::remove(file);
    } else if (change == Change::Touched) {
      // Same size, another time.
      fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    } else {
      // Same size, the same second: only the bytes differ.
      const auto when = fs::last_write_time(file);
      theirs = "odd\n";
      write_bytes(file, theirs);
      fs::last_write_time(file, when);
    }
    ASSERT_TRUE(save());
    shared::Dialog* ask = shown_dialog("editor-changed-dialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle().toStdString(),
              std::string("\u201C") + file.filename().string() + "\u201D changed after it was opened");
    EXPECT_EQ(fs::exists(file), !deleted);
    if (!deleted) {
      EXPECT_EQ(bytes_of(file), theirs);
    }
    EXPECT_TRUE(shared::testing::alive(editor_).modified());
    ask->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(file) == "old\nnew\n"; }, 20000));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(shared::testing::alive(editor_).modified());
  }
}

// The server's end of the connection killed while a large save runs. The save writes in
// place, so the file is the old one, or the new one as far as the writes got: never
// anything else. What the cut-off write left is ours, so after the reconnect the next
// save writes without the change check.
TEST_F(EditorFiles, ACutOffSaveLeavesTheTextAsFarAsWrittenAndTheNextSaveWritesUnasked) {
  const fs::path file = root_ / "big.txt";
  const std::string old_text(3'000'000, 'a');
  write_bytes(file, old_text + "\n");
  ASSERT_NE(edit(file), nullptr);
  type_at_end(QString(1'000'000, QLatin1Char('b')));
  run(app::EditorCommand::Save);
  ASSERT_EQ(editor::testing::busy(shared::testing::alive(editor_)), editor::EditorBusy::Saving);
  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(idle());
  const std::string after = bytes_of(file);
  const std::string new_text = old_text + "\n" + std::string(1'000'000, 'b');
  EXPECT_TRUE(new_text.starts_with(after)) << "a file of " << after.size() << " bytes";
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->connection_state() == ExplorerConnection::NotConnected; }, 20000));
  app::ExplorerCommand reconnect;
  reconnect.kind = app::ExplorerCommandKind::Reconnect;
  send_command(*tab_, reconnect);
  ASSERT_TRUE(connected());

  write_bytes(file, "someone else\n");
  type_at_end("c");
  ASSERT_TRUE(save());
  EXPECT_EQ(shown_dialog("editor-changed-dialog", 500), nullptr);
  EXPECT_EQ(bytes_of(file), old_text + "\n" + std::string(1'000'000, 'b') + "c");
  EXPECT_FALSE(shared::testing::alive(editor_).modified());
}

// A reply that never comes (the connection went first) ends the wait as cut off, in the
// user's words; the explorer keeps nothing waiting. The tab forgets the file's stamp: the
// next save writes, whatever the cut-off one left.
TEST_F(EditorFiles, ALostConnectionEndsTheSaveAsInterrupted) {
  write_bytes(root_ / "a.txt", "a\n");
  ASSERT_NE(edit(root_ / "a.txt"), nullptr);
  type_at_end("b");
  run(app::EditorCommand::Save);
  ASSERT_EQ(editor::testing::busy(shared::testing::alive(editor_)), editor::EditorBusy::Saving);
  tab_->view().file_edit().drop_all();
  EXPECT_EQ(editor::testing::busy(shared::testing::alive(editor_)), editor::EditorBusy::Idle);
  EXPECT_TRUE(shared::testing::alive(editor_).modified());
  const auto said = toasts();
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said.back().find("The SFTP connection was lost"), std::string::npos) << said.back();
  EXPECT_FALSE(editor::testing::stamp(shared::testing::alive(editor_))) << "the stamp of a file we half wrote";
  // The write the tab stopped waiting for lands meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "a.txt") == "a\nb"; }, 15000));
  type_at_end("c");
  ASSERT_TRUE(save());
  EXPECT_EQ(shown_dialog("editor-changed-dialog", 500), nullptr);
  EXPECT_EQ(bytes_of(root_ / "a.txt"), "a\nbc");
  EXPECT_FALSE(shared::testing::alive(editor_).modified());
}

// A save the server's full disk can't hold writes nothing: the file stays whole, the
// notice says the disk has no room, and the tab keeps its text, modified.
TEST_F(EditorFiles, ASaveTheServersDiskCannotHoldWritesNothingAndSaysWhy) {
  const fs::path folder = root_ / "disk";
  auto disk = ssh::sftp::testing::ScopedMount::tmpfs(folder, 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs CAP_SYS_ADMIN (run as root)";
  const fs::path file = folder / "notes.txt";
  const std::string old_text = std::string(61'892, 'o') + "\n";
  write_bytes(file, old_text);
  {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 256 && filler; ++i) filler << block << std::flush;
  }
  ASSERT_NE(edit(file), nullptr);
  shared::testing::dismiss_all_notifications(w_->window());
  type_at_end(QString(80'000, QLatin1Char('n')));
  ASSERT_TRUE(save());
  EXPECT_EQ(toasts(), std::vector<std::string>{i18n::localize("editor.save.failed", {{"name", "notes.txt"}})
                                                   .append(" | ")
                                                   .append(i18n::localize("sftp.edit.no_room"))
                                                   .toStdString()});
  EXPECT_EQ(bytes_of(file), old_text);
  EXPECT_TRUE(shared::testing::alive(editor_).modified());
  EXPECT_EQ(shown_dialog("editor-changed-dialog", 500), nullptr);
}

// The tab header's menu, opened as a right click opens it: Save and Reload with their
// icons, then Copy path, which puts the remote path alone on the clipboard.
TEST_F(EditorFiles, TheTabsMenuOffersSaveReloadAndCopyPath) {
  write_bytes(root_ / "m.txt", "x\n");
  ASSERT_NE(edit(root_ / "m.txt"), nullptr);
  auto* title = ui::find_element<shared::ClosableTabTitle>(
      w_->window(), "editor-tab-" + std::to_string(shared::testing::alive(editor_).editor_id()));
  ASSERT_NE(title, nullptr);
  const QPoint at = title->rect().center();
  QContextMenuEvent ask(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
  QApplication::sendEvent(title, &ask);
  auto* menu = title->findChild<shared::Menu*>(QStringLiteral("tab-menu"));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> entries;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) entries.push_back(a->objectName().toStdString() + (a->icon().isNull() ? "" : " +icon"));
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3),
            (std::vector<std::string>{"editor-menu-save +icon", "editor-menu-reload +icon", "editor-menu-copy-path"}));
  ui::find_element<QAction>(menu, "editor-menu-copy-path")->trigger();
  menu->close();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QGuiApplication::clipboard()->text() == QString::fromStdString((root_ / "m.txt").string()); },
      5000));
}

// A live switch of language reaches an open tab's buttons, their tooltip and the state tag.
TEST_F(EditorFiles, AnOpenTabSpeaksTheLanguageSwitchedTo) {
  write_bytes(root_ / "l.txt", "x\n");
  ASSERT_NE(edit(root_ / "l.txt"), nullptr);
  type_at_end("y");
  const auto id = shared::testing::alive(editor_).editor_id();
  const auto shown = [&](const std::string& name) {
    return ui::find_element<shared::Button>(w_->window(), name + "-" + std::to_string(id));
  };
  for (const char* locale : {"ja", "en"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown("editor-reload")->text(), i18n::localize("editor.command.reload"));
    EXPECT_EQ(shown("editor-save")->text(), i18n::localize("common.save"));
    EXPECT_TRUE(shown("editor-save")->toolTip().startsWith(i18n::localize("common.save")));
    auto* state = ui::find_element<shared::Badge>(w_->window(), "editor-state-" + std::to_string(id));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), i18n::localize("editor.state.modified"));
  }
  // The tag wears the attention colour as a tint: its text, a faint fill and a border.
  auto* state = ui::find_element<shared::Badge>(w_->window(), "editor-state-" + std::to_string(id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->width() >= state->sizeHint().width(); }, 5000))
      << state->width() << " of " << state->sizeHint().width();
  EXPECT_EQ(shared::testing::tint_fault(state, shared::tone_color("warning")), "");
}

// Reload asks first on a changed tab and then takes the server's text; a local file opens
// from the local pane and saves through this computer's files.
TEST_F(EditorFiles, ReloadAndLocalFiles) {
  write_bytes(root_ / "r.txt", "one\ntwo\n");
  ASSERT_NE(edit(root_ / "r.txt"), nullptr);
  type_at_end("mine");
  write_bytes(root_ / "r.txt", "theirs\n");
  run(app::EditorCommand::Reload);
  shared::Dialog* ask = shown_dialog("editor-reload-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shared::testing::alive(editor_).text_view()->text() == "theirs\n"; }, 15000));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(shared::testing::alive(editor_).modified());

  const fs::path mine = fs::canonical(home_.path()) / "local.txt";
  write_bytes(mine, "l1\r\n");
  ASSERT_NE(edit(mine, false), nullptr);
  EXPECT_EQ(shared::testing::alive(editor_).text_view()->text(), "l1\n");
  type_at_end("l2\n");
  ASSERT_TRUE(save());
  EXPECT_EQ(bytes_of(mine), "l1\r\nl2\r\n");
}

// Opening the same file twice while the first read runs reads it once.
TEST_F(EditorFiles, ASecondOpenDuringTheReadDoesNothing) {
  write_bytes(root_ / "once.txt", "x\n");
  app::ExplorerCommand c;
  c.kind = app::ExplorerCommandKind::Edit;
  c.path = (root_ / "once.txt").string();
  send_command(*tab_, c);
  send_command(*tab_, c);
  EXPECT_EQ(explorer::qt::testing::waiting(tab_->view().file_edit()), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened() == 1; }, 15000));
  QTest::qWait(200);  // a while in which a second read, were it made, would open again
  EXPECT_EQ(opened(), 1u);
}

// What cannot be shown says why: too large for its purpose (with the download offer of a
// remote file), not a regular file; a double click on a binary asks before it goes to
// another program; nothing opens an editor tab.
TEST_F(EditorFiles, FilesThatCannotBeShownSayWhy) {
  write_bytes(root_ / "big.md", std::string(6'000'000, '#'));
  write_bytes(root_ / "blob.dat", std::string("\x00\x01\x02\x03", 4));
  fs::create_directories(root_ / "folder.txt");
  struct Case {
    app::ExplorerCommandKind kind;
    const char* name;
    const char* dialog;
    const char* text;
  };
  using K = app::ExplorerCommandKind;
  const Case cases[] = {
      {K::Preview, "big.md", "open-refused-dialog", "Preview opens files up to 5.0 MB. You can download it"},
      {K::Edit, "folder.txt", "open-refused-dialog", "It isn\u2019t a regular file."},
      {K::Open, "blob.dat", "open-outside-dialog", "Korvane can\u2019t show this file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ExplorerCommand command;
    command.kind = c.kind;
    command.path = (root_ / c.name).string();
    send_command(*tab_, command);
    shared::Dialog* said = shown_dialog(c.dialog);
    ASSERT_NE(said, nullptr);
    QString all = said->windowTitle();
    for (auto* label : said->findChildren<QLabel*>()) all += "\n" + label->text();
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.text))) << all.toStdString();
    said->cancel();
    // Not counted as being opened: the same file may start opening again at once.
    auto& file_edit = tab_->view().file_edit();
    EXPECT_TRUE(file_edit.begin_opening({true, *command.path})) << "the same file opens again at once";
    file_edit.end_opening({true, *command.path});
  }
  EXPECT_EQ(opened(), 0u);
}

}  // namespace
}  // namespace korvane::workspace
