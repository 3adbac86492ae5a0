/*
 * Pins down the kubectl command lines that carry a save, a restart or a delete, and the messages
 * returned when a change is refused, with no terminal or cluster involved. Most tests alter one
 * small Deployment as JSON, turn it into editor text where a draft is needed, and pass both to
 * prepare_mutation with a fixed time. Expected lines are built with encode_kubectl_json and
 * wrap_kubectl_script, so the tests fix command, path and body rather than the encoding. Several
 * refusals use input that breaks two rules at once, which also fixes the order of the checks.
 */
#include "kubernetes/mutation.h"
#include "kubernetes/object.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "kubernetes/query.h"
#include "kubernetes/yaml.h"
#include "kubernetes/yaml_reader.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

class KubernetesMutationTest : public ::testing::Test {
 protected:
  // The locale is process-wide state, and SaveRefusals compares one message with its literal
  // English text, so each test sets it again.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

const ResourceRef kWeb{"web", "shop", ResourceKind::Deployment, {}};
// 2026-03-01T08:15:30Z
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1772352930));

// Carries managedFields and status on purpose: both are in what the server returns but not in what
// the editor shows. The uid "u-1" and version "7" reappear literally in the restart patches below.
Json deployment() {
  return Json::parse(R"({"apiVersion": "apps/v1", "kind": "Deployment",
    "metadata": {"name": "web", "namespace": "shop", "uid": "u-1", "resourceVersion": "7",
                 "managedFields": [{"manager": "kubectl"}], "labels": {"app": "web"}},
    "spec": {"replicas": 2, "template": {"metadata": {"labels": {"app": "web"}}, "spec": {"containers": [{"name": "app", "image": "nginx"}]}}},
    "status": {"replicas": 2}})");
}

// The text an unedited editor would hold for the object. value() throws if the conversion fails,
// which ends the calling test.
std::string editor_text(const Json& loaded) {
  return json_to_yaml_text(strip_for_edit(loaded)).value();
}

// Prepares a save in context prod. The loaded object goes along with the draft because the code
// checks identity against it and compares the two to find out whether anything changed.
PreparedMutation save(const Json& loaded, std::string draft, const ResourceRef& ref = kWeb) {
  return prepare_mutation({ref, "prod", std::move(draft), loaded, MutationKind::Save}, kNow);
}

// Looks the expected message up by key, so a rewording of the translation does not break the tests
// that use it.
std::string message(std::string_view key) {
  return terminal::tr(key);
}

TEST_F(KubernetesMutationTest, ApiPathsEncodeEverythingButLettersAndDigits) {
  // Even characters that are legal in a URL path are escaped: '-' becomes %2D, '.' %2E and '_'
  // %5F, while a non-ASCII letter is escaped byte by byte, so 日 gives the three UTF-8 bytes E6 97
  // A5. An empty namespace leaves out the namespaces segment, and kinds of the core group sit
  // under /api/v1 instead of /apis.
  const std::pair<ResourceRef, std::string_view> cases[] = {
      {{"web-0", "shop", ResourceKind::Pod, {}}, "/api/v1/namespaces/shop/pods/web%2D0"},
      {{"a.b_c", "my-ns", ResourceKind::ConfigMap, {}}, "/api/v1/namespaces/my%2Dns/configmaps/a%2Eb%5Fc"},
      {{"worker-1", "", ResourceKind::Node, {}}, "/api/v1/nodes/worker%2D1"},
      {{"fast", "", ResourceKind::StorageClass, {}}, "/apis/storage.k8s.io/v1/storageclasses/fast"},
      {{"web", "shop", ResourceKind::HorizontalPodAutoscaler, {}},
       "/apis/autoscaling/v2/namespaces/shop/horizontalpodautoscalers/web"},
      {{"日", "shop", ResourceKind::Job, {}}, "/apis/batch/v1/namespaces/shop/jobs/%E6%97%A5"},
  };
  for (const auto& [ref, path] : cases) EXPECT_EQ(resource_api_path(ref), path) << ref.name;
}

TEST_F(KubernetesMutationTest, SaveSendsTheDraftWithoutStatusUnderTheLoadedVersion) {
  Json loaded = deployment();
  Json draft = strip_for_edit(loaded);
  draft["spec"]["replicas"] = 3;
  // The quote, dollar sign, backslash and non-ASCII text must come through both the YAML round
  // trip and the shell line unaltered; any one of them lost would make the body differ from the
  // draft.
  draft["metadata"]["annotations"] = {{"note", "it's $HOME \\ 本番"}};
  const auto line = save(loaded, json_to_yaml_text(draft).value());
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(*line,
            encode_kubectl_json(
                "kubectl --context='prod' replace --raw='/apis/apps/v1/namespaces/shop/deployments/web' -f -", draft));
  // What the editor opened with, and the same with managed fields put back, are no change.
  EXPECT_EQ(save(loaded, editor_text(loaded)), std::unexpected(message("k8s.edit_unchanged")));
  // The loaded object lists kubectl as manager and this draft lists me, yet the result is still no
  // change: managed fields are left out of the comparison.
  Json with_fields = strip_for_edit(loaded);
  with_fields["metadata"]["managedFields"] = Json::array({Json{{"manager", "me"}}});
  EXPECT_EQ(save(loaded, json_to_yaml_text(with_fields).value()), std::unexpected(message("k8s.edit_unchanged")));
}

TEST_F(KubernetesMutationTest, TheEditorShowsTheLastAppliedCopyAndSaveSendsItAsEdited) {
  Json loaded = deployment();
  const std::string key(kLastAppliedAnnotation);
  // The annotation's value is itself JSON held in a string, so it has to survive as text and not
  // turn into nested YAML.
  loaded["metadata"]["annotations"] = {{key, R"({"spec":{"replicas":1}})"}, {"team", "a"}};
  const auto opened = prepare_yaml_edit("prod", kWeb, loaded);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_NE(opened->find("last-applied"), std::string::npos) << *opened;
  EXPECT_EQ(save(loaded, *opened), std::unexpected(message("k8s.edit_unchanged")));

  // Taken from the loaded object, so that the cases can tell a copy left alone from one that was
  // rewritten.
  const Json kept = loaded["metadata"]["annotations"][key];
  struct Case {
    const char* name;
    Json annotations;  // the draft's; null drops the key
    Json want;         // what is sent
  };
  // In each case what is sent equals what the draft says. A copy the user removed is not put back
  // from the loaded object, and one the user wrote is not replaced by the loaded one.
  const Case cases[] = {
      {"others edited", Json{{key, kept}, {"team", "b"}}, Json{{key, kept}, {"team", "b"}}},
      {"copy removed", Json{{"team", "a"}}, Json{{"team", "a"}}},
      {"written by the user", Json{{key, "{}"}}, Json{{key, "{}"}}},
      {"all removed", Json(), Json()},
  };
  for (const Case& c : cases) {
    // What the editor opens with.
    Json draft = read_yaml_document(prepare_yaml_edit("prod", kWeb, loaded).value()).value();
    // The same spec change goes into each case, so none can be refused as unchanged whatever its
    // annotations are.
    draft["spec"]["replicas"] = 3;
    // A null case erases the key instead of assigning null, since a draft with "annotations: null"
    // would be a different document from one without the key.
    if (c.annotations.is_null())
      draft["metadata"].erase("annotations");
    else
      draft["metadata"]["annotations"] = c.annotations;
    const auto line = save(loaded, json_to_yaml_text(draft).value());
    ASSERT_TRUE(line) << c.name << ": " << line.error();
    // The draft is reused as the expected body: only its annotations are replaced by the wanted
    // ones, the rest must arrive as it was read from the editor text.
    if (c.want.is_null())
      draft["metadata"].erase("annotations");
    else
      draft["metadata"]["annotations"] = c.want;
    EXPECT_EQ(*line,
              encode_kubectl_json(
                  "kubectl --context='prod' replace --raw='/apis/apps/v1/namespaces/shop/deployments/web' -f -", draft))
        << c.name;
  }
}

TEST_F(KubernetesMutationTest, SaveRefusals) {
  const Json loaded = deployment();
  // Makes a valid change first and then the forbidden one, so a refusal is due to the edit under
  // test and not to an unchanged draft.
  const auto changed = [&](auto edit) {
    Json draft = strip_for_edit(loaded);
    draft["spec"]["replicas"] = 5;
    edit(draft);
    return json_to_yaml_text(draft).value();
  };
  // Three groups. Text that holds no document, more than one, a syntax error or an alias is
  // invalid YAML. A bare "---" does count as a document, an empty one, and falls with lists and
  // scalars under the message for a draft that has a status. The last group alters or drops an
  // identity field; types count too, so the number 7 does not match the loaded version "7".
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "k8s.yaml_invalid"},
      {"# nothing\n", "k8s.yaml_invalid"},
      {"a: 1\n---\nb: 2\n", "k8s.yaml_invalid"},
      {"a: [1\n", "k8s.yaml_invalid"},
      {"a: &x 1\nb: *x\n", "k8s.yaml_invalid"},
      {"---\n", "k8s.edit_status_readonly"},
      {"- a\n", "k8s.edit_status_readonly"},
      {"web\n", "k8s.edit_status_readonly"},
      {changed([](Json& d) { d["status"] = Json::object(); }), "k8s.edit_status_readonly"},
      {changed([](Json& d) { d["apiVersion"] = "apps/v1beta2"; }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d["kind"] = 1; }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d.erase("kind"); }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d["metadata"]["name"] = "web2"; }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d["metadata"].erase("namespace"); }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d["metadata"]["uid"] = "u-2"; }), "k8s.edit_identity_fixed"},
      {changed([](Json& d) { d["metadata"]["resourceVersion"] = 7; }), "k8s.edit_identity_fixed"},
  };
  for (const auto& [draft, key] : cases) {
    const auto got = save(loaded, draft);
    ASSERT_FALSE(got) << draft;
    // Only the first 12 bytes are compared, because a parse error continues with its own details:
    // "Invalid YAML" is exactly 12 characters long.
    EXPECT_TRUE(got.error().starts_with(message(key).substr(0, 12))) << draft << ": " << got.error();
  }
  EXPECT_EQ(save(loaded, "a: [1\n").error(),
            "Invalid YAML: while parsing a flow sequence: did not find expected ',' or ']' (line 2, column 1)");

  Json secret = Json::parse(R"({"apiVersion": "v1", "kind": "Secret",
      "metadata": {"name": "db", "namespace": "shop", "uid": "u", "resourceVersion": "1"}})");
  const ResourceRef secret_ref{"db", "shop", ResourceKind::Secret, {}};
  // The draft "x: 1" also lacks the whole identity, yet the answer is that the operation is
  // unsupported: the kind is checked before the draft is looked at.
  EXPECT_EQ(save(secret, "x: 1\n", secret_ref), std::unexpected(message("k8s.operation_unsupported")));
  // Only saving is closed to a Secret. Its deletion is prepared as usual, and needs no draft.
  EXPECT_TRUE(prepare_mutation({secret_ref, "prod", std::nullopt, secret, MutationKind::Delete}, kNow));
}

// With an empty namespace in the reference, an object that has no metadata.namespace still counts
// as having its whole identity. The "namespaces" in the expected path is the resource's own
// plural, not a scope.
TEST_F(KubernetesMutationTest, AClusterScopedObjectWithoutNamespaceSaves) {
  const Json loaded = Json::parse(R"({"apiVersion": "v1", "kind": "Namespace",
      "metadata": {"name": "shop", "uid": "u", "resourceVersion": "3"}, "status": {"phase": "Active"}})");
  Json draft = strip_for_edit(loaded);
  draft["metadata"]["labels"] = {{"team", "a"}};
  const auto line = save(loaded, json_to_yaml_text(draft).value(), {"shop", "", ResourceKind::Namespace, {}});
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(*line, encode_kubectl_json("kubectl --context='prod' replace --raw='/api/v1/namespaces/shop' -f -", draft));
}

TEST_F(KubernetesMutationTest, EveryChangeNeedsTheWholeIdentity) {
  const auto without = [](auto edit) {
    Json o = deployment();
    edit(o);
    return o;
  };
  // Each object fails in one way: uid missing or empty, version missing, then name, namespace or
  // kind other than the reference asks for, and last a value that is not an object at all.
  const Json objects[] = {
      without([](Json& o) { o["metadata"].erase("uid"); }),
      without([](Json& o) { o["metadata"]["uid"] = ""; }),
      without([](Json& o) { o["metadata"].erase("resourceVersion"); }),
      without([](Json& o) { o["metadata"]["name"] = "api"; }),
      without([](Json& o) { o["metadata"]["namespace"] = "other"; }),
      without([](Json& o) { o["kind"] = "StatefulSet"; }),
      Json::array(),
  };
  // The same well-formed draft goes with each object and each kind of change, so the refusal comes
  // from the loaded object. Restart and delete need uid and version as much as a save does,
  // because they send them as conditions.
  for (const Json& loaded : objects)
    for (const auto kind : {MutationKind::Save, MutationKind::Restart, MutationKind::Delete})
      EXPECT_EQ(prepare_mutation({kWeb, "prod", editor_text(deployment()), loaded, kind}, kNow),
                std::unexpected(message("k8s.mutation_identity_missing")))
          << loaded.dump();
}

TEST_F(KubernetesMutationTest, DraftAndLineLimits) {
  const Json loaded = deployment();
  Json draft = strip_for_edit(loaded);
  draft["spec"]["replicas"] = 9;
  // The padding follows a '#', as a YAML comment, so it fills the draft up to the limit without
  // adding anything to the JSON that is sent. That keeps the line limit out of this half of the
  // test.
  std::string text = json_to_yaml_text(draft).value() + "#";
  text += std::string(kMaxDraftBytes - text.size(), 'c');
  ASSERT_EQ(text.size(), kMaxDraftBytes);
  EXPECT_TRUE(save(loaded, text));
  // Both too long and not valid YAML. The size message wins, which shows that the length is
  // checked before the text is parsed.
  EXPECT_EQ(save(loaded, text + "\x01[not yaml"), std::unexpected(message("k8s.edit_too_large")));

  // Each byte of the script takes five characters of the line: find the longest note that fits.
  const std::string command =
      "kubectl --context='prod' replace --raw='/apis/apps/v1/namespaces/shop/deployments/web' -f -";
  draft["metadata"]["annotations"] = {{"note", ""}};
  // Length of the line with an empty note, the fixed part to which each further byte of the note
  // adds five characters.
  const std::size_t base = encode_kubectl_json(command, draft).size();
  // Integer division rounds down to the longest note that fits. With 12 characters left over, for
  // example, 12 / 5 = 2 bytes use 10 of them and 2 stay free.
  const std::size_t fits = (kMaxSaveLine - base) / 5;
  draft["metadata"]["annotations"]["note"] = std::string(fits, 'n');
  const auto longest = save(loaded, json_to_yaml_text(draft).value());
  ASSERT_TRUE(longest) << longest.error();
  // Fewer than five characters can be left free, otherwise one more byte would have fitted. This
  // proves the note really reaches the limit, so the refusal of fits + 1 below marks the exact
  // edge.
  EXPECT_GT(longest->size(), kMaxSaveLine - 5);
  draft["metadata"]["annotations"]["note"] = std::string(fits + 1, 'n');
  EXPECT_EQ(save(loaded, json_to_yaml_text(draft).value()), std::unexpected(message("k8s.edit_too_large")));
}

TEST_F(KubernetesMutationTest, TheEditorOpensOnlyWhatCouldBeSavedBack) {
  Json loaded = deployment();
  const auto text = prepare_yaml_edit("prod", kWeb, loaded);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, editor_text(loaded));
  EXPECT_EQ(text->find("managedFields"), std::string::npos);
  // At five characters a byte, as in the limits test, this note alone would take 150000 characters
  // of a save's line. The editor refuses at once instead of letting the user work on a draft that
  // cannot be sent.
  loaded["metadata"]["annotations"] = {{"big", std::string(30000, 'x')}};
  EXPECT_EQ(prepare_yaml_edit("prod", kWeb, loaded), std::unexpected(message("k8s.edit_too_large")));
  // The oversized note is still in place, so this also shows that the identity is checked before
  // the size.
  loaded["metadata"].erase("uid");
  EXPECT_EQ(prepare_yaml_edit("prod", kWeb, loaded), std::unexpected(message("k8s.mutation_identity_missing")));
}

TEST_F(KubernetesMutationTest, RestartPatchesTheTemplateUnderUidAndVersion) {
  // JSON Patch applies all of its operations or none. The two tests therefore stop the restart if
  // the object was replaced or changed since it was loaded. The string ends in a comma; each case
  // adds one operation and the closing bracket.
  const std::string tests =
      R"([{"op":"test","path":"/metadata/uid","value":"u-1"},{"op":"test","path":"/metadata/resourceVersion","value":"7"},)";
  const auto line = [](std::string_view patch) {
    return wrap_kubectl_script(
        "kubectl --context='prod' patch deployments 'web' --namespace='shop' --type=json --patch='" +
        std::string(patch) + "' -o name");
  };
  Json bare = deployment();
  bare["spec"]["template"].erase("metadata");
  Json no_annotations = deployment();
  Json annotated = deployment();
  annotated["spec"]["template"]["metadata"]["annotations"] = {{"a", "b"}};
  // An "add" needs its parent to exist, so the patch starts at the deepest level that is there:
  // the template's metadata, its annotations, or the single key. Adding the whole annotations
  // object in the last case would wipe out "a": "b". In a JSON Pointer the '/' inside a key is
  // written ~1.
  const std::pair<Json, std::string> cases[] = {
      {bare,
       tests +
           R"({"op":"add","path":"/spec/template/metadata","value":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2026-03-01T08:15:30+00:00"}}}])"},
      {no_annotations,
       tests +
           R"({"op":"add","path":"/spec/template/metadata/annotations","value":{"kubectl.kubernetes.io/restartedAt":"2026-03-01T08:15:30+00:00"}}])"},
      {annotated,
       tests +
           R"({"op":"add","path":"/spec/template/metadata/annotations/kubectl.kubernetes.io~1restartedAt","value":"2026-03-01T08:15:30+00:00"}])"},
  };
  for (const auto& [loaded, patch] : cases)
    EXPECT_EQ(prepare_mutation({kWeb, "prod", std::nullopt, loaded, MutationKind::Restart}, kNow), line(patch));
}

TEST_F(KubernetesMutationTest, DeleteAndPodRestartSendPreconditions) {
  const Json pod = Json::parse(R"({"apiVersion": "v1", "kind": "Pod",
      "metadata": {"name": "web-0", "namespace": "it's", "uid": "p-1", "resourceVersion": "9",
                   "ownerReferences": [{"kind": "ReplicaSet", "name": "web-5d9", "controller": true}]}})");
  // The quote in the namespace and context needs two different treatments in one line: closed,
  // escaped and reopened for the shell in --context, and %27 in the API path.
  const ResourceRef ref{"web-0", "it's", ResourceKind::Pod, {}};
  // The preconditions make the server refuse the delete when the pod under this name is no longer
  // the one that was loaded, for instance after its controller made a new one.
  const std::string want =
      encode_kubectl_json(R"(kubectl --context='it'\''s' delete --raw='/api/v1/namespaces/it%27s/pods/web%2D0' -f -)",
                          Json::parse(R"({"apiVersion":"v1","kind":"DeleteOptions","propagationPolicy":"Background",
                      "preconditions":{"uid":"p-1","resourceVersion":"9"}})"));
  EXPECT_EQ(prepare_mutation({ref, "it's", std::nullopt, pod, MutationKind::Delete}, kNow), want);
  // Restarting a pod is the same command as deleting it: its controlling ReplicaSet creates the
  // replacement.
  EXPECT_EQ(prepare_mutation({ref, "it's", std::nullopt, pod, MutationKind::Restart}, kNow), want);
}

TEST_F(KubernetesMutationTest, RestartAvailability) {
  // An empty reason means that a restart is offered.
  struct Case {
    ResourceKind kind;
    std::string_view object;
    std::optional<std::string_view> reason;
  };
  using enum ResourceKind;
  // Values count only in their proper type: paused as the string "true" or a numeric phase is
  // ignored, and so is an empty deletionTimestamp. A StatefulSet being deleted reports that ahead
  // of its OnDelete strategy. A pod needs an owner with controller set to true and a kind, matched
  // by case, that would replace it; a Job's pod no longer qualifies once it has Succeeded or
  // Failed.
  const Case cases[] = {
      {Deployment, R"({"spec": {"paused": true, "strategy": {"type": "RollingUpdate"}}})",
       "k8s.rollout_restart_unavailable"},
      {Deployment, R"({"spec": {"paused": false, "updateStrategy": {"type": "OnDelete"}}})",
       "k8s.rollout_restart_unavailable"},
      {Deployment, R"({"spec": {"paused": "true"}})", std::nullopt},
      {Deployment, R"({})", std::nullopt},
      {DaemonSet, R"({"spec": {"updateStrategy": {"type": "RollingUpdate"}}})", std::nullopt},
      {StatefulSet,
       R"({"metadata": {"deletionTimestamp": "2026-01-01T00:00:00Z"}, "spec": {"updateStrategy": {"type": "OnDelete"}}})",
       "k8s.restart_terminating"},
      {StatefulSet, R"({"metadata": {"deletionTimestamp": ""}})", std::nullopt},
      {Service, R"({})", "k8s.operation_unsupported"},
      {ConfigMap, R"({})", "k8s.operation_unsupported"},
      {Node, R"({})", "k8s.operation_unsupported"},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "ReplicaSet", "controller": true}]}})", std::nullopt},
      {Pod,
       R"({"metadata": {"ownerReferences": [{"kind": "ReplicationController", "controller": true}]}, "status": {"phase": "Pending"}})",
       std::nullopt},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "Job", "controller": true}]}, "status": {"phase": 3}})",
       std::nullopt},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "ReplicaSet"}]}})", "k8s.pod_restart_unavailable"},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "ReplicaSet", "controller": false}]}})",
       "k8s.pod_restart_unavailable"},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "replicaset", "controller": true}]}})",
       "k8s.pod_restart_unavailable"},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "Node", "controller": true}]}})",
       "k8s.pod_restart_unavailable"},
      {Pod, R"({"metadata": {"ownerReferences": [{"kind": "CronJob", "controller": true}]}})",
       "k8s.pod_restart_unavailable"},
      {Pod,
       R"({"metadata": {"ownerReferences": [{"kind": "Job", "controller": true}]}, "status": {"phase": "Succeeded"}})",
       "k8s.pod_restart_unavailable"},
      {Pod,
       R"({"metadata": {"ownerReferences": [{"kind": "Job", "controller": true}]}, "status": {"phase": "Failed"}})",
       "k8s.pod_restart_unavailable"},
      {Pod, R"({})", "k8s.pod_restart_unavailable"},
  };
  for (const auto& c : cases) {
    const auto want = c.reason ? std::optional(message(*c.reason)) : std::nullopt;
    EXPECT_EQ(restart_unavailable_reason(c.kind, Json::parse(c.object)), want) << c.object;
  }
}

TEST_F(KubernetesMutationTest, RestartedAtTakesTheFewestFractionDigits) {
  // The fraction has 0, 3, 6 or 9 digits, the shortest group that loses nothing: 120500
  // microseconds need six, giving .120500 with its trailing zeros. The last case adds one
  // nanosecond less than a day, so the date moves on while the time ends just short of 08:15:30.
  const std::pair<Clock::duration, std::string_view> cases[] = {
      {0ns, "2026-03-01T08:15:30+00:00"},
      {std::chrono::duration_cast<Clock::duration>(250ms), "2026-03-01T08:15:30.250+00:00"},
      {std::chrono::duration_cast<Clock::duration>(1us), "2026-03-01T08:15:30.000001+00:00"},
      {std::chrono::duration_cast<Clock::duration>(120500us), "2026-03-01T08:15:30.120500+00:00"},
      {std::chrono::duration_cast<Clock::duration>(1ns), "2026-03-01T08:15:30.000000001+00:00"},
      {std::chrono::duration_cast<Clock::duration>(86399999999999ns), "2026-03-02T08:15:29.999999999+00:00"},
  };
  for (const auto& [after, text] : cases) EXPECT_EQ(restarted_at_text(kNow + after), text);
  // Leap day of 2000, a century year that is a leap year because 400 divides it.
  EXPECT_EQ(restarted_at_text(Clock::time_point(std::chrono::seconds(951782400))), "2000-02-29T00:00:00+00:00");
}

}  // namespace
}  // namespace korvane::kubernetes
