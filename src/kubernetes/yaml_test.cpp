/*
 * Fixes the writer's exact output: which strings may stand unquoted, how blocks are laid out, and
 * that too deep a value is refused. Because it compares text and does not read it back, a change
 * of indentation or quote style fails here even if the YAML still means the same.
 */
#include "kubernetes/yaml.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

TEST(KubernetesYamlTest, StringsThatReadAsOtherTypesAreQuoted) {
  // The flag says whether the text may stand plain. Position matters: -x and nginx:1.25 pass, but
  // "- x" starts a list item and "a: b" a mapping. Some refused forms are special only to YAML 1.1
  // readers, such as 1:20, which is 1 * 60 + 20 = 80 in base 60.
  const std::pair<std::string_view, bool> cases[] = {
      {"web", true},
      {"nginx:1.25", true},
      {"a b", true},
      {"-x", true},
      {"日本語", true},
      {"", false},
      {"true", false},
      {"False", false},
      {"null", false},
      {"~", false},
      {"yes", false},
      {"NO", false},
      {"on", false},
      {"Off", false},
      {"y", false},
      {"1", false},
      {"-1", false},
      {"0x1F", false},
      {"0o17", false},
      {"1.5", false},
      {".5", false},
      {"1e3", false},
      {".inf", false},
      {"-.Inf", false},
      {".NaN", false},
      {"1_000", false},
      {"1:20", false},
      {"2024-05-01", false},
      {"2024-05-01T10:00:00Z", false},
      {"10.1.0.4", false},
      {"0b101", false},
      {"16Gi", true},
      {"250m", true},
      {"1.25-alpine", true},
      {"a: b", false},
      {"a #b", false},
      {"key:", false},
      {" lead", false},
      {"trail ", false},
      {"- x", false},
      {"-", false},
      {"#c", false},
      {"&a", false},
      {"*a", false},
      {"!t", false},
      {"|", false},
      {">", false},
      {"'q", false},
      {"\"q", false},
      {"%d", false},
      {"@a", false},
      {"`a", false},
      {"a,b", false},
      {"[a]", false},
      {"{a}", false},
      {"a\nb", false},
      {"a\tb", false},
      {"---", false},
      {"...", false},
      {"<<", false},
      {"=", false},
  };
  for (const auto& [text, plain] : cases) EXPECT_EQ(yaml_plain_safe(text), plain) << text;
}

TEST(KubernetesYamlTest, BlockStyle) {
  const Json object = Json::parse(R"({
    "apiVersion": "v1", "kind": "Pod",
    "metadata": {"name": "web-0", "labels": {"app": "web", "tier": "1"}, "annotations": {}},
    "spec": {"containers": [{"name": "app", "args": ["--port", "8080"], "ports": [{"containerPort": 8080}]}],
             "tolerations": [], "nodeSelector": null, "hostNetwork": false, "ratio": 0.5},
    "matrix": [[1, 2], []],
    "note": "it's\nmulti"
  })");
  // Keys keep the order they were parsed in. Lists are indented under their key, a nested list
  // starts on its parent's dash line, and empty containers are written as [] and {}.
  const std::string want = R"(apiVersion: v1
kind: Pod
metadata:
  name: web-0
  labels:
    app: web
    tier: '1'
  annotations: {}
spec:
  containers:
    - name: app
      args:
        - --port
        - '8080'
      ports:
        - containerPort: 8080
  tolerations: []
  nodeSelector: null
  hostNetwork: false
  ratio: 0.5
matrix:
  - - 1
    - 2
  - []
note: "it's\nmulti"
)";
  // A failed write becomes the text "failed", so it shows as a mismatch.
  EXPECT_EQ(json_to_yaml_text(object).value_or("failed"), want);
  EXPECT_EQ(json_to_yaml_text(Json("yes")).value_or("failed"), "'yes'\n");
  // An inner quote alone forces no quoting, so the key stays plain; the value is quoted for its ":
  // " and doubles the quote inside.
  EXPECT_EQ(json_to_yaml_text(Json::parse(R"({"it's": "a'b: c"})")).value_or("failed"), "it's: 'a''b: c'\n");
}

TEST(KubernetesYamlTest, DeepNestingFails) {
  Json deep = Json::array();
  // Each pass adds one level, so 300 passes around the first empty array make 301.
  for (int i = 0; i < 300; ++i) deep = Json::array({std::move(deep)});
  EXPECT_FALSE(json_to_yaml_text(deep));
}

}  // namespace
}  // namespace korvane::kubernetes
