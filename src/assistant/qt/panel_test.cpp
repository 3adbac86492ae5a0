// The assistant's panel over real sessions: the engine on its own thread with a scripted
// model service, the conversations in a real "assistant.db", the hosts on a real hosts
// database. The panel is called as the workspace calls it for what its controls send;
// that they reach it there is proven through the workspace (workspace_tool_panels_test).
#include <gtest/gtest.h>

#include <QImage>
#include <QWidgetAction>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "assistant/qt/labels.h"
#include "assistant/qt/panel.h"
#include "assistant/runs/run_texts.h"
#include "assistant/testing/scripted_provider.h"
#include "assistant/testing/session_driver.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "i18n/i18n.h"
#include "settings/qt/settings_runtime.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/long_text_view.h"
#include "shared/markdown_view.h"
#include "shared/menu.h"
#include "shared/message_scroller.h"
#include "shared/pulsing_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/long_text_view_watch.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "assistant/qt/testing/panel_watch.h"

namespace korvane::assistant::qt {
namespace {

using namespace testing;
constexpr std::uint64_t kKey = 7;

// Answers every approved call with `outcome` (as if it ran), and keeps their order.
struct Runs {
  std::vector<std::pair<std::string, bool>> ran;
  std::function<CallOutcome()> outcome = [] {
    CommandReport report{.command = "x", .stdout_capture = {"ok\n", "", 0}, .ending = ending::Exited{0}};
    return outcome::CommandRun{report};
  };
};

struct Fixture {
  Fixture(bool enabled = true, bool with_provider = true, ApprovalMode approval = ApprovalMode::Ask,
          bool shown = true) {
    i18n::set_locale("en");
    auto started = hosts::start_host_data(dir.path());
    started.data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
    hosts = std::make_shared<host::HostStore>(std::move(started.data));
    host_id = hosts->update([](hosts::HostData& d) {
      return *hosts::add_host(d, hosts::HostInput{.name = "web", .address = "127.0.0.1", .username = "ops"});
    });
    if (with_provider) {
      const auto id = hosts->update([](hosts::HostData& d) {
        return hosts::add_ai_provider(d, {.name = "Local", .base_url = "http://127.0.0.1:9", .models = {"m1", "m2"}});
      });
      provider = hosts->data().ai_providers.front().public_id;
      (void)id;
      (void)hosts->secret_store()->store(keychain::SecretId::ai_key(provider), base::SecretString("sk-test"));
    }
    settings::AppSettings s;
    s.assistant.enabled = enabled;
    s.assistant.approval = settings_mode(approval);
    settings_store = std::make_shared<settings::SettingsStore>(std::move(s), std::nullopt);
    auto opened = ConversationStore::open(dir.path() / "assistant.db");
    EXPECT_TRUE(opened);
    store = *opened;
    PanelBackend backend{.store = store,
                         .start_session =
                             [this](SessionSettings settings) {
                               return std::optional(assistant::start_session(
                                   runtime.executor(), std::move(settings),
                                   {.store = store, .env = system_env(), .factory = scripted_factory(script)}));
                             },
                         .run_call =
                             [this](AssistantPanel& p, std::uint64_t key, const std::string& id, bool remember) {
                               runs.ran.emplace_back(id, remember);
                               TerminalChat* c = p.chat(key);
                               c->calls.at(id).status = CallProgress::Running;
                               c->session->send(request::CallResult{id, runs.outcome(), remember});
                             }};
    window.resize(420, 700);
    panel = new AssistantPanel(hosts, settings_store, std::move(backend), &window);
    panel->resize(420, 700);
    if (shown) window.show();
  }
  FrontTerminal front(std::uint64_t key = kKey) const {
    return {.context = {.key = key, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian}, .view = {}};
  }
  QWidget* state() const { return panel->findChild<QStackedWidget*>()->currentWidget(); }
  template <class T = QWidget>
  T* find(std::string_view id) const {
    // Chats behind keep their rows: only the one in sight counts.
    for (auto* w : panel->findChildren<T*>(QString::fromUtf8(id.data(), qsizetype(id.size()))))
      if (w->isVisibleTo(panel)) return w;
    return nullptr;
  }
  void click(std::string_view id) {
    auto* button = find<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }
  bool wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }
  bool idle() { return panel->front_chat() && panel->front_chat()->idle(); }
  QString text_of(std::string_view id) {
    auto* w = find(id);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* view = dynamic_cast<shared::MarkdownView*>(w)) return view->toPlainText();
    return {};
  }
  // The model asks to run `command`: the id of its call once its card offers the answers,
  // empty if it never does.
  std::string ask_to_run(const std::string& command) {
    std::vector<ProviderEvent> calls = testing::call(0, "c1", "run_command", Json{{"command", command}}.dump());
    calls.push_back(stopped(StopReason::ToolUse));
    script->push(attempt::answer(calls));
    if (!panel->send_message("look")) return {};
    std::string id;
    const bool asked = wait([&] {
      for (const auto& r : build_chat_rows(*panel->front_chat()))
        if (const auto* c = std::get_if<row::Call>(&r); c && c->call.asking) id = c->call.id;
      return !id.empty() && find("assistant-deny-" + id);
    });
    return asked ? id : std::string();
  }
  void type(const QString& text) {
    testing::composer(*panel)->setFocus();
    QTest::keyClicks(testing::composer(*panel), text);
  }

  testsupport::TempDir dir{"korvane-assistant-panel"};
  Runtime runtime;
  std::shared_ptr<ProviderScript> script = std::make_shared<ProviderScript>();
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<settings::SettingsStore> settings_store;
  std::shared_ptr<ConversationStore> store;
  hosts::Id host_id = 0;
  std::string provider;
  Runs runs;
  QWidget window;
  AssistantPanel* panel = nullptr;
};

TEST(AssistantPanel, ShowsTheStateItsSettingsAndTerminalCallFor) {
  struct Case {
    const char* name;
    bool enabled, provider, front, visible;
    const char* shown;
  };
  const Case cases[] = {
      {"no terminal in front", true, true, false, true, ""},
      {"switched off, even without a provider", false, false, true, true, "assistant-disabled"},
      {"no model service", true, false, true, true, "assistant-no-provider"},
      {"a terminal first reported hidden has no chat", true, true, true, false, ""},
      {"the conversation", true, true, true, true, "assistant-7"},
  };
  for (const auto& c : cases) {
    Fixture f(c.enabled, c.provider);
    if (c.front) f.panel->set_front_terminal(f.front(), c.visible);
    EXPECT_EQ(f.state()->objectName().toStdString(), c.shown) << c.name;
  }
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  EXPECT_EQ(f.text_of("assistant-title"), "New conversation");
  EXPECT_FALSE(f.find<QWidget>("assistant-delete")->isEnabled()) << "nothing stored yet";
  EXPECT_FALSE(f.find<QWidget>("assistant-history")->isEnabled());
}

TEST(AssistantPanel, ShiftEnterAddsALineAndTheAnswerStreamsIn) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  ASSERT_FALSE(testing::step_armed(*f.panel)) << "an idle panel runs no timer";
  EXPECT_FALSE(f.find<QWidget>("assistant-send")->isEnabled());
  f.type("   ");
  f.panel->send_composer_text();
  EXPECT_TRUE(f.idle()) << "a blank text sends nothing";
  testing::composer(*f.panel)->clear();

  f.script->push(attempt::answer(
      {text("Disk **full**.\n\n"), text("Check `/var`."), usage(900, 100), stopped(StopReason::EndTurn)}));
  f.type("why");
  QTest::keyClick(testing::composer(*f.panel), Qt::Key_Return, Qt::ShiftModifier);
  f.type("now?");
  EXPECT_EQ(testing::composer(*f.panel)->toPlainText(), "why\nnow?") << "Shift+Enter adds a line";
  EXPECT_TRUE(f.find<QWidget>("assistant-send")->isEnabled());
  // Enter and Ctrl+Enter send (through the workspace), so neither adds a line.
  for (const auto modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
    QTest::keyClick(testing::composer(*f.panel), Qt::Key_Return, modifiers);
    EXPECT_EQ(testing::composer(*f.panel)->toPlainText(), "why\nnow?");
  }
  f.panel->send_composer_text();
  EXPECT_EQ(testing::composer(*f.panel)->toPlainText(), "");
  EXPECT_TRUE(f.find("assistant-stop"));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-1"); }));
  EXPECT_EQ(f.text_of("assistant-text-1").simplified(), "Disk full. Check /var.");
  EXPECT_EQ(f.text_of("assistant-user-0"), "why\nnow?");
  EXPECT_EQ(f.text_of("assistant-usage"), "1.0K tokens");
  EXPECT_TRUE(f.find("assistant-send"));
  EXPECT_FALSE(f.find("assistant-stop"));

  const auto requests = f.script->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(f.script->key(), "sk-test") << "the key came from the keychain";
  EXPECT_NE(requests[0].prompt.find("English"), std::string::npos);
  ASSERT_TRUE(f.wait([&] { return !testing::step_armed(*f.panel); }));
  EXPECT_TRUE(f.find<QWidget>("assistant-delete")->isEnabled()) << "stored and idle";
  EXPECT_TRUE(f.find<QWidget>("assistant-history")->isEnabled());
}

// An answer that reports no usage says so below the composer; the long text is cut to the
// panel's width rather than widening the panel (and the terminal beside it) after the turn.
TEST(AssistantPanel, AnAnswerWithoutUsageLeavesThePanelItsWidth) {
  shared::testing::ThemeForATest look;
  look.use(false, 18.0f);
  Fixture f;
  f.window.resize(260, 700);
  f.panel->resize(260, 700);
  f.panel->set_front_terminal(f.front(), true);
  const auto turn = [&](std::vector<ProviderEvent> answer, const char* asked) {
    f.script->push(attempt::answer(std::move(answer)));
    f.type(asked);
    f.panel->send_composer_text();
    ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-usage"); }));
    QApplication::processEvents();
  };
  turn({text("Done."), usage(900, 100), stopped(StopReason::EndTurn)}, "one");
  ASSERT_EQ(f.text_of("assistant-usage"), "1.0K tokens");
  const int least = f.panel->minimumSizeHint().width();
  f.panel->new_conversation();
  turn({text("Done."), stopped(StopReason::EndTurn)}, "two");
  auto* usage = f.find<shared::ElidedLabel>("assistant-usage");
  ASSERT_NE(usage, nullptr);
  ASSERT_EQ(usage->full_text(), i18n::localize("assistant.panel.usage_unknown"));
  EXPECT_LE(f.panel->minimumSizeHint().width(), least) << "the panel asks for more room after the turn";
  // However narrow the panel is made, the text gives way: it never holds the panel wide.
  EXPECT_LE(usage->minimumSizeHint().width(), usage->fontMetrics().horizontalAdvance(QChar(0x2026)) * 2);
  EXPECT_LE(usage->mapTo(f.panel, QPoint(usage->width(), 0)).x(), f.panel->width());
  const QString shown = usage->shown_text();
  EXPECT_TRUE(shown == usage->full_text() || shown.endsWith(QChar(0x2026))) << shown.toStdString();
}

// The chat is made before the panel was ever shown (the assistant turned on from the settings
// tab): the composer, first shown later, still holds a whole line.
TEST(AssistantPanel, TheComposerMadeOutOfSightHoldsAWholeLine) {
  Fixture f(true, true, ApprovalMode::Ask, false);
  // Padding from a sheet, as the kit's gives it: it reaches the input when that is polished.
  f.window.setStyleSheet(QStringLiteral("QPlainTextEdit { padding: 6px; }"));
  f.panel->set_front_terminal(f.front(), true);
  f.window.show();
  auto* input = testing::composer(*f.panel);
  ASSERT_TRUE(input->isVisible());
  EXPECT_LE(input->cursorRect().bottom(), input->viewport()->height()) << "the first line is cut off";
}

// A risky call waits under "Approve for me", and its card says why it is risky.
TEST(AssistantPanel, ARiskyCallsCardSaysWhy) {
  Fixture f(true, true, ApprovalMode::ApproveForMe);
  f.panel->set_front_terminal(f.front(), true);
  const std::pair<const char*, const char*> commands[] = {
      {"rm -rf /tmp/x", "This command may delete, overwrite or stop things on the server. Check it before you run it."},
      {"gpg --export-secret-keys -a",
       "This may read or send secrets such as keys, passwords or logins. Check it before you run it."},
      {"ssh -R 9000:localhost:22 host",
       "This command may open remote access to the server. Check it before you run it."},
      // A launcher in front hides nothing.
      {"setsid nc -e /bin/sh 127.0.0.1 9",
       "This command may open remote access to the server. Check it before you run it."}};
  std::vector<ProviderEvent> calls;
  for (std::size_t i = 0; i < std::size(commands); ++i)
    for (auto& e :
         testing::call(i, "c" + std::to_string(i), "run_command", Json{{"command", commands[i].first}}.dump()))
      calls.push_back(std::move(e));
  calls.push_back(stopped(StopReason::ToolUse));
  f.script->push(attempt::answer(calls));
  ASSERT_TRUE(f.panel->send_message("look"));
  std::map<std::string, std::string> id;
  ASSERT_TRUE(f.wait([&] {
    id.clear();
    for (const auto& r : build_chat_rows(*f.panel->front_chat()))
      if (const auto* c = std::get_if<row::Call>(&r); c && c->call.asking) id[*c->call.command] = c->call.id;
    return id.size() == std::size(commands);
  })) << id.size()
      << " calls wait";
  for (const auto& [command, why] : commands)
    EXPECT_EQ(f.text_of("assistant-call-warning-" + id[command]), why) << command;
  f.panel->stop_turn();
}

TEST(AssistantPanel, CardsAnswerByStatusAndRunAlwaysRunsTheCoveredCallsInOrder) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  std::vector<ProviderEvent> calls;
  const std::pair<const char*, const char*> commands[] = {
      {"c3", "git log"}, {"c1", "git status"}, {"c2", "git diff"}, {"c4", "rm -rf /tmp/x"}};
  for (std::size_t i = 0; i < std::size(commands); ++i)
    for (auto& e : testing::call(i, commands[i].first, "run_command", Json{{"command", commands[i].second}}.dump()))
      calls.push_back(std::move(e));
  calls.push_back(stopped(StopReason::ToolUse));
  f.script->push(attempt::answer(calls));
  f.script->push(attempt::answer({text("done"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("look"));
  // The engine names the calls itself: find each by its command.
  std::map<std::string, std::string> id;
  ASSERT_TRUE(f.wait([&] {
    id.clear();
    for (const auto& r : build_chat_rows(*f.panel->front_chat()))
      if (const auto* c = std::get_if<row::Call>(&r); c && c->call.asking) id[*c->call.command] = c->call.id;
    return id.size() == 4 && f.find("assistant-run-" + id["rm -rf /tmp/x"]);
  }));
  const std::string log = id["git log"], status = id["git status"], diff = id["git diff"], rm = id["rm -rf /tmp/x"];
  EXPECT_FALSE(f.find("assistant-thinking")) << "a waiting call replaces the thinking mark";
  for (const auto& [command, call] : id) {
    for (const std::string button : {"assistant-run-", "assistant-insert-", "assistant-deny-"})
      EXPECT_TRUE(f.find(button + call)) << button << command;
    EXPECT_EQ(f.text_of("assistant-call-status-" + call), "Waiting for you");
  }
  EXPECT_EQ(f.find<shared::Button>("assistant-run-" + rm)->variant(), shared::ButtonVariant::Danger);
  EXPECT_TRUE(f.find("assistant-call-warning-" + rm));
  EXPECT_FALSE(f.find("assistant-run-always-" + rm)) << "a risky command is never remembered";

  f.panel->decline_call(rm);
  EXPECT_EQ(f.text_of("assistant-call-status-" + rm), "Declined");
  EXPECT_FALSE(f.find("assistant-run-" + rm)) << "no answers once answered";
  f.panel->run_call(log, true);
  std::vector<std::string> others{status, diff};
  std::ranges::sort(others);
  EXPECT_EQ(f.runs.ran,
            (std::vector<std::pair<std::string, bool>>{{log, true}, {others[0], false}, {others[1], false}}));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-3"); }));
  for (const auto& call : {log, status, diff}) EXPECT_EQ(f.text_of("assistant-call-status-" + call), "Done");
  EXPECT_EQ(f.text_of("assistant-call-status-" + rm), "Declined");

  // The header folds the details in and out.
  EXPECT_FALSE(f.find("assistant-call-detail-" + status));
  ASSERT_TRUE(f.find("assistant-call-" + status));
  f.panel->toggle_call_details(status);
  ASSERT_TRUE(f.find("assistant-call-detail-" + status));
  auto* details = f.find<shared::LongTextView>("assistant-call-detail-" + status);
  ASSERT_TRUE(details);
  EXPECT_TRUE(shared::LongTextViewWatch::text(*details).startsWith("$ git status"));
  EXPECT_EQ(f.find("assistant-call-detail-" + status + "-text"), details->viewport());
}

// A call that failed tells why in the same words on the live card and once its conversation
// is opened again: what the model read, in the user's language.
TEST(AssistantPanel, AFailedCallReadsTheSameLiveAndReopened) {
  struct Case {
    const char* locale;
    std::uint64_t live, reopened;  // the terminals of the two chats
    const char* detail;
  };
  const Case cases[] = {
      {"en", 1, 2, "$ ls\nThis call failed: The terminal isn’t connected"},
      {"ja", 3, 4, "$ ls\nこの呼び出しは失敗しました：ターミナルが接続されていません"},
  };
  Fixture f;
  // As the run makes it: the English the model reads, and the user's words where they differ.
  f.runs.outcome = [] { return CallOutcome(run_failure("assistant.run.not_connected")); };
  for (const auto& c : cases) {
    i18n::set_locale(c.locale);
    f.panel->set_front_terminal(f.front(c.live), true);
    auto calls = testing::call(0, "c1", "run_command", Json{{"command", "ls"}}.dump());
    calls.push_back(stopped(StopReason::ToolUse));
    f.script->push(attempt::answer(calls));
    f.script->push(attempt::answer({text("noted"), stopped(StopReason::EndTurn)}));
    ASSERT_TRUE(f.panel->send_message("look")) << c.locale;
    std::string id;
    ASSERT_TRUE(f.wait([&] {
      for (const auto& r : build_chat_rows(*f.panel->front_chat()))
        if (const auto* row = std::get_if<row::Call>(&r); row && row->call.asking) id = row->call.id;
      return !id.empty() && f.find("assistant-run-" + id);
    })) << c.locale;
    f.panel->run_call(id, false);
    ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-3"); })) << c.locale;
    const auto detail = [&] {
      f.panel->toggle_call_details(id);
      auto* box = f.find<shared::LongTextView>("assistant-call-detail-" + id);
      return box ? shared::LongTextViewWatch::text(*box).toStdString() : std::string();
    };
    EXPECT_EQ(detail(), c.detail) << c.locale << ": live";
    const std::string stored = f.panel->front_chat()->conversation->public_id;
    f.panel->set_front_terminal(f.front(c.reopened), true);
    f.panel->open_conversation(stored);
    QApplication::processEvents();
    EXPECT_EQ(detail(), c.detail) << c.locale << ": reopened";
  }
  i18n::set_locale("en");
}

// The rule of one call covers the kind git, but a risky git call still waits for its own answer.
TEST(AssistantPanel, RunAlwaysLeavesACoveredRiskyCallWaiting) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  std::vector<ProviderEvent> calls;
  const std::pair<const char*, const char*> commands[] = {
      {"c1", "git status"}, {"c2", "git reset --hard HEAD~3"}, {"c3", "git log"}};
  for (std::size_t i = 0; i < std::size(commands); ++i)
    for (auto& e : testing::call(i, commands[i].first, "run_command", Json{{"command", commands[i].second}}.dump()))
      calls.push_back(std::move(e));
  calls.push_back(stopped(StopReason::ToolUse));
  f.script->push(attempt::answer(calls));
  f.script->push(attempt::answer({text("done"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("look"));
  std::map<std::string, std::string> id;
  ASSERT_TRUE(f.wait([&] {
    id.clear();
    for (const auto& r : build_chat_rows(*f.panel->front_chat()))
      if (const auto* c = std::get_if<row::Call>(&r); c && c->call.asking) id[*c->call.command] = c->call.id;
    return id.size() == 3 && f.find("assistant-run-always-" + id["git status"]);
  }));
  const std::string status = id["git status"], reset = id["git reset --hard HEAD~3"], log = id["git log"];
  f.panel->run_call(status, true);
  EXPECT_EQ(f.runs.ran, (std::vector<std::pair<std::string, bool>>{{status, true}, {log, false}}));
  ASSERT_TRUE(f.wait([&] { return f.text_of("assistant-call-status-" + log) == "Done"; }));
  EXPECT_EQ(f.text_of("assistant-call-status-" + reset), "Waiting for you");
  EXPECT_TRUE(f.find("assistant-run-" + reset));
  f.panel->decline_call(reset);
  ASSERT_TRUE(f.wait([&] { return f.idle(); }));
  EXPECT_EQ(f.text_of("assistant-call-status-" + reset), "Declined");
}

// A command typed into the terminal waits for its own click: remembering one call runs only
// that one, and a second call of the same command keeps waiting.
TEST(AssistantPanel, RunAlwaysLeavesTheCommandsTypedIntoTheTerminalWaiting) {
  struct Case {
    const char* name;
    bool chosen_terminal;  // the user picked "In the terminal"
    bool terminal_only;    // the connection runs nothing beside its shell
  };
  const Case cases[] = {{"run in the terminal", true, false}, {"a terminal that runs only its shell", false, true}};
  for (const auto& c : cases) {
    Fixture f;
    auto front = f.front();
    front.context.terminal_only = c.terminal_only;
    f.panel->set_front_terminal(front, true);
    if (c.chosen_terminal) f.panel->set_chat_run_in(RunIn::Terminal);
    std::vector<ProviderEvent> calls;
    for (std::size_t i = 0; i < 2; ++i)
      for (auto& e : testing::call(i, "c" + std::to_string(i), "run_command", Json{{"command", "git log"}}.dump()))
        calls.push_back(std::move(e));
    calls.push_back(stopped(StopReason::ToolUse));
    f.script->push(attempt::answer(calls));
    f.script->push(attempt::answer({text("done"), stopped(StopReason::EndTurn)}));
    ASSERT_TRUE(f.panel->send_message("look")) << c.name;
    std::vector<std::string> ids;
    ASSERT_TRUE(f.wait([&] {
      ids.clear();
      for (const auto& r : build_chat_rows(*f.panel->front_chat()))
        if (const auto* row = std::get_if<row::Call>(&r); row && row->call.asking) ids.push_back(row->call.id);
      return ids.size() == 2 && f.find("assistant-run-always-" + ids[0]) && f.find("assistant-run-" + ids[1]);
    })) << c.name;
    f.panel->run_call(ids[0], true);
    EXPECT_EQ(f.runs.ran, (std::vector<std::pair<std::string, bool>>{{ids[0], true}})) << c.name;
    EXPECT_EQ(f.text_of("assistant-call-status-" + ids[1]), "Waiting for you") << c.name;
    EXPECT_TRUE(f.find("assistant-run-" + ids[1])) << c.name;
    f.panel->decline_call(ids[1]);
    ASSERT_TRUE(f.wait([&] { return f.idle(); })) << c.name;
  }
}

// A command of 3.5 MB on one line, as long as an answer may be: its card unfolds, comes
// back with its tab and is declined with only what is in sight laid out, and shows the
// command's start where a short text would show it.
TEST(AssistantPanel, ACardOfAVeryLongCommandLaysOutOnlyWhatIsInSight) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  std::string command = "printf '%s' ";
  for (int i = 0; command.size() < 3'500'000; ++i) command += "chunk" + std::to_string(i) + " ";
  const std::string id = f.ask_to_run(command);
  ASSERT_FALSE(id.empty());
  // The header's one line holds the command's start, cut before it is measured.
  auto* title = f.find<shared::ElidedLabel>("assistant-call-title-" + id);
  ASSERT_TRUE(title);
  EXPECT_LT(title->full_text().size(), 4096);
  EXPECT_TRUE(title->shown_text().startsWith("printf '%s' chunk0 chunk1")) << title->shown_text().toStdString();

  const std::size_t bound = 16 * shared::LongTextView::kPieceLength;
  const auto details = [&]() -> shared::LongTextView* {
    QApplication::processEvents();
    return f.find<shared::LongTextView>("assistant-call-detail-" + id);
  };
  f.panel->toggle_call_details(id);
  shared::LongTextView* box = details();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->height(), 240);
  EXPECT_TRUE(shared::LongTextViewWatch::text(*box).startsWith(QString::fromStdString("$ " + command.substr(0, 64))));
  EXPECT_LT(shared::LongTextViewWatch::laid_out(*box), bound) << "unfolding";

  // Drawn: the top rows are those of the command's start alone in the same box.
  shared::LongTextView start(box->parentWidget());
  start.setStyleSheet(box->styleSheet());
  start.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // the same width as the box's text
  start.setGeometry(box->geometry());
  start.set_text(shared::LongTextViewWatch::text(*box).left(400));
  start.show();
  QApplication::processEvents();
  const QRect top_rows(0, 0, box->viewport()->width(), 3 * shared::LongTextViewWatch::row_of(*box, 0).height());
  const QImage drawn = box->viewport()->grab(top_rows).toImage();
  EXPECT_EQ(drawn, start.viewport()->grab(top_rows).toImage());
  const QColor ink = shared::kit_style().color("foreground");
  EXPECT_GT(shared::testing::pixels_near(drawn, ink, {}, 120), 20) << "the command is drawn";
  start.hide();

  // Its tab goes behind and comes back: the box keeps its place.
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
  QApplication::processEvents();
  const int scrolled = box->verticalScrollBar()->value();
  const std::size_t before = shared::LongTextViewWatch::laid_out(*box);
  f.panel->set_front_terminal(f.front(kKey + 1), true);
  QApplication::processEvents();
  f.panel->set_front_terminal(f.front(), true);
  ASSERT_EQ(details(), box);
  EXPECT_EQ(box->verticalScrollBar()->value(), scrolled);
  EXPECT_LT(shared::LongTextViewWatch::laid_out(*box) - before, bound) << "coming back";

  f.panel->decline_call(id);
  EXPECT_EQ(f.text_of("assistant-call-status-" + id), "Declined");
  EXPECT_FALSE(f.find("assistant-deny-" + id));
  box = details();
  ASSERT_TRUE(box) << "the details stay unfolded";
  EXPECT_LT(shared::LongTextViewWatch::laid_out(*box), bound) << "declining";
}

// A card is made when its row comes near, after the composer in the window's own chain:
// Tab still reaches its buttons between the header and the composer, both ways.
TEST(AssistantPanel, TabReachesTheCardsBetweenTheHeaderAndTheComposer) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  const std::string id = f.ask_to_run("git status");
  ASSERT_FALSE(id.empty());
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  const auto focused = [] {
    auto* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : std::string("<none>");
  };
  f.find("assistant-new")->setFocus(Qt::TabFocusReason);
  std::vector<std::string> walked;
  for (int i = 0; i < 8 && focused() != "assistant-input"; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked.push_back(focused());
  }
  const std::vector<std::string> buttons{"assistant-run-" + id, "assistant-run-always-" + id, "assistant-insert-" + id,
                                         "assistant-deny-" + id};
  for (const auto& b : buttons) EXPECT_NE(std::ranges::find(walked, b), walked.end()) << b;
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.back(), "assistant-input");
  EXPECT_LT(std::ranges::find(walked, buttons.front()), std::ranges::find(walked, buttons.back()));

  QTest::keyClick(testing::composer(*f.panel), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), "assistant-deny-" + id);
}

// While nothing has streamed in yet the Thinking line pulses.
TEST(AssistantPanel, ThinkingPulsesUntilTheAnswerStreams) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  f.script->push(attempt::stall());
  ASSERT_TRUE(f.panel->send_message("wait"));
  shared::PulsingText* thinking = nullptr;
  ASSERT_TRUE(f.wait([&] { return (thinking = f.find<shared::PulsingText>("assistant-thinking")) != nullptr; }));
  EXPECT_EQ(thinking->text(), "Thinking…");
  const auto* pulse = thinking->findChild<QPropertyAnimation*>();
  ASSERT_NE(pulse, nullptr);
  EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
  ASSERT_TRUE(f.find("assistant-stop"));
  f.panel->stop_turn();
  ASSERT_TRUE(f.wait([&] { return f.idle(); }));
  EXPECT_FALSE(f.find("assistant-thinking"));
}

TEST(AssistantPanel, StopEndsAStalledTurnAndAFailedStartSaysWhy) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  f.script->push(attempt::stall({text("partial")}));
  ASSERT_TRUE(f.panel->send_message("wait"));
  ASSERT_TRUE(f.wait([&] { return f.find("assistant-streaming"); }));
  ASSERT_TRUE(f.find("assistant-stop"));
  f.panel->stop_turn();
  ASSERT_TRUE(f.wait([&] { return f.idle(); }));
  // The saved turn carries the notice; the tail does not say it again.
  int stopped_lines = 0;
  for (auto* label : f.panel->findChildren<QLabel*>())
    if (label->isVisibleTo(f.panel) && label->text() == "Stopped.") ++stopped_lines;
  EXPECT_EQ(stopped_lines, 1);

  // Without the conversations' file the panel has no service to start.
  Fixture broken;
  broken.panel->set_front_terminal(broken.front(), true);
  auto* chat = broken.panel->front_chat();
  ASSERT_TRUE(chat);
  testing::backend(*broken.panel).store.reset();
  ASSERT_TRUE(broken.panel->send_message("hi"));
  ASSERT_TRUE(broken.wait([&] { return broken.idle() && broken.find("assistant-status"); }));
  EXPECT_EQ(broken.text_of("assistant-status"), "AI assistant isn’t available now");
  EXPECT_TRUE(broken.panel->send_message("again")) << "a failed start leaves the chat free";
}

TEST(AssistantPanel, TheMessageMenuCopiesWhatWasRightClicked) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  f.script->push(attempt::answer({text("an answer"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("a question"));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-1"); }));
  auto* list = f.find<shared::MessageScroller>("assistant-messages-7");
  ASSERT_TRUE(list);
  const auto menu_at = [&](QWidget* target) -> shared::Menu* {
    QWidget* area = list->viewport();
    const QPoint at = target ? target->mapTo(area, QPoint(4, 4)) : QPoint(4, area->height() - 4);
    QWidget* under = area->childAt(at) ? area->childAt(at) : area;
    QContextMenuEvent event(QContextMenuEvent::Mouse, under->mapFrom(area, at), area->mapToGlobal(at));
    QApplication::sendEvent(under, &event);
    shared::Menu* shown = nullptr;
    for (auto* m : f.panel->findChildren<shared::Menu*>("assistant-message-menu"))
      if (m->isVisible()) shown = m;
    return shown;
  };
  const auto entries = [](shared::Menu* menu) {
    std::vector<std::pair<std::string, bool>> out;
    for (auto* a : menu->actions()) out.emplace_back(a->text().toStdString(), a->isEnabled());
    menu->close();
    return out;
  };
  auto* answer = f.find("assistant-text-1");
  shared::Menu* menu = menu_at(answer);
  ASSERT_TRUE(menu);
  for (auto* a : menu->actions()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString() << " has its icon";
  EXPECT_EQ(entries(menu), (std::vector<std::pair<std::string, bool>>{{"Copy", false}, {"Copy message", true}}));
  EXPECT_FALSE(menu_at(nullptr)) << "empty space and nothing selected: no menu";
}

// Text selected in an answer offers a button beside it that copies what was selected.
TEST(AssistantPanel, ASelectionInAnAnswerOffersItsCopyButton) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  f.script->push(attempt::answer({text("first words then more"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("a question"));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-1"); }));
  auto* view = f.find<shared::MarkdownView>("assistant-text-1");
  ASSERT_TRUE(view);
  EXPECT_FALSE(f.find("assistant-copy")) << "nothing selected, nothing to copy";
  // A drag over the first two words, as the user selects them.
  QTextCursor at(view->document());
  const QPoint from = view->cursorRect(at).center();
  at.setPosition(QStringLiteral("first words").size());
  const QPoint to = view->cursorRect(at).center();
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view->viewport(), to);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  ASSERT_EQ(view->textCursor().selectedText(), "first words");
  auto* copy = f.find<shared::IconButton>("assistant-copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->accessibleName(), "Copy") << "its tooltip";
  // A one-line answer grows to hold the whole button.
  ASSERT_TRUE(f.wait([&] { return copy->geometry().bottom() < view->height(); })) << "the button is not cut off";
  QApplication::clipboard()->clear();
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "first words");
  // A selection in another answer clears this one: one button, for the last selection.
  f.script->push(attempt::answer({text("second answer"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("again"));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-3"); }));
  auto* other = f.find<shared::MarkdownView>("assistant-text-3");
  ASSERT_TRUE(other);
  other->selectAll();
  EXPECT_FALSE(view->textCursor().hasSelection());
  ASSERT_TRUE(f.wait([&] { return view->findChildren<shared::IconButton*>().empty(); })) << "its button goes";
  EXPECT_EQ(other->findChildren<shared::IconButton*>().size(), 1);
  // The selection gone, the button goes too.
  other->setTextCursor(QTextCursor(other->document()));
  ASSERT_TRUE(f.wait([&] { return !f.find("assistant-copy"); }));
}

TEST(AssistantPanel, TheComposersMenusDispatchTheChoicesForTheChat) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  const auto open = [&](std::string_view button, const char* menu_id) -> shared::Menu* {
    f.click(button);
    for (auto* m : f.panel->findChildren<shared::Menu*>(menu_id))
      if (m->isVisible()) return m;
    return nullptr;
  };
  auto* models = open("assistant-model", "assistant-model-menu");
  ASSERT_TRUE(models);
  std::vector<std::string> texts;
  for (auto* a : models->actions())
    if (!a->text().isEmpty() || a->isSeparator())
      texts.push_back(a->isSeparator() ? "--" : (a->isChecked() ? "* " : "") + a->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"* m1", "m2", "--", "Add model service…"}));
  models->close();
  f.panel->use_model(f.provider, "m2");
  EXPECT_EQ(f.find<shared::Button>("assistant-model")->text(), "m2");

  auto* approvals = open("assistant-approval", "assistant-approval-menu");
  ASSERT_TRUE(approvals);
  // Each entry is a row with its icon and its description under its label; never asking
  // is drawn in the danger colour, the others are not.
  const QColor danger = shared::tone_color("danger");
  const auto danger_pixels = [&](QWidget* row) { return shared::testing::pixels_near(row, danger); };
  std::vector<std::string> modes;
  for (auto* action : approvals->actions()) {
    if (!action->objectName().startsWith("assistant-approval-")) continue;
    modes.push_back((action->isChecked() ? "* " : "") + action->text().toStdString());
    auto* entry = qobject_cast<QWidgetAction*>(action);
    ASSERT_TRUE(entry && entry->defaultWidget()) << action->text().toStdString();
    QWidget* row = entry->defaultWidget();
    EXPECT_FALSE(row->accessibleDescription().isEmpty());
    EXPECT_GT(row->sizeHint().height(), 2 * row->fontMetrics().height()) << "a label and a line under it";
    const bool risky = action->objectName() == "assistant-approval-full_access";
    if (risky)
      EXPECT_GT(danger_pixels(row), 40);
    else
      EXPECT_EQ(danger_pixels(row), 0) << action->text().toStdString();
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"* Ask for approval", "Approve for me", "Full access"}));
  // The menu's own keys reach the rows: down to full access.
  for (int i = 0; i < 3; ++i) QTest::keyClick(approvals, Qt::Key_Down);
  ASSERT_TRUE(approvals->activeAction());
  EXPECT_EQ(approvals->activeAction()->objectName(), "assistant-approval-full_access");
  approvals->close();

  auto* places = open("assistant-run-in", "assistant-run-in-menu");
  ASSERT_TRUE(places);
  std::vector<std::string> where;
  for (auto* a : places->actions()) where.push_back((a->isChecked() ? "* " : "") + a->text().toStdString());
  EXPECT_EQ(where, (std::vector<std::string>{"* In the background", "In the terminal"}));
  places->close();
  f.panel->set_chat_run_in(RunIn::Terminal);
  EXPECT_EQ(f.panel->front_chat()->run_in, RunIn::Terminal);
  EXPECT_TRUE(f.panel->front_chat()->run_in_chosen);
  EXPECT_EQ(f.find<shared::Button>("assistant-run-in")->text(), "In the terminal");

  // A terminal that runs only its shell offers no choice of where.
  auto only = f.front(8);
  only.context.terminal_only = true;
  f.panel->set_front_terminal(only, true);
  EXPECT_FALSE(f.find("assistant-run-in"));
}

// A language chosen while the panel stands reaches its fixed texts, not only what it draws
// afterwards.
TEST(AssistantPanel, ALiveLanguageSwitchReachesTheFixedTexts) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  auto* jump = f.panel->findChild<shared::Button*>("message-scroller-jump");
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->text(), "Jump to latest");
  i18n::set_locale("ja");
  QApplication::processEvents();  // the windows hear of it through their event queues
  // Tooltips are shown as rich text around the plain words.
  auto in_ja = [](const QString& shown, const char* key) {
    const QString words = i18n::localize(key);
    return words != QString::fromUtf8(i18n::translate("en", key).value_or("").data(),
                                      qsizetype(i18n::translate("en", key).value_or("").size())) &&
           shown.contains(words.toHtmlEscaped());
  };
  EXPECT_TRUE(in_ja(jump->text(), "assistant.panel.jump")) << jump->text().toStdString();
  EXPECT_TRUE(in_ja(f.find<QWidget>("assistant-send")->toolTip(), "assistant.panel.send"));
  EXPECT_TRUE(in_ja(f.panel->findChild<QWidget*>("assistant-stop")->toolTip(), "assistant.panel.stop"));
  EXPECT_TRUE(in_ja(f.find<QWidget>("assistant-history")->toolTip(), "assistant.panel.history"));
  EXPECT_TRUE(in_ja(f.find<QWidget>("assistant-run-in")->toolTip(), "settings.assistant.run_in"));
  EXPECT_TRUE(in_ja(testing::composer(*f.panel)->placeholderText(), "assistant.panel.placeholder"));
  EXPECT_TRUE(
      in_ja(f.panel->findChild<QLabel*>("assistant-no-provider-message")->text(), "assistant.panel.no_provider"));
  EXPECT_TRUE(
      in_ja(f.panel->findChild<QAbstractButton*>("assistant-open-settings")->text(), "assistant.panel.open_settings"));
  i18n::set_locale("en");
  QApplication::processEvents();
  EXPECT_EQ(jump->text(), "Jump to latest");
}

// The history button follows what the store holds, also what another window stored.
TEST(AssistantPanel, HistoryFollowsTheStoreEvenWhenAnotherWindowWrites) {
  Fixture f;
  f.panel->set_front_terminal(f.front(), true);
  EXPECT_FALSE(f.find<QWidget>("assistant-history")->isEnabled());
  const auto* host = f.hosts->data().find_host(f.host_id);
  ASSERT_NE(host, nullptr);
  Conversation other;
  other.public_id = "from-another-window";
  other.host_public_id = host->public_id;
  other.title = "elsewhere";
  ASSERT_TRUE(f.store->insert_conversation(other));
  f.type("x");  // any drawing
  EXPECT_TRUE(f.find<QWidget>("assistant-history")->isEnabled());
}

// The history lists a saved host's conversations; a temporary host (quick connect, a link)
// has none to list, even once its first conversation is stored.
TEST(AssistantPanel, HistoryListsTheConversationsOfSavedHostsOnly) {
  Fixture f;
  const hosts::Id temporary = f.hosts->update([](hosts::HostData& d) {
    return *hosts::add_temporary_host(d, hosts::HostInput{.name = "quick", .address = "127.0.0.2", .username = "ops"});
  });
  struct Case {
    const char* name;
    std::uint64_t key;
    hosts::Id host;
    bool listed;
  };
  for (const auto& c : {Case{"a saved host", 1, f.host_id, true}, Case{"a temporary host", 2, temporary, false}}) {
    auto front = f.front(c.key);
    front.context.host_id = c.host;
    f.panel->set_front_terminal(front, true);
    f.script->push(attempt::answer({text("fine"), stopped(StopReason::EndTurn)}));
    ASSERT_TRUE(f.panel->send_message("first")) << c.name;
    ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-1"); })) << c.name;
    ASSERT_TRUE(f.panel->front_chat()->conversation) << c.name;
    auto* history = f.find<QAbstractButton>("assistant-history");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->isEnabled(), c.listed) << c.name;
    QTest::mouseClick(history, Qt::LeftButton);
    shared::Menu* menu = nullptr;
    for (auto* m : f.panel->findChildren<shared::Menu*>("assistant-history-menu"))
      if (m->isVisible()) menu = m;
    if (!c.listed) {
      EXPECT_EQ(menu, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(menu, nullptr) << c.name;
    std::vector<std::string> titles;
    for (auto* a : menu->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, std::vector<std::string>{"first"}) << c.name;
    menu->close();
  }
}

TEST(AssistantPanel, TerminalsKeepTheirOwnChatsAndOpenedConversationsComeBack) {
  Fixture f;
  f.panel->set_front_terminal(f.front(1), true);
  f.script->push(attempt::answer({text("first answer"), stopped(StopReason::EndTurn)}));
  ASSERT_TRUE(f.panel->send_message("first"));
  ASSERT_TRUE(f.wait([&] { return f.idle() && f.find("assistant-text-1"); }));
  const std::string stored = f.panel->front_chat()->conversation->public_id;

  f.panel->set_front_terminal(f.front(2), true);
  EXPECT_FALSE(f.find("assistant-user-0")) << "another terminal, another chat";
  f.panel->open_conversation(stored);
  QApplication::processEvents();
  EXPECT_EQ(f.text_of("assistant-user-0"), "first");
  EXPECT_EQ(f.text_of("assistant-title"), "first");
  f.panel->set_front_terminal(f.front(1), true);
  QApplication::processEvents();
  EXPECT_EQ(f.text_of("assistant-text-1").simplified(), "first answer");

  f.panel->forget_conversations(stored);
  EXPECT_FALSE(f.find("assistant-user-0")) << "a deleted conversation leaves every chat that showed it";
  f.panel->set_front_terminal(f.front(2), true);
  EXPECT_FALSE(f.find("assistant-user-0"));

  // Local and SSH terminals number their tabs apart: only the SSH tab's closing drops its chat.
  f.panel->forget(app::TabRef{app::TabKind::LocalTerminal, 1});
  EXPECT_NE(f.panel->chat(1), nullptr);
  f.panel->forget(app::TabRef{app::TabKind::RemoteTerminal, 1});
  EXPECT_EQ(f.panel->chat(1), nullptr);
}

// An answer of several pieces reads as one: a code line longer than a piece is one code
// block whose pieces all show their start and wrap, the paragraph after it is a paragraph,
// and the halves of a long paragraph meet without a gap.
TEST(AssistantPanel, AnAnswerCutIntoPiecesReadsAsOne) {
  Fixture f;
  // The window's sheet pads every text edit, the answer's pieces too unless they say not to.
  f.window.setStyleSheet(QStringLiteral("QTextEdit { padding: 2px 4px; }"));
  f.panel->set_front_terminal(f.front(), true);
  std::string source;
  for (int i = 0; source.size() < 12000; ++i) source += "The disk is full number " + std::to_string(i) + ". ";
  source += "\n\nShort paragraph.\n\n```sh\n";
  for (int i = 0; i < 1500; ++i) source += "echo" + std::to_string(i) + ";";
  source += "\n```\n\nThe end of it all.";
  std::vector<ProviderEvent> events;
  for (std::size_t at = 0; at < source.size(); at += 64) events.push_back(text(source.substr(at, 64)));
  events.push_back(stopped(StopReason::EndTurn));
  f.script->push(attempt::answer(std::move(events)));
  ASSERT_TRUE(f.panel->send_message("a question"));
  // The list keeps to its end, where the last piece is.
  ASSERT_TRUE(f.wait([&] {
    const auto* chat = f.panel->front_chat();
    return f.idle() && !chat->items.empty() && chat->items.back().role == MessageRole::Assistant;
  }));
  auto* list = f.find<shared::MessageScroller>("assistant-messages-7");
  ASSERT_TRUE(list);
  auto* bar = list->verticalScrollBar();
  // A line's rectangle in the list's viewport.
  const auto line_in_list = [&](shared::MarkdownView* view, QTextBlock block, int line) {
    QTextLayout* layout = block.layout();
    const QTextLine l = layout->lineAt(line < 0 ? layout->lineCount() - 1 : line);
    const QPointF at = view->document()->documentLayout()->blockBoundingRect(block).topLeft();
    return l.rect().translated(at).translated(view->viewport()->mapTo(list->viewport(), QPoint(0, 0)));
  };
  std::map<int, QString> seen;
  std::vector<int> code_rows;
  std::map<bool, int> joins;  // of code lines, of paragraphs
  for (int v = 0;; v += list->viewport()->height() / 3) {
    bar->setValue(std::min(v, bar->maximum()));
    QCoreApplication::processEvents();
    std::map<int, shared::MarkdownView*> shown;
    for (int i = 0; i < list->count(); ++i) {
      QWidget* row = list->row(i);
      auto* view = row ? row->findChild<shared::MarkdownView*>() : nullptr;
      if (!view || !view->objectName().startsWith("assistant-text-1") || !view->isVisible()) continue;
      shown[i] = view;
      if (seen.contains(i)) continue;
      seen[i] = view->toPlainText();
      SCOPED_TRACE(view->objectName().toStdString());
      // Nothing is scrolled or clipped out of sight.
      EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
      EXPECT_LE(view->document()->idealWidth(), view->viewport()->width() + 1);
      EXPECT_GE(view->height() + 1, view->document()->size().height());
      for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const bool code = block.text().startsWith("echo") || block.text().startsWith(";echo");
        const bool fenced = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
        EXPECT_EQ(fenced, code) << block.text().left(30).toStdString();
        if (code) code_rows.push_back(i);
      }
    }
    // Two pieces of one line meet as the lines of one piece do.
    for (auto [i, above] : shown) {
      if (!shown.contains(i + 1)) continue;
      auto* below = shown[i + 1];
      const QString a = above->toPlainText(), b = below->toPlainText();
      const bool one_paragraph = a.startsWith("The disk") && b.startsWith("The disk");
      const bool one_code_line = a.contains("echo") && !a.contains("The end") && b.startsWith("echo");
      if (!one_paragraph && !one_code_line) continue;
      const QTextBlock last = above->document()->lastBlock();
      ASSERT_GT(last.layout()->lineCount(), 1);
      const qreal leading = line_in_list(above, last, 1).top() - line_in_list(above, last, 0).bottom();
      const qreal gap =
          line_in_list(below, below->document()->firstBlock(), 0).top() - line_in_list(above, last, -1).bottom();
      EXPECT_LE(gap, leading + 1) << i << (one_code_line ? " code" : " paragraph");
      ++joins[one_code_line];
    }
    if (v >= bar->maximum()) break;
  }
  EXPECT_GE(joins[true], 2);
  EXPECT_GE(joins[false], 2);
  // The code line was cut into pieces, each at the end of a command.
  code_rows.erase(std::unique(code_rows.begin(), code_rows.end()), code_rows.end());
  ASSERT_GE(code_rows.size(), 3u);
  for (std::size_t k = 0; k + 1 < code_rows.size(); ++k) {
    EXPECT_TRUE(seen[code_rows[k]].endsWith(';')) << seen[code_rows[k]].right(20).toStdString();
  }
  // All of the answer shows, but for the fence lines and the breaks between blocks.
  std::string shown_text;
  for (auto& [i, t] : seen) shown_text += t.toStdString();
  const auto strip = [](std::string s) {
    std::erase_if(s, [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '`'; });
    return s;
  };
  std::string want = source;
  want.replace(want.find("```sh"), 5, "");
  EXPECT_EQ(strip(shown_text), strip(want));
  // The paragraph after the code block.
  auto* end_view = f.find<shared::MarkdownView>(
      QString("assistant-text-1-%1").arg(seen.rbegin()->first - seen.begin()->first).toStdString());
  ASSERT_TRUE(end_view);
  const QTextBlock end = end_view->document()->lastBlock();
  EXPECT_EQ(end.text(), "The end of it all.");
  EXPECT_FALSE(end.blockFormat().hasProperty(QTextFormat::BlockCodeFence));
  EXPECT_FALSE(end.blockFormat().nonBreakableLines());

  // Copy message from a piece amid it copies the whole answer: the workspace's tool panels
  // test clicks it, with the clipboard the workspace fills.
}

// Rows already on screen take a theme switched while they stand: the user's bubble and a
// call's card are drawn in the new theme's colours, not in those they were made in.
TEST(AssistantPanel, ShownRowsTakeALiveThemeSwitch) {
  shared::testing::ThemeForATest look_after;  // the next test finds the look it had
  Fixture f;
  settings::ApplyHooks hooks;
  hooks.system_dark = [] { return false; };
  settings::SettingsRuntime runtime(f.settings_store, hooks);
  runtime.apply();
  f.panel->set_front_terminal(f.front(), true);
  const std::string id = f.ask_to_run("git status");
  ASSERT_FALSE(id.empty());
  f.panel->toggle_call_details(id);
  ASSERT_TRUE(f.find("assistant-call-detail-" + id));
  QApplication::processEvents();

  auto* bubble = f.find<QLabel>("assistant-user-0");
  auto* header = f.find("assistant-call-" + id);
  auto* details = f.find("assistant-call-detail-" + id);
  ASSERT_TRUE(bubble && header && details);
  const auto near = [](QColor drawn, QColor want, int within) {
    return std::abs(drawn.red() - want.red()) <= within && std::abs(drawn.green() - want.green()) <= within &&
           std::abs(drawn.blue() - want.blue()) <= within;
  };
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  const QColor light_fill = shared::kit_style().color("muted.background");
  settings::update_settings(*f.settings_store,
                            [](settings::AppSettings& s) { s.appearance = settings::Appearance::Dark; });
  QApplication::processEvents();
  const auto& dark = shared::kit_style();
  ASSERT_TRUE(dark.dark);
  ASSERT_NE(dark.color("muted.background"), light_fill);
  // The bubble's fill beside the text, and its text: the pixel furthest from the fill.
  const QImage drawn = bubble->grab().toImage();
  const QColor fill = drawn.pixelColor(bubble->contentsMargins().left() / 2, drawn.height() / 2);
  EXPECT_EQ(fill, dark.color("muted.background")) << fill.name().toStdString();
  QColor ink = fill;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (distance(drawn.pixelColor(x, y), fill) > distance(ink, fill)) ink = drawn.pixelColor(x, y);
  EXPECT_TRUE(near(ink, dark.color("foreground"), 48)) << ink.name().toStdString();
  // The card's edge and its details' box.
  const QImage card = header->grab().toImage();
  EXPECT_TRUE(near(card.pixelColor(card.width() / 2, 0), dark.color("border"), 8))
      << card.pixelColor(card.width() / 2, 0).name().toStdString();
  const QImage box = details->grab().toImage();
  EXPECT_EQ(box.pixelColor(box.width() - 4, box.height() / 2), dark.color("muted.background"));
  f.panel->stop_turn();
  settings::update_settings(*f.settings_store,
                            [](settings::AppSettings& s) { s.appearance = settings::Appearance::Light; });
}

}  // namespace
}  // namespace korvane::assistant::qt
