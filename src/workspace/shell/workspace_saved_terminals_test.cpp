// Saved terminals in the window: their actions, reopened at the next start, the start-up
// sweep and key check; folder terminals, and recording the terminal in front, on real
// local shells.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/testing/test_transport.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <fstream>
#include <utility>
#include <vector>

#include "app/actions/action.h"
#include "base/atomic_file.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "shared/check.h"
#include "shared/notifications.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/handlers/recording_handlers.h"
#include "workspace/tabs/saved_terminals.h"
#include "workspace/shell/workspace.h"
#include "shared/input.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "workspace/shell/testing/workspace_watch.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

// Naming the shell keeps the tests apart from the account's own login shell: the lines they type
// need a shell that works out `$((6*7))` and takes its prompt from PS1.
constexpr const char* kShell = R"({"local_terminal": {"shell": "/bin/sh"}})";

// Building a second time on the same folder, once the first window is gone, is how these tests
// play a restart.
std::unique_ptr<TestWorkspace> build_in(const fs::path& data, const std::string& settings = kShell) {
  return build_test_workspace(data, settings);
}

// The scrollback too: the test's repeated Enter presses push earlier lines off the screen.
std::string text_of(terminal::TerminalView& view) {
  return terminal::testing::all_text(view.engine());
}

// Waits up to ten seconds while events run, since a shell answers in its own time. The tests type
// sums for this reason: the echoed command `echo kept-$((6*7))` doesn't hold "kept-42", so a match
// on that can only be the shell's output.
bool shows(terminal::TerminalView& view, std::string_view text) {
  return QTest::qWaitFor([&] { return text_of(view).find(text) != std::string::npos; }, 10000);
}

// Called before a test types, so that the input doesn't go to a shell still starting. Events run
// during the wait, and a shell that never gets there gives false after ten seconds.
bool running(terminal::TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000);
}

// The action goes through the dispatcher with the window as its starting point, so a test covers
// the way from action to handler as well as the handler's work.
void dispatch(Workspace* w, app::ActionId id, std::uint64_t record) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
}
void dispatch(Workspace* w, app::ActionId id) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id)));
}

// Returns the id the store gave, passed out through update(). Each one gets the same name, so the
// tests can tell them apart by id only.
hosts::Id add_saved_terminal(Workspace* w, std::optional<std::string> directory) {
  hosts::SavedTerminal t;
  t.name = "build box";
  t.directory = std::move(directory);
  return w->hosts()->update([&](hosts::HostData& d) { return hosts::add_saved_terminal(d, t); });
}

// Looks again and again for up to five seconds through the notices on show. `text` need only be a
// part of the message, so a test can leave out wording it doesn't care about.
bool toast_says(QWidget& window, std::string_view text) {
  return QTest::qWaitFor(
      [&] {
        for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
          if (toast->notification().message.toStdString().find(text) != std::string::npos) return true;
        return false;
      },
      5000);
}

class SavedTerminals : public ::testing::Test {
 protected:
  // Both settings belong to the whole process and must stand before a window is built. The notices
  // are matched in English, and a shell inherits PS1 when it starts, which gives the known "$ "
  // prompt that the recording test waits for.
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
  }
  // As a member it outlives the locals of a test body, so the windows are destroyed and have
  // written their last files before the folder goes.
  testsupport::TempDir data_{"korvane-saved-terminals"};
};

// The saved terminal itself is tested on its own (tabs/saved_terminals_test.cpp); here its
// actions reach it through the window, and quitting keeps what it shows.
TEST_F(SavedTerminals, OpenAndCloseActionsReachTheSavedTerminal) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  const hosts::Id saved = add_saved_terminal(w, std::nullopt);
  // What a saved terminal showed is kept under its id, not its tab's key, so the file is found
  // again whichever tab it opens in next.
  const fs::path kept = data_.path() / "terminal-output" / (std::to_string(saved) + ".ansi");
  dispatch(w, app::ActionId::OpenSavedTerminal, saved);
  // Opening one that is already open must not start a second shell, so the keys below are still
  // just {1}.
  dispatch(w, app::ActionId::OpenSavedTerminal, saved);
  ASSERT_EQ(w->terminals().local_keys(), std::vector<std::uint64_t>{1});
  auto* view = &w->local_terminal_panel(1)->view();
  ASSERT_TRUE(running(*view));
  view->send_terminal_input(terminal::InputBytes{"echo kept-$((6*7))\r"});
  ASSERT_TRUE(shows(*view, "kept-42"));
  dispatch(w, app::ActionId::CloseSavedTerminal, saved);
  EXPECT_TRUE(w->terminals().local_keys().empty());
  // A file that can't be read counts as empty text here, so a missing file fails the check just as
  // one without the line does.
  EXPECT_NE(base::read_file(kept).value_or("").find("kept-42"), std::string::npos);

  dispatch(w, app::ActionId::OpenSavedTerminal, saved);
  // Keys aren't used again: tab 1 is closed, so the reopened terminal is tab 2. `view` has to be
  // set anew because it pointed into the panel of tab 1.
  view = &w->local_terminal_panel(2)->view();
  EXPECT_TRUE(shows(*view, "Above is what this terminal showed"));
  ASSERT_TRUE(running(*view));
  view->send_terminal_input(terminal::InputBytes{"echo after-$((1+2))\r"});
  // Waiting for the output matters before the window is destroyed: what hasn't arrived from the
  // shell by then can't be kept.
  ASSERT_TRUE(shows(*view, "after-3"));
  // Quitting keeps what the open saved terminal shows.
  built.reset();
  EXPECT_NE(base::read_file(kept).value_or("").find("after-3"), std::string::npos);
}

// With the sidebar closed the front one of the reopened saved terminals takes the keys.
TEST_F(SavedTerminals, TheOpenOnesComeBackAtTheNextStartWithTheFrontOneFocused) {
  // focus_start_place() gives the keyboard to the hosts panel unless the sidebar is collapsed, so
  // without this setting the focus check at the end couldn't hold.
  const std::string settings = R"({"local_terminal": {"shell": "/bin/sh"}, "sidebar_collapsed": true})";
  hosts::Id first = 0, second = 0, deleted = 0;
  {
    auto built = build_in(data_.path(), settings);
    Workspace* w = built->workspace;
    first = add_saved_terminal(w, std::nullopt);
    deleted = add_saved_terminal(w, std::nullopt);
    second = add_saved_terminal(w, std::nullopt);
    // Opened in this order, `first`, `deleted` and `second` become tabs 1, 2 and 3. Tab 3 is then
    // put in front, which makes `second` the one to come back in front.
    for (hosts::Id id : {first, deleted, second}) dispatch(w, app::ActionId::OpenSavedTerminal, id);
    w->dock_tabs().activate({app::TabKind::LocalTerminal, 3});
    ASSERT_TRUE(running(w->local_terminal_panel(3)->view()));
    w->local_terminal_panel(3)->view().send_terminal_input(terminal::InputBytes{"echo before-$((2*4))\r"});
    ASSERT_TRUE(shows(w->local_terminal_panel(3)->view(), "before-8"));
  }
  // Deleted between the runs, the way another copy or a sync would.
  {
    // Works on the stored host data with no window open. The block ends before the next window is
    // built, so that window reads the folder with the deletion already in it.
    auto started = hosts::start_host_data(data_.path());
    ASSERT_TRUE(hosts::delete_saved_terminal(started.data, deleted));
  }
  auto built = build_in(data_.path(), settings);
  Workspace* w = built->workspace;
  // Keys start from 1 again in a new window, and the deleted terminal takes none: `second`, tab 3
  // in the last run, is tab 2 now.
  ASSERT_EQ(w->terminals().local_keys(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(w->saved_terminals().saved_of_tab(1), first);
  EXPECT_EQ(w->saved_terminals().saved_of_tab(2), second);
  // saved_tabs_to_open() counts the front position among the terminals that still exist. `first`
  // is at 0 and `second` at 1, and the keys given out in that order make position 1 tab 2.
  EXPECT_EQ(testing::restored_active_local(*w), 2u);
  auto& view = w->local_terminal_panel(2)->view();
  // The focus may rest on the view or on a widget inside it; both mean that typing reaches this
  // terminal.
  EXPECT_TRUE(&view == built->window.focusWidget() || view.isAncestorOf(built->window.focusWidget()));
  EXPECT_TRUE(shows(view, "before-8")) << "with its kept output";
  ASSERT_TRUE(running(view));
}

// The switch on the settings tab, as a user flips it.
void click_keep_output(Workspace* w) {
  // A failed ASSERT in here leaves this helper only and the calling test runs on, so the caller
  // checks the setting itself afterwards.
  dispatch(w, app::ActionId::OpenSettings);
  auto* panel = static_cast<settings_panel::SettingsPanel*>(w->dock_tabs().panels().settings_tab());
  ASSERT_NE(panel, nullptr);
  // The search brings up the wanted row whatever category it belongs to. The loop then takes a row
  // only if it isn't hidden within the panel, as rows that don't match the search may be.
  settings_panel::testing::search_field(settings_panel::testing::view(*panel))->setText("Keep terminal output");
  for (QWidget* row : panel->findChildren<QWidget*>("setting-row"))
    if (row->property("settingKey").toString().contains("keep_output") && row->isVisibleTo(panel)) {
      auto* flip = row->findChild<shared::Switch*>();
      ASSERT_NE(flip, nullptr);
      // Returns right after one click: a second matching row would flip the setting back.
      flip->click();
      return;
    }
  FAIL() << "no keep_output row";
}

// Two terminals, because the switch must reach both cases: `closed` has only its file left when
// the switch is flipped, while `open` is running again and could write its file anew when it
// closes.
TEST_F(SavedTerminals, KeepOutputTurnedOffDeletesWhatWasKeptAndAClosingTerminalKeepsNone) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  const hosts::Id closed = add_saved_terminal(w, std::nullopt), open = add_saved_terminal(w, std::nullopt);
  auto kept = [&](hosts::Id id) { return data_.path() / "terminal-output" / (std::to_string(id) + ".ansi"); };
  for (hosts::Id id : {closed, open}) {
    dispatch(w, app::ActionId::OpenSavedTerminal, id);
    // The newest tab has the last key. With each terminal closed before the next opens, the tabs
    // here are 1 for `closed`, 2 for `open`, and 3 when `open` is opened again below.
    auto& view = w->local_terminal_panel(w->terminals().local_keys().back())->view();
    ASSERT_TRUE(running(view));
    view.send_terminal_input(terminal::InputBytes{"echo secret-$((6*7))\r"});
    ASSERT_TRUE(shows(view, "secret-42"));
    dispatch(w, app::ActionId::CloseSavedTerminal, id);
  }
  ASSERT_TRUE(fs::exists(kept(closed)));
  ASSERT_TRUE(fs::exists(kept(open)));
  dispatch(w, app::ActionId::OpenSavedTerminal, open);
  auto& view = w->local_terminal_panel(w->terminals().local_keys().back())->view();
  ASSERT_TRUE(running(view));

  click_keep_output(w);
  ASSERT_FALSE(w->settings()->record().local_terminal.keep_output);
  // Checked with no wait, so both files must be gone by the time the click returns.
  EXPECT_FALSE(fs::exists(kept(closed)));
  EXPECT_FALSE(fs::exists(kept(open)));
  // New output gives the terminal something it could keep, so the missing file after closing is
  // the switch's doing and not that of an empty screen.
  view.send_terminal_input(terminal::InputBytes{"echo again-$((1+2))\r"});
  ASSERT_TRUE(shows(view, "again-3"));
  dispatch(w, app::ActionId::CloseSavedTerminal, open);
  EXPECT_FALSE(fs::exists(kept(open))) << "closed with the switch off";
  built.reset();
  // is_empty() throws for a path that doesn't exist, so this also needs the folder itself to be
  // there still. It is checked after the window is destroyed because quitting is another moment at
  // which output is kept.
  EXPECT_TRUE(fs::is_empty(data_.path() / "terminal-output"));
}

// Two rules meet at this start: files that belong to no saved terminal are swept, and with the
// switch off the file of one that does exist goes as well.
TEST_F(SavedTerminals, StartSweepsStrayOutputAndKeepOutputOffShowsAndWritesNothing) {
  hosts::Id saved = 0;
  {
    auto built = build_in(data_.path());
    // A real saved terminal is needed, so that its file is removed for the switch alone and not as
    // a stray.
    saved = add_saved_terminal(built->workspace, std::nullopt);
  }
  const fs::path out = data_.path() / "terminal-output";
  fs::create_directories(out);
  const fs::path kept = out / (std::to_string(saved) + ".ansi");
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // window starts. The same goes for the ones below.
  std::ofstream(kept) << "old-output\r\n";
  std::ofstream(out / "999.ansi") << "a terminal deleted meanwhile";
  std::ofstream(out / "notes.txt") << "not ours";
  // The sweep takes files, whatever their names, and leaves folders standing.
  fs::create_directories(out / "folder");

  // Turned off while Korvane was not running: what was kept goes too.
  auto built = build_in(data_.path(), R"({"local_terminal": {"shell": "/bin/sh", "keep_output": false}})");
  Workspace* w = built->workspace;
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(out / "999.ansi"));
  EXPECT_FALSE(fs::exists(out / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(out / "folder"));
  std::ofstream(kept) << "old-output\r\n";  // put back, to be shown nowhere

  w->saved_terminals().open(saved);
  ASSERT_EQ(w->terminals().local_keys().size(), 1u);
  auto* view = &w->local_terminal_panel(1)->view();
  ASSERT_TRUE(running(*view));
  view->send_terminal_input(terminal::InputBytes{"echo new-$((2+3))\r"});
  ASSERT_TRUE(shows(*view, "new-5"));
  // Looked for only after "new-5" has shown: on a screen still empty, the absence of the old text
  // would prove nothing.
  EXPECT_EQ(text_of(*view).find("old-output"), std::string::npos);
  w->close_local_terminal(1);
  EXPECT_FALSE(fs::exists(kept)) << "a terminal closed with the switch off keeps nothing";
}

// The first window only stores the credential and the second one checks it as it starts, so the
// notice has to come without any action of the user.
TEST_F(SavedTerminals, AKeptKeyFileThatIsMissingIsANotice) {
  {
    auto built = build_in(data_.path());
    // Neither the folder "keys" nor the file is ever made, so reading the key must fail.
    const std::string key = (data_.path() / "keys" / "id_gone").string();
    built->workspace->hosts()->update([&](hosts::HostData& d) {
      hosts::add_credential(d, hosts::CredentialDraft{"deploy", "root", key, hosts::CredentialKind::Key});
    });
  }
  auto built = build_in(data_.path());
  EXPECT_TRUE(toast_says(built->window, "Couldn’t read the key file"));
}

TEST_F(SavedTerminals, FoldersOpenLocalShellsInThemOnceTheLockIsOpen) {
  const fs::path a = data_.path() / "a";
  // The space in the name shows that a folder comes through the link and into the shell whole.
  const fs::path b = data_.path() / "b b";
  fs::create_directories(a);
  fs::create_directories(b);
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  bool locked = true;
  // Stands in for the real lock. The variable is captured by reference, so setting it to false
  // later opens the lock for the next request without telling the window anything.
  w->app_is_locked = [&] { return locked; };
  // A request made while locked is put off, not dropped: no tab opens now, but the next request
  // after unlocking brings `a` as tab 1 ahead of its own folder `b` as tab 2.
  w->open_folder_terminals({a});
  EXPECT_TRUE(w->terminals().local_keys().empty());
  locked = false;
  // A "file:" link of a folder is one more folder request.
  w->open_launch_link({QUrl::fromLocalFile(QString::fromStdString(b.string())).toString().toStdString(), {}, {}});
  ASSERT_EQ(w->terminals().local_keys(), (std::vector<std::uint64_t>{1, 2}));
  for (auto [key, folder] : {std::pair{1u, a}, std::pair{2u, b}}) {
    auto& view = w->local_terminal_panel(key)->view();
    ASSERT_TRUE(running(view));
    // Neither the typed command nor the prompt holds a path, so the folder's name on the screen
    // can only be what `pwd` printed.
    view.send_terminal_input(terminal::InputBytes{"pwd\r"});
    EXPECT_TRUE(shows(view, folder.string())) << key;
  }
  // A link to something that is no folder is no link the program opens: refused with a notice.
  w->open_launch_link({"file:///no/such/folder", {}, {}});
  EXPECT_EQ(w->terminals().local_keys().size(), 2u);
  EXPECT_TRUE(toast_says(built->window, "not file://"));
}

TEST_F(SavedTerminals, RecordingTheFrontTerminalSavesItsLinesToTheChosenFile) {
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  const fs::path folder = data_.path() / "records";
  fs::create_directories(folder);
  // What the chooser answers, read anew at each call through the reference below. Changing it
  // between recordings plays another choice, and emptying it plays a cancelled dialog.
  std::optional<fs::path> answer = folder / "session.log";
  fs::path suggested;
  w->choose_recording_file = [&](const fs::path& s) {
    suggested = s;
    return answer;
  };
  w->open_local_terminal_tab(w->start_local_shell());
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(running(view));

  dispatch(w, app::ActionId::RecordTerminal);
  EXPECT_TRUE(suggested.filename().string().starts_with("Korvane-")) << suggested;
  // Set as soon as the dispatch returns, so nothing typed after this point can miss the recording.
  ASSERT_TRUE(view.engine().recording_path());
  EXPECT_EQ(w->last_recording_folder, folder);
  view.send_terminal_input(terminal::InputBytes{"echo rec-$((2*5))\r"});
  // The prompt after the output: the output has been read, and handed to the recording.
  ASSERT_TRUE(shows(view, "rec-10|$"));
  dispatch(w, app::ActionId::StopRecordingTerminal);
  EXPECT_FALSE(view.engine().recording_path());
  ASSERT_TRUE(toast_says(built->window, "Recording saved to " + (folder / "session.log").string()));
  EXPECT_NE(base::read_file(folder / "session.log").value_or("").find("rec-10"), std::string::npos);

  // The next dialog starts in that folder; a file that cannot be made is a notice.
  dispatch(w, app::ActionId::RecordTerminal);
  // The chooser answered session.log once more, so that file is recorded to again. That is why its
  // content was checked before this second recording.
  EXPECT_EQ(suggested.parent_path(), folder);
  dispatch(w, app::ActionId::StopRecordingTerminal);
  // The folder "missing" is never made, so the file can't be created. No recording may be left
  // half started, hence the empty path below as well as the notice.
  answer = data_.path() / "missing" / "x.log";
  dispatch(w, app::ActionId::RecordTerminal);
  EXPECT_FALSE(view.engine().recording_path());
  EXPECT_TRUE(toast_says(built->window, "Couldn’t record to " + answer->string()));
  // Cancelled: nothing starts.
  answer.reset();
  dispatch(w, app::ActionId::RecordTerminal);
  EXPECT_FALSE(view.engine().recording_path());
}

// Without a chooser of the test's, the program's own: titled, drawn in the dark theme
// and speaking the interface language, its Type column included; the file chosen there
// is the one recorded to.
TEST_F(SavedTerminals, TheRecordingChooserIsTitledThemedAndTranslated) {
  shared::testing::ThemeForATest theme;
  theme.use(true);
  // Replaces the English of SetUp() before the window is built, so the chooser is made in Japanese
  // from the start.
  i18n::set_locale("ja");
  auto built = build_in(data_.path());
  Workspace* w = built->workspace;
  // With links in the path resolved, the paths built here can be compared as text with what the
  // recording reports.
  const fs::path folder = fs::canonical(data_.path()) / "records";
  // The subfolder gives the Type column something to show, and the six bytes of the file below
  // give the Size column a known value.
  fs::create_directories(folder / "older");
  std::ofstream(folder / "six.log") << "123456";
  w->last_recording_folder = folder;
  w->open_local_terminal_tab(w->start_local_shell());
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(running(view));
  QString title;
  QString folder_type;
  QString size_shown, date_shown, date_wanted;
  std::vector<std::pair<QString, bool>> places;  // each place's name and whether it fits
  QColor drawn;
  // Counts only the ticks at which the chooser is up but the Type text is still empty. At 20 ms
  // each, 250 of them are about five seconds.
  int ticks = 0;
  QTimer poll;
  poll.setInterval(20);
  // The dispatch below doesn't return while the chooser is open, so the looking and choosing is
  // done by this timer, which the chooser's own event loop keeps running. Each early return leaves
  // the work to the next tick.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QFileDialog* chooser = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) chooser = d;
    if (!chooser) return;
    auto* files = chooser->findChild<QFileSystemModel*>();
    auto* list = chooser->findChild<QTreeView*>();
    if (!files || !list) return;
    // In a QFileSystemModel column 1 is the size, 2 the type and 3 the date.
    folder_type = files->index(QString::fromStdString((folder / "older").string()), 2).data().toString();
    // Until the folder is read, or a while (then the test fails on what it saw).
    if (folder_type.isEmpty() && ++ticks < 250) return;
    poll.stop();
    title = chooser->windowTitle();
    // What the file list draws in its Size and Date columns, and the places beside it.
    const QModelIndex six = files->index(QString::fromStdString((folder / "six.log").string()));
    // Read through the model of the list and not from `files`, so that a model set between the
    // two, which may reword the text, is part of what is checked.
    size_shown = list->model()->index(six.row(), 1, list->rootIndex()).data().toString();
    date_shown = list->model()->index(six.row(), 3, list->rootIndex()).data().toString();
    date_wanted = QLocale(QStringLiteral("ja")).toString(files->lastModified(six), QLocale::ShortFormat);
    if (auto* side = chooser->findChild<QListView*>(QStringLiteral("sidebar")))
      for (int row = 0; row < side->model()->rowCount(); ++row) {
        const QModelIndex place = side->model()->index(row, 0);
        places.emplace_back(place.data().toString(),
                            side->sizeHintForIndex(place).width() <= side->viewport()->width());
      }
    const QImage shot = list->viewport()->grab().toImage();
    // Four pixels above the bottom edge, in the middle: with only two entries in the folder this
    // is the list's bare background, not a row's text.
    drawn = shot.pixelColor(shot.width() / 2, shot.height() - 4);
    chooser->selectFile(QString::fromStdString((folder / "mine.log").string()));
    // As its Save button does.
    static_cast<QDialog*>(chooser)->accept();
  });
  poll.start();
  dispatch(w, app::ActionId::RecordTerminal);
  // Needed if no chooser ever came up: the timer would otherwise go on after the dispatch.
  poll.stop();
  EXPECT_EQ(title.toStdString(), "記録の保存先");
  EXPECT_EQ(folder_type.toStdString(), "フォルダー");
  EXPECT_EQ(size_shown, QLocale(QStringLiteral("ja")).formattedDataSize(6)) << size_shown.toStdString();
  EXPECT_FALSE(size_shown.contains("bytes")) << size_shown.toStdString();
  EXPECT_EQ(date_shown, date_wanted) << date_shown.toStdString();
  // Without a single place the loop below would check nothing and pass.
  EXPECT_FALSE(places.empty());
  for (const auto& [name, fits] : places) EXPECT_TRUE(fits) << name.toStdString() << " is cut";
  // Lightness runs from 0 for black to 255 for white.
  EXPECT_LT(drawn.lightness(), 96) << drawn.name().toStdString() << ": the list is drawn dark";
  ASSERT_TRUE(view.engine().recording_path());
  EXPECT_EQ(*view.engine().recording_path(), (folder / "mine.log").string());
  dispatch(w, app::ActionId::StopRecordingTerminal);
  i18n::set_locale("en");
}

// Which folder is the fallback depends on the machine, so the test asks only that it exists and
// isn't the missing one.
TEST(RecordingFolder, TheLastFolderWhileItExistsElseAFolderThatDoes) {
  testsupport::TempDir dir("korvane-recording-folder");
  EXPECT_EQ(recording_folder(dir.path()), dir.path());
  const fs::path gone = dir.path() / "gone";
  const fs::path fallback = recording_folder(gone);
  EXPECT_NE(fallback, gone);
  EXPECT_TRUE(fs::is_directory(fallback));
  EXPECT_TRUE(fs::is_directory(recording_folder(std::nullopt)));
}

}  // namespace
}  // namespace korvane::workspace
