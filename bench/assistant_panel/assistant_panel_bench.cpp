// A 100k-token answer (400 KB of Markdown) arriving 16 tokens (64 bytes) a tick. Each tick
// is applied and drawn offscreen: in the answer row (finished blocks inserted once, the
// open tail laid out again), in a plain text edit given the new bytes, and in a text
// browser given the whole text (every 64th tick, as it takes long). Goal: the row's
// slowest tick under 3x the plain edit's and under 16 ms; its last tenth within 1.2x its
// first.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "assistant/qt/message_rows.h"
#include "assistant/rows.h"

namespace {

constexpr std::size_t kBytes = 400 * 1024;
constexpr std::size_t kTick = 64;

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

void draw(QWidget& widget, QImage& canvas) {
  QPainter painter(&canvas);
  widget.render(&painter);
}

struct Run {
  std::vector<double> ticks;  // milliseconds
  double slowest() const { return *std::ranges::max_element(ticks); }
  double mean(std::size_t from, std::size_t to) const {
    return std::accumulate(ticks.begin() + long(from), ticks.begin() + long(to), 0.0) / double(to - from);
  }
};

Run feed(QWidget& widget, const std::string& text, std::size_t every, const std::function<void(std::size_t)>& apply) {
  Run run;
  QImage canvas(widget.size(), QImage::Format_ARGB32_Premultiplied);
  for (std::size_t end = kTick, tick = 0; end <= text.size(); end += kTick, ++tick) {
    if (tick % every != 0) continue;
    QElapsedTimer clock;
    clock.start();
    apply(end);
    draw(widget, canvas);
    run.ticks.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  return run;
}

void report(const char* name, const Run& run) {
  const std::size_t tenth = run.ticks.size() / 10;
  std::printf("%-28s ticks %6zu  slowest %8.2f ms  first tenth %7.3f ms  last tenth %7.3f ms\n", name, run.ticks.size(),
              run.slowest(), run.mean(0, tenth), run.mean(run.ticks.size() - tenth, run.ticks.size()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string text = answer_text();
  using korvane::assistant::ChatRow;
  namespace row = korvane::assistant::row;

  QWidget host;
  host.resize(420, 800);
  ChatRow before = row::Streaming{text.substr(0, kTick)};
  QWidget* answer = korvane::assistant::qt::make_chat_row(before, &host);
  answer->resize(420, 800);
  const Run ours = feed(*answer, text, 1, [&](std::size_t end) {
    ChatRow now = row::Streaming{text.substr(0, end)};
    korvane::assistant::qt::update_chat_row(answer, before, now);
    before = std::move(now);
  });

  QPlainTextEdit plain;
  plain.resize(420, 800);
  std::size_t fed = 0;
  const Run edit = feed(plain, text, 1, [&](std::size_t end) {
    QTextCursor cursor(plain.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8(text.data() + fed, qsizetype(end - fed)));
    fed = end;
  });

  QTextBrowser browser;
  browser.resize(420, 800);
  const Run whole = feed(browser, text, 64,
                         [&](std::size_t end) { browser.setMarkdown(QString::fromUtf8(text.data(), qsizetype(end))); });

  report("answer row (growing)", ours);
  report("plain text edit (appended)", edit);
  report("text browser (whole text)", whole);
  const std::size_t tenth = ours.ticks.size() / 10;
  const bool slowest_ok = ours.slowest() < 3 * edit.slowest() && ours.slowest() < 16.0;
  const bool steady = ours.mean(ours.ticks.size() - tenth, ours.ticks.size()) <= 1.2 * ours.mean(0, tenth);
  std::printf("slowest tick under 3x the plain edit's and 16 ms: %s; last tenth within 1.2x the first: %s\n",
              slowest_ok ? "yes" : "no", steady ? "yes" : "no");
  return 0;
}
