// A tool call's card for a command of 3.5 MB on one line (near the most an answer holds),
// unfolded: made, laid out at the panel's width and drawn, as the message list makes it
// again each time the call is unfolded, declined or its tab comes back. Waiting, the card
// carries its answers; declined, its header and details only.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <string>

#include "assistant/qt/call_card.h"
#include "assistant/rows.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"

namespace {

using namespace korvane;

std::string long_command() {
  std::string command = "printf '%s' ";
  for (int i = 0; command.size() < 3'500'000; ++i) command += "chunk" + std::to_string(i) + " ";
  return command;
}

void BM_UnfoldLongCallCard(benchmark::State& state, bool waiting) {
  const std::string command = long_command();
  assistant::CallRow call;
  call.id = "c1";
  call.command = command;
  call.title = command;
  call.detail = "$ " + command;
  call.always_label = "Run and don’t ask again here about similar commands";
  call.status = waiting ? assistant::CallProgress::Asking : assistant::CallProgress::Denied;
  call.asking = waiting;
  call.is_command = true;
  call.expanded = true;
  QWidget list;
  list.resize(420, 900);
  list.show();
  for (auto _ : state) {
    QWidget* card = assistant::qt::make_call_card(call, &list);
    card->resize(400, std::max(card->sizeHint().height(), card->heightForWidth(400)));
    card->show();
    const QImage drawn = card->grab().toImage();
    benchmark::DoNotOptimize(drawn.constBits());
    delete card;
  }
}
BENCHMARK_CAPTURE(BM_UnfoldLongCallCard, waiting, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnfoldLongCallCard, declined, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  i18n::set_locale("en");
  // The program's own style sheet: its fonts and paddings decide what is laid out.
  shared::apply_kit_to_qt(shared::ThemeKit{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
