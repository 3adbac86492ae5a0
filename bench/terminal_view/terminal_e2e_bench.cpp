// The terminal view in a real window (run under Xvfb by bench/terminal_view_e2e.sh).
//   terminal_e2e_bench cat FILE...  shows each file with cat in a local shell in a 200 x 60
//                                   window and prints "<file> <seconds>": from the window's
//                                   start until the shell has exited and the last frame is drawn.
//   terminal_e2e_bench echo TITLE   a 200 x 60 window titled TITLE running cat, for the
//                                   key-to-echo probe, with the program's key bindings; runs
//                                   until it is closed or killed.
//   terminal_e2e_bench idle N TITLE a window titled TITLE with N tabs, each a local shell,
//                                   left alone until it is killed (bench/terminal_idle.sh).
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/shortcuts/install.h"
#include "i18n/i18n.h"
#include "terminal/local_pty.h"
#include "terminal/shell_command.h"
#include "app/assets/asset_source.h"
#include "terminal/qt/testing/terminal_view_watch.h"

using namespace korvane::terminal;

namespace {

constexpr int kColumns = 200, kRows = 60;

std::unique_ptr<QWidget> open_window(const std::string& command, const QString& title, TerminalView** view_out) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(title);
  auto* column = new QVBoxLayout(window.get());
  column->setContentsMargins(0, 0, 0, 0);
  auto* view =
      new TerminalView(std::make_shared<LocalShellFactory>(LocalShellLaunch{command, std::nullopt, std::nullopt}),
                       TerminalViewOptions{}, nullptr, window.get());
  column->addWidget(view);
  const auto& m = korvane::terminal::testing::metrics(*view);
  const QPointF pad = view->grid_origin();
  window->resize(int(std::ceil(kColumns * m.cell_width + 2 * pad.x())) +
                     korvane::terminal::testing::scrollbar(*view)->sizeHint().width(),
                 int(std::ceil(kRows * m.line_height + 2 * pad.y())));
  window->show();
  view->setFocus();
  *view_out = view;
  return window;
}

// The file's last line on the screen: nothing of the output was lost on the way. Only
// for plain lines; a payload that paints at random places passes.
bool shows_last_line(TerminalView& view, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  std::string tail(std::size_t(std::min<std::streamoff>(size, 4096)), '\0');
  in.seekg(size - std::streamoff(tail.size()));
  in.read(tail.data(), std::streamsize(tail.size()));
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  std::string last = tail.substr(tail.find_last_of('\n') + 1);
  if (last.find('\x1b') != std::string::npos && last.find("\x1b[0m") != last.size() - 4) return true;
  if (auto at = last.find('m'); last.starts_with("\x1b[")) last = last.substr(at + 1);
  if (last.ends_with("\x1b[0m")) last.resize(last.size() - 4);
  const VisibleContent c = view.engine().visible_content();
  for (std::uint32_t r = c.rows; r-- > 0;) {
    std::string row;
    for (std::uint32_t col = 0; col < c.columns; ++col) {
      const auto& cell = c.at(r, col);
      if (!(cell.flags & korvane::vt::flags::kSpacers)) row += cell.text.empty() ? " " : cell.text;
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    // The notice of the shell's end stands under the output.
    if (row.empty() || (row.starts_with("[Process exited") && row.ends_with("]"))) continue;
    return row == last;
  }
  return false;
}

int run_cat(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    QElapsedTimer timer;
    timer.start();
    TerminalView* view = nullptr;
    auto window =
        open_window("/bin/sh -c " + shell_quote(std::string("cat ") + shell_quote(argv[i])), "korvane-cat", &view);
    while (view->engine().lifecycle().state == LifecycleState::Starting ||
           view->engine().lifecycle().state == LifecycleState::Running)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 16);
    // The frame after the last output: painted and handed to the window system.
    view->engine().pump();
    view->repaint();
    QApplication::processEvents();
    QApplication::sync();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%s %.3f%s\n", argv[i], seconds,
                shows_last_line(*view, argv[i]) ? "" : " (the last line is not shown)");
    std::fflush(stdout);
  }
  return 0;
}

int run_echo(const char* title) {
  // Every key passes the program's key map first, as in the program.
  korvane::app::shortcuts::init_shortcuts();
  TerminalView* view = nullptr;
  auto window = open_window("cat", QString::fromUtf8(title), &view);
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  return QApplication::exec();
}

int run_idle(int tabs, const char* title) {
  QTabWidget window;
  window.setWindowTitle(QString::fromUtf8(title));
  for (int i = 0; i < tabs; ++i) {
    auto* view =
        new TerminalView(std::make_shared<LocalShellFactory>(LocalShellLaunch{}), TerminalViewOptions{}, nullptr);
    window.addTab(view, QString::number(i + 1));
  }
  window.resize(1000, 700);
  window.show();
  window.currentWidget()->setFocus();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  korvane::i18n::set_locale("en");
  if (argc >= 3 && std::strcmp(argv[1], "cat") == 0) return run_cat(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "echo") == 0) return run_echo(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "idle") == 0) return run_idle(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: %s cat FILE... | echo TITLE | idle N TITLE\n", argv[0]);
  return 2;
}
