// A saved terminal on its own: its shell reopened with the output it kept, its title,
// folder and output kept, on real local shells in a dock without the window around them.
// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/session_threads.h"
#include "terminal/testing/test_transport.h"
#include "workspace/tabs/saved_terminals.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <fstream>

#include "base/atomic_file.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/tabs.h"
#include "settings/store.h"
#include "testsupport/temp_dir.h"
#include "workspace/dock/dock_area.h"
#include "workspace/services/transport_providers.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

// The scrollback too: the test's repeated Enter presses push earlier lines off the screen.
std::string text_of(terminal::TerminalView& view) {
  return terminal::testing::all_text(view.engine());
}

bool shows(terminal::TerminalView& view, std::string_view text) {
  return QTest::qWaitFor([&] { return text_of(view).find(text) != std::string::npos; }, 10000);
}

bool running(terminal::TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000);
}

TEST(KeptOutputNotice, OnlyWithTheSettingTheFolderAndAFileWithText) {
  i18n::set_locale("en");
  testsupport::TempDir dir("korvane-kept");
  fs::create_directories(dir.path() / "terminal-output");
  std::ofstream(dir.path() / "terminal-output" / "7.ansi") << "last lines\r\n";
  std::ofstream(dir.path() / "terminal-output" / "8.ansi");
  hosts::HostData with_folder;
  with_folder.terminal_output_folder = dir.path() / "terminal-output";
  const hosts::HostData in_memory;
  const std::string notice =
      "\x1b[0;2m\u2500\u2500 Above is what this terminal showed when it last closed \u2500\u2500\x1b[0m\r\n";
  EXPECT_EQ(kept_output_notice_line(), notice);
  struct Case {
    const hosts::HostData* data;
    bool keep;
    hosts::Id id;
    std::optional<std::string> expected;
  } cases[] = {
      {&with_folder, true, 7, "last lines\r\n" + notice},
      {&with_folder, false, 7, std::nullopt},  // the setting is off: the old file is not shown
      {&with_folder, true, 8, std::nullopt},   // empty
      {&with_folder, true, 9, std::nullopt},   // missing
      {&in_memory, true, 7, std::nullopt},     // the in-memory database keeps nothing
  };
  for (const auto& c : cases) EXPECT_EQ(kept_output_notice(*c.data, c.keep, c.id), c.expected) << c.id;
}

// The saved terminals over a hosts database of their own, with the workspace's steps
// played by the fixture: a new tab goes into the dock and reports its folder.
class SavedTerminalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
    hosts_ = std::make_shared<host::HostStore>(hosts::start_host_data(data_.path()).data);
    settings::AppSettings record;
    record.local_terminal.shell = "/bin/sh";
    settings_ = std::make_shared<settings::SettingsStore>(record, std::nullopt);
    window_.resize(900, 600);
    auto* layout = new QVBoxLayout(&window_);
    dock_ = new DockArea(&window_);
    layout->addWidget(dock_);
    saved_ =
        std::make_unique<SavedTerminals>(hosts_, settings_, std::make_shared<LocalShellTransportProvider>(), tabs_);
    saved_->open_tab = [this](std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal& saved) {
      open_tab(std::move(shell), saved);
    };
    saved_->activate_tab = [this](app::TabRef tab) { activated_.push_back(tab.id); };
    window_.show();
  }
  // What is open when the program quits keeps what it shows, while its shell runs.
  void TearDown() override {
    saved_->keep_all_states();
    saved_.reset();
    delete dock_;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    terminal::wait_for_session_threads(std::chrono::seconds(10));
  }

  void open_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal& saved) {
    const std::uint64_t key = tabs_.next_local_key();
    saved_->link(key, saved.id);
    auto* panel = new terminal::LocalTerminalPanel(key, std::move(shell), std::nullopt, nullptr);
    panel->on_tab_event = [this](const terminal::LocalTabEvent& e) {
      if (const auto* ui = std::get_if<terminal::TerminalUiEvent>(&e.event))
        if (const auto* folder = std::get_if<terminal::engine_event::WorkingDirectory>(ui))
          saved_->remember_directory(e.tab_id, folder->path);
    };
    tabs_.add(key, panel);
    dock_->add_panel(panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); });
  }
  void close_tab(std::uint64_t key) {
    saved_->release(key);
    if (auto* panel = tabs_.take_local(key)) {
      panel->on_tab_event = nullptr;
      dock_->close_panel(panel);
    }
  }
  hosts::Id add_saved_terminal(std::optional<std::string> directory) {
    hosts::SavedTerminal t;
    t.name = "build box";
    t.directory = std::move(directory);
    return hosts_->update([&](hosts::HostData& d) { return hosts::add_saved_terminal(d, t); });
  }

  testsupport::TempDir data_{"korvane-saved-terminals"};
  std::shared_ptr<host::HostStore> hosts_;
  std::shared_ptr<settings::SettingsStore> settings_;
  QWidget window_;
  DockArea* dock_ = nullptr;
  TerminalTabs tabs_;
  std::unique_ptr<SavedTerminals> saved_;
  std::vector<std::uint64_t> activated_;
};

TEST_F(SavedTerminalsTest, ClosingKeepsTheOutputPrivatelyAndReopeningShowsItOnce) {
  const fs::path project = data_.path() / "project";
  fs::create_directories(project);
  const hosts::Id saved = add_saved_terminal(project.string());
  const fs::path kept = data_.path() / "terminal-output" / (std::to_string(saved) + ".ansi");

  saved_->open(saved);
  ASSERT_EQ(tabs_.local_keys(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(saved_->saved_of_tab(1), saved);
  auto* view = &tabs_.local(1)->view();
  ASSERT_TRUE(running(*view));
  // Opened again while open: only brought forward.
  saved_->open(saved);
  EXPECT_EQ(tabs_.local_keys().size(), 1u);
  EXPECT_EQ(activated_, std::vector<std::uint64_t>{1});
  view->send_terminal_input(terminal::InputBytes{"echo kept-$((6*7)); pwd\r"});
  ASSERT_TRUE(shows(*view, "kept-42"));
  ASSERT_TRUE(shows(*view, project.string()));
  // The shell moves on: the saved terminal opens there next time.
  fs::create_directories(project / "sub");
  view->send_terminal_input(terminal::InputBytes{"cd sub; echo moved\r"});
  ASSERT_TRUE(shows(*view, "moved"));
  const auto directory_of_saved = [&] {
    for (const auto& t : hosts_->data().saved_terminals)
      if (t.id == saved) return t.directory.value_or("");
    return std::string();
  };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        view->send_terminal_input(terminal::InputBytes{"\r"});
        return directory_of_saved() == (project / "sub").string();
      },
      10000))
      << directory_of_saved();

  close_tab(1);
  EXPECT_TRUE(tabs_.local_keys().empty());
  EXPECT_FALSE(saved_->saved_of_tab(1));
  auto text = base::read_file(kept);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("kept-42"), std::string::npos);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  saved_->open(saved);
  ASSERT_EQ(tabs_.local_keys(), std::vector<std::uint64_t>{2});
  view = &tabs_.local(2)->view();
  EXPECT_TRUE(shows(*view, "kept-42"));
  EXPECT_TRUE(shows(*view, "Above is what this terminal showed"));
  ASSERT_TRUE(running(*view));
  view->send_terminal_input(terminal::InputBytes{"echo in-$(basename \"$PWD\")\r"});
  EXPECT_TRUE(shows(*view, "in-sub"));

  // A restart starts an empty shell: the kept output belongs to the reopening only.
  view->send_terminal_input(terminal::InputBytes{"exit\r"});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view->engine().lifecycle().state == terminal::LifecycleState::Exited; }, 10000));
  tabs_.local(2)->restart();
  ASSERT_TRUE(running(*view));
  view->send_terminal_input(terminal::InputBytes{"echo after-$((1+2))\r"});
  ASSERT_TRUE(shows(*view, "after-3"));
  EXPECT_EQ(text_of(*view).find("kept-42"), std::string::npos);

  // Keeping every open one's state (as at quitting) keeps what it shows now.
  saved_->keep_all_states();
  text = base::read_file(kept);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("after-3"), std::string::npos);
}

TEST_F(SavedTerminalsTest, AnUnknownIdOpensNothing) {
  saved_->open(4242);
  EXPECT_TRUE(tabs_.local_keys().empty());
  EXPECT_TRUE(activated_.empty());
}

}  // namespace
}  // namespace korvane::workspace
