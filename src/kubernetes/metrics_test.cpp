/*
 * Checks the metrics commands, the parsing of their answers and the texts and percentages made
 * from them, with no cluster involved. Answers are built as strings in the form a finished query
 * returns, then parsed against a resource object given as JSON. The tests are largely tables of
 * cases, and the messages print the answer or error that tells which case failed.
 */
#include "kubernetes/metrics.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

// The English wording, compared in full or as a part of the error; a change to that text has to be
// made here too.
const std::string kIncomplete =
    "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";

// Appends the exit marker and status on a line of their own after the JSON, as the parsers expect
// from a finished query. A non-zero `exit` stands for a kubectl that failed.
QueryRun reply(std::string_view json, int exit = 0) {
  return RawOutput{std::string(json) + "\n" + std::string(kExitMarker) + std::to_string(exit) + "\n", false};
}

// Two containers with CPU limits 500m and 1, and no memory limits.
const Json kPod = Json::parse(R"({"kind":"Pod","metadata":{"name":"web","namespace":"shop"},
  "spec":{"containers":[{"name":"app","resources":{"limits":{"cpu":"500m"}}},
                        {"name":"side","resources":{"limits":{"cpu":"1"}}}],
          "initContainers":[{"name":"setup","resources":{"limits":{"cpu":"250m","memory":"16Mi"}}}]}})");

// Adds up to 100m + 150m = 0.25 cores and 64Mi + 32Mi = 96Mi = 100663296 bytes. The init container
// "setup" is left out, which the failure cases rely on.
const std::string kPodAnswer = R"({"kind":"PodMetrics","metadata":{"name":"web","namespace":"shop"},
  "containers":[{"name":"app","usage":{"cpu":"100m","memory":"64Mi"}},
                {"name":"side","usage":{"cpu":"150m","memory":"32Mi"}}]})";

class KubernetesMetricsTest : public ::testing::Test {
 protected:
  // The locale is shared by the whole process, so it is set before each test to keep the expected
  // texts independent of what ran earlier.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Inside single quotes the shell can't escape a quote, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. The C++ literals double the backslash.
// A node's path has no namespace part.
TEST_F(KubernetesMetricsTest, CommandsQuoteEveryNameForTheShell) {
  EXPECT_EQ(metrics_command("it's", {"a'b", "n's", ResourceKind::Pod, std::nullopt}, false),
            "kubectl --context='it'\\''s' get --raw='/apis/metrics.k8s.io/v1beta1/namespaces/n'\\''s/pods/a'\\''b'");
  EXPECT_EQ(metrics_command("c", {"n1", "", ResourceKind::Node, std::nullopt}, false),
            "kubectl --context='c' get --raw='/apis/metrics.k8s.io/v1beta1/nodes/n1'");
  EXPECT_EQ(metrics_command("c", {"n1", "", ResourceKind::Node, std::nullopt}, true),
            "kubectl --context='c' get --raw='/api/v1/nodes/n1/proxy/stats/summary'");
  EXPECT_EQ(metrics_command("c", {"web", "shop", ResourceKind::Pod, std::nullopt}, true), std::nullopt);
  EXPECT_EQ(metrics_command("c", {"api", "shop", ResourceKind::Deployment, std::nullopt}, false), std::nullopt);
}

TEST_F(KubernetesMetricsTest, PodSumsItsContainersAgainstTheirLimits) {
  struct Case {
    std::optional<std::string> container;
    std::string answer;
    UsageSample want;
  };
  // Without a container named, the limits are 0.5 + 1 = 1.5 cores: the init container's 250m is
  // not added, and its 16Mi gives no memory total. Naming "setup" turns that round, with 0.25
  // cores and 16Mi = 16777216 bytes. Its usage of "1.5" bytes rounds up to 2.
  const Case cases[] = {
      {std::nullopt, kPodAnswer, {0.25, 100663296, 1.5, std::nullopt}},
      {"side", kPodAnswer, {0.15, 33554432, 1.0, std::nullopt}},
      // A container of the answer with no CPU figure: no partial sum, memory alone.
      {std::nullopt,
       R"({"metadata":{"name":"web","namespace":"shop"},"containers":[
          {"name":"app","usage":{"memory":"1Mi"}},{"name":"side","usage":{"cpu":"1","memory":"1Mi"}}]})",
       {std::nullopt, 2097152, 1.5, std::nullopt}},
      // Found among the init containers: their limits count too.
      {"setup",
       R"({"metadata":{"name":"web","namespace":"shop"},"containers":[
          {"name":"setup","usage":{"cpu":"10m","memory":"1.5"}}]})",
       {0.01, 2, 0.25, 16777216}},
  };
  for (const auto& c : cases) {
    const auto got = parse_usage(reply(c.answer), {"web", "shop", ResourceKind::Pod, c.container}, kPod);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->memory_used, c.want.memory_used) << c.answer;
    EXPECT_EQ(got->memory_total, c.want.memory_total) << c.answer;
    // Presence is asserted first, so that a missing value ends the test here instead of being
    // dereferenced below.
    ASSERT_EQ(got->cpu_used.has_value(), c.want.cpu_used.has_value()) << c.answer;
    if (c.want.cpu_used) {
      // Sums of decimal fractions such as 0.1 + 0.15 are not exact in binary, hence a tolerance
      // instead of equality.
      EXPECT_NEAR(*got->cpu_used, *c.want.cpu_used, 1e-12);
    }
    ASSERT_EQ(got->cpu_total.has_value(), c.want.cpu_total.has_value()) << c.answer;
    if (c.want.cpu_total) {
      EXPECT_NEAR(*got->cpu_total, *c.want.cpu_total, 1e-12);
    }
  }
}

// One container without a CPU limit means the pod has no bound, so a total of 1 core from "a"
// alone would mislead. Memory is judged separately: 1Gi + 1Gi + 2Gi = 4Gi.
TEST_F(KubernetesMetricsTest, ALimitMissingOrZeroLeavesThatTotalOut) {
  const Json pod = Json::parse(R"({"metadata":{"name":"p","namespace":"n"},"spec":{"containers":[
      {"name":"a","resources":{"limits":{"cpu":"1","memory":"1Gi"}}},
      {"name":"b","resources":{"limits":{"cpu":"0","memory":"1Gi"}}},
      {"name":"c","resources":{"limits":{"memory":"2Gi"}}}]}})");
  const auto got = parse_usage(reply(R"({"metadata":{"name":"p","namespace":"n"},"containers":[
      {"name":"a","usage":{"cpu":"1m","memory":"1Ki"}},{"name":"b","usage":{"cpu":"1m","memory":"1Ki"}},
      {"name":"c","usage":{"cpu":"1m","memory":"1Ki"}}]})"),
                               {"p", "n", ResourceKind::Pod, std::nullopt}, pod);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->cpu_total, std::nullopt);
  EXPECT_EQ(got->memory_total, 4ull << 30);
}

TEST_F(KubernetesMetricsTest, NodeIsMeasuredAgainstItsCapacity) {
  const Json node = Json::parse(R"({"metadata":{"name":"n1"},"status":{"capacity":{"cpu":"4","memory":"16Gi"}}})");
  const auto got = parse_usage(reply(R"({"metadata":{"name":"n1"},"usage":{"cpu":"1500m","memory":"8Gi"}})"),
                               {"n1", "", ResourceKind::Node, std::nullopt}, node);
  ASSERT_TRUE(got) << got.error();
  // Whole-sample equality works here because 1.5 and 4.0 are exact in binary. 8Gi is 8589934592
  // bytes and 16Gi is 17179869184.
  EXPECT_EQ(*got, (UsageSample{1.5, 8589934592, 4.0, 17179869184}));
  // A node that reports no capacity is measured against nothing, and that is no error.
  const auto bare = parse_usage(reply(R"({"metadata":{"name":"n1"},"usage":{"cpu":"1"}})"),
                                {"n1", "", ResourceKind::Node, std::nullopt},
                                Json::parse(R"({"status":{"capacity":{"cpu":"0","memory":"0"}}})"));
  ASSERT_TRUE(bare) << bare.error();
  // CPU alone is enough for a reading: memory is absent from the answer and stays empty. The
  // object here has no metadata, so the answer's name can't have been checked against it.
  EXPECT_EQ(*bare, (UsageSample{1.0, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(KubernetesMetricsTest, UsageFailures) {
  const ResourceRef web{"web", "shop", ResourceKind::Pod, std::nullopt};
  struct Case {
    QueryRun run;
    ResourceRef ref;
    std::string error;
  };
  // The first four cases fail before the fields are looked at: no connection, a failed kubectl
  // whose own text is kept with the exit status added, an output flagged by RawOutput's second
  // field, and broken JSON. In the others the JSON is readable but does not answer for this pod or
  // container.
  const Case cases[] = {
      {std::unexpected(std::string("The terminal isn’t connected")), web, "The terminal isn’t connected"},
      {reply(R"(Error from server (ServiceUnavailable): the server is currently unable to handle the request)", 1), web,
       "Error from server (ServiceUnavailable): the server is currently unable to handle the request (exit 1)"},
      {RawOutput{kPodAnswer, true}, web, kIncomplete},
      {reply(R"({"metadata":)"), web, " at line "},
      // About another object, or in another namespace.
      {reply(R"({"metadata":{"name":"web-2","namespace":"shop"},"containers":[]})"), web, kIncomplete},
      {reply(R"({"metadata":{"name":"web","namespace":"dev"},"containers":[{"name":"app","usage":{"cpu":"1"}}]})"), web,
       kIncomplete},
      {reply(R"({"metadata":{"name":"web","namespace":"shop"},"containers":[]})"), web, kIncomplete},
      // A finished init container is not in the answer.
      {reply(kPodAnswer), {"web", "shop", ResourceKind::Pod, std::string("setup")}, kIncomplete},
      {reply(R"({"metadata":{"name":"web","namespace":"shop"},"containers":[{"name":"app","usage":{}}]})"), web,
       kIncomplete},
  };
  for (const auto& c : cases) {
    const auto got = parse_usage(c.run, c.ref, kPod);
    ASSERT_FALSE(got) << c.error;
    // Searched for as a part, since the broken JSON case knows only a piece of the parser's
    // message.
    EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
  }
}

TEST_F(KubernetesMetricsTest, NodeFilesystemTakesOnlyWholeNumbers) {
  // Puts `fs` in unquoted, so a case can pass number forms that a JSON writer might change, such
  // as 100.0.
  const auto summary = [](std::string_view fs, std::string_view name = "n1") {
    return reply(R"({"node":{"nodeName":")" + std::string(name) + R"(","fs":)" + std::string(fs) + "}}");
  };
  const auto good = parse_node_filesystem(summary(R"({"usedBytes":0,"capacityBytes":100000000000})"), "n1");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(*good, (FilesystemUsage{0, 100000000000}));
  // More used than there is: shown as it is.
  EXPECT_EQ(parse_node_filesystem(summary(R"({"usedBytes":18446744073709551615,"capacityBytes":5})"), "n1"),
            (FilesystemUsage{18446744073709551615ull, 5}));
  // In order: a capacity of zero, a string, an exponent form, a decimal point on a whole value, a
  // negative number, 2^64, and no used figure. Each must fail outright, not be rounded or read as
  // 0.
  for (const std::string_view fs :
       {R"({"usedBytes":1,"capacityBytes":0})", R"({"usedBytes":1,"capacityBytes":"100"})",
        R"({"usedBytes":1,"capacityBytes":1.5e11})", R"({"usedBytes":1,"capacityBytes":100.0})",
        R"({"usedBytes":-1,"capacityBytes":100})", R"({"usedBytes":1,"capacityBytes":18446744073709551616})",
        R"({"capacityBytes":100})"}) {
    const auto got = parse_node_filesystem(summary(fs), "n1");
    ASSERT_FALSE(got) << fs;
    EXPECT_EQ(got.error(), kIncomplete) << fs;
  }
  // Good numbers from another node are refused as well, so the name in the answer has to match.
  EXPECT_FALSE(parse_node_filesystem(summary(R"({"usedBytes":1,"capacityBytes":2})", "n2"), "n1"));
}

// The hexadecimal literals are exact powers of two. 2^64 is the first double that does not fit,
// and converting such a value to a 64-bit integer is undefined in C++, so the limit has to be
// tested before the conversion.
TEST_F(KubernetesMetricsTest, MemoryBytesRoundHalvesUpBelowTwoToTheSixtyFour) {
  EXPECT_EQ(memory_bytes(0), 0u);
  EXPECT_EQ(memory_bytes(1.5), 2u);
  EXPECT_EQ(memory_bytes(2.4999), 2u);
  EXPECT_EQ(memory_bytes(0x1p63), 1ull << 63);
  EXPECT_EQ(memory_bytes(0x1p64), std::nullopt);
  EXPECT_EQ(memory_bytes(1e30), std::nullopt);
}

TEST_F(KubernetesMetricsTest, AmountsAndPercentagesAsTheTabShowsThem) {
  struct Case {
    UsageSample sample;
    std::string cpu;
    std::string memory;
    std::optional<float> cpu_percent;
  };
  // Amounts count 2^30 bytes to the G: 1610612736 / 2^30 = 1.50. 5 MiB is about 0.005 G, shown as
  // "<0.01 G" to keep it apart from a true zero, "0.00 G". A known total without a used figure
  // still gives only the dash.
  const Case cases[] = {
      {{}, "\u2014", "\u2014", std::nullopt},
      {{0.125, 1610612736, 2.0, 4294967296}, "0.125 / 2.000", "1.50 G / 4.00 G", 6.25f},
      // A total of 0 gives no percentage, and the amount still shows it.
      {{0.125, 0, 0.0, std::nullopt}, "0.125 / 0.000", "0.00 G", std::nullopt},
      {{std::nullopt, 5u << 20, 1.0, std::nullopt}, "\u2014", "<0.01 G", std::nullopt},
      {{std::nullopt, std::nullopt, 1.0, 1u << 30}, "\u2014", "\u2014", std::nullopt},
      // Above the limit: the real figure, not clamped.
      {{2.25, 9ull << 29, 2.0, 4ull << 30}, "2.250 / 2.000", "4.50 G / 4.00 G", 112.5f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cpu_amount_text(c.sample), c.cpu);
    EXPECT_EQ(memory_amount_text(c.sample), c.memory);
    // Compared exactly: 0.125 / 2 × 100 = 6.25 and 2.25 / 2 × 100 = 112.5 have no rounding in a
    // float.
    EXPECT_EQ(usage_percent(c.sample.cpu_used, c.sample.cpu_total), c.cpu_percent) << c.cpu;
  }
  EXPECT_FLOAT_EQ(*filesystem_percent({25, 100}), 25.0f);
  EXPECT_FLOAT_EQ(*filesystem_percent({300, 100}), 300.0f);
}

}  // namespace
}  // namespace korvane::kubernetes
