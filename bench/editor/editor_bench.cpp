// An editor tab over a loopback sshd: Edit in the SFTP tab's remote pane to the editor's
// first frame (with the top lines styled for the YAML; the JSON's one line never is) of a
// 5 MiB YAML and a 5 MiB one-line JSON, beside `sftp -b` getting the same files in the
// same run, with the read's share before the tab is built; then a keystroke at the
// YAML's end to its repaint. Medians of runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "bench/scratch.h"
#include "bench/sftp_batch.h"
#include "editor/editor_panel.h"
#include "bench/explorer_window.h"
#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "shared/code_editor.h"
#include "app/assets/asset_source.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

constexpr std::size_t kSize = 5 * 1024 * 1024;
constexpr int kRuns = 5;

// Adds whole items while they fit, so the text stays valid YAML and ends at or just under
// 5,242,880 bytes.
std::string yaml_text() {
  std::string text;
  for (int i = 0;; ++i) {
    const std::string n = std::to_string(i);
    const std::string item = "item" + n + ":\n  name: \"service-" + n +
                             "\"  # note\n  replicas: " + std::to_string(i % 7) + "\n  tags: [a, b, c]\n";
    if (text.size() + item.size() > kSize) return text;
    text += item;
  }
}

std::string json_text() {
  std::string text = "[";
  for (int i = 0;; ++i) {
    const std::string item = "{\"id\":" + std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\",\"ok\":true},";
    if (text.size() + item.size() > kSize) break;
    text += item;
  }
  // The last item's trailing comma becomes the closing bracket, which makes the array valid
  // without changing its length.
  text.back() = ']';
  return text;
}

// Takes a copy because it sorts. `v` must not be empty. Five values give the third; for an even
// count it is the upper of the middle two, so 50 give the 26th.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e6;
}

// Holds one connected explorer window for the whole program and at most one editor panel at a
// time. The window is declared after the peer it connects to, so it is destroyed first.
struct Bench {
  bench::SftpPeer peer;
  fs::path local = bench::scratch_folder("korvane-editor-bench") / "local";
  std::unique_ptr<bench::ExplorerWindow> window;
  // Becomes null when the panel is deleted, which is how edit_to_frame can tell a newly opened
  // editor from the previous one.
  QPointer<editor::EditorPanel> editor;
  std::uint64_t opened = 0;
  QElapsedTimer since_edit;
  std::vector<double> read_ms;  // Edit to the text in hand, before the tab is built

  Bench() {
    fs::create_directories(local);
    window = std::make_unique<bench::ExplorerWindow>(peer.setup(local));
    auto& panel = *window->panel;
    // Runs when the explorer has the file's text ready, and builds the panel here in the window's
    // layout. The callback keeps `this`, so a Bench must not be moved.
    panel.file_edit().on_open_editor = [this](const explorer::FileLocation& l,
                                              std::shared_ptr<const sftp::OpenedLocalText> text) {
      // Recorded first, so that building the panel is not counted as reading.
      read_ms.push_back(double(since_edit.nsecsElapsed()) / 1e6);
      editor::EditorSetup s;
      s.location = l;
      s.loaded = std::move(text);
      s.editor_id = ++opened;
      s.source.explorer = window->panel;
      s.source.host = window->panel->host();
      s.source.local_files = std::make_shared<const sftp::LinuxFileSystem>();
      editor = new editor::EditorPanel(std::move(s), window.get());
      window->layout_->addWidget(editor, 1);
    };
    // The edits act on the remote pane, so the connection has to be up before the first one.
    bench::must(bench::connected(panel), "connected");
  }

  void close_editor() {
    // Deleting a null pointer does nothing, so this also works before the first editor has been
    // opened.
    delete editor.data();
    QApplication::processEvents();
  }

  // Edit to the first painted frame, with the top lines styled when `styled`.
  double edit_to_frame(const fs::path& file, bool styled) {
    // The old panel has to go before the clock starts: its closing is not part of the figure, and
    // the wait below would otherwise succeed at once on the old pointer.
    close_editor();
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Edit;
    c.side = app::PaneSide::Remote;
    c.path = file.string();
    since_edit.start();
    window->panel->run_command(c);
    // qWaitFor keeps the event loop running while it waits, so the file's text can arrive and the
    // callback can set `editor`.
    bench::must(QTest::qWaitFor([&] { return editor != nullptr; }, 60000), "editor opened");
    auto* view = editor->text_view();
    view->viewport()->repaint();
    // Styles arrive through the event loop after the plain text is shown, so events and repaints
    // alternate until the first line has formats. This would never end for the one-line JSON,
    // hence the flag.
    while (styled && view->document()->firstBlock().layout()->formats().isEmpty()) {
      QApplication::processEvents();
      view->viewport()->repaint();
    }
    return ms(since_edit);
  }

  double keystroke_median() {
    auto* view = editor->text_view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    std::vector<double> times;
    // A typed x is followed by a Backspace, so the text never grows by more than one character and
    // is back to its starting length after 50 keys.
    for (int i = 0; i < 50; ++i) {
      QElapsedTimer clock;
      clock.start();
      QTest::keyClick(view, i % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace);
      view->viewport()->repaint();
      times.push_back(ms(clock));
      // Work queued by the keystroke runs after the time is taken, so it neither counts in this
      // figure nor piles up for the next.
      QApplication::processEvents();
    }
    return median(times);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");
  Bench b;
  const fs::path root = fs::canonical(b.peer.server.dir()) / "work";
  fs::create_directories(root);
  const fs::path yaml = root / "big.yaml", json = root / "big.json";
  std::ofstream(yaml, std::ios::binary) << yaml_text();
  std::ofstream(json, std::ios::binary) << json_text();

  const fs::path scratch = bench::scratch_folder("korvane-editor-bench");
  for (const auto& [file, styled] : {std::pair{yaml, true}, std::pair{json, false}}) {
    std::vector<double> theirs, ours;
    // The read times are gathered by the callback across runs, so they are cleared to keep the
    // YAML's out of the JSON's median.
    b.read_ms.clear();
    for (int i = 0; i < kRuns; ++i) {
      // Each run gets the file with sftp just before the editor opens it, so both sides meet
      // similar conditions.
      const auto s = bench::run_sftp_batch(b.peer.server, b.peer.world.known_hosts(), scratch,
                                           "get \"" + file.string() + "\" \"" + (scratch / "got").string() + "\"\n");
      bench::must(s.has_value(), "sftp -b get");
      theirs.push_back(s->seconds * 1000);
      ours.push_back(b.edit_to_frame(file, styled));
    }
    const double sftp_ms = median(theirs), edit_ms = median(ours);
    std::printf("%-10s (%zu bytes)  sftp -b get %8.1f ms   Edit to first %s frame %8.1f ms  %.2fx sftp\n",
                file.filename().c_str(), static_cast<std::size_t>(fs::file_size(file)), sftp_ms,
                styled ? "styled" : "painted", edit_ms, edit_ms / sftp_ms);
    std::printf("%-10s   of which the read to the text in hand %8.1f ms\n", file.filename().c_str(), median(b.read_ms));
    if (styled) {
      // Opens the file afresh for the keystrokes. The read time this adds comes after the median
      // above was printed, and is cleared before the next file.
      b.edit_to_frame(file, true);
      std::printf("%-10s keystroke at the end to its repaint, median of 50: %.2f ms\n", file.filename().c_str(),
                  b.keystroke_median());
    }
  }
  // The editor was given the explorer panel as its source, so it is closed before that panel is
  // shut down.
  b.close_editor();
  b.window->panel->shut_down();
  fs::remove_all(scratch);
  return 0;
}
