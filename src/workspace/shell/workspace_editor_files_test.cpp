// Editor tabs over a loopback sshd: files saved back in the encoding and line endings
// they came in, a character the encoding lacks refused by name, the change check after
// someone else touched or deleted the file, and a save cut off by the server's end.

#include "editor/editor_panel.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "explorer/qt/explorer_testing.h"
#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "shared/code_editor.h"
#include "testsupport/temp_dir.h"

namespace korvane::editor {
namespace {

namespace fs = std::filesystem;
using explorer::qt::testing::shown_dialog;
using explorer::qt::testing::toast_texts;

std::string bytes_of(const fs::path& p) {
  return ssh::testing::read_text(p);
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class EditorPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    root_ = fs::canonical(peer_.server.dir()) / "work";
    fs::create_directories(root_);
    window_ = std::make_unique<explorer::qt::testing::ExplorerWindow>(peer_.setup(local_.path()));
    auto& panel = *window_->panel;
    panel.file_edit().on_open_editor = [this](const explorer::FileLocation& l,
                                              std::shared_ptr<const sftp::OpenedLocalText> text) {
      EditorSetup s;
      s.location = l;
      s.loaded = std::move(text);
      s.editor_id = ++opened_;
      s.source.explorer = window_->panel;
      s.source.host = window_->panel->host();
      s.source.local_files = local_files_;
      editor_ = new EditorPanel(std::move(s), window_.get());
      window_->layout_->addWidget(editor_, 1);
    };
    ui::on_action(window_.get(), app::full_name(app::ActionId::EditorAction), [this](const ui::ActionValue& v) {
      const auto* p = std::get_if<app::EditorActionPayload>(&app::as_action(v)->payload);
      if (p && editor_ && p->tab == editor_->editor_id()) editor_->run_command(p->command, p->close_after);
    });
    ASSERT_TRUE(explorer::qt::testing::connected(panel)) << peer_.server.log();
  }

  // Opens the file in an editor tab; the new tab, or null.
  EditorPanel* edit(const fs::path& file, bool remote = true) {
    editor_ = nullptr;
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Edit;
    c.side = remote ? app::PaneSide::Remote : app::PaneSide::Local;
    c.path = file.string();
    window_->panel->run_command(c);
    (void)QTest::qWaitFor([&] { return editor_ != nullptr; }, 15000);
    return editor_;
  }
  void type_at_end(const QString& text) {
    auto* view = editor_->text_view();
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);
  }
  bool idle() {
    return QTest::qWaitFor([&] { return editor_->busy() == EditorBusy::Idle; }, 20000);
  }
  bool save() {
    editor_->run_command(app::EditorCommand::Save);
    return idle();
  }

  explorer::qt::testing::SftpPeer peer_;
  testsupport::TempDir local_{"korvane-editor-local"};
  std::shared_ptr<const sftp::LocalFileSystem> local_files_ = std::make_shared<const sftp::LinuxFileSystem>();
  fs::path root_;
  std::unique_ptr<explorer::qt::testing::ExplorerWindow> window_;
  QPointer<EditorPanel> editor_;
  std::uint64_t opened_ = 0;
};

// What is typed is written in the file's own form: Shift_JIS stays Shift_JIS, a BOM and
// CR LF endings stay; the tab is no longer modified and holds the new stamp.
TEST_F(EditorPeerTest, SavesKeepTheEncodingBomAndLineEndings) {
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
    EXPECT_FALSE(editor_->modified());
    type_at_end(c.typed);
    EXPECT_TRUE(editor_->modified());
    ASSERT_TRUE(save());
    EXPECT_EQ(bytes_of(root_ / c.name), c.after);
    EXPECT_FALSE(editor_->modified());
    EXPECT_EQ(editor_->stamp()->size, c.after.size());
  }
  EXPECT_EQ(window_->panel->file_edit().waiting(), 0u);
}

// An emoji in a Shift_JIS file: nothing is written, and the notice names the encoding
// and the character.
TEST_F(EditorPeerTest, ACharacterTheEncodingLacksIsRefusedByName) {
  // "日本語のテキスト\n"
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n";
  write_bytes(root_ / "sjis.txt", sjis);
  ASSERT_NE(edit(root_ / "sjis.txt"), nullptr);
  type_at_end(QString::fromUtf8("\U0001F600"));
  editor_->run_command(app::EditorCommand::Save);
  EXPECT_EQ(editor_->busy(), EditorBusy::Idle);
  const auto toasts = toast_texts(window_.get());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_NE(toasts[0].find("Shift_JIS"), std::string::npos) << toasts[0];
  EXPECT_NE(toasts[0].find("\U0001F600"), std::string::npos) << toasts[0];
  EXPECT_EQ(bytes_of(root_ / "sjis.txt"), sjis);
  EXPECT_TRUE(editor_->modified());
}

// A file touched, rewritten or deleted on the server after it was opened: the save asks,
// writes nothing until told, and Overwrite writes it (a deleted file comes back).
TEST_F(EditorPeerTest, AChangedOrDeletedFileAsksBeforeOverwriting) {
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
    EXPECT_TRUE(editor_->modified());
    ask->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(file) == "old\nnew\n"; }, 20000));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(editor_->modified());
  }
}

// The server's end of the connection killed while a large save runs: the file is the old
// one or the new one, never a part; after the reconnect a change made on the server
// meanwhile is asked about, not overwritten.
TEST_F(EditorPeerTest, ASaveCutOffLeavesTheFileWholeAndTheNextSaveStillChecks) {
  const fs::path file = root_ / "big.txt";
  const std::string old_text(3'000'000, 'a');
  write_bytes(file, old_text + "\n");
  ASSERT_NE(edit(file), nullptr);
  type_at_end(QString(1'000'000, QLatin1Char('b')));
  editor_->run_command(app::EditorCommand::Save);
  ASSERT_EQ(editor_->busy(), EditorBusy::Saving);
  for (pid_t child : ssh::testing::children_of(peer_.server.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(idle());
  const std::string after = bytes_of(file);
  EXPECT_TRUE(after == old_text + "\n" || after == old_text + "\n" + std::string(1'000'000, 'b'))
      << "a file of " << after.size() << " bytes";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_->panel->connection_state() == explorer::ConnectionState::NotConnected; }, 20000));
  window_->panel->reconnect();
  ASSERT_TRUE(explorer::qt::testing::connected(*window_->panel));

  write_bytes(file, "someone else\n");
  type_at_end("c");
  ASSERT_TRUE(save());
  EXPECT_NE(shown_dialog("editor-changed-dialog"), nullptr);
  EXPECT_EQ(bytes_of(file), "someone else\n");
}

// A reply that never comes (the connection went first) ends the wait as cut off, in the
// user's words; the explorer keeps nothing waiting.
TEST_F(EditorPeerTest, ALostConnectionEndsTheSaveAsInterrupted) {
  write_bytes(root_ / "a.txt", "a\n");
  ASSERT_NE(edit(root_ / "a.txt"), nullptr);
  type_at_end("b");
  editor_->run_command(app::EditorCommand::Save);
  ASSERT_EQ(editor_->busy(), EditorBusy::Saving);
  window_->panel->file_edit().drop_all();
  EXPECT_EQ(editor_->busy(), EditorBusy::Idle);
  EXPECT_TRUE(editor_->modified());
  const auto toasts = toast_texts(window_.get());
  ASSERT_FALSE(toasts.empty());
  EXPECT_NE(toasts.back().find("The SFTP connection was lost"), std::string::npos) << toasts.back();
}

// Reload asks first on a changed tab and then takes the server's text; a local file opens
// from the local pane and saves through this computer's files.
TEST_F(EditorPeerTest, ReloadAndLocalFiles) {
  write_bytes(root_ / "r.txt", "one\ntwo\n");
  ASSERT_NE(edit(root_ / "r.txt"), nullptr);
  type_at_end("mine");
  write_bytes(root_ / "r.txt", "theirs\n");
  editor_->run_command(app::EditorCommand::Reload);
  shared::Dialog* ask = shown_dialog("editor-reload-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->text_view()->text() == "theirs\n"; }, 15000));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(editor_->modified());

  const fs::path mine = fs::canonical(local_.path()) / "local.txt";
  write_bytes(mine, "l1\r\n");
  ASSERT_NE(edit(mine, false), nullptr);
  EXPECT_EQ(editor_->text_view()->text(), "l1\n");
  type_at_end("l2\n");
  ASSERT_TRUE(save());
  EXPECT_EQ(bytes_of(mine), "l1\r\nl2\r\n");
}

// Opening the same file twice while the first read runs reads it once.
TEST_F(EditorPeerTest, ASecondOpenDuringTheReadDoesNothing) {
  write_bytes(root_ / "once.txt", "x\n");
  app::ExplorerCommand c;
  c.kind = app::ExplorerCommandKind::Edit;
  c.path = (root_ / "once.txt").string();
  window_->panel->run_command(c);
  window_->panel->run_command(c);
  EXPECT_EQ(window_->panel->file_edit().waiting(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened_ == 1; }, 15000));
  QTest::qWait(200);
  EXPECT_EQ(opened_, 1u);
}

// What cannot be shown says why: too large for its purpose (with the download offer of a
// remote file), not a regular file; a double click on a binary asks before it goes to
// another program; nothing opens an editor tab.
TEST_F(EditorPeerTest, FilesThatCannotBeShownSayWhy) {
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
    window_->panel->run_command(command);
    shared::Dialog* said = shown_dialog(c.dialog);
    ASSERT_NE(said, nullptr);
    QString all = said->windowTitle();
    for (auto* label : said->findChildren<QLabel*>()) all += "\n" + label->text();
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.text))) << all.toStdString();
    said->cancel();
    EXPECT_FALSE(window_->panel->file_edit().opening({true, *command.path})) << "the same file opens again at once";
  }
  EXPECT_EQ(opened_, 0u);
}

}  // namespace
}  // namespace korvane::editor
