// The code editor over 5 MiB: a YAML of many short lines and a JSON of one line. For each,
// the time from setting the text to the first painted frame with the screen's lines
// styled; for the YAML, a keystroke at its end to the repaint (median of 50) and the
// worker's full and incremental parses, which the screen does not wait for.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "base/executor.h"
#include "shared/code_editor.h"
#include "shared/syntax/highlighter.h"
#include "shared/syntax/languages.h"
#include "shared/syntax/parse_threads.h"
#include "app/assets/asset_source.h"

namespace {

constexpr qsizetype kSize = 5 * 1024 * 1024;

QString yaml_text() {
  QString text;
  for (int i = 0; text.size() < kSize; ++i)
    text += QStringLiteral("item%1:\n  name: \"service-%1\"  # note\n  replicas: %2\n  tags: [a, b, c]\n")
                .arg(i)
                .arg(i % 7);
  return text;
}

QString json_text() {
  QString text = QStringLiteral("[");
  for (int i = 0; text.size() < kSize; ++i) text += QStringLiteral("{\"id\":%1,\"name\":\"n%1\",\"ok\":true},").arg(i);
  text.back() = QLatin1Char(']');
  return text;
}

double ms(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e6;
}

// Sets the text and paints until the top lines are styled (the JSON's one line never is).
double first_frame(korvane::shared::CodeEditor& editor, const QString& text, const char* language, bool styled) {
  editor.set_text(QString());
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  editor.set_language(language);
  editor.set_text(text);
  editor.viewport()->repaint();
  if (styled) {
    while (editor.document()->firstBlock().layout()->formats().isEmpty()) {
      QApplication::processEvents();
      editor.viewport()->repaint();
    }
  }
  return ms(clock);
}

double keystroke_median(korvane::shared::CodeEditor& editor) {
  QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  std::vector<double> times;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&editor, i % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace);
    editor.viewport()->repaint();
    times.push_back(ms(clock));
    QApplication::processEvents();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The worker's parse of the whole YAML, then of one edit to it.
void worker_parses(const QString& text, const std::shared_ptr<korvane::base::Executor>& workers) {
  std::mutex mutex;
  std::condition_variable ready;
  int calls = 0;
  korvane::syntax::Highlighter highlighter(korvane::syntax::find_language("yaml"), workers, [&] {
    const std::lock_guard lock(mutex);
    ++calls;
    ready.notify_all();
  });
  auto wait = [&](int n) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return calls >= n; });
  };
  highlighter.set_text(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
  QElapsedTimer clock;
  clock.start();
  highlighter.line_spans(0, 6);
  wait(1);
  highlighter.take_parsed();
  const double full = ms(clock);
  clock.restart();
  highlighter.edit(highlighter.text().size() - 1, 0, u"x");
  wait(2);
  highlighter.take_parsed();
  std::printf("yaml worker: full parse %9.1f ms   reparse after a keystroke %7.1f ms\n", full, ms(clock));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  korvane::shared::ThemeKit kit;
  korvane::shared::apply_kit_to_qt(kit);
  // The program's own parse threads, owned as the window owns them.
  korvane::syntax::ParseThreads threads;
  korvane::shared::CodeEditor editor("bench-code", threads.workers());
  editor.resize(1000, 700);
  editor.show();
  QApplication::processEvents();
  const QString yaml = yaml_text();
  const QString json = json_text();
  std::printf("yaml (%lld lines): first styled frame %9.1f ms\n", static_cast<long long>(yaml.count(QLatin1Char('\n'))),
              first_frame(editor, yaml, "yaml", true));
  std::printf("yaml: keystroke at the end to its repaint, median %7.2f ms\n", keystroke_median(editor));
  editor.set_language("text");
  std::printf("same text unstyled: keystroke to repaint, median %7.2f ms\n", keystroke_median(editor));
  std::printf("json (one line): first frame %9.1f ms\n", first_frame(editor, json, "json", false));
  std::printf("unstyled, for the widget's own share: yaml first frame %9.1f ms   json %9.1f ms\n",
              first_frame(editor, yaml, "text", false), first_frame(editor, json, "text", false));
  worker_parses(yaml, threads.workers());
  return 0;
}
