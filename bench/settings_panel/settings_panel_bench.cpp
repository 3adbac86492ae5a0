// The settings tab with every page there is and a database of 10,000 hosts: its first
// frame, a search keystroke and a flipped setting, each within one 16 ms frame; and a
// keystroke in a bound text input, whose UI-thread cost must stay below a tenth of one
// `dd conv=fsync` write of the same settings file, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/scratch.h"
#include "host/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "settings/panel/font_families.h"
#include "settings/panel/settings_panel.h"
#include "settings/panel/text_binding.h"
#include "settings/store.h"
#include "settings/qt/background_images.h"
#include "shared/image_cache.h"
#include "shared/input.h"
#include "shared/settings_view.h"
#include "shared/slider.h"
#include "ui/element_id.h"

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

void BM_FirstFrame(benchmark::State& state) {
  settings_panel::monospace_font_families();  // measured once per process, in the background
  for (auto _ : state) {
    settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
    panel.resize(1200, 800);
    paint(panel);
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state) {
  settings_panel::SettingsPanel panel(settings_store(), hosts_store(), nullptr);
  panel.resize(1200, 800);
  const char* steps[] = {"f", "fo", "fon", "font", ""};
  std::size_t i = 0;
  for (auto _ : state) {
    panel.view().set_search_text(QString::fromLatin1(steps[i++ % std::size(steps)]));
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
  store->wait_for_saves();
}
BENCHMARK(BM_FlippedSetting)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  auto* editor = ui::find_element<settings::BackgroundImagesEditor>(&panel, "background-images-editor");
  editor->apply_image(false, big_jpeg().string());
  while (shared::ImageCache::shared().get(big_jpeg().string()).state == shared::CachedImage::State::Loading)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  shared::Slider* slider = editor->slider(false);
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
  store->wait_for_saves();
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
  store->wait_for_saves();
}
BENCHMARK(BM_BoundInputKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The figure to compare with: the same file written once with its data flushed.
void BM_DdConvFsync(benchmark::State& state) {
  settings_store()->wait_for_saves();
  const fs::path source = folder() / "settings.json";
  must(fs::exists(source), "settings.json written");
  const std::string command =
      "dd if='" + source.string() + "' of='" + (folder() / "dd-copy.json").string() + "' conv=fsync status=none";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
}
BENCHMARK(BM_DdConvFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  settings_store()->wait_for_saves();
  std::filesystem::remove_all(folder());
  return 0;
}
