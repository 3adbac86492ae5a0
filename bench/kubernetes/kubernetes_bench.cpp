// The Kubernetes panel over 5,000 pods in ten namespaces, 50 pages of 100, read through a
// loopback sshd whose host runs Debian's kubectl against the fake API server. In one run:
// the decode and parse of those 50 pages as the transport brought them, beside `jq length`
// over the same JSON; the panel's whole load (contexts, namespaces, every page) beside
// OpenSSH's client on a master connection running `kubectl get pods -A -o json | jq
// length`, taking turns; the longest pass of the UI thread during the loads; and the
// search over 100,000 rows as the panel runs it on each change, to the painted list.
// Each figure is the median of five runs.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "bench/event_pump.h"
#include "bench/openssh_master.h"
#include "bench/scratch.h"
#include "kubernetes/listing.h"
#include "kubernetes/panel.h"
#include "kubernetes/query.h"
#include "kubernetes/resource_rows.h"
#include "shared/syntax/parse_threads.h"
#include "tool_panel/terminal_port.h"
// The cluster fixture is the widget tests' own, and speaks gtest.
#include <gtest/gtest.h>

#include "kubernetes/testing/test_cluster.h"
#include "ui/dispatcher.h"
#include "app/assets/asset_source.h"
#include "kubernetes/testing/panel_watch.h"

namespace {

using namespace korvane;
using namespace korvane::kubernetes;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::pump_until;
namespace fs = std::filesystem;

constexpr int kNamespaces = 10, kPodsPerNamespace = 500, kRuns = 5, kFilterRows = 100000;
const app::TabRef kTab{app::TabKind::RemoteTerminal, 1};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char* verdict(bool met) {
  return met ? "met" : "NOT met";
}

// Every page of all the pods as our transport brought them, read through the listing the
// panel uses.
std::vector<std::string> raw_pages(terminal::TerminalView& view) {
  std::vector<std::string> pages;
  auto hooks = engine_listing_hooks(sender_of(view), [](std::function<void()> t) { ui::post_to_ui(t); });
  hooks.run = [&pages, run = hooks.run](std::string command, std::function<void(QueryRun)> done) {
    run(std::move(command), [&pages, done = std::move(done)](QueryRun r) {
      if (r) pages.push_back(r->text);
      done(std::move(r));
    });
  };
  std::optional<ListingResult> got;
  auto handle = fetch_resource_list(
      hooks, ListScope{"it's", std::nullopt, std::nullopt, std::nullopt, ResourceKind::Pod}, std::nullopt,
      [](const std::vector<Json>&) { return true; }, [&](ListingResult r) { got = std::move(r); });
  bench::Passes passes;
  bench::must(pump_until([&] { return got.has_value(); }, passes, 5min), "the pods listed");
  bench::must(got->has_value(), "the pods listing failed");
  bench::must((*got)->size() == std::size_t(kNamespaces * kPodsPerNamespace), "every pod listed");
  return pages;
}

// 100,000 rows from the listed pods: each copied under its own name.
std::shared_ptr<const std::vector<ResourceRow>> many_rows(const std::vector<ResourceRow>& pods) {
  auto rows = std::make_shared<std::vector<ResourceRow>>();
  rows->reserve(kFilterRows);
  for (int copy = 0; rows->size() < std::size_t(kFilterRows); ++copy)
    for (const auto& pod : pods) {
      if (rows->size() == std::size_t(kFilterRows)) break;
      ResourceRow row = pod;
      row.name += "-c" + std::to_string(copy);
      row.search_text += " " + row.name;
      rows->push_back(std::move(row));
    }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  Cluster cluster;
  fs::create_symlink(*testsupport::find_program("jq"), cluster.dir.path() / "bin" / "jq");
  const auto pod = cluster.api.dry_run({"run", "web", "--image=nginx:1.27", "--labels=app=web,tier=front"});
  for (int n = 0; n < kNamespaces; ++n) {
    const std::string ns = "shop-" + std::to_string(n);
    cluster.api.add(cluster.api.dry_run({"create", "namespace", ns}));
    cluster.api.add_copies(pod, ns, kPodsPerNamespace);
  }

  terminal::TerminalView view(std::make_shared<ssh_terminal::SshTransportFactory>(
                                  cluster.world.request, ssh::testing::plan_for(*cluster.server, ssh::AuthKind::Key)),
                              terminal::TerminalViewOptions{}, nullptr);
  bench::Passes passes;
  bench::must(pump_until([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, passes),
              "terminal running");

  // Decode and parse beside jq, on the same 50 pages.
  const auto pages = raw_pages(view);
  const fs::path json = bench::scratch_folder("korvane-kubernetes-bench") / "pods.json";
  std::size_t json_bytes = 0;
  {
    std::ofstream out(json);
    for (const auto& raw : pages) {
      const auto text = decode_query_output(raw);
      bench::must(text.has_value(), "a page decoded");
      out << *text << '\n';
      json_bytes += text->size();
    }
  }
  std::vector<double> jq_times, decodes, parses, ui_steps;
  std::vector<ResourceRow> pods;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    const auto r = testsupport::run({"jq", "length", json.string()}, 2min);
    jq_times.push_back(ms_since(t0));
    bench::must(r.exit_code == 0, "jq length");

    t0 = Clock::now();
    for (const auto& raw : pages) bench::must(decode_query_output(raw).has_value(), "decoded");
    decodes.push_back(ms_since(t0));

    std::vector<std::vector<Json>> items;
    t0 = Clock::now();
    for (const auto& raw : pages) {
      auto page = parse_list_page(raw, ResourceKind::Pod);
      bench::must(page.has_value(), "a page parsed");
      items.push_back(std::move(page->items));
    }
    parses.push_back(ms_since(t0));

    // What the load then does with each page on the UI thread: its rows, merged in.
    pods.clear();
    double worst_step = 0;
    for (const auto& page : items) {
      t0 = Clock::now();
      auto rows = rows_from_items(page, ResourceKind::Pod);
      bench::must(rows.has_value(), "rows");
      merge_rows(pods, std::move(*rows));
      worst_step = std::max(worst_step, ms_since(t0));
    }
    ui_steps.push_back(worst_step);
  }
  const double jq_ms = median(jq_times), parse_ms = median(parses);
  std::printf("%-40s %9.1f ms  %zu pages, %zu bytes of JSON\n", "jq length, the same JSON", jq_ms, pages.size(),
              json_bytes);
  std::printf("%-40s %9.1f ms  %.2fx jq (goal: no slower: %s)\n", "decode and parse, in one thread", parse_ms,
              parse_ms / jq_ms, verdict(parse_ms <= jq_ms));
  std::printf("%-40s %9.1f ms\n", "  of it the decode (base64, gzip, UTF-8)", median(decodes));
  std::printf("%-40s %9.2f ms  (goal one 16 ms frame: %s)\n", "  rows of a page, merged in: longest", median(ui_steps),
              verdict(median(ui_steps) <= 16));

  // The load in the panel, taking turns with the client on the master connection.
  const bench::OpenSshMaster master(*cluster.server, cluster.world.known_hosts(),
                                    bench::scratch_folder("korvane-kubernetes-bench") / "master");
  const auto client = master.client("kubectl get pods -A -o json | jq length");
  // One of the load's own commands, the first page, to show what each of its queries costs.
  const auto one_page = master.client(
      list_command(ListScope{"it's", std::nullopt, std::nullopt, std::nullopt, ResourceKind::Pod}, "", kFirstPageSize));
  syntax::ParseThreads parse_threads;
  KubernetesPanel panel(parse_threads.workers());
  panel.resize(420, 800);
  panel.show();
  panel.bind_terminal(tool_panel::PanelTarget{tool_panel::terminal_port(view), kTab}, true);
  bench::must(pump_until([&] { return !kubernetes::testing::loading(panel); }, passes, 5min), "first load");
  bench::must(!kubernetes::testing::error(panel), "first load failed");
  std::vector<double> theirs, pages_alone, loads;
  passes = {};
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    const auto r = testsupport::run(client, 5min);
    theirs.push_back(ms_since(t0));
    bench::must(r.exit_code == 0, "ssh -S kubectl get pods | jq length");
    t0 = Clock::now();
    bench::must(testsupport::run(one_page, 2min).exit_code == 0, "ssh -S one page");
    pages_alone.push_back(ms_since(t0));

    t0 = Clock::now();
    panel.start_panel_query(true);
    bench::must(pump_until([&] { return !kubernetes::testing::loading(panel); }, passes, 5min), "load");
    loads.push_back(ms_since(t0));
    bench::must(!kubernetes::testing::error(panel) &&
                    kubernetes::testing::resources(panel)->size() == std::size_t(kNamespaces * kPodsPerNamespace),
                "every pod loaded");
  }
  const double their_ms = median(theirs), load_ms = median(loads);
  std::printf("%-40s %9.1f ms\n", "ssh -S kubectl get pods -A | jq length", their_ms);
  std::printf("%-40s %9.1f ms  %.2fx ssh -S  (%zu rows)\n", "the panel's load, every page", load_ms, load_ms / their_ms,
              kubernetes::testing::resources(panel)->size());
  // The load runs kubectl once per query: the contexts, the namespaces and each page.
  const std::size_t queries = pages.size() + 2;
  std::printf("%-40s %9.1f ms  x %zu queries = %.1f ms\n", "  ssh -S running its first page's query",
              median(pages_alone), queries, median(pages_alone) * double(queries));
  std::printf("%-40s %9.1f ms  %.1f ms of it working (goal one 16 ms frame: %s)\n", "  its longest UI-thread pass",
              passes.worst_ms, passes.worst_cpu_ms, verdict(passes.worst_cpu_ms <= 16));

  // The search over 100,000 rows: the needle, the rows that match, the model, the frame.
  const auto rows = many_rows(pods);
  QListView list;
  auto* model = new ResourceListModel(&list);
  list.setModel(model);
  list.setItemDelegate(new ResourceRowDelegate(&list));
  list.setUniformItemSizes(true);
  list.resize(420, 700);
  list.show();
  for (const char* query : {"shop-7", "web-123", "no-such-pod"}) {
    std::vector<double> times;
    std::size_t shown = 0;
    for (int i = 0; i < kRuns; ++i) {
      const auto t0 = Clock::now();
      const std::string needle = search_needle(query);
      std::vector<int> visible;
      visible.reserve(rows->size());
      for (std::size_t r = 0; r < rows->size(); ++r)
        if (resource_matches_search((*rows)[r], needle)) visible.push_back(int(r));
      shown = visible.size();
      model->set_rows(rows, std::move(visible), std::nullopt);
      QPixmap frame(list.size());
      list.render(&frame);
      times.push_back(ms_since(t0));
    }
    std::printf("%-40s %9.2f ms  %zu of %zu rows (goal one 16 ms frame: %s)\n",
                ("search \"" + std::string(query) + "\"").c_str(), median(times), shown, rows->size(),
                verdict(median(times) <= 16));
  }

  Cluster::close(view);
  fs::remove_all(bench::scratch_folder("korvane-kubernetes-bench"));
  return 0;
}
