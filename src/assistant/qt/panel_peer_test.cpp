// The assistant's panel as the window runs it: the assistant's service thread and its HTTP
// client, a model service on loopback speaking each protocol, the key in gnome-keyring on a
// private session bus, the conversations in a real "assistant.db". The panel is called as
// the workspace calls it for what its controls send (workspace_tool_panels_test clicks them).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "terminal/qt/terminal_view.h"

#include "assistant/qt/panel.h"
#include "assistant/service.h"
#include "base/read_rest.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/secret_service_store.h"
#include "settings/store.h"
#include "shared/elided_label.h"
#include "shared/long_text_view.h"
#include "shared/markdown_view.h"
#include "shared/message_scroller.h"
#include "shared/testing/long_text_view_watch.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/fake_provider.h"
#include "testsupport/keyring.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"
#include "host_store/testing/wait_for_jobs.h"

namespace korvane::assistant::qt {
namespace {

using hosts::ProviderProtocol;
using keychain::SecretId;
using testsupport::FakeReply;
using namespace std::chrono_literals;

constexpr std::uint64_t kKey = 3;
constexpr char kPlantedKey[] = "sk-planted-5c1f0e7a";

FakeReply answer_in(ProviderProtocol protocol, const std::string& text) {
  switch (protocol) {
    case ProviderProtocol::Anthropic:
      return FakeReply::events(
          {R"({"type":"message_start","message":{"usage":{"input_tokens":12}}})",
           R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
           R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + R"("}})",
           R"({"type":"content_block_stop","index":0})",
           R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":3}})",
           R"({"type":"message_stop"})"});
    case ProviderProtocol::OpenAi:
      return FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})",
                                R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})", "[DONE]"});
    case ProviderProtocol::OpenAiResponses:
      return FakeReply::events({R"({"type":"response.output_text.delta","delta":")" + text + R"("})",
                                R"({"type":"response.completed","response":{"usage":{"input_tokens":12,)"
                                R"("output_tokens":3}}})"});
  }
  return {};
}

// A run_command call in Chat Completions' stream.
FakeReply command_call(const std::string& command) {
  const std::string arguments = Json(Json{{"command", command}}.dump()).dump();
  return FakeReply::events(
      {R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function",)"
       R"("function":{"name":"run_command","arguments":)" +
           arguments + "}}]}}]}",
       R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"});
}

// A read_file call in Chat Completions' stream.
FakeReply file_call(const std::string& path) {
  const std::string arguments = Json(Json{{"path", path}}.dump()).dump();
  return FakeReply::events(
      {R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function",)"
       R"("function":{"name":"read_file","arguments":)" +
           arguments + "}}]}}]}",
       R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"});
}

// Three calls in one answer: a run_command and a read_file with arguments nested too deep to
// read, and a plain run_command between them.
FakeReply deep_and_plain_calls(const std::string& command) {
  const auto deep = [](const char* member) {
    return Json("{\"" + std::string(member) + "\":" + std::string(150, '[') + std::string(150, ']') + "}").dump();
  };
  const std::string plain = Json(Json{{"command", command}}.dump()).dump();
  const auto call = [](int index, const char* name, const std::string& arguments) {
    return R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":)" + std::to_string(index) + R"(,"id":"call_)" +
           std::to_string(index) + R"(","type":"function","function":{"name":")" + name + R"(",)" + R"("arguments":)" +
           arguments + "}}]}}]}";
  };
  return FakeReply::events({call(0, "run_command", deep("command")), call(1, "run_command", plain),
                            call(2, "read_file", deep("path")),
                            R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"});
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

class PanelPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring = new testsupport::PrivateKeyring(); }
  static void TearDownTestSuite() {
    delete keyring;
    keyring = nullptr;
  }

  // A window's assistant over its own folder; `close` ends it as the window does.
  void open(ProviderProtocol protocol, const char* language = "en", const std::string& folder = "data",
            HttpLimits limits = {}) {
    ASSERT_TRUE(keyring->ready());
    i18n::set_locale(language);
    data = dir.path() / folder;
    std::filesystem::create_directories(data);
    service = std::make_shared<AssistantService>();
    auto started = hosts::start_host_data(data);
    started.data.secrets = secrets;
    hosts = std::make_shared<host::HostStore>(std::move(started.data));
    host_id = hosts->update([](hosts::HostData& d) {
      return *hosts::add_host(d, hosts::HostInput{.name = "web", .address = "127.0.0.1", .username = "ops"});
    });
    hosts->update([&](hosts::HostData& d) {
      return hosts::add_ai_provider(d, {"Loopback", protocol, fake.url("/v1"), {"m1"}, {}});
    });
    hosts->queue_secret_job(
        {SecretId::ai_key(hosts->data().ai_providers.back().public_id), base::SecretString(kPlantedKey)});
    hosts->flush_store_effects();
    host::testing::wait_for_jobs(*hosts);
    settings::AppSettings s;
    s.assistant.enabled = true;
    settings_store = std::make_shared<settings::SettingsStore>(std::move(s), std::nullopt);
    auto conversations = ConversationStore::open(data / "assistant.db");
    ASSERT_TRUE(conversations);
    store = *conversations;
    start_assistant_service(*service,
                            open_assistant_context(service->runtime(), store, {}, HttpClientOptions{.limits = limits}));
    ASSERT_TRUE(service->running());
    std::weak_ptr<AssistantService> weak = service;
    PanelBackend backend{.store = store,
                         .start_session =
                             [weak](SessionSettings settings) {
                               auto held = weak.lock();
                               return held ? held->start_session(std::move(settings)) : std::nullopt;
                             },
                         .run_call = terminal_runs(RunServices{.runtime = service->runtime()})};
    panel = new AssistantPanel(hosts, settings_store, std::move(backend), &window);
    window.resize(420, 700);
    panel->resize(420, 700);
    window.show();
    panel->show();  // a panel made again in the shown window
    panel->set_front_terminal(
        FrontTerminal{.context = {.key = kKey, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian},
                      .view = {}},
        true);
  }
  void close() {
    delete panel;
    panel = nullptr;
    if (service) service->quit();
    if (hosts) host::testing::wait_for_jobs(*hosts);
  }
  void TearDown() override {
    close();
    i18n::set_locale("en");
  }

  bool idle() { return panel->front_chat() && panel->front_chat()->idle(); }
  bool wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
  QWidget* find(const QString& id) {
    for (auto* w : panel->findChildren<QWidget*>(id))
      if (w->isVisibleTo(panel)) return w;
    return nullptr;
  }
  // The answers in sight, in the order of the list.
  std::vector<QString> answers() {
    std::vector<QString> out;
    for (auto* view : panel->findChildren<shared::MarkdownView*>())
      if (view->isVisibleTo(panel) && view->objectName().startsWith("assistant-text-"))
        out.push_back(view->toPlainText().trimmed());
    return out;
  }
  bool answered(const QString& text) {
    const auto shown = answers();
    return std::ranges::find(shown, text) != shown.end();
  }
  // The call that waits for a click; the engine names its calls itself.
  std::string asking_call() {
    for (const auto& r : build_chat_rows(*panel->front_chat()))
      if (const auto* c = std::get_if<row::Call>(&r); c && c->call.asking) return c->call.id;
    return {};
  }
  // What the call's Run button sends.
  void run(const std::string& id) {
    ASSERT_NE(find(QString::fromStdString("assistant-run-" + id)), nullptr) << id;
    panel->run_call(id, false);
  }
  QString status() {
    auto* label = qobject_cast<QLabel*>(find("assistant-status"));
    return label ? label->text() : QString();
  }

  static testsupport::PrivateKeyring* keyring;
  testsupport::TempDir dir{"korvane-assistant-panel-peer"};
  std::filesystem::path data;
  std::shared_ptr<keychain::SecretServiceStore> secrets = std::make_shared<keychain::SecretServiceStore>();
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<settings::SettingsStore> settings_store;
  std::shared_ptr<ConversationStore> store;
  hosts::Id host_id = 0;
  // Before the service: its client's kept connections close first, so the fake stops at once.
  testsupport::FakeProvider fake;
  std::shared_ptr<AssistantService> service;
  QWidget window;
  AssistantPanel* panel = nullptr;
};

testsupport::PrivateKeyring* PanelPeerTest::keyring = nullptr;

TEST_F(PanelPeerTest, EachProtocolAnswersWithTheKeyFromTheKeychain) {
  struct Case {
    ProviderProtocol protocol;
    const char* path;
    const char* header;
    std::string value;
  };
  const Case cases[] = {
      {ProviderProtocol::Anthropic, "/v1/messages", "x-api-key", kPlantedKey},
      {ProviderProtocol::OpenAi, "/v1/chat/completions", "authorization", std::string("Bearer ") + kPlantedKey},
      {ProviderProtocol::OpenAiResponses, "/v1/responses", "authorization", std::string("Bearer ") + kPlantedKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    close();
    open(c.protocol, "en", c.path + 1);
    fake.push(answer_in(c.protocol, "The disk is full."));
    ASSERT_TRUE(panel->send_message("why?"));
    ASSERT_TRUE(wait([&] { return idle() && answered("The disk is full."); })) << status().toStdString();
    const auto requests = fake.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_EQ(requests.back().header(c.header), c.value);
    EXPECT_NE(requests.back().body.find("English"), std::string::npos);
    // The key went to the service and nowhere else: not into the conversations' file.
    for (const char* name : {"assistant.db", "assistant.db-wal"})
      EXPECT_EQ(file_bytes(data / name).find(kPlantedKey), std::string::npos) << name;
  }
}

// A service whose address arrives changed to plain http on another machine (as a record
// from another computer's sync does) keeps its key here; it is not used with that key,
// and the chat says why. The fake stands in for a proxy that would see the wire.
TEST_F(PanelPeerTest, AServiceMovedToPlainHttpIsNotSentItsKey) {
  open(ProviderProtocol::OpenAi);
  testsupport::ScopedEnv proxy("http_proxy", fake.url());
  testsupport::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testsupport::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  hosts->update([](hosts::HostData& d) {
    d.ai_providers.back().base_url = "http://api.example.test/v1";
    return true;
  });
  fake.push(answer_in(ProviderProtocol::OpenAi, "Sent in the clear."));
  ASSERT_TRUE(panel->send_message("why?"));
  ASSERT_TRUE(wait([&] { return idle() && !status().isEmpty(); }));
  EXPECT_EQ(status().toStdString(),
            "“Loopback” has a plain http address, so its API key isn’t sent there. Edit the service to use https://, "
            "or a service on this computer.");
  EXPECT_TRUE(fake.requests().empty()) << "nothing crossed the wire";
}

TEST_F(PanelPeerTest, ARateLimitIsRetriedAndARefusedKeyFailsTheTurn) {
  open(ProviderProtocol::OpenAi);
  auto limited = FakeReply::body(429, "application/json", R"({"error":{"message":"slow down"}})");
  limited.headers.emplace_back("retry-after-ms", "20");
  fake.push(std::move(limited));
  fake.push(answer_in(ProviderProtocol::OpenAi, "Second try."));
  ASSERT_TRUE(panel->send_message("hello"));
  ASSERT_TRUE(wait([&] { return idle() && answered("Second try."); })) << status().toStdString();
  EXPECT_EQ(fake.requests().size(), 2u);

  fake.push(FakeReply::body(401, "application/json", R"({"error":{"message":"bad key"}})"));
  ASSERT_TRUE(panel->send_message("again"));
  ASSERT_TRUE(wait([&] { return idle() && !status().isEmpty(); }));
  EXPECT_NE(status().toStdString().find("bad key"), std::string::npos) << status().toStdString();
  EXPECT_EQ(status().toStdString().find(kPlantedKey), std::string::npos);
  EXPECT_EQ(fake.requests().size(), 3u) << "a refused key is not retried";
  fake.push(answer_in(ProviderProtocol::OpenAi, "Back."));
  EXPECT_TRUE(panel->send_message("once more")) << "a failed turn leaves the chat free";
  ASSERT_TRUE(wait([&] { return idle() && answered("Back."); })) << status().toStdString();
}

// A service that sends the head of its answer and then nothing is asked again once the
// silence limit has passed, and the chat says that it tries again, as for a failed request,
// until the answer comes and takes the line away.
TEST_F(PanelPeerTest, AnAnswerThatFallsSilentIsRetriedAndTheChatSaysSo) {
  for (const auto protocol :
       {ProviderProtocol::OpenAi, ProviderProtocol::Anthropic, ProviderProtocol::OpenAiResponses}) {
    SCOPED_TRACE(static_cast<int>(protocol));
    close();
    open(protocol, "en", "data-" + std::to_string(static_cast<int>(protocol)), HttpLimits{.silence = 300ms});
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "Line " + std::to_string(i) + ". ";
    fake.push(answer_in(protocol, lines));
    ASSERT_TRUE(panel->send_message("fill the view"));
    ASSERT_TRUE(wait([&] { return idle() && !answers().empty() && answers().back().endsWith("Line 299."); }));
    const std::size_t before = fake.requests().size();
    for (int i = 0; i < 2; ++i) {
      auto silent = FakeReply::events({});
      silent.end = FakeReply::End::Stall;
      fake.push(std::move(silent));
    }
    fake.push(answer_in(protocol, "After the silence."));
    ASSERT_TRUE(panel->send_message("hello"));
    ASSERT_TRUE(wait([&] { return status() == "Retrying (1/4)…"; })) << status().toStdString();
    // Drawn where the list shows it, below a first answer that fills the view.
    QWidget* line = find("assistant-status");
    ASSERT_TRUE(line && line->isVisible());
    auto* list = line->parentWidget();
    while (list && !dynamic_cast<shared::MessageScroller*>(list)) list = list->parentWidget();
    ASSERT_NE(list, nullptr);
    QWidget* viewport = static_cast<shared::MessageScroller*>(list)->viewport();
    const QRect drawn(line->mapTo(viewport, QPoint()), line->size());
    EXPECT_TRUE(viewport->rect().contains(drawn)) << "the line is in sight";
    ASSERT_TRUE(wait([&] { return status() == "Retrying (2/4)…"; })) << status().toStdString();
    ASSERT_TRUE(wait([&] { return idle() && answered("After the silence."); })) << status().toStdString();
    EXPECT_EQ(fake.requests().size() - before, 3u);
    EXPECT_EQ(find("assistant-status"), nullptr);
  }
}

// A service may open its answer with pieces that hold no text yet (a role, an empty
// delta) and then fall silent: the retry line stays until text really comes.
TEST_F(PanelPeerTest, AnAnswerThatFallsSilentBeforeItsTextKeepsTheRetryLine) {
  struct Case {
    ProviderProtocol protocol;
    std::vector<std::string> opening;
  };
  const Case cases[] = {
      {ProviderProtocol::OpenAi, {R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})"}},
      {ProviderProtocol::Anthropic,
       {R"({"type":"message_start","message":{"usage":{"input_tokens":12}}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}})"}},
      {ProviderProtocol::OpenAiResponses,
       {R"({"type":"response.created","response":{}})", R"({"type":"response.output_text.delta","delta":""})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.protocol));
    close();
    open(c.protocol, "en", "opening-" + std::to_string(static_cast<int>(c.protocol)), HttpLimits{.silence = 300ms});
    for (int i = 0; i < 2; ++i) {
      auto silent = FakeReply::events(c.opening);
      silent.end = FakeReply::End::Stall;
      fake.push(std::move(silent));
    }
    fake.push(answer_in(c.protocol, "After the silence."));
    ASSERT_TRUE(panel->send_message("hello"));
    std::vector<std::string> shown{""};
    ASSERT_TRUE(wait([&] {
      if (const auto now = status().toStdString(); now != shown.back()) shown.push_back(now);
      return idle();
    }));
    EXPECT_TRUE(answered("After the silence."));
    EXPECT_EQ(shown, (std::vector<std::string>{"", "Retrying (1/4)…", "Retrying (2/4)…", ""}));
  }
}

TEST_F(PanelPeerTest, StopEndsAStalledStreamAndKeepsWhatCame) {
  open(ProviderProtocol::OpenAi, "ja");
  auto stall = FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":"途中まで"}}]})"});
  stall.end = FakeReply::End::Stall;
  fake.push(std::move(stall));
  ASSERT_TRUE(panel->send_message("待って"));
  ASSERT_TRUE(wait([&] { return find("assistant-streaming") != nullptr; }));
  EXPECT_NE(fake.requests().back().body.find("Japanese"), std::string::npos);
  panel->stop_turn();
  ASSERT_TRUE(wait([&] { return idle() && answered("途中まで"); }));
  auto messages = store->load_conversation_messages(panel->front_chat()->conversation->public_id);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ(messages->back().parts.size(), 2u) << "the partial text and the stop's notice";
}

// The model reads every result in English whatever the UI's language, while the cards keep
// the user's; a call whose input could not be read still names its tool.
TEST_F(PanelPeerTest, ResultsReachTheModelInEnglishAndCardsNameTheirTool) {
  open(ProviderProtocol::OpenAi, "ja");
  fake.push(deep_and_plain_calls("ls"));
  fake.push(answer_in(ProviderProtocol::OpenAi, "おわり"));
  ASSERT_TRUE(panel->send_message("見て"));
  ASSERT_TRUE(wait([&] { return idle() && answered("おわり"); })) << status().toStdString();
  ASSERT_EQ(fake.requests().size(), 2u);
  const std::string body = fake.requests()[1].body;
  EXPECT_NE(body.find("This call failed: The terminal was closed"), std::string::npos) << body;
  EXPECT_EQ(body.find("ターミナル"), std::string::npos) << body;
  std::vector<CallRow> calls;
  for (const auto& r : build_chat_rows(*panel->front_chat()))
    if (const auto* c = std::get_if<row::Call>(&r)) calls.push_back(c->call);
  ASSERT_EQ(calls.size(), 3u);
  const char* const titles[] = {"run_command", "ls", "read_file"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const CallRow& call = calls[i];
    auto* title = find(QString::fromStdString("assistant-call-title-" + call.id));
    auto* label = dynamic_cast<shared::ElidedLabel*>(title);
    ASSERT_NE(label, nullptr) << call.id;
    EXPECT_EQ(find(QString::fromStdString("assistant-call-status-" + call.id))->property("text").toString(), "失敗");
    EXPECT_EQ(label->full_text(), titles[i]) << call.id;
    if (call.command) {
      ASSERT_TRUE(call.detail);
      EXPECT_EQ(*call.detail, "$ ls\nこの呼び出しは失敗しました：ターミナルは閉じられました");
    }
  }
}

// At quit the panel lets go of its sessions before the service drains: the stalled turn
// is saved with what came, well within the drain's bound.
TEST_F(PanelPeerTest, QuittingSavesTheTurnInFlight) {
  open(ProviderProtocol::Anthropic);
  auto stall = answer_in(ProviderProtocol::Anthropic, "Half an answer");
  stall.chunks.resize(3);
  stall.end = FakeReply::End::Stall;
  fake.push(std::move(stall));
  ASSERT_TRUE(panel->send_message("go"));
  ASSERT_TRUE(wait([&] { return find("assistant-streaming") != nullptr; }));
  const std::string id = panel->front_chat()->conversation->public_id;
  const auto started = std::chrono::steady_clock::now();
  panel->end_sessions();
  service->quit();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kQuitDrain);
  auto messages = store->load_conversation_messages(id);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ(messages->back().parts,
            (std::vector<Part>{part::Text{"Half an answer"}, part::Notice{NoticeKind::Stopped}}));
}

// An SSH terminal on the loopback sshd beside the panel.
struct SshTerminal {
  explicit SshTerminal(testsupport::SshdOptions options = {}) : server(std::move(options)) {
    world.trust(server);
    view =
        std::make_unique<terminal::TerminalView>(std::make_shared<ssh_terminal::SshTransportFactory>(
                                                     world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)),
                                                 terminal::TerminalViewOptions{}, nullptr);
  }
  ~SshTerminal() {
    view->engine().begin_closing();
    terminal::testing::wait_session_threads(view->engine(), 10s);
  }
  bool running() {
    return QTest::qWaitFor([&] { return view->engine().lifecycle().state == terminal::LifecycleState::Running; },
                           30000);
  }
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalView> view;
};

// Approved calls run for real on the terminal's host: beside the shell on the connection,
// and typed into the shell, where Stop ends a long command and the turn at once.
TEST_F(PanelPeerTest, ApprovedCommandsRunOnTheHostAndStopEndsALongOne) {
  SshTerminal ssh;
  ASSERT_TRUE(ssh.running());
  open(ProviderProtocol::OpenAi);
  // The view is set on the whole: watched in the initialiser, it trips GCC's unwinding
  // analysis of the context's string at -O3.
  FrontTerminal front{.context = {.key = kKey, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian}};
  front.view = ssh.view.get();
  panel->set_front_terminal(std::move(front), true);
  panel->apply_approval_choice(ApprovalMode::Ask);

  fake.push(command_call("echo hi-from-$((6*7))"));
  fake.push(answer_in(ProviderProtocol::OpenAi, "All done."));
  ASSERT_TRUE(panel->send_message("run it"));
  std::string id;
  ASSERT_TRUE(
      wait([&] { return !(id = asking_call()).empty() && find(QString::fromStdString("assistant-run-" + id)); }));
  EXPECT_EQ(fake.requests().size(), 1u) << "nothing runs before the click";
  run(id);
  ASSERT_TRUE(wait([&] { return idle() && answered("All done."); })) << status().toStdString();
  ASSERT_EQ(fake.requests().size(), 2u);
  EXPECT_NE(fake.requests()[1].body.find("hi-from-42"), std::string::npos) << "the real output went back";

  panel->set_chat_run_in(RunIn::Terminal);
  fake.push(command_call("sleep 60"));
  ASSERT_TRUE(panel->send_message("wait a minute"));
  ASSERT_TRUE(
      wait([&] { return !(id = asking_call()).empty() && find(QString::fromStdString("assistant-run-" + id)); }));
  run(id);
  ASSERT_TRUE(
      wait([&] { return terminal::testing::all_text(ssh.view->engine()).find("sleep 60") != std::string::npos; }));
  const auto stopped_at = std::chrono::steady_clock::now();
  panel->stop_turn();
  ASSERT_TRUE(wait([&] { return idle(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 10s);
  QTest::qWait(300);
  EXPECT_EQ(fake.requests().size(), 3u) << "a stopped run's late outcome starts no request";
}

// Failures on the host reach the model in English while the cards keep the user's language:
// a run beside the shell that the server has no channel for, and a command put into a
// terminal that is no longer connected.
TEST_F(PanelPeerTest, FailuresOnTheHostReachTheModelInEnglish) {
  testsupport::SshdOptions options;
  options.extra_config = {"MaxSessions 1"};
  SshTerminal ssh(std::move(options));
  ASSERT_TRUE(ssh.running());
  open(ProviderProtocol::OpenAi, "ja");
  FrontTerminal front{.context = {.key = kKey, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian}};
  front.view = ssh.view.get();
  panel->set_front_terminal(std::move(front), true);
  panel->apply_approval_choice(ApprovalMode::Ask);
  const auto detail_of = [&](const std::string& id) {
    for (const auto& r : build_chat_rows(*panel->front_chat()))
      if (const auto* c = std::get_if<row::Call>(&r); c && c->call.id == id) return c->call.detail.value_or("");
    return std::string();
  };

  fake.push(command_call("echo beside"));
  fake.push(answer_in(ProviderProtocol::OpenAi, "おわり"));
  ASSERT_TRUE(panel->send_message("見て"));
  std::string id;
  ASSERT_TRUE(
      wait([&] { return !(id = asking_call()).empty() && find(QString::fromStdString("assistant-run-" + id)); }));
  run(id);
  ASSERT_TRUE(wait([&] { return idle() && answered("おわり"); })) << status().toStdString();
  ASSERT_EQ(fake.requests().size(), 2u);
  std::string body = fake.requests()[1].body;
  EXPECT_NE(body.find("The server allows no more channels on this connection"), std::string::npos) << body;
  EXPECT_EQ(body.find("サーバー"), std::string::npos) << body;
  EXPECT_NE(detail_of(id).find("サーバーはこの接続で"), std::string::npos) << detail_of(id);

  ASSERT_TRUE(ssh.view->engine().send_command_text("exit", true, false));
  ASSERT_TRUE(wait([&] { return ssh.view->engine().lifecycle().state != terminal::LifecycleState::Running; }));
  fake.push(command_call("echo typed"));
  fake.push(answer_in(ProviderProtocol::OpenAi, "おわり2"));
  ASSERT_TRUE(panel->send_message("入れて"));
  ASSERT_TRUE(
      wait([&] { return !(id = asking_call()).empty() && find(QString::fromStdString("assistant-run-" + id)); }));
  panel->insert_call_into_terminal(id);
  ASSERT_TRUE(wait([&] { return idle() && answered("おわり2"); })) << status().toStdString();
  ASSERT_EQ(fake.requests().size(), 4u);
  body = fake.requests()[3].body;
  EXPECT_NE(body.find("The terminal isn’t connected"), std::string::npos) << body;
  EXPECT_EQ(body.find("ターミナル"), std::string::npos) << body;
  EXPECT_NE(detail_of(id).find("ターミナルが接続されていません"), std::string::npos) << detail_of(id);
}

// A read's details in Japanese, whose fallback font stands taller than the monospace one:
// a failed read of a path too long for one line shows every line without scrolling, with
// room for the whole box in the list; a long file stops at 240 pixels and scrolls.
TEST_F(PanelPeerTest, AReadsDetailsFitTheirBoxInJapanese) {
  SshTerminal ssh;
  ASSERT_TRUE(ssh.running());
  open(ProviderProtocol::OpenAi, "ja");
  FrontTerminal front{.context = {.key = kKey, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian}};
  front.view = ssh.view.get();
  panel->set_front_terminal(std::move(front), true);
  panel->apply_approval_choice(ApprovalMode::Ask);
  const std::string missing = "/tmp/korvane-missing/" + std::string(60, 'x') + "/settings.conf";
  const std::filesystem::path long_file = dir.path() / "long.conf";
  {
    std::ofstream out(long_file);
    for (int i = 0; i < 40; ++i) out << "設定 " << i << "\n";
  }
  struct Case {
    std::string path;
    bool scrolls;
    const char* answer;
  };
  const Case cases[] = {{missing, false, "おわり"}, {long_file.string(), true, "おわり2"}};
  for (const auto& c : cases) {
    fake.push(file_call(c.path));
    fake.push(answer_in(ProviderProtocol::OpenAi, c.answer));
    ASSERT_TRUE(panel->send_message("読んで"));
    std::string id;
    ASSERT_TRUE(
        wait([&] { return !(id = asking_call()).empty() && find(QString::fromStdString("assistant-run-" + id)); }));
    run(id);
    ASSERT_TRUE(wait([&] { return idle() && answered(c.answer); })) << status().toStdString();
    panel->toggle_call_details(id);
    const QString box_id = QString::fromStdString("assistant-call-detail-" + id);
    ASSERT_TRUE(wait([&] { return find(box_id) != nullptr; })) << c.path;
    QApplication::processEvents();
    auto* box = qobject_cast<shared::LongTextView*>(find(box_id));
    ASSERT_NE(box, nullptr);
    const QString text = shared::LongTextViewWatch::text(*box);
    ASSERT_TRUE(text.startsWith(QString::fromStdString(c.path))) << text.toStdString();
    ASSERT_TRUE(std::ranges::any_of(text, [](QChar ch) { return ch.unicode() >= 0x3040; })) << "a Japanese line";
    EXPECT_EQ(box->verticalScrollBar()->isVisible(), c.scrolls) << c.path;
    // The first line is drawn from the top, and the last one inside the box unless it scrolls.
    EXPECT_GE(shared::LongTextViewWatch::row_of(*box, 0).top(), 0) << c.path;
    if (c.scrolls)
      EXPECT_EQ(box->height(), 240);
    else
      EXPECT_LE(shared::LongTextViewWatch::row_of(*box, int(text.size())).bottom(), box->viewport()->height())
          << text.toStdString();
    auto* card = find(QString::fromStdString("assistant-card-" + id));
    ASSERT_NE(card, nullptr);
    EXPECT_LE(box->mapTo(card, QPoint(0, box->height())).y(), card->height()) << "the list cut the card " << c.path;
  }
}

}  // namespace
}  // namespace korvane::assistant::qt
