// The host editor over 10,000 hosts in 200 groups: the time from the Edit host action to
// the painted dialog, from choosing "Jump hosts" to the painted route, and from a key in
// the add-jump picker's search to the painted list. Each is the median of several runs
// and is meant to fit one 16 ms frame. Each step is a function of its own, so a profiler
// can count one step alone (valgrind --tool=callgrind --toggle-collect=*open_edit_host*).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "host/host_dialog.h"
#include "host/testing/store_fixture.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/dialog.h"
#include "shared/search_select.h"
#include "ui/element_id.h"
#include "app/assets/asset_source.h"
#include "shared/testing/search_select_watch.h"

using namespace korvane;

namespace {

constexpr int kHosts = 10000;
constexpr int kGroups = 200;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e6;
}

void paint(QWidget* w) {
  QApplication::processEvents();
  w->repaint();
}

[[gnu::noinline]] shared::Dialog* open_edit_host(const host::HostDialogContext& context, hosts::Id edited,
                                                 QWidget* window) {
  auto* dialog = host::open_host_dialog(
      context, {.host = edited, .open_connections = false, .preset_group = std::nullopt}, window);
  paint(dialog);
  return dialog;
}

[[gnu::noinline]] void show_jump_hosts(shared::Dialog* dialog) {
  ui::find_element<host::HostForm>(dialog, "host-form")->select_route(1);
  paint(dialog);
}

[[gnu::noinline]] void type_in_picker(shared::SearchSelect* picker, QChar c) {
  shared::testing::search_input(*picker)->insert(QString(c));
  paint(shared::testing::popup(*picker));
}

void report(const char* what, const std::vector<double>& runs) {
  const double m = median(runs);
  std::printf("%-44s median %7.2f ms   worst %7.2f ms   %s\n", what, m, *std::max_element(runs.begin(), runs.end()),
              m <= 16.0 ? "within a frame" : "OVER a frame");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");
  shared::ThemeKit kit;
  shared::apply_kit_to_qt(kit);
  hosts::HostData data = hosts::empty_hosts_data();
  std::vector<hosts::Id> groups;
  for (int g = 0; g < kGroups; ++g)
    groups.push_back(hosts::add_group(data, "group " + std::to_string(g),
                                      g % 4 == 0 || groups.empty() ? std::nullopt : std::optional(groups[g - 1])));
  for (int i = 0; i < 20; ++i)
    hosts::add_credential(data, {"cred " + std::to_string(i), "user", std::nullopt, hosts::CredentialKind::Password});
  hosts::Id edited = 0;
  for (int i = 0; i < kHosts; ++i) {
    hosts::HostInput in;
    in.name = "host-" + std::to_string(i);
    in.address =
        "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    in.username = "ops";
    in.group_id = groups[i % kGroups];
    edited = *hosts::add_host(data, in);
  }
  host::testing::StoreFixture store(std::make_shared<keychain::MemoryCredentialStore>(), std::move(data));
  QWidget window;
  window.resize(1200, 900);
  window.show();
  const host::HostDialogContext context{store.editor, nullptr, {}};

  std::vector<double> open_runs, jump_runs, filter_runs;
  for (int run = 0; run < 9; ++run) {
    QElapsedTimer clock;
    clock.start();
    shared::Dialog* dialog = open_edit_host(context, edited, &window);
    open_runs.push_back(ms(clock));

    clock.restart();
    show_jump_hosts(dialog);
    jump_runs.push_back(ms(clock));

    auto* picker = ui::find_element<shared::SearchSelect>(dialog, "jump-add-trigger");
    picker->open_popup();
    paint(shared::testing::popup(*picker));
    const QString query = QStringLiteral("host-99");
    for (QChar c : query) {
      clock.restart();
      type_in_picker(picker, c);
      filter_runs.push_back(ms(clock));
    }
    shared::testing::popup(*picker)->close();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("%d hosts in %d groups\n", kHosts, kGroups);
  report("open Edit host (to the painted dialog)", open_runs);
  report("show Jump hosts (to the painted route)", jump_runs);
  report("filter the picker (per key, painted)", filter_runs);
  return 0;
}
