// The settings tab with every page there is and a database of 10,000 hosts: its first
// frame, a search keystroke, a flipped setting, the General and About pages shown and the
// app lock turning under the General page, each within one 16 ms frame; and a
// keystroke in a bound text input, whose UI-thread cost must stay below a tenth of one
// `dd conv=fsync` write of the same settings file, measured in the same run. Besides, the
// app lock's hash against the argon2 program (at most 1.2x) and the longest stall of the
// UI thread while the lock is turned on (under 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench/scratch.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "settings_panel/categories.h"
#include "settings_panel/font_families.h"
#include "sync_service/sync_status.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/text_binding.h"
#include "settings_panel/highlight_rules_view.h"
#include "settings/qt/settings_runtime.h"
#include "settings_panel/shortcuts_editor.h"
#include "settings/store.h"
#include "settings_panel/background_images.h"
#include "shared/image_cache.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "settings_panel/settings_view.h"
#include "shared/slider.h"
#include "ui/element_id.h"
#include "workspace/lock/app_lock.h"
#include "app/assets/asset_source.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/highlight_rows.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace {

using namespace korvane;
using bench::must;
namespace fs = std::filesystem;

const fs::path& folder() {
  return bench::scratch_folder("korvane-settings-panel-bench");
}

std::shared_ptr<host::HostStore> hosts_store() {
  static std::shared_ptr<host::HostStore> store = [] {
    auto db = hosts::open_hosts_database((folder() / "korvane.db").string());
    must(db.has_value(), "open");
    auto data = hosts::load_hosts_data(std::move(*db));
    must(data.has_value(), "load");
    hosts::HostData& d = *data;
    must(hosts::begin_store_transaction(d), "batch");
    for (int h = 0; h < 10000; ++h) {
      hosts::HostInput in;
      in.name = "host " + std::to_string(h);
      in.address = "10.0." + std::to_string(h / 256) + "." + std::to_string(h % 256);
      in.username = "root";
      must(hosts::add_host(d, in).has_value(), "host");
    }
    hosts::end_store_transaction(d);
    return std::make_shared<host::HostStore>(std::move(*data));
  }();
  return store;
}

std::shared_ptr<settings::SettingsStore> settings_store() {
  static auto store = settings::load_settings(folder() / "settings.json").store;
  return store;
}

void press_at_start(QWidget* slider) {
  const QPointF at(slider->width() * 0.2, slider->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(slider, &press);
}

void paint(QWidget& widget) {
  QPixmap frame(widget.size());
  widget.render(&frame);
}

// What the event loop does between two frames: the events posted meanwhile (a polish
// request for every widget made, the pages replaced) are handled. Without it they pile up
// over the run, and every widget destroyed looks through all of them.
void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_FirstFrame(benchmark::State& state) {
  settings_panel::monospace_font_families();  // measured once per process, in the background
  hosts_store();
  for (auto _ : state) {
    state.PauseTiming();
    settle();
    state.ResumeTiming();
    settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
    panel.resize(1200, 800);
    paint(panel);
  }
  // What the style sheet styles on the first frame: every widget made, hidden or not.
  settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
  panel.resize(1200, 800);
  paint(panel);
  state.counters["widgets"] = double(panel.findChildren<QWidget*>().size());
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
  panel.resize(1200, 800);
  const char* steps[] = {"f", "fo", "fon", "font", ""};
  std::size_t i = 0;
  for (auto _ : state) {
    settings_panel::testing::search_field(settings_panel::testing::view(panel))
        ->setText(QString::fromLatin1(steps[i++ % std::size(steps)]));
    paint(panel);
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlippedSetting(benchmark::State& state) {
  auto store = settings_store();
  settings_panel::SettingsPanel panel(store, hosts_store(), nullptr);
  panel.resize(1200, 800);
  for (auto _ : state) {
    settings::update_settings(*store, [](settings::AppSettings& s) { s.compose_pane = !s.compose_pane; });
    paint(panel);
  }
  settings::testing::wait_for_saves(*store);
}
BENCHMARK(BM_FlippedSetting)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the Highlighting page (preview and the eleven default rules) and the Keyboard
// shortcuts page (37 rows of key caps), each within one frame.
void BM_ShowPage(benchmark::State& state) {
  const int category = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto panel = std::make_unique<settings_panel::SettingsPanel>(settings_store(), hosts_store(), nullptr);
    panel->resize(1200, 800);
    paint(*panel);
    state.ResumeTiming();
    panel->show_category(std::size_t(category));
    paint(*panel);
    state.PauseTiming();
    panel.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowPage)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One letter typed into a rule's pattern: the check, the save of the whole list, the
// store's notification and the page's refresh, drawn.
void BM_RulePatternKeystroke(benchmark::State& state) {
  auto store = settings_store();
  settings_panel::SettingsPanel panel(store, hosts_store(), nullptr);
  panel.resize(1200, 800);
  panel.show_category(3);
  auto* input = settings_panel::testing::pattern_input(*panel.highlight_rules(), 0);
  const QString original = input->text();
  int n = 0;
  for (auto _ : state) {
    const QChar letter(u'a' + n++ % 26);
    if (input->text().size() > original.size() + 20) input->setText(original);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
    QApplication::sendEvent(input, &press);
    paint(panel);
  }
  input->setText(original);
  Q_EMIT input->textEdited(original);
  settings::testing::wait_for_saves(*store);
}
BENCHMARK(BM_RulePatternKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page shown for the first time: Terminal (the font preview and the tool tiles) and
// SFTP; Appearance is the first frame's page.
void BM_PageFirstShown(benchmark::State& state) {
  settings_panel::monospace_font_families();
  for (auto _ : state) {
    settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
    panel.resize(1200, 800);
    paint(panel);
    panel.show_category(std::size_t(state.range(0)));
    paint(panel);
  }
}
BENCHMARK(BM_PageFirstShown)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 24-megapixel photograph-like JPEG, made once per run.
const fs::path& big_jpeg() {
  static const fs::path path = [] {
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y / 97) & 255);
    }
    const fs::path out = folder() / "photo.jpg";
    must(image.save(QString::fromStdString(out.string()), "JPEG", 90), "jpeg written");
    return out;
  }();
  return path;
}

// The preview's decode, which runs off the UI thread, against djpeg on the same file.
void BM_PreviewDecode24Mp(benchmark::State& state) {
  const std::string path = big_jpeg().string();
  for (auto _ : state) {
    auto decoded = shared::decode_image_file(path, shared::ImageCache::kPreviewSide);
    if (decoded.state != shared::CachedImage::State::Loaded) state.SkipWithError("not decoded");
  }
}
BENCHMARK(BM_PreviewDecode24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Djpeg24Mp(benchmark::State& state) {
  const std::string command = "djpeg '" + big_jpeg().string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
}
BENCHMARK(BM_Djpeg24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a drag over the 24-megapixel picture: the slider's change, the label and
// the preview drawn again; the write waits for the pause or the release.
void BM_SliderStepOverPicture(benchmark::State& state) {
  auto store = settings_store();
  settings_panel::SettingsPanel panel(store, hosts_store(), nullptr);
  panel.resize(1200, 800);
  panel.show();
  auto* editor = ui::find_element<settings_panel::BackgroundImagesEditor>(&panel, "background-images-editor");
  editor->apply_image(false, big_jpeg().string());
  while (shared::ImageCache::shared().get(big_jpeg().string()).state == shared::CachedImage::State::Loading)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  auto* slider = ui::find_element<shared::Slider>(&panel, "background-opacity-light");
  QWidget* preview = ui::find_element<QWidget>(&panel, "background-preview-light");
  press_at_start(slider);
  int n = 0;
  for (auto _ : state) {
    const QPointF at(slider->width() * (0.2 + 0.6 * (n++ % 20) / 20.0), slider->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    paint(*preview);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), slider->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(slider, &release);
  editor->apply_image(false, std::nullopt);
  settings::testing::wait_for_saves(*store);
}
BENCHMARK(BM_SliderStepOverPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The UI thread's part of one typed letter: the edit, the change, the notification and
// the hand-over to the writer; the write itself runs on the background executor.
void BM_BoundInputKeystroke(benchmark::State& state) {
  auto store = settings_store();
  settings_panel::SettingsPanel panel(store, hosts_store(), nullptr);
  shared::TextInput input("bench-shell");
  settings_panel::bind_text_setting(
      &input, store, [](const settings::AppSettings& s) { return s.local_terminal.shell; },
      [](settings::AppSettings& s, std::optional<std::string> v) { s.local_terminal.shell = std::move(v); });
  int n = 0;
  for (auto _ : state) {
    const QChar letter(u'a' + n++ % 26);
    if (input.text().size() > 40) input.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
    QApplication::sendEvent(&input, &press);
  }
  settings::testing::wait_for_saves(*store);
}
BENCHMARK(BM_BoundInputKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The General and About pages shown in turn, each drawn: the first showing makes the page.
void BM_GeneralAndAboutPages(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
  panel.resize(1200, 800);
  for (auto _ : state) {
    panel.show_category(8);
    paint(panel);
    panel.show_category(9);
    paint(panel);
  }
}
BENCHMARK(BM_GeneralAndAboutPages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The app lock turning on and off under the open General page: its rows change, so the
// page is made anew and drawn, within one frame.
void BM_AppLockTurns(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
  panel.resize(1200, 800);
  settings_panel::AppLockRowState lock{false, false, true};
  std::function<void()> changed;
  panel.set_app_lock_status({[&] { return lock; },
                             [&](std::function<void()> fn) -> std::function<void()> {
                               changed = std::move(fn);
                               return [] {};
                             }});
  panel.show_category(8);
  for (auto _ : state) {
    lock.on = !lock.on;
    changed();
    paint(panel);
  }
}
BENCHMARK(BM_AppLockTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ten page builders of one refresh with 50 model services of 20 models each and sync
// on with 20 other devices: the work of every settings notification, under 2 ms.
class TwentyDevices : public sync_service::SyncStatusSource {
 public:
  sync_service::SyncStatus status() const override {
    sync_service::SyncStatus s;
    s.location = sync::location::WebDav{"https://dav.example/korvane", "me"};
    s.available = true;
    s.state = sync_service::run::Synced{1767225600000};
    for (int i = 0; i < 20; ++i)
      s.devices.push_back({"device-" + std::to_string(19 - i), "laptop " + std::to_string(i % 7), "linux", "1.0",
                           1767225600000 - i * 60000});
    return s;
  }
  std::uint64_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::uint64_t) override {}
};

std::shared_ptr<host::HostStore> providers_store() {
  static std::shared_ptr<host::HostStore> store = [] {
    auto out = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
    out->update([](hosts::HostData& d) {
      for (int p = 0; p < 50; ++p) {
        std::vector<std::string> models;
        for (int m = 0; m < 20; ++m) models.push_back("model-" + std::to_string(m));
        hosts::add_ai_provider(d, {"service " + std::to_string(p),
                                   hosts::ProviderProtocol::OpenAi,
                                   "https://api" + std::to_string(p) + ".example/v1",
                                   std::move(models),
                                   {}});
      }
    });
    return out;
  }();
  return store;
}

void BM_TenBuildersWithServices(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), providers_store(), nullptr);
  panel.set_sync_status(std::make_shared<TwentyDevices>());
  for (auto _ : state) {
    std::size_t groups = 0;
    for (const auto& entry : settings_panel::SETTINGS_CATEGORIES) groups += entry.build(panel, nullptr).size();
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_TenBuildersWithServices)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The External CLI, AI assistant and Cloud sync pages shown in turn over the same data,
// each made and drawn.
void BM_ServicePagesShown(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), providers_store(), nullptr);
  panel.set_sync_status(std::make_shared<TwentyDevices>());
  panel.resize(1200, 800);
  for (auto _ : state) {
    for (std::size_t category : {5, 6, 7}) {
      panel.show_category(category);
      paint(panel);
    }
  }
}
BENCHMARK(BM_ServicePagesShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// One verifier of the app lock's password (Argon2id, 64 MiB), as Enable and Change make it.
void BM_AppLockHash(benchmark::State& state) {
  const base::SecretString password("correct horse battery");
  for (auto _ : state) must(workspace::make_app_lock_verifier(password).has_value(), "hash");
}
BENCHMARK(BM_AppLockHash)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure to compare with: the argon2 program with the same parameters (2 passes,
// 2^16 KiB, one lane, 32 bytes), its start included.
void BM_Argon2Program(benchmark::State& state) {
  const std::string command =
      "printf 'correct horse battery' | argon2 somesaltsomesalt -id -t 2 -m 16 -p 1 -l 32 -r > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("argon2 failed (package argon2)");
}
BENCHMARK(BM_Argon2Program)->Unit(benchmark::kMillisecond)->UseRealTime();

// Turning the lock on while the UI thread turns: the longest gap between two turns of its
// event loop while the password is hashed and saved, as the counter "stall_ms".
void BM_UiWhileEnabling(benchmark::State& state) {
  auto entry = std::make_shared<std::optional<base::SecretString>>();
  workspace::AppLockKeychain keychain{
      [entry]() -> std::expected<std::optional<base::SecretString>, workspace::AppLockReadFailure> { return *entry; },
      [entry](const base::SecretString& record) -> std::expected<void, std::string> {
        *entry = record;
        return {};
      }};
  double worst = 0;
  for (auto _ : state) {
    entry->reset();
    auto lock = workspace::AppLock::create(keychain);
    lock->begin_load();
    while (lock->state().loading) QApplication::processEvents(QEventLoop::AllEvents, 5);
    bool done = false;
    must(!lock->submit_password_request(workspace::PasswordFormMode::Enable, {}, base::SecretString("first secret"),
                                        [&](std::optional<std::string>) { done = true; }),
         "request");
    auto last = std::chrono::steady_clock::now();
    while (!done) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      const auto now = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
  }
  state.counters["stall_ms"] = worst;
}
BENCHMARK(BM_UiWhileEnabling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure to compare with: the same file written once with its data flushed.
void BM_DdConvFsync(benchmark::State& state) {
  settings::testing::wait_for_saves(*settings_store());
  const fs::path source = folder() / "settings.json";
  must(fs::exists(source), "settings.json written");
  const std::string command =
      "dd if='" + source.string() + "' of='" + (folder() / "dd-copy.json").string() + "' conv=fsync status=none";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
}
BENCHMARK(BM_DdConvFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// "--kit_style": the kit's style sheet applied first, as the program does. It styles the
// whole application, so a run with it is a process of its own.
bool take_kit_style_flag(int& argc, char** argv) {
  const auto end =
      std::remove_if(argv + 1, argv + argc, [](const char* a) { return std::string_view(a) == "--kit_style"; });
  const bool found = end != argv + argc;
  argc = int(end - argv);
  return found;
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bool kit_style = take_kit_style_flag(argc, argv);
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  std::unique_ptr<settings::SettingsRuntime> runtime;
  if (kit_style) {
    shared::install_kit();
    runtime = std::make_unique<settings::SettingsRuntime>(settings_store(), settings::ApplyHooks{});
    runtime->apply();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  settings::testing::wait_for_saves(*settings_store());
  runtime.reset();
  std::filesystem::remove_all(folder());
  return 0;
}
