/*
 * Checks the kubectl commands as exact strings and feeds hand-made outputs to read_object_reply,
 * so no cluster or terminal is needed. Most replies come from one helper that adds the exit line
 * the reader looks for; a cut output and a failed run are built directly. Expected objects are
 * compared as dumped text, which makes the order of keys part of what is tested.
 */
#include "kubernetes/object.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

// Gives the output of a finished command: the text, then a line with the marker and the exit code,
// for instance "[]", a newline, the marker, "0" and a newline. The false says that the output was
// not cut.
QueryRun reply(std::string_view json, int exit = 0) {
  return RawOutput{std::string(json) + "\n" + std::string(kExitMarker) + std::to_string(exit) + "\n", false};
}

class KubernetesObjectTest : public ::testing::Test {
 protected:
  // The expected error texts below are English, so the locale must not depend on the machine or on
  // an earlier test.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Three things show here: a Secret asks for its metadata alone, a Node has no namespace option and
// so leaves two spaces before -o, and the container "app" is absent from the Pod's command. A
// single quote inside a name closes the quoting, adds an escaped quote and opens it again.
TEST_F(KubernetesObjectTest, Commands) {
  EXPECT_EQ(object_command("kind-a", {"db", "prod", ResourceKind::Secret, std::nullopt}),
            "kubectl --context='kind-a' get secrets 'db' --namespace='prod' -o jsonpath-as-json='{.metadata}'");
  EXPECT_EQ(object_command("c", {"n1", "", ResourceKind::Node, std::nullopt}),
            "kubectl --context='c' get nodes 'n1'  -o json");
  EXPECT_EQ(object_command("it's", {"a'b", "n's", ResourceKind::Pod, std::string("app")}),
            "kubectl --context='it'\\''s' get pods 'a'\\''b' --namespace='n'\\''s' -o json");
}

TEST_F(KubernetesObjectTest, SecretKeepsOnlyCleanedMetadata) {
  const auto loaded =
      read_object_reply(reply(R"([{"name":"db","namespace":"prod","managedFields":[{"manager":"kubectl"}],"uid":"u1",
                 "annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"data\":{\"pw\":\"c2VjcmV0\"}}","team":"a"}}])"),
                        {{"db", "prod", ResourceKind::Secret, std::nullopt}, std::nullopt});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->object.dump(),
            // managedFields' place goes to the last key.
            R"({"kind":"Secret","metadata":{"name":"db","namespace":"prod","annotations":{"team":"a"},"uid":"u1"}})");
  // The encoded password stood only in the last-applied annotation, so finding it in the YAML
  // would mean that the annotation got through.
  EXPECT_EQ(loaded->yaml.find("c2VjcmV0"), std::string::npos);
}

TEST_F(KubernetesObjectTest, ChecksOfTheReply) {
  const std::string incomplete =
      "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";
  struct Case {
    ResourceRef ref;
    std::optional<std::string> uid;
    QueryRun run;
    std::string want;  // "ok" or the error text
  };
  const ResourceRef pod{"web", "prod", ResourceKind::Pod, std::nullopt};
  const std::string pod_json = R"({"metadata":{"name":"web","namespace":"prod","uid":"u1"},
      "spec":{"containers":[{"name":"app"}],"initContainers":[{"name":"init","image":"busybox"}]}})";
  // Each failing case breaks one thing, since the checks run in order and the first failure
  // decides the text. The missing container is found before the name is compared, and the uid is
  // compared last.
  const Case cases[] = {
      {pod, std::nullopt, reply(pod_json), "ok"},
      {pod, "u1", reply(pod_json), "ok"},
      {pod, "u2", reply(pod_json),
       "The referenced resource was deleted or recreated. Go back and refresh relationships."},
      {{"other", "prod", ResourceKind::Pod, std::nullopt}, std::nullopt, reply(pod_json), incomplete},
      {{"web", "dev", ResourceKind::Pod, std::nullopt}, std::nullopt, reply(pod_json), incomplete},
      {{"web", "prod", ResourceKind::Pod, std::string("gone")},
       std::nullopt,
       reply(pod_json),
       "This container is no longer in the Pod configuration. Return to the Pod and refresh its relationships."},
      {{"n1", "", ResourceKind::Node, std::nullopt}, std::nullopt, reply(R"({"metadata":{"name":"n1"}})"), "ok"},
      {{"db", "prod", ResourceKind::Secret, std::nullopt}, std::nullopt, reply("[]"), incomplete},
      {pod, std::nullopt, reply(R"(Error from server (NotFound): pods "web" not found)", 1),
       R"(Error from server (NotFound): pods "web" not found (exit 1))"},
      {pod, std::nullopt, RawOutput{"{\"metadata\":", true}, incomplete},
      {pod, std::nullopt, std::unexpected(std::string("The terminal isn’t connected")), "The terminal isn’t connected"},
  };
  for (const Case& c : cases) {
    const auto got = read_object_reply(c.run, {c.ref, c.uid});
    EXPECT_EQ(got ? std::string("ok") : got.error(), c.want) << c.ref.name << " " << c.ref.namespace_;
  }
  const auto bad = read_object_reply(reply("{\n  \"metadata\": ,}"), {pod, std::nullopt});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().ends_with(" at line 2 column 15")) << bad.error();
}

// The container asked for is an init container, so the lookup must cover both lists of the Pod.
// The YAML holds just that container while the object keeps its spec.
TEST_F(KubernetesObjectTest, ContainerViewShowsTheContainersYaml) {
  const auto loaded = read_object_reply(
      reply(
          R"({"metadata":{"name":"web","namespace":"prod"},"spec":{"containers":[{"name":"app"}],"initContainers":[{"name":"init","image":"busybox"}]}})"),
      {{"web", "prod", ResourceKind::Pod, std::string("init")}, std::nullopt});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->yaml, "name: init\nimage: busybox\n");
  EXPECT_TRUE(loaded->object.contains("spec"));
}

// Taking out managedFields, the third key, moves the last key, annotations, into its place ahead
// of labels. The values 1 and 2 are strings, so the YAML has to quote them or they would read back
// as numbers.
TEST_F(KubernetesObjectTest, EveryKindLosesManagedFieldsAndShowsTheLastAppliedCopy) {
  const auto loaded =
      read_object_reply(reply(R"({"metadata":{"name":"cfg","namespace":"prod","managedFields":[],"labels":{},
                 "annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}","a":"1","b":"2"}}})"),
                        {{"cfg", "prod", ResourceKind::ConfigMap, std::nullopt}, std::nullopt});
  ASSERT_TRUE(loaded) << loaded.error();
  // The copy stays in the object and in its YAML, in the order kubectl gave.
  EXPECT_EQ(
      loaded->object.dump(),
      R"({"metadata":{"name":"cfg","namespace":"prod","annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}","a":"1","b":"2"},"labels":{}}})");
  EXPECT_EQ(
      loaded->yaml,
      "metadata:\n  name: cfg\n  namespace: prod\n  annotations:\n    kubectl.kubernetes.io/last-applied-configuration: "
      "'{}'\n    a: '1'\n    b: '2'\n  labels: {}\n");
}

}  // namespace
}  // namespace korvane::kubernetes
