// The query layer against real peers: our SSH transport on a loopback sshd, the host's
// dash, gzip and base64, Debian's kubectl, and the fake API server it talks to.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <mutex>

#include "base/executor.h"
#include "i18n/lookup.h"
#include "kubernetes/commands.h"
#include "kubernetes/listing.h"
#include "kubernetes/mutation.h"
#include "kubernetes/yaml.h"
#include "kubernetes/query.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/kube_api.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::KubeApiServer;

// Spelled out instead of looked up, so the tests also pin the English wording. It serves both as a
// query error's message and as a listing's error.
const std::string kIncomplete =
    "The response is incomplete or exceeds the SSH query limit of 1 MB. Narrow the scope and retry.";

// A host whose PATH holds only the programs given (the wrapper adds two empty folders).
struct KubeHost {
  // Builds the host from the bottom up: program links first, then the kubeconfig, then an sshd
  // whose sessions get that PATH, and last an engine connected to it. The constructor returns
  // after the engine reports Running or the wait of 60 seconds has failed the test. The first
  // context given becomes the current one.
  explicit KubeHost(const std::vector<std::string>& programs, std::vector<std::string> contexts = {"it's", "本番"})
      : dir("korvane-kube") {
    // Error texts follow the current locale, and the tests compare them with English literals.
    i18n::set_current_locale_value(i18n::Locale::En);
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    // The wrapped command line calls sh by name, so dash has to be linked under that name to be
    // the shell that runs it.
    fs::create_symlink(*testsupport::find_program("dash"), bin / "sh");
    fs::create_symlink(api.kubectl(), bin / "kubectl");
    for (const auto& p : programs) fs::create_symlink(*testsupport::find_program(p), bin / p);
    api.write_kubeconfig(dir.path() / "kube" / "config", contexts, contexts.front());
    testsupport::SshdOptions options;
    // The wrapper only appends to PATH, so a program left out of bin is not found by its command
    // -v test. This is how a host without gzip is made.
    options.extra_config.push_back("SetEnv PATH=" + bin.string() + " KUBECONFIG=" +
                                   (dir.path() / "kube" / "config").string() + " HOME=" + dir.path().string());
    server = std::make_unique<testsupport::SshdServer>(std::move(options));
    world.trust(*server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key)));
    EXPECT_TRUE(terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s));
  }
  // Closing is started and the session threads are awaited while the members still exist, since
  // those threads may still use the task queue and the connection.
  ~KubeHost() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s));
  }

  // The UI's loop as the test runs it: posted tasks, drained while pumping.
  terminal::PostTask poster() {
    // The returned function holds a pointer to this host, so it must not be called after the host
    // is gone.
    return [this](std::function<void()> task) { post(std::move(task)); };
  }
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    // The task is stamped with the present time, so it is due at the next pump. Posting only
    // queues it; it runs on the thread that pumps.
    timers.emplace_back(std::chrono::steady_clock::now(), std::move(task));
  }
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    return terminal::testing::pump_until(
        *engine,
        [&] {
          // Due tasks run before the condition is tested, so an answer delivered by a task ends
          // the wait in the same round.
          run_due();
          return done();
        },
        limit);
  }
  // Moves the due tasks out under the lock and runs them after releasing it. A task that posts
  // another one would otherwise lock the same mutex twice on one thread and hang. Tasks posted
  // meanwhile wait for the next round.
  void run_due() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex);
      const auto now = std::chrono::steady_clock::now();
      for (auto it = timers.begin(); it != timers.end();) {
        if (it->first <= now) {
          due.push_back(std::move(it->second));
          // erase returns the element after the removed one, so only the other branch steps
          // forward.
          it = timers.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& task : due) task();
  }

  SendExec lookup() {
    return [this](std::string command) { return terminal::request_remote_exec(*engine, std::move(command)); };
  }

  // Makes the asynchronous query look like a plain call: it sends the command, pumps until the
  // callback has filled got, and returns that. The text comes back undecoded, so tests can look at
  // the raw reply and its cut flag first.
  QueryRun run(std::string command) {
    std::optional<QueryRun> got;
    run_kubectl_query(lookup(), poster(), std::move(command), [&](QueryRun r) { got = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return got.has_value(); }));
    return got ? std::move(*got) : std::unexpected(std::string("no answer"));
  }

  // Fetches a whole listing and waits up to 120 seconds, twice the usual limit, as one listing may
  // take several queries. When pages is given, it receives the item count of each batch in order
  // of arrival.
  ListingResult list(ListScope scope, std::vector<std::size_t>* pages = nullptr) {
    std::optional<ListingResult> got;
    auto hooks = engine_listing_hooks(lookup(), poster());
    auto handle = fetch_resource_list(
        hooks, std::move(scope), std::nullopt,
        [pages](const std::vector<Json>& items) {
          if (pages) pages->push_back(items.size());
          return true;
        },
        [&](ListingResult r) { got = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return got.has_value(); }, 120s));
    return got ? std::move(*got) : std::unexpected(std::string("no answer"));
  }

  // Members are destroyed in reverse order: the engine goes before the server it talks to, and the
  // folder with the linked programs goes last.
  testsupport::TempDir dir;
  KubeApiServer api;
  std::unique_ptr<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
  // Guards timers, which is filled through post and emptied by run_due.
  std::mutex mutex;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> timers;
};

// The two sets differ in gzip alone. The wrapper compresses only when it finds both gzip and
// base64, so the second set takes the uncompressed branch although base64 is there.
const std::vector<std::string> kCompressing{"gzip", "base64", "head", "tr"};
const std::vector<std::string> kPlain{"base64", "head", "tr"};

TEST(KubernetesPeer, TheTransportKeepsEveryByte) {
  KubeHost host(kCompressing);
  // Each part means something to a shell, to printf or to a byte filter: quotes, backslash,
  // dollar, backticks, percent directives, a tab, a newline, control bytes and multi-byte
  // characters. There is no newline at the end, so the comparison also shows that the trailer's
  // own newline is removed.
  const std::string text = "it's 本番 \\ \" $HOME `id` %b %s\t'\n\x01\x7f end";
  const auto run = host.run(wrap_kubectl_script("printf '%s' " + single_quote(text)));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(decode_query_output(run->text), text);
}

TEST(KubernetesPeer, AMebibyteCutIsIncomplete) {
  // Both branches of the wrapper have to notice the cut, each in its own way: the plain text loses
  // its exit marker, while the compressed stream stops before its end.
  for (const auto& programs : {kCompressing, kPlain}) {
    KubeHost host(programs);
    // Random bytes do not compress, so both forms pass the transport's cap.
    const auto run = host.run(wrap_kubectl_query("head -c 1500000 /dev/urandom | base64"));
    ASSERT_TRUE(run) << run.error();
    // A cut reply still arrives as a successful run with the flag set; it becomes an error only
    // when it is decoded.
    EXPECT_TRUE(run->cut);
    EXPECT_GE(run->text.size(), kTransportCap - 8);
    EXPECT_EQ(decode_query_output(run->text), std::unexpected(QueryError(query_error::Message{kIncomplete})));
  }
}

TEST(KubernetesPeer, ContextsOfTheHostsKubeconfig) {
  KubeHost host(kCompressing);
  const auto run = host.run(wrap_kubectl_script(
      "kubectl config current-context && printf '\\n__KORVANE_CONTEXTS__\\n' && kubectl config get-contexts -o name"));
  ASSERT_TRUE(run) << run.error();
  // The blank line comes from the two newlines that meet there: the one ending the current
  // context's name and the one that starts the printf text.
  EXPECT_EQ(decode_query_output(run->text), "it's\n\n__KORVANE_CONTEXTS__\nit's\n本番\n");
}

class Listings : public ::testing::TestWithParam<bool> {};

TEST_P(Listings, PodsPageByPage) {
  KubeHost host(GetParam() ? kCompressing : kPlain);
  host.api.add_copies(host.api.dry_run({"run", "web", "--image=nginx", "--labels=app=web"}), "default", 230);
  // These 20 pods lack the app=web label and lie in another namespace. The scope names no
  // namespace, so the selector alone keeps them out of the 230.
  host.api.add_copies(host.api.dry_run({"run", "db", "--image=postgres"}), "data", 20);
  std::vector<std::size_t> pages;
  const auto items = host.list(ListScope{"本番", std::nullopt, "app=web", std::nullopt, ResourceKind::Pod}, &pages);
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 230U);
  // With 100 items to a page, 230 pods give two full pages and a rest of 30.
  EXPECT_EQ(pages, (std::vector<std::size_t>{100, 100, 30}));
  EXPECT_FALSE((*items)[0]["metadata"].contains("managedFields"));
  // The selector and limit are repeated on each request, and the token names the place reached so
  // far: korvane-100 after the first page, korvane-200 after the second.
  EXPECT_EQ(
      host.api.requests_to("GET /api/v1/pods"),
      (std::vector<std::string>{"GET /api/v1/pods?labelSelector=app%3Dweb&limit=100&timeout=8s",
                                "GET /api/v1/pods?continue=korvane-100&labelSelector=app%3Dweb&limit=100&timeout=8s",
                                "GET /api/v1/pods?continue=korvane-200&labelSelector=app%3Dweb&limit=100&timeout=8s"}));
}

// Bool supplies false and true, so the listing runs once on a host without gzip and once on a host
// with it.
INSTANTIATE_TEST_SUITE_P(GzipOrNot, Listings, ::testing::Bool());

TEST(KubernetesPeer, APlainPageOverAMebibyteIsAskedForInHalves) {
  KubeHost host(kPlain);
  auto pod = host.api.dry_run({"run", "big", "--image=nginx"});
  // A hundred pods with a note of 12,000 bytes come to at least 1,200,000 bytes, more than the
  // 1,048,576 the transport carries. Fifty come to about 600,000 plus their other fields, which
  // fits.
  pod["metadata"]["annotations"]["note"] = std::string(12000, 'n');
  host.api.add_copies(pod, "default", 120);
  const auto items = host.list(ListScope{"it's", "default", std::nullopt, std::nullopt, ResourceKind::Pod});
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 120U);
  // The page that failed is asked for again from the start with half the limit. The smaller limit
  // then stays for the rest, so 120 pods arrive as 50, 50 and 20.
  EXPECT_EQ(host.api.requests_to("GET /api/v1/namespaces/default/pods"),
            (std::vector<std::string>{"GET /api/v1/namespaces/default/pods?limit=100&timeout=8s",
                                      "GET /api/v1/namespaces/default/pods?limit=50&timeout=8s",
                                      "GET /api/v1/namespaces/default/pods?continue=korvane-50&limit=50&timeout=8s",
                                      "GET /api/v1/namespaces/default/pods?continue=korvane-100&limit=50&timeout=8s"}));
}

TEST(KubernetesPeer, OverSixteenMebibytesDecodedIsAskedForInHalves) {
  KubeHost host(kCompressing);
  auto map = host.api.dry_run({"create", "deployment", "web", "--image=nginx"});
  // A run of one letter compresses well enough to pass the transport, so here the decoded size is
  // what fails: 100 times 200,000 is 20,000,000 bytes against a cap of 16,777,216. Half of that
  // fits, and the second listing of 50 ends the job.
  map["metadata"]["annotations"]["note"] = std::string(200000, 'a');
  host.api.add_copies(map, "default", 100);
  const auto items = host.list(ListScope{"it's", std::nullopt, std::nullopt, std::nullopt, ResourceKind::Deployment});
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 100U);
  EXPECT_EQ(host.api.requests_to("GET /apis/apps/v1/deployments"),
            (std::vector<std::string>{"GET /apis/apps/v1/deployments?limit=100&timeout=8s",
                                      "GET /apis/apps/v1/deployments?limit=50&timeout=8s",
                                      "GET /apis/apps/v1/deployments?continue=korvane-50&limit=50&timeout=8s"}));
}

TEST(KubernetesPeer, ConfigMapsAndSecretsListTheirMetadataInChunks) {
  KubeHost host(kCompressing);
  host.api.add_copies(host.api.dry_run({"create", "configmap", "settings", "--from-literal=key=value"}), "default",
                      150);
  host.api.add(host.api.dry_run({"create", "secret", "generic", "token", "--from-literal=password=hunter2"}));
  const auto maps = host.list(ListScope{"it's", "default", std::nullopt, std::nullopt, ResourceKind::ConfigMap});
  ASSERT_TRUE(maps) << maps.error();
  EXPECT_EQ(maps->size(), 150U);
  // Comparing with an object built from the item's own metadata proves that the item has no other
  // key, so the config map's data is not in the listing.
  EXPECT_EQ((*maps)[0], (Json{{"metadata", (*maps)[0]["metadata"]}}));
  // 150 items at 100 to a page need two requests.
  EXPECT_EQ(host.api.requests_to("GET /api/v1/namespaces/default/configmaps").size(), 2U);

  const auto secrets = host.list(ListScope{"it's", std::nullopt, std::nullopt, std::nullopt, ResourceKind::Secret});
  ASSERT_TRUE(secrets) << secrets.error();
  ASSERT_EQ(secrets->size(), 1U);
  EXPECT_EQ((*secrets)[0].dump().find("hunter2"), std::string::npos);
}

TEST(KubernetesPeer, AMovingVersionOrARepeatedTokenIsIncomplete) {
  KubeHost host(kCompressing);
  // 250 pods need more than one page, and both faults show only between pages.
  host.api.add_copies(host.api.dry_run({"run", "web", "--image=nginx"}), "default", 250);
  const ListScope scope{"it's", std::nullopt, std::nullopt, std::nullopt, ResourceKind::Pod};
  host.api.set_version_moves(true);
  EXPECT_EQ(host.list(scope), std::unexpected(kIncomplete));
  // The first fault is switched off before the second is switched on, so each failure has a single
  // cause.
  host.api.set_version_moves(false);
  host.api.set_token_repeats(true);
  EXPECT_EQ(host.list(scope), std::unexpected(kIncomplete));
}

// kubectl validates a replaced object against the server's OpenAPI schema unless told not
// to; this server publishes none.
TEST(KubernetesPeer, ReplaceAndDeleteByRawPath) {
  KubeHost host(kCompressing);
  host.api.add(host.api.dry_run({"create", "configmap", "settings", "--from-literal=key=value"}));
  const std::string path = "/api/v1/namespaces/default/configmaps/settings";
  const ResourceRef ref{"settings", "default", ResourceKind::ConfigMap, {}};
  auto got = host.run(wrap_kubectl_query(resource_command("it's", ref, "get", "-o json")));
  ASSERT_TRUE(got) << got.error();
  // The object keeps the resourceVersion it was read with, and the server checks the replacement
  // against it. The first replace changes the stored version, so sending the same object again
  // must fail.
  auto object = Json::parse(*decode_query_output(got->text));
  object["data"]["key"] = "changed";
  const auto replaced = host.run(encode_kubectl_json(
      kubectl_context_prefix("it's") + " replace --raw=" + single_quote(path) + " --validate=false -f -", object));
  ASSERT_TRUE(replaced) << replaced.error();
  ASSERT_TRUE(decode_query_output(replaced->text)) << replaced->text;
  // The same version again is refused, as a real server does.
  const auto stale = decode_query_output(
      host.run(encode_kubectl_json(
                   kubectl_context_prefix("it's") + " replace --raw=" + single_quote(path) + " --validate=false -f -",
                   object))
          ->text);
  EXPECT_FALSE(stale);
  const auto deleted =
      host.run(wrap_kubectl_query(kubectl_context_prefix("it's") + " delete --raw=" + single_quote(path)));
  ASSERT_TRUE(deleted && decode_query_output(deleted->text));
  // Two PUT requests show that the stale replace reached the server and was refused there, not
  // stopped by kubectl.
  EXPECT_EQ(host.api.requests_to("PUT " + path + "?").size(), 2U);
  EXPECT_EQ(host.api.requests_to("DELETE " + path + "?").size(), 1U);
}

// The guarded changes as the details view sends them, against the server's own refusals.
struct Guarded {
  // Stores a deployment and a pod in the shop namespace before any test body runs. The pod carries
  // an owner reference that names a ReplicaSet as its controller.
  Guarded() : host(kCompressing) {
    auto deployment = host.api.dry_run({"create", "deployment", "web", "--image=nginx", "-n", "shop"});
    host.api.add(deployment);
    auto pod_json = host.api.dry_run({"run", "web-0", "--image=nginx", "-n", "shop"});
    pod_json["metadata"]["ownerReferences"] = Json::parse(R"([{"apiVersion": "apps/v1", "kind": "ReplicaSet",
        "name": "web-5d9", "uid": "r-1", "controller": true}])");
    host.api.add(pod_json);
  }
  Json read(const ResourceRef& ref) {
    const auto got = host.run(wrap_kubectl_query(resource_command("本番", ref, "get", "-o json")));
    EXPECT_TRUE(got);
    // A reply that decodes to an error is parsed as "null", so the caller gets a null object
    // instead of a parse exception.
    return Json::parse(decode_query_output(got->text).value_or("null"));
  }
  // Prepares the change from the object as it was loaded, then runs the resulting line and decodes
  // its outcome. A change stopped during preparation comes back with the prefix "refused: ", which
  // sets it apart from a refusal by the server.
  std::expected<std::string, std::string> send(MutationKind kind, const ResourceRef& ref, const Json& loaded,
                                               std::optional<std::string> draft = std::nullopt) {
    auto line = prepare_mutation({ref, "本番", std::move(draft), loaded, kind}, std::chrono::system_clock::now());
    if (!line) return std::unexpected("refused: " + line.error());
    return mutation_outcome(host.run(*line));
  }
  KubeHost host;
  const ResourceRef web{"web", "shop", ResourceKind::Deployment, {}};
  const ResourceRef pod{"web-0", "shop", ResourceKind::Pod, {}};
};

TEST(KubernetesPeer, ASaveReplacesUnderTheLoadedVersionAndAStaleOneConflicts) {
  Guarded g;
  const Json loaded = g.read(g.web);
  Json draft = strip_for_edit(loaded);
  draft["spec"]["replicas"] = 4;
  // The note has to survive YAML, JSON and the shell, so it holds characters that are special in
  // each of them.
  const std::string note = "it's $HOME `id` \\n \"q\" 本番";
  draft["metadata"]["annotations"] = {{"note", note}};
  const auto saved = g.send(MutationKind::Save, g.web, loaded, json_to_yaml_text(draft).value());
  ASSERT_TRUE(saved) << saved.error();
  const std::string path = "/apis/apps/v1/namespaces/shop/deployments/web";
  const auto bodies = g.host.api.bodies_to("PUT " + path);
  ASSERT_EQ(bodies.size(), 1U);
  // The draft went out as YAML and arrives as JSON; equality means the conversion lost or added
  // nothing.
  EXPECT_EQ(Json::parse(bodies[0]), draft);
  EXPECT_NE(bodies[0].find(R"("note":"it's $HOME `id` \\n \"q\" 本番")"), std::string::npos) << bodies[0];
  const Json stored = g.host.api.object("apps/v1", "deployments", "shop", "web");
  EXPECT_EQ(stored["spec"]["replicas"], 4);
  EXPECT_EQ(stored["metadata"]["annotations"]["note"], note);

  // The draft of the version before the save: the server's conflict comes back as the failure.
  draft["spec"]["replicas"] = 5;
  // loaded is still the object from before the first save, so its version is out of date by now.
  const auto stale = g.send(MutationKind::Save, g.web, loaded, json_to_yaml_text(draft).value());
  ASSERT_FALSE(stale);
  EXPECT_NE(stale.error().find("the object has been modified"), std::string::npos) << stale.error();
  // The replica count stays at 4 from the first save, so the conflicting 5 was not stored.
  EXPECT_EQ(g.host.api.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 4);
}

TEST(KubernetesPeer, ARestartStampsTheTemplateOnlyWhileUidAndVersionHold) {
  Guarded g;
  const Json loaded = g.read(g.web);
  const auto restarted = g.send(MutationKind::Restart, g.web, loaded);
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_EQ(*restarted, "deployment.apps/web\n");
  const Json stored = g.host.api.object("apps/v1", "deployments", "shop", "web");
  const std::string at =
      stored["spec"]["template"]["metadata"]["annotations"].value("kubectl.kubernetes.io/restartedAt", "");
  EXPECT_TRUE(at.ends_with("+00:00")) << stored.dump();
  ASSERT_EQ(g.host.api.requests_to("PATCH /apis/apps/v1/namespaces/shop/deployments/web").size(), 1U);

  // The first restart changed the stored object, so the version in loaded no longer holds and the
  // same request must now fail.
  const auto stale = g.send(MutationKind::Restart, g.web, loaded);
  ASSERT_FALSE(stale);
  EXPECT_NE(stale.error().find("the patch was not applied"), std::string::npos) << stale.error();
  // The whole object is compared, so even a new restart time would be noticed.
  EXPECT_EQ(g.host.api.object("apps/v1", "deployments", "shop", "web"), stored);
}

TEST(KubernetesPeer, ADeleteNeedsTheLoadedUidAndVersion) {
  Guarded g;
  const Json loaded = g.read(g.pod);
  Json replaced = loaded;
  // Only the uid differs here and only the version below, so each of the two conditions is tested
  // alone.
  replaced["metadata"]["uid"] = "another";
  EXPECT_FALSE(g.send(MutationKind::Delete, g.pod, replaced));
  Json older = loaded;
  older["metadata"]["resourceVersion"] = "1";
  // Restarting a pod goes out as a DELETE, which is why this refusal and the later success count
  // among the delete bodies.
  const auto stale = g.send(MutationKind::Restart, g.pod, older);
  ASSERT_FALSE(stale);
  EXPECT_NE(stale.error().find("Precondition failed"), std::string::npos) << stale.error();
  EXPECT_FALSE(g.host.api.object("v1", "pods", "shop", "web-0").is_null());

  const auto deleted = g.send(MutationKind::Restart, g.pod, loaded);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_TRUE(g.host.api.object("v1", "pods", "shop", "web-0").is_null());
  const auto bodies = g.host.api.bodies_to("DELETE /api/v1/namespaces/shop/pods/web-0");
  // The two refused attempts reached the server as well. The third body, at index 2, belongs to
  // the one that succeeded, and it must carry both the uid and the version that were loaded.
  ASSERT_EQ(bodies.size(), 3U);
  EXPECT_EQ(Json::parse(bodies[2])["preconditions"],
            (Json{{"uid", loaded["metadata"]["uid"]}, {"resourceVersion", loaded["metadata"]["resourceVersion"]}}));
}

}  // namespace
}  // namespace korvane::kubernetes
