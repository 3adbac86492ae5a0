// Entering a snippet's command into the terminal the right sidebar goes with: bash 5.2 in a
// local pty and over a loopback sshd. A shell that reads the terminal raw writes what came
// in to a file, byte for byte; bash itself shows that the line it had was replaced and run.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "terminal/input.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <fstream>

#include "app/actions/action.h"
#include "base/read_rest.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/notifications.h"
#include "settings/store.h"
#include "shared/select.h"
#include "snippets/snippet_moves.h"
#include "snippets/snippet_panel.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/handlers/snippet_handlers.h"
#include "workspace/chrome/tool_panels.h"
#include "shared/testing/notices.h"
#include "snippets/testing/snippet_panel_watch.h"
#include "terminal/qt/testing/terminal_view_watch.h"
#include "workspace/chrome/testing/tool_sidebar_watch.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {
namespace fs = std::filesystem;
using app::ActionId;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

void dispatch(Workspace* w, ActionId id, app::Payload payload) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, std::move(payload))));
}

void enter(Workspace* w, std::string command, bool run) {
  dispatch(w, ActionId::EnterCommand, app::CommandToEnter{std::move(command), run});
}

QString last_notice(QWidget* w) {
  auto toasts = shared::testing::toasts(shared::notification_area(w));
  return toasts.empty() ? QString() : toasts.back()->notification().message;
}

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

// The shell's prompt, root's or a user's, is on the screen.
bool at_prompt(terminal::TerminalView& view) {
  const std::string text = screen_text(view);
  return text.find("# ") != std::string::npos || text.find("$ ") != std::string::npos;
}

// Puts the shell's terminal raw and has it write the next `count` bytes to `file`; with
// `bracketed`, the terminal is told that the program takes bracketed pastes. Once the
// terminal is sane again the shell prints DONE and the file's name.
void capture_next(terminal::TerminalView& view, const fs::path& file, std::size_t count, bool bracketed) {
  // The marker is printed in two parts, so that the echoed command line does not show it.
  const std::string tag = file.filename().string();
  const std::string ready = "READY" + tag;
  std::string line = "stty raw -echo; printf '" + std::string(bracketed ? "\\033[?2004h" : "") + "%s%s' READY " + tag +
                     "; head -c " + std::to_string(count) + " > " + file.string() +
                     "; stty sane; printf '\\033[?2004l%s%s' DONE " + tag;
  ASSERT_TRUE(view.send_text_to_terminal(line, true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_text(view).find(ready) != std::string::npos; }, 20000))
      << screen_text(view);
}

struct Bytes {
  std::string command;
  bool run;
  bool bracketed;
  std::string want;
};

void expect_bytes(Workspace* w, terminal::TerminalView& view, const fs::path& folder, const std::vector<Bytes>& cases) {
  int n = 0;
  for (const Bytes& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << n);
    const fs::path file = folder / ("bytes" + std::to_string(n++));
    capture_next(view, file, c.want.size(), c.bracketed);
    enter(w, c.command, c.run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(file).size() == c.want.size(); }, 20000)) << read_file(file);
    EXPECT_EQ(read_file(file), c.want);
    // What is typed next must find the terminal sane again.
    const std::string done = "DONE" + file.filename().string();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_text(view).find(done) != std::string::npos; }, 20000))
        << screen_text(view);
  }
}

class SnippetEntry : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_locale("en"); }
  testsupport::TempDir data_{"korvane-snippet-entry"};
  testsupport::TempDir out_{"korvane-snippet-out"};
  testsupport::TempDir home_{"korvane-snippet-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
};

// A local shell gets no clearing prefix; control bytes never reach it; a multi-line insert
// needs bracketed paste, and then arrives as one paste.
TEST_F(SnippetEntry, ALocalShellTakesTheCommandAsTyped) {
  auto built = build_test_workspace(data_.path(), R"({"local_terminal": {"shell": "/bin/bash"}})", true, {1000, 700});
  Workspace* w = built->workspace;
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(view) && at_prompt(view); }, 20000)) << screen_text(view);
  // The sidebar opens on the snippets tool; a row's click enters its command there.
  dispatch(w, ActionId::ToggleToolSidebar, std::monostate{});
  ToolSidebar* sidebar = w->chrome().tool_sidebar();
  ASSERT_TRUE(sidebar->isVisible());
  EXPECT_EQ(sidebar->tool(), SidebarTool::Snippets);
  // The narrower terminal's size goes to the shell once drawn: before the lines below, or its
  // prompt drawn again for the new size would wipe the markers that they print.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return double(view.terminal_size().columns) * terminal::testing::metrics(view).cell_width <= view.width();
      },
      20000));
  w->hosts()->update([&](hosts::HostData& d) {
    hosts::add_snippet(d, {std::nullopt, hosts::ScopeEveryHost{}, "answer",
                           "echo $((6*7)) > " + (out_.path() / "answer").string(), true});
  });
  auto* panel = snippet_panel(*sidebar);
  ASSERT_TRUE(panel && panel->isVisible());
  QListView* list = snippets::testing::list(*panel);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(out_.path() / "answer") == "42\n"; }, 20000)) << screen_text(view);

  expect_bytes(w, view, out_.path(),
               {
                   {"echo hi\x03\x0f\x1b[A\x7f\xc2\x9b", true, false, "echo hi[A\r"},
                   {"a\r\nb\rc", true, false, "a\nb\nc\r"},
                   {"a\nb", false, true, "\x1b[200~a\nb\x1b[201~"},
               });
  capture_next(view, out_.path() / "refused", 1, false);
  enter(w, "a\nb", false);
  EXPECT_EQ(last_notice(w), i18n::localize("tools.command.enter_failed",
                                           {{"error", i18n::localize("terminal.command.multiline").toStdString()}}));
  enter(w, "x", false);  // lets head end
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(out_.path() / "refused") == "x"; }, 20000));

  dispatch(w, ActionId::CopyCommand, app::Text{"docker ps -a"});
  EXPECT_EQ(QApplication::clipboard()->text(), "docker ps -a");
  EXPECT_EQ(last_notice(w), i18n::localize("tools.command.copied"));
}

testsupport::SshdOptions bash_sessions() {
  testsupport::SshdOptions options;
  options.extra_config = {
      // Commands beside the shell fail, so that no probe replaces the host's stored system.
      R"(ForceCommand if [ -n "$SSH_ORIGINAL_COMMAND" ]; then exit 1; else exec /bin/bash --norc --noprofile -i; fi)"};
  return options;
}

class SshSnippetEntry : public SnippetEntry {
 protected:
  void SetUp() override {
    SnippetEntry::SetUp();
    fs::create_directories(home_.path() / ".ssh");
    fs::copy_file(server_.client_key(), home_.path() / ".ssh" / "id_ed25519");
    fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
  }
  hosts::Id add_host(std::uint32_t line_delay, std::uint32_t char_delay, std::optional<hosts::OsKind> os) {
    auto started = hosts::start_host_data(data_.path());
    EXPECT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    draft.line_delay_ms = line_delay;
    draft.character_delay_ms = char_delay;
    auto added = hosts::add_host(started.data, std::move(draft));
    EXPECT_TRUE(added);
    if (added && os) hosts::set_host_os(started.data, *added, os);  // as an earlier session's probe found it
    return added ? *added : 0;
  }
  terminal::TerminalView& connect(Workspace* w, hosts::Id host) {
    dispatch(w, ActionId::ConnectHost, app::RecordId{std::uint64_t(host)});
    auto& view = w->terminal_panel(1)->view();
    EXPECT_TRUE(QTest::qWaitFor([&] { return running(view) && at_prompt(view); }, 30000))
        << screen_text(view) << server_.log();
    return view;
  }
  testsupport::SshdServer server_{bash_sessions()};
};

// Ctrl-E Ctrl-U first: what was typed on bash's line is replaced by the command.
TEST_F(SshSnippetEntry, AnSshShellHasItsLineReplacedByTheCommand) {
  const hosts::Id host = add_host(0, 0, std::nullopt);
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  auto& view = connect(w, host);
  ASSERT_TRUE(view.send_text_to_terminal("rm -rf nothing-here", false, false));
  enter(w, "echo $((6*7)) > " + (out_.path() / "answer").string(), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(out_.path() / "answer") == "42\n"; }, 20000)) << screen_text(view);
  expect_bytes(w, view, out_.path(), {{"pwd\x03", false, false, "\x05\x15pwd"}, {"ls", true, false, "\x05\x15ls\r"}});
}

// A live switch of language retitles the sidebar shown at that moment: the tool's name in
// the new language beside the host's own name, drawn so.
TEST_F(SshSnippetEntry, ALanguageSwitchRetitlesTheShownSidebar) {
  const hosts::Id host = add_host(0, 0, std::nullopt);
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700}, true);
  Workspace* w = built->workspace;
  connect(w, host);
  dispatch(w, ActionId::ToggleToolSidebar, std::monostate{});
  ToolSidebar* sidebar = w->chrome().tool_sidebar();
  ASSERT_TRUE(sidebar->isVisible());
  ASSERT_EQ(sidebar->tool(), SidebarTool::Snippets);
  QWidget* title = testing::title(*sidebar);
  const auto texts = [&] {
    QStringList out;
    // The names are cut to fit: what a cut label draws is its shown text.
    for (auto* label : title->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      const auto* cut = dynamic_cast<const shared::ElidedLabel*>(label);
      out << (cut ? cut->shown_text() : label->text());
    }
    return out.join(" ").toStdString();
  };
  // The tool's name as drawn: the title's first label.
  const auto drawn = [&] { return title->findChildren<QLabel*>().front()->grab().toImage(); };
  EXPECT_EQ(texts(), "Snippets · loopback");
  const QImage english = drawn();
  const auto switch_to = [&](settings::UiLanguage language) {
    settings::update_settings(*w->settings(), [&](settings::AppSettings& s) { s.language = language; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QApplication::processEvents();
  };
  switch_to(settings::UiLanguage::Ja);
  ASSERT_EQ(i18n::current_locale(), "ja");
  EXPECT_EQ(texts(), i18n::localize("tools.kind.snippets").toStdString() + " · loopback");
  EXPECT_EQ(title->accessibleName().toStdString(), i18n::localize("tools.kind.snippets").toStdString() + " · loopback");
  EXPECT_NE(drawn(), english);
  switch_to(settings::UiLanguage::En);
  ASSERT_EQ(i18n::current_locale(), "en");
  EXPECT_EQ(texts(), "Snippets · loopback");
}

// A host's delays type the command in steps: a CR for each line break, the prefix first.
TEST_F(SshSnippetEntry, DelaysPaceTheBytesAndAWindowsHostGetsNoPrefix) {
  const hosts::Id host = add_host(150, 40, hosts::OsKind::Windows);
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  auto& view = connect(w, host);
  const fs::path file = out_.path() / "paced";
  const std::string want = "ab\rcd\r";
  capture_next(view, file, want.size(), false);
  enter(w, "ab\ncd", true);
  QApplication::processEvents();
  EXPECT_LT(read_file(file).size(), want.size()) << "the steps wait for their delays";
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(file).size() == want.size(); }, 20000));
  EXPECT_EQ(read_file(file), want);
}

// A drop that the store takes moves the node and the panel shows the way to it; one it
// refuses changes nothing, also after the database is read again.
TEST_F(SnippetEntry, MovesGoThroughTheStoreAndLastAcrossARestart) {
  hosts::Id docker = 0, compose = 0, kube = 0, up = 0;
  {
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
    Workspace* w = built->workspace;
    auto store = w->hosts();
    store->update([&](hosts::HostData& d) {
      docker = hosts::add_snippet_category(d, "Docker", std::nullopt);
      compose = hosts::add_snippet_category(d, "Compose", docker);
      kube = hosts::add_snippet_category(d, "Kube", std::nullopt);
      up = hosts::add_snippet(d, {compose, hosts::ScopeEveryHost{}, "up", "docker compose up", false});
    });
    auto* panel = snippet_panel(*w->chrome().tool_sidebar());
    ASSERT_NE(panel, nullptr);
    dispatch(w, ActionId::ToggleSnippetCategory, app::RecordId{std::uint64_t(kube)});
    EXPECT_TRUE(snippets::testing::collapsed(*panel).contains(kube));
    using hosts::NodeKind;
    dispatch(w, ActionId::MoveSnippetNode,
             snippets::move_action_of({NodeKind::Category, docker}, hosts::PlaceInto{compose}));
    dispatch(w, ActionId::MoveSnippetNode,
             snippets::move_action_of({NodeKind::Snippet, up}, hosts::PlaceBefore{{NodeKind::Category, kube}}));
    dispatch(w, ActionId::MoveSnippetNode, snippets::move_action_of({NodeKind::Snippet, up}, hosts::PlaceInto{kube}));
    EXPECT_FALSE(snippets::testing::collapsed(*panel).contains(kube)) << "the way to the moved node opens";
  }
  auto started = hosts::start_host_data(data_.path());
  const auto& d = started.data;
  auto category_of = [&](hosts::Id id) {
    return std::find_if(d.snippet_categories.begin(), d.snippet_categories.end(), [&](auto& c) { return c.id == id; })
        ->parent_id;
  };
  EXPECT_EQ(category_of(docker), std::nullopt);
  EXPECT_EQ(category_of(compose), std::optional<hosts::Id>(docker));
  ASSERT_EQ(d.snippets.size(), 1u);
  EXPECT_EQ(d.snippets[0].category_id, std::optional<hosts::Id>(kube));
}

// The dialog actions open their dialog only for a record that is still there; a new
// snippet in a gone category starts without one.
TEST_F(SnippetEntry, DialogActionsLookTheirRecordUpFirst) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  hosts::Id docker = 0, ps = 0, group = 0;
  w->hosts()->update([&](hosts::HostData& d) {
    group = hosts::add_group(d, "prod", std::nullopt);
    docker = hosts::add_snippet_category(d, "Docker", std::nullopt);
    ps = hosts::add_snippet(d, {docker, hosts::ScopeGroup{group}, "ps", "docker ps", false});
  });
  struct Case {
    ActionId action;
    hosts::Id id;
    const char* dialog;  // none: nothing opens
    const char* title;
  };
  for (const Case& c : std::vector<Case>{
           {ActionId::EditSnippet, 99, nullptr, nullptr},
           {ActionId::NewSnippetSubcategory, 99, nullptr, nullptr},
           {ActionId::RenameSnippetCategory, 99, nullptr, nullptr},
           {ActionId::EditSnippet, ps, "snippet-dialog", "snippets.dialog.edit_title"},
           {ActionId::NewSnippetIn, 99, "snippet-dialog", "snippets.dialog.new_title"},
           {ActionId::RenameSnippetCategory, docker, "snippet-category-dialog", "snippets.category.rename_title"},
       }) {
    SCOPED_TRACE(app::full_name(c.action));
    dispatch(w, c.action, app::RecordId{std::uint64_t(c.id)});
    shared::Dialog* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible()) shown = d;
    if (!c.dialog) {
      EXPECT_EQ(shown, nullptr);
      continue;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), c.dialog);
    EXPECT_EQ(shown->windowTitle().startsWith(i18n::localize(c.title)), true) << shown->windowTitle().toStdString();
    if (c.action == ActionId::NewSnippetIn) {
      EXPECT_EQ(shown->findChild<shared::Select*>("snippet-category")->currentText(),
                i18n::localize("snippets.dialog.no_category"));
    }
    if (c.action == ActionId::EditSnippet)
      shown->confirm();  // the group scope stays through the save
    else
      shown->cancel();
    QApplication::processEvents();
  }
  EXPECT_EQ(w->hosts()->data().snippets.at(0).scope, hosts::SnippetScope(hosts::ScopeGroup{group}));
}

TEST(TypedCommandText, DropsControlsButTabAndLineFeed) {
  // A lone CR would pass the multi-line check and then run the command as an LF.
  EXPECT_EQ(terminal::typed_command_text("a\tb\nc\rd\r\ne\x01\x1b\x7f\xc2\x85\xc2\xa0é"), "a\tb\nc\nd\ne\xc2\xa0é");
}

}  // namespace
}  // namespace korvane::workspace
