// A 3 MB answer in Markdown (headings, paragraphs, lists, code blocks), and one of 3 MB
// on a single line (a model that never breaks its lines), streaming into the
// whole assistant panel: a session on the assistant's own thread, its events taken by the
// panel's step and rendered as the window would, every pass of the event loop drawn. The
// answer arrives in 64-byte deltas, at a fast model's pace (1 MB/s) and all at once.
// The peer is a plain text edit given the same deltas the same way: a thread posts them
// into a session's event queue and a 16 ms step appends what it takes. Goal: no pass of
// the panel's longer than 16 ms, and the panel's time on the UI thread at most 1.5x the
// plain edit's. Both wear the program's style sheet.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "assistant/qt/panel.h"
#include "assistant/session.h"
#include "assistant/store.h"
#include "bench/event_pump.h"
#include "bench/scratch.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/credential_store.h"
#include "settings/store.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "ui/dispatcher.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

constexpr std::size_t kBytes = 3 * 1000 * 1000;
constexpr std::size_t kDelta = 64;

// Sentences and no line break at all.
std::string one_line_text() {
  std::string text;
  while (text.size() < kBytes)
    text += "The service restarts when systemctl says so, and the journal tells why it stopped. ";
  text.resize(kBytes);
  return text;
}

std::string answer_text() {
  std::string text;
  for (int i = 0; text.size() < kBytes; ++i) {
    text += "## Step " + std::to_string(i) +
            "\n\nThe service *restarts* when `systemctl` says so; see the "
            "[unit docs](https://example.com/unit) for the **details** of each option.\n\n";
    text += "- check the disk with `df -h`\n- then the journal\n- and the load\n\n";
    text += "```sh\njournalctl -u web --since today | tail -n 50\nsystemctl status web\n```\n\n";
  }
  text.resize(kBytes);
  return text;
}

// How the deltas arrive: `burst` bytes, then a pause of `every`; none: all at once.
struct Pace {
  const char* name;
  std::size_t burst;
  std::chrono::microseconds every;
};

// A model service that streams the text in deltas at its pace.
class PacedProvider final : public assistant::ProviderClient {
 public:
  PacedProvider(std::shared_ptr<const std::string> text, Pace pace) : text_(std::move(text)), pace_(pace) {}

  asio::awaitable<assistant::AnswerResult> stream_answer(assistant::RequestInput, assistant::AnswerSink sink) override {
    asio::steady_timer tick(co_await asio::this_coro::executor);
    for (std::size_t at = 0; at < text_->size();) {
      const std::size_t until = std::min(text_->size(), at + pace_.burst);
      for (; at < until; at += kDelta) sink(assistant::provider_event::TextDelta{text_->substr(at, kDelta)});
      tick.expires_after(pace_.every);
      co_await tick.async_wait(asio::use_awaitable);
    }
    sink(assistant::provider_event::Stopped{assistant::StopReason::EndTurn});
    co_return std::nullopt;
  }
  std::string source_key() const override { return "bench|http://127.0.0.1|m"; }
  std::uint64_t context_window() const override { return 1'000'000'000; }

 private:
  std::shared_ptr<const std::string> text_;
  Pace pace_;
};

class Runtime {
 public:
  Runtime() : thread_([this] { io_.run(); }) {}
  ~Runtime() {
    guard_.reset();
    thread_.join();
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_{io_.get_executor()};
  std::thread thread_;
};

struct Result {
  bench::Passes passes;
  double cpu_ms = 0;   // on the UI thread, from the message sent to the answer shown
  double wall_ms = 0;  // the same in wall time
};

void print(const char* what, const Pace& pace, const Result& r) {
  std::printf("%-22s %-10s worst pass %7.2f ms (cpu %7.2f ms)  ui thread %8.1f ms cpu  %8.1f ms wall\n", what,
              pace.name, r.passes.worst_ms, r.passes.worst_cpu_ms, r.cpu_ms, r.wall_ms);
  std::fflush(stdout);
}

Result through_panel(const std::shared_ptr<const std::string>& text, const Pace& pace, int round) {
  const auto dir = bench::scratch_folder("korvane-assistant-panel-bench") / std::to_string(round) / pace.name;
  std::filesystem::create_directories(dir);
  auto started = hosts::start_host_data(dir);
  started.data.secrets = std::make_shared<keychain::MemoryCredentialStore>();
  auto hosts = std::make_shared<host::HostStore>(std::move(started.data));
  const auto host_id = hosts->update([](hosts::HostData& d) {
    return *hosts::add_host(d, hosts::HostInput{.name = "web", .address = "127.0.0.1", .username = "ops"});
  });
  hosts->update([](hosts::HostData& d) {
    return hosts::add_ai_provider(d, {.name = "Local", .base_url = "http://127.0.0.1:9", .models = {"m1"}});
  });
  const auto provider = hosts->data().ai_providers.front().public_id;
  (void)hosts->secret_store()->store(keychain::SecretId::ai_key(provider), base::SecretString("sk-bench"));
  settings::AppSettings s;
  s.assistant.enabled = true;
  auto settings_store = std::make_shared<settings::SettingsStore>(std::move(s), std::nullopt);
  auto store = *assistant::ConversationStore::open(dir / "assistant.db");
  Runtime runtime;
  assistant::qt::PanelBackend backend{
      .store = store,
      .start_session =
          [&](assistant::SessionSettings settings) {
            auto factory = [text, pace](const hosts::AiProvider&, const std::string&, base::SecretString) {
              return std::unique_ptr<assistant::ProviderClient>(std::make_unique<PacedProvider>(text, pace));
            };
            return std::optional(assistant::start_session(
                runtime.executor(), std::move(settings),
                {.store = store, .env = assistant::system_env(), .factory = std::move(factory)}));
          },
      .unavailable_text = {},
      .run_call = {}};
  QWidget window;
  window.resize(420, 900);
  auto* panel = new assistant::qt::AssistantPanel(hosts, settings_store, std::move(backend), &window);
  panel->resize(420, 900);
  window.show();
  panel->set_front_terminal(
      assistant::qt::FrontTerminal{
          .context = {.key = 7, .host_id = host_id, .host_label = "web", .os = hosts::OsKind::Debian}, .view = {}},
      true);
  QCoreApplication::processEvents();

  Result r;
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = bench::thread_cpu_ms();
  panel->send_message("explain");
  const bool done = bench::pump_until(
      [&] {
        auto* chat = panel->front_chat();
        return chat && chat->idle() && !chat->items.empty() &&
               chat->items.back().role == assistant::MessageRole::Assistant;
      },
      r.passes, 5min);
  r.cpu_ms = bench::thread_cpu_ms() - cpu0;
  r.wall_ms = bench::ms_since(t0);
  bench::must(done, "the answer did not arrive");
  panel->end_sessions();
  QCoreApplication::processEvents();
  return r;
}

// The same deltas into a session's event queue from a thread of their own at the same
// pace, and a 16 ms step appending what it takes.
Result through_plain_edit(const std::shared_ptr<const std::string>& text, const Pace& pace) {
  QPlainTextEdit edit;
  edit.resize(420, 900);
  edit.show();
  QCoreApplication::processEvents();
  auto queue = std::make_shared<assistant::EventQueue>();
  // Shared, so that a wake-up posted after the run finds it gone instead of dangling.
  const auto step = std::make_shared<QTimer>();
  step->setSingleShot(true);
  step->setInterval(16);
  std::size_t shown = 0;
  QObject::connect(step.get(), &QTimer::timeout, &edit, [&] {
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    while (auto e = queue->take())
      if (const auto* delta = std::get_if<assistant::event::TextDelta>(&*e)) {
        cursor.insertText(QString::fromStdString(delta->text));
        shown += delta->text.size();
      }
  });
  queue->set_wake([weak = std::weak_ptr<QTimer>(step)] {
    ui::post_to_ui([weak] {
      if (const auto timer = weak.lock(); timer && !timer->isActive()) timer->start();
    });
  });
  Result r;
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = bench::thread_cpu_ms();
  std::thread feeder([&] {
    for (std::size_t at = 0; at < text->size();) {
      const std::size_t until = std::min(text->size(), at + pace.burst);
      for (; at < until; at += kDelta) queue->post(assistant::event::TextDelta{text->substr(at, kDelta)});
      std::this_thread::sleep_for(pace.every);
    }
  });
  const bool done = bench::pump_until([&] { return shown >= text->size(); }, r.passes, 5min);
  r.cpu_ms = bench::thread_cpu_ms() - cpu0;
  r.wall_ms = bench::ms_since(t0);
  feeder.join();
  bench::must(done, "the plain edit did not get the text");
  queue->set_wake({});
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  i18n::set_locale("en");
  // The program's own style sheet: its frames, paddings and fonts decide how often a text
  // is laid out again.
  shared::apply_kit_to_qt(shared::ThemeKit{});
  const std::pair<const char*, std::shared_ptr<const std::string>> texts[] = {
      {"markdown", std::make_shared<const std::string>(answer_text())},
      {"one line", std::make_shared<const std::string>(one_line_text())}};
  const Pace paces[] = {{"1 MB/s", 4096, 4ms}, {"at once", kBytes, 0ms}};
  bool ok = true;
  int round = 0;
  for (const auto& [name, text] : texts)
    for (const auto& pace : paces) {
      const Result panel = through_panel(text, pace, round++);
      const Result plain = through_plain_edit(text, pace);
      std::printf("== %s\n", name);
      print("assistant panel", pace, panel);
      print("plain text edit", pace, plain);
      const bool smooth = panel.passes.worst_ms <= 16.0;
      const bool cheap = panel.cpu_ms <= 1.5 * plain.cpu_ms;
      std::printf("%-10s worst pass within 16 ms: %s; ui time %.2fx the plain edit's (goal 1.5x): %s\n", pace.name,
                  smooth ? "yes" : "no", panel.cpu_ms / plain.cpu_ms, cheap ? "yes" : "no");
      ok = ok && smooth && cheap;
    }
  std::filesystem::remove_all(bench::scratch_folder("korvane-assistant-panel-bench"));
  return ok ? 0 : 1;
}
