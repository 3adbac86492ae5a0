#include "kubernetes/listing.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/base64.h"
#include "i18n/lookup.h"
#include "kubernetes/testing/gzipped_output.h"

namespace korvane::kubernetes {
namespace {

const std::string kIncomplete =
    "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";
const std::string kTooLarge =
    "The resource or query scope is too large. Select a namespace or a more specific resource and retry.";

std::string finished(std::string_view json) {
  return std::string(json) + "\n" + std::string(kExitMarker) + "0\n";
}

std::string page_json(std::size_t first, std::size_t count, std::string_view token, std::string_view version) {
  Json items = Json::array();
  for (std::size_t i = first; i < first + count; ++i)
    items.push_back(Json{{"metadata", {{"name", "p" + std::to_string(i)}, {"namespace", "default"}}}});
  Json metadata{{"resourceVersion", version}};
  if (!token.empty()) metadata["continue"] = token;
  return finished(Json{{"metadata", metadata}, {"items", items}}.dump());
}

// A host whose output decompresses past the 16 MiB cap.
const std::string& oversized_output() {
  static const std::string out = [] {
    const std::string data(kMaxDecodedOutput + 1, 'a');
    return std::string(kGzipMarkerLine) + base::base64_encode(gzip_bytes(data));
  }();
  return out;
}

// The query part of the raw path the command asks for ("limit=50&continue=t").
std::string query_of(const std::string& line) {
  std::string script;
  for (std::size_t i = line.find("\\0"); i != std::string::npos; i = line.find("\\0", i + 5))
    script += static_cast<char>(std::stoi(line.substr(i + 2, 3), nullptr, 8));
  const auto at = script.find('?');
  if (at == std::string::npos) return "metadata";
  return script.substr(at + 1, script.find('\'', at) - at - 1);
}

// Answers commands from a script, in order, and runs background work inline.
struct ScriptedHost {
  std::deque<std::string> outputs;
  std::vector<std::string> asked;

  ListingHooks hooks() {
    ListingHooks h;
    h.run = [this](std::string command, std::function<void(QueryRun)> done) {
      asked.push_back(query_of(command));
      if (outputs.empty()) return done(std::unexpected(std::string("no more")));
      std::string text = std::move(outputs.front());
      outputs.pop_front();
      done(RawOutput{std::move(text), false});
    };
    h.in_background = [](std::function<void()> job) { job(); };
    h.on_caller = [](std::function<void()> task) { task(); };
    return h;
  }

  ListingResult list(ResourceKind kind, std::optional<std::string> first, PageStep step = {}) {
    std::optional<ListingResult> result;
    if (!step) step = [](const std::vector<Json>&) { return true; };
    std::optional<RawOutput> first_output;
    if (first) first_output = RawOutput{std::move(*first), false};
    auto handle = fetch_resource_list(hooks(), ListScope{"c", {}, {}, {}, kind}, std::move(first_output), step,
                                      [&](ListingResult r) { result = std::move(r); });
    EXPECT_TRUE(result);
    return result ? std::move(*result) : std::unexpected(std::string("never finished"));
  }
};

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  ScriptedHost host;
};

TEST_F(ListingTest, FollowsTokensAndHandsOverEveryPage) {
  host.outputs = {page_json(2, 2, "t2", "7"), page_json(4, 1, "", "7")};
  std::vector<std::size_t> pages;
  const auto items = host.list(ResourceKind::Pod, page_json(0, 2, "t1", "7"), [&](const std::vector<Json>& page) {
    pages.push_back(page.size());
    return true;
  });
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 5U);
  EXPECT_EQ((*items)[4]["metadata"]["name"], "p4");
  EXPECT_EQ(pages, (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(host.asked, (std::vector<std::string>{"limit=100&continue=t1", "limit=100&continue=t2"}));
}

TEST_F(ListingTest, ABigPageThatFailsIsAskedForAgainAtHalfTheSize) {
  // Cut by the transport: no exit marker.
  host.outputs = {page_json(0, 1, "t", ""), page_json(1, 1, "", "")};
  EXPECT_TRUE(host.list(ResourceKind::Pod, std::string(kTransportCap, 'x')));
  EXPECT_EQ(host.asked, (std::vector<std::string>{"limit=50", "limit=50&continue=t"}));

  host.asked.clear();
  EXPECT_EQ(host.list(ResourceKind::Pod, std::string(kTransportCap - 1, 'x')), std::unexpected(kIncomplete));
  EXPECT_TRUE(host.asked.empty());

  // A page that parses is never fetched again, whatever its length.
  EXPECT_TRUE(host.list(ResourceKind::Pod,
                        "{\"items\":[]" + std::string(kTransportCap, ' ') + "}\n" + std::string(kExitMarker) + "0\n"));
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(ListingTest, TooLargeHalvesDownToOneThenStops) {
  for (int i = 0; i < 7; ++i) host.outputs.push_back(oversized_output());
  EXPECT_EQ(host.list(ResourceKind::Pod, oversized_output()), std::unexpected(kTooLarge));
  EXPECT_EQ(host.asked,
            (std::vector<std::string>{"limit=50", "limit=25", "limit=12", "limit=6", "limit=3", "limit=1"}));

  host.asked.clear();
  EXPECT_EQ(host.list(ResourceKind::Secret, oversized_output()), std::unexpected(kTooLarge));
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(ListingTest, VersionsTokensAndCaps) {
  host.outputs = {page_json(1, 1, "b", ""), page_json(2, 1, "", "7")};
  EXPECT_TRUE(host.list(ResourceKind::Pod, page_json(0, 1, "a", "7")));

  host.outputs = {page_json(1, 1, "", "8")};
  EXPECT_EQ(host.list(ResourceKind::Pod, page_json(0, 1, "a", "7")), std::unexpected(kIncomplete));

  host.outputs = {page_json(1, 1, "a", "7")};
  EXPECT_EQ(host.list(ResourceKind::Pod, page_json(0, 1, "a", "7")), std::unexpected(kIncomplete));

  EXPECT_EQ(host.list(ResourceKind::ConfigMap, page_json(0, 1, "a", "7")), std::unexpected(kIncomplete));

  EXPECT_EQ(host.list(ResourceKind::Pod, page_json(0, 1, "", ""), [](const std::vector<Json>&) { return false; }),
            std::unexpected(std::string("The terminal isn’t connected")));
}

TEST_F(ListingTest, AtMostAHundredThousandItems) {
  for (const std::size_t extra : {0U, 1U}) {
    host.outputs.clear();
    for (std::size_t p = 1; p < 1000; ++p)
      host.outputs.push_back(page_json(p * 100, 100, p + 1 < 1000 || extra ? "t" + std::to_string(p) : "", ""));
    if (extra) host.outputs.push_back(page_json(100000, 1, "", ""));
    const auto items = host.list(ResourceKind::Pod, page_json(0, 100, "t0", ""));
    if (extra)
      EXPECT_EQ(items, std::unexpected(kTooLarge));
    else
      EXPECT_EQ(items ? items->size() : 0, 100000U);
  }
}

TEST_F(ListingTest, DroppingTheHandleStopsIt) {
  std::function<void()> parse;
  ListingHooks hooks = host.hooks();
  hooks.in_background = [&](std::function<void()> job) { parse = std::move(job); };
  bool called = false;
  auto handle = fetch_resource_list(
      hooks, ListScope{"c", {}, {}, {}, ResourceKind::Pod}, RawOutput{page_json(0, 1, "", ""), false},
      [&](const std::vector<Json>&) { return called = true; }, [&](ListingResult) { called = true; });
  handle.reset();
  ASSERT_TRUE(parse);
  parse();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace korvane::kubernetes
