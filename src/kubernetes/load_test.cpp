#include "kubernetes/load.h"

#include <gtest/gtest.h>

#include <deque>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;

std::string finished_output(std::string_view text) {
  return std::string(text) + "\n" + std::string(kExitMarker) + "0\n";
}

std::string names_page(const std::vector<std::string>& names, std::string_view token, std::string_view ns = "") {
  Json items = Json::array();
  for (const auto& n : names) {
    Json metadata{{"name", n}};
    if (!ns.empty()) metadata["namespace"] = ns;
    items.push_back(Json{{"metadata", metadata}});
  }
  Json list{{"metadata", {{"resourceVersion", "5"}}}, {"items", items}};
  if (!token.empty()) list["metadata"]["continue"] = token;
  return finished_output(list.dump());
}

// A host that answers each command from a script, after `unconnected` refusals.
struct ScriptedTerminal {
  int unconnected = 0;
  std::deque<std::string> answers;
  std::vector<std::chrono::milliseconds> waits;
  std::deque<std::function<void()>> timers;
  std::vector<std::string> events;

  LoadHooks hooks() {
    LoadHooks h;
    h.send = [this](std::string) -> std::optional<terminal::ReplyReceiver<terminal::ExecReply>> {
      if (unconnected > 0) {
        --unconnected;
        return std::nullopt;
      }
      auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
      if (!answers.empty()) {
        (void)tx.send(terminal::ExecOutput{answers.front(), false});
        answers.pop_front();
      }
      return std::move(rx);
    };
    h.later = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      waits.push_back(delay);
      timers.push_back(std::move(task));
    };
    h.in_background = [](std::function<void()> job) { job(); };
    h.on_caller = [](std::function<void()> task) { task(); };
    return h;
  }

  LoadSink sink() {
    LoadSink s;
    s.not_connected = [this] { events.push_back("not connected"); };
    s.command_sent = [this](std::uint64_t) { events.push_back("sent"); };
    s.contexts = [this](std::vector<std::string> names, std::string chosen, std::uint64_t) {
      events.push_back("contexts " + std::to_string(names.size()) + " " + chosen);
    };
    s.namespaces = [this](std::optional<std::string> chosen, std::vector<std::string> names, std::uint64_t) {
      std::string line = "namespaces " + chosen.value_or("(all)");
      for (const auto& n : names) line += " " + n;
      events.push_back(line);
    };
    s.rows_page = [this](const std::vector<ResourceRow>& rows, std::uint64_t, bool) {
      std::string line = "rows";
      for (const auto& r : rows) line += " " + r.name;
      events.push_back(line);
      return true;
    };
    // By reference: a copy taken by value, GCC 12 at -O3 takes for uninitialised.
    s.finished = [this](const RowsResult& result, std::uint64_t) {
      events.push_back(result ? "done " + std::to_string(result->size()) : "failed: " + result.error());
    };
    return s;
  }

  void run_timers() {
    while (!timers.empty()) {
      auto task = std::move(timers.front());
      timers.pop_front();
      task();
    }
  }
};

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  ScriptedTerminal host;
};

TEST_F(LoadTest, ContextsAreReadTrimmedSortedAndChecked) {
  const auto host_contexts = parse_contexts("  dev \n\n__KORVANE_CONTEXTS__\nprod\r\ndev\n dev\n\n");
  ASSERT_TRUE(host_contexts);
  EXPECT_EQ(host_contexts->current, "dev");
  EXPECT_EQ(host_contexts->names, (std::vector<std::string>{"dev", "prod"}));
  EXPECT_EQ(choose_context(*host_contexts, "prod"), "prod");
  EXPECT_EQ(choose_context(*host_contexts, "gone"), "dev");
  const std::string no_context = "No current context is available on the host. Configure kubeconfig first.";
  EXPECT_EQ(choose_context(HostContexts{"other", {"prod"}}, "prod"), std::unexpected(no_context));
  EXPECT_EQ(choose_context(HostContexts{"", {}}, std::nullopt), std::unexpected(no_context));
  EXPECT_FALSE(parse_contexts("dev\nprod\n"));
  EXPECT_EQ(contexts_script().size(), 106U);
}

TEST_F(LoadTest, WaitsForAConnectionThenReadsContextsNamespacesAndPages) {
  host.unconnected = 2;
  host.answers = {finished_output("it's\n\n__KORVANE_CONTEXTS__\nit's\n本番\n"),
                  names_page({"kube-system", "default", "default"}, ""),
                  names_page({"web-b", "web-a"}, "t1", "default"), names_page({"api"}, "", "default")};
  auto load = start_panel_load(host.hooks(), LoadSnapshot{std::nullopt, "gone", ResourceKind::Pod, 1, true, false},
                               host.sink());
  host.run_timers();
  EXPECT_EQ(host.events, (std::vector<std::string>{"not connected", "not connected", "sent", "contexts 2 it's",
                                                   "namespaces (all) default kube-system", "rows web-a web-b",
                                                   "rows api web-a web-b", "done 3"}));
  EXPECT_EQ(host.waits.front(), kConnectRetry);
}

TEST_F(LoadTest, WithoutContextsTheFirstCommandIsTheFirstPage) {
  host.answers = {names_page({"x"}, "", "default")};
  auto load = start_panel_load(host.hooks(), LoadSnapshot{"it's", std::nullopt, ResourceKind::Pod, 1, false, true},
                               host.sink());
  host.run_timers();
  EXPECT_EQ(host.events, (std::vector<std::string>{"sent", "rows x", "done 1"}));

  host.events.clear();
  host.answers = {names_page({"ok"}, "t", "default"), finished_output(R"({"items":[{"metadata":{"name":"n"}}]})")};
  load = start_panel_load(host.hooks(), LoadSnapshot{"it's", std::nullopt, ResourceKind::Pod, 2, false, false},
                          host.sink());
  host.run_timers();
  EXPECT_EQ(host.events, (std::vector<std::string>{"sent", "rows ok", "failed: Missing resource namespace"}));
}

TEST_F(LoadTest, ADroppedLoadAppliesNothingMore) {
  host.unconnected = 1;
  auto load = start_panel_load(host.hooks(), LoadSnapshot{}, host.sink());
  load.reset();
  host.run_timers();
  EXPECT_EQ(host.events, (std::vector<std::string>{"not connected"}));
}

}  // namespace
}  // namespace korvane::kubernetes
