/*
 * Checks how kubectl's text output becomes list pages and table rows, using literal JSON instead
 * of a cluster. Text goes through parse_list_page to a page of cleaned items, and items go through
 * rows_from_items to rows, which merge_rows joins and resource_matches_search filters. Errors are
 * compared as English text, so the fixture sets the locale before each test.
 */
#include "kubernetes/model.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

// Imitates the output of a finished run: the JSON, a line break, then the exit marker followed by
// 0.
std::string output(std::string_view json) {
  return std::string(json) + "\n" + std::string(kExitMarker) + "0\n";
}

// Folds a result into one string so that a case table can hold success and failure in the same
// column. An error other than a Message reads as "too large".
std::string message_of(const std::expected<ListPage, QueryError>& page) {
  if (page) return "page";
  const auto* m = std::get_if<query_error::Message>(&page.error());
  return m ? m->text : "too large";
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

TEST_F(ModelTest, KindTable) {
  EXPECT_EQ(kind_select_rows().size(), 19U);
  EXPECT_EQ(kind_select_rows()[9], ResourceKind::PersistentVolumeClaim);
  EXPECT_EQ(kind_select_rows()[10], ResourceKind::Namespace);
  int cluster_scoped = 0;
  // The optional is dereferenced unchecked, so the loop also relies on each index below kKindCount
  // naming a kind.
  for (std::size_t i = 0; i < kKindCount; ++i) cluster_scoped += kind_info(*kind_from_index(i)).cluster_scoped;
  EXPECT_EQ(cluster_scoped, 4);
  EXPECT_EQ(kind_info(ResourceKind::HorizontalPodAutoscaler).group_path, "/apis/autoscaling/v2");
  EXPECT_EQ(kind_from_index(20), std::nullopt);
}

TEST_F(ModelTest, PageTokensAndVersions) {
  struct Case {
    std::string json;
    std::string want;  // "page" or the error text
    std::string token;
  };
  // Expected when the continue token has the wrong type: 5 is an error, while a null or absent
  // token gives a page with an empty one.
  const std::string incomplete =
      "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";
  const Case cases[] = {
      {R"({"items":[]})", "page", ""},
      {R"({"metadata":{"continue":null},"items":[]})", "page", ""},
      {R"({"metadata":{"continue":"ab","resourceVersion":"7"},"items":[]})", "page", "ab"},
      {R"({"metadata":{"continue":5},"items":[]})", incomplete, ""},
      {R"({"items":{}})", "Missing Kubernetes items", ""},
      {R"([{"name":"a"}])", "Missing Kubernetes items", ""},
  };
  for (const Case& c : cases) {
    const auto page = parse_list_page(output(c.json), ResourceKind::Pod);
    EXPECT_EQ(message_of(page), c.want) << c.json;
    if (page) {
      EXPECT_EQ(page->continue_token, c.token);
    }
  }
  // The column counts from 1 on the second line: two spaces, seven characters for the quoted key,
  // the colon, a space and the bracket make 12, so the stray comma is 13.
  const auto bad = parse_list_page(output("{\n  \"items\": [,]}"), ResourceKind::Pod);
  EXPECT_TRUE(message_of(bad).ends_with(" at line 2 column 13")) << message_of(bad);
}

TEST_F(ModelTest, MetadataListingsAndCleaning) {
  // For Secrets a bare array of names is accepted, which the Pod case above refuses. Its entries
  // are rebuilt under metadata, the shape ordinary items have.
  const auto secrets =
      parse_list_page(output(R"([{"name":"a","namespace":"n"},{"name":"b","namespace":"n"}])"), ResourceKind::Secret);
  ASSERT_TRUE(secrets);
  ASSERT_EQ(secrets->items.size(), 2U);
  EXPECT_EQ(secrets->items[1], Json::parse(R"({"metadata":{"name":"b","namespace":"n"}})"));
  EXPECT_EQ(secrets->resource_version, "");

  const auto pods = parse_list_page(output(R"({"items":[{"metadata":{"name":"p","managedFields":[1],
      "annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}",
                     "kubectl.kubernetes.io/default-container":"app"}}}]})"),
                                    ResourceKind::Pod);
  ASSERT_TRUE(pods);
  // Comparing the dumped text pins the member order too: name stays ahead of annotations, which
  // alphabetical sorting would reverse.
  EXPECT_EQ(pods->items[0].dump(),
            R"({"metadata":{"name":"p","annotations":{"kubectl.kubernetes.io/default-container":"app"}}})");
}

TEST_F(ModelTest, RowsSortAndCarryLabels) {
  std::vector<Json> items;
  for (auto [ns, name] : {std::pair{"b", "x"}, {"a", "z"}, {"a", "y"}})
    items.push_back(Json{{"metadata", {{"name", name}, {"namespace", ns}, {"labels", {{"app", "web"}, {"tier", 3}}}}}});
  const auto rows = rows_from_items(items, ResourceKind::Deployment);
  ASSERT_TRUE(rows);
  std::vector<std::string> order;
  for (const auto& r : *rows) order.push_back(r.namespace_ + "/" + r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a/y", "a/z", "b/x"}));
  // A label whose value is not a string keeps its key and loses the value: tier is the number 3
  // and shows as "tier=".
  EXPECT_EQ((*rows)[0].labels, "app=web, tier=");

  // A cluster-scoped kind may lack a namespace; for a Pod the same gap fails the whole call.
  EXPECT_EQ(rows_from_items({Json{{"metadata", {{"name", "pv"}}}}}, ResourceKind::PersistentVolume)->at(0).namespace_,
            "");
  EXPECT_EQ(rows_from_items({Json{{"metadata", {{"name", "p"}}}}}, ResourceKind::Pod).error(),
            "Missing resource namespace");
  EXPECT_EQ(rows_from_items({Json{{"metadata", {{"name", ""}}}}}, ResourceKind::Node).error(), "Missing resource name");
}

TEST_F(ModelTest, MergingPagesKeepsTheOrder) {
  const auto row = [](std::string ns, std::string name, std::string summary = {}) {
    ResourceRow r;
    r.namespace_ = std::move(ns);
    r.name = std::move(name);
    r.summary = std::move(summary);
    return r;
  };
  std::vector<ResourceRow> rows{row("a", "b"), row("c", "a", "first")};
  // Both lists come in already sorted. For the shared key c/a the row that was there stays ahead
  // of the incoming one, and neither is dropped as a duplicate.
  merge_rows(rows, {row("a", "a"), row("c", "a", "second"), row("d", "a")});
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.namespace_ + "/" + r.name + r.summary);
  EXPECT_EQ(order, (std::vector<std::string>{"a/a", "a/b", "c/afirst", "c/asecond", "d/a"}));
}

TEST_F(ModelTest, SearchIgnoresCaseAndLooksAtEveryText) {
  Json pod{
      {"metadata", {{"name", "nginx-web"}, {"namespace", "default"}, {"labels", {{"app", "web"}, {"tier", "front"}}}}},
      {"status", {{"phase", "Pending"}}}};
  const auto row = *resource_row_from_item(pod, ResourceKind::Pod);
  ASSERT_TRUE(row.status);
  EXPECT_EQ(row.status->tone, 1);
  // Blanks around a query are trimmed, and a query of nothing but blanks matches.
  for (const char* query : {"NGINX", "  app=w ", "pending", "", "   "})
    EXPECT_TRUE(resource_matches_search(row, search_needle(query))) << query;
  EXPECT_FALSE(resource_matches_search(row, search_needle("pendingx")));
  // One item without a name fails the whole list instead of being skipped.
  const auto names =
      namespace_names({Json{{"metadata", {{"name", "kube-system"}}}}, Json{{"metadata", Json::object()}}});
  EXPECT_FALSE(names);
}

}  // namespace
}  // namespace korvane::kubernetes
