/*
 * Feeds broken, extreme and deeply nested JSON to the reader and to the code that consumes its
 * values. Replies are built as text with an exit line at the end, then passed through the list,
 * object, metrics, relation and edit functions. One test only demands that nothing throws; the
 * others check the message, its position and the exact depth at which reading stops.
 */
#include "kubernetes/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/lookup.h"
#include "kubernetes/metrics.h"
#include "kubernetes/mutation.h"
#include "kubernetes/object.h"
#include "kubernetes/related_pods.h"
#include "kubernetes/relations.h"
#include "kubernetes/yaml.h"

namespace korvane::kubernetes {
namespace {

// Adds the exit marker with status 0, so the JSON is taken as the output of a command that
// succeeded.
std::string output(std::string_view json) {
  return std::string(json) + "\n" + std::string(kExitMarker) + "0\n";
}

QueryRun reply(std::string_view json) {
  return RawOutput{output(json), false};
}

// nested(3) is [[[]]], so the argument is exactly the number of levels.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// `value` in the place of every @ in `pattern`.
std::string with(std::string_view pattern, std::string_view value) {
  // The value goes in as raw JSON text, so a string has to bring its own quotes.
  std::string out;
  for (const char c : pattern) out += c == '@' ? std::string(value) : std::string(1, c);
  return out;
}

// Every reader of a reply over `item` with `value` in each of its @ places.
void read_everything(const std::string& item, std::string_view value) {
  const std::string object = with(item, value);
  // The item's own places are already filled; the two left are in the list's metadata and are
  // filled when the page is parsed below.
  const std::string list = R"({"items":[)" + object + R"(],"metadata":{"continue":@,"resourceVersion":@}})";
  // The same object is read as every kind, whatever its own "kind" field says, so each kind's code
  // meets fields it does not expect.
  for (std::size_t k = 0; k < kKindCount; ++k) {
    const auto kind = static_cast<ResourceKind>(k);
    const ResourceRef ref{"a", "b", kind, std::nullopt};
    if (auto page = parse_list_page(output(with(list, value)), kind)) (void)rows_from_items(page->items, kind);
    (void)read_object_reply(reply(object), {ref, std::nullopt});
    // The list again without its metadata, so that only the item's values decide whether the later
    // steps are reached.
    auto page = parse_list_page(output(R"({"items":[)" + object + "]}"), kind);
    // Values such as 1e400 make the whole text unreadable, and then there are no items to go on
    // with.
    if (!page) continue;
    (void)rows_from_items(page->items, kind);
    (void)namespace_names(page->items);
    std::vector<TaggedObject> objects;
    for (const Json& one : page->items) objects.emplace_back(kind, one);
    (void)build_relation_graph(ref, objects);
    (void)related_pods_of(page->items, objects, ref);
    for (const Json& one : page->items) {
      (void)restart_unavailable_reason(kind, one);
      (void)prepare_yaml_edit("c", ref, one);
      // An object that can't be written as YAML is still tried, with an empty text. The time is
      // the default one, so runs do not depend on the clock.
      for (const auto change : {MutationKind::Save, MutationKind::Restart, MutationKind::Delete})
        (void)prepare_mutation({ref, "c", json_to_yaml_text(one).value_or(""), one, change}, {});
    }
  }
  // The same usage is read as a pod's and as a node's. Where the object itself is unreadable, a
  // null value stands in for it, so the usage reader runs all the same.
  const std::string usage = R"({"metadata":{"name":"a","namespace":"b"},"usage":{"cpu":@,"memory":@},
      "containers":[{"name":"app","usage":{"cpu":@,"memory":@}}]})";
  (void)parse_usage(reply(with(usage, value)), {"a", "b", ResourceKind::Pod, std::nullopt},
                    read_json_text(object).value_or(Json()));
  (void)parse_usage(reply(with(usage, value)), {"a", "", ResourceKind::Node, std::nullopt},
                    read_json_text(object).value_or(Json()));
  // The node name matches the one asked for, which leaves the two byte counts as the only odd
  // values.
  const std::string summary = R"({"node":{"nodeName":"n","fs":{"usedBytes":@,"capacityBytes":@}}})";
  (void)parse_node_filesystem(reply(with(summary, value)), "n");
}

class KubernetesJsonReadTest : public ::testing::Test {
 protected:
  // Expected messages are compared as English text, so the locale is fixed before each test.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Numbers out of every range and values of the wrong type, in the fields each reader looks
// at: the reader answers with a value or an error and never throws past itself.
TEST_F(KubernetesJsonReadTest, HostileNumbersAndTypesNeverThrowPastAReader) {
  // 18446744073709551616 is one above the largest uint64 and -9223372036854775809 one below the
  // smallest int64; the library reads such integers as floating point. 1e400 fits no double and
  // fails the parse, also when nested, while 1e-400 underflows and is read.
  const std::string_view values[] = {"1e400",
                                     "-1e400",
                                     "1e-400",
                                     "18446744073709551616",
                                     "-9223372036854775809",
                                     "123456789012345678901234567890",
                                     "-0",
                                     "0.5",
                                     "\"x\"",
                                     "\"\"",
                                     "[]",
                                     "[1e400]",
                                     "{}",
                                     "{\"a\":1e400}",
                                     "null",
                                     "true"};
  // One object carries the fields of many kinds, since read_everything uses it for all of them.
  // Name and namespace stay fixed so that it still matches the reference asked for. All places get
  // the same value at once.
  const std::string item = R"({"apiVersion":@,"kind":@,"metadata":{"name":"a","namespace":"b","uid":@,
      "labels":{"app":@},"annotations":@,"creationTimestamp":@,"ownerReferences":[{"kind":@,"name":@,"controller":@}],
      "deletionTimestamp":@,"resourceVersion":@},
    "spec":{"replicas":@,"selector":{"matchLabels":@,"matchExpressions":[{"key":@,"operator":@,"values":@}]},
      "template":{"metadata":{"labels":@},"spec":{"volumes":[{"name":@,"configMap":{"name":@},
        "persistentVolumeClaim":{"claimName":@}}]}},
      "containers":[{"name":"app","image":@,"ports":[{"containerPort":@,"protocol":@}],
        "resources":{"limits":{"cpu":@,"memory":@}},"env":[{"valueFrom":{"secretKeyRef":{"name":@}}}]}],
      "ports":[{"port":@,"targetPort":@,"nodePort":@}],"rules":[{"host":@,"http":{"paths":@}}],
      "capacity":@,"volumeName":@,"nodeName":@,"type":@,"schedule":@,"suspend":@,"clusterIP":@},
    "status":{"phase":@,"replicas":@,"readyReplicas":@,"succeeded":@,"active":@,"capacity":{"cpu":@,"memory":@},
      "conditions":[{"type":@,"status":@}],"containerStatuses":[{"name":@,"ready":@,"restartCount":@,
        "state":{"waiting":{"reason":@}}}],"addresses":[{"type":@,"address":@}],"loadBalancer":{"ingress":@}},
    "data":@,"endpoints":[{"addresses":@,"targetRef":{"kind":@,"name":@}}]})";
  for (const std::string_view value : values) EXPECT_NO_THROW(read_everything(item, value)) << value;
}

TEST_F(KubernetesJsonReadTest, NumbersNoValueCanHoldAreAnUnreadableReplyWithTheirPlace) {
  for (const std::string_view text : {"{\"items\":[1e400]}", "{\"items\":\n [-1e400]}"}) {
    const auto page = parse_list_page(output(text), ResourceKind::Pod);
    ASSERT_FALSE(page) << text;
    // The error can hold one of several types; the text may only be read once it is known to be a
    // Message.
    const auto* message = std::get_if<query_error::Message>(&page.error());
    ASSERT_TRUE(message) << text;
    // Just the library's key words are looked for, so the rest of its message may change.
    EXPECT_NE(message->text.find("number overflow"), std::string::npos) << message->text;
  }
  const auto object = read_object_reply(reply("{\"metadata\":\n{\"name\":1e999}}"), {});
  ASSERT_FALSE(object);
  EXPECT_NE(object.error().find("at line 2 column"), std::string::npos) << object.error();
}

// A Pod whose spec nests 100,000 arrays is refused while it is read, not when the code that
// walks it recurses; as deep as the cap reads, is shown and opens for editing.
TEST_F(KubernetesJsonReadTest, DepthIsCheckedWhileReading) {
  // The 200 is written out here, so a change to kMaxJsonDepth has to be made in this text too.
  const std::string too_deep = "The reply is nested more than 200 levels deep and cannot be read.";
  // The spec sits directly in the pod object, so a spec of n levels makes n + 1. The metadata
  // object is closed before it and no longer counts.
  const auto pod = [](std::string_view spec) {
    return R"({"kind":"Pod","apiVersion":"v1","metadata":{"name":"a","namespace":"b","uid":"u","resourceVersion":"1"},
      "spec":)" +
           std::string(spec) + "}";
  };
  const ResourceRef ref{"a", "b", ResourceKind::Pod, std::nullopt};
  // The first depth is the tightest failure: 200 arrays inside the pod make 201. The second would
  // be far too deep for code that recurses.
  for (const std::size_t depth : {kMaxJsonDepth, std::size_t{100000}}) {
    const auto loaded = read_object_reply(reply(pod(nested(depth))), {ref, std::nullopt});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), too_deep);
    // The list adds two more levels, its own object and the items array.
    const auto page = parse_list_page(output(R"({"items":[)" + pod(nested(depth)) + "]}"), ResourceKind::Pod);
    ASSERT_FALSE(page);
    EXPECT_EQ(query_result_text(page.error()), too_deep);
  }
  // The pod is a level of its own.
  const auto deepest = read_object_reply(reply(pod(nested(kMaxJsonDepth - 1))), {ref, std::nullopt});
  // 199 arrays and the pod make exactly 200, the deepest that is accepted, and the YAML writer
  // must manage it as well.
  ASSERT_TRUE(deepest) << deepest.error();
  EXPECT_TRUE(prepare_yaml_edit("c", ref, deepest->object));
  EXPECT_TRUE(read_json_text(nested(kMaxJsonDepth)));
  EXPECT_FALSE(read_json_text(nested(kMaxJsonDepth + 1)));
  // An array, an object and 199 more arrays make 201, which shows that both container types count
  // towards one limit.
  EXPECT_FALSE(read_json_text("[{\"a\":" + nested(kMaxJsonDepth - 1) + "}]"));
}

}  // namespace
}  // namespace korvane::kubernetes
