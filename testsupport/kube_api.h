#pragma once

// A small Kubernetes API server for tests: plain HTTP on 127.0.0.1, answering kubectl in
// the API's own REST/JSON form (discovery, lists with limit/continue and selectors,
// objects, pod logs, replace (409 on a stale resourceVersion), delete with DeleteOptions
// (409 when a precondition fails), JSON patch (422 when a test fails), resource metrics and
// the kubelet's summary), with a log of every request and its body.
//
//   testsupport::KubeApiServer api;
//   api.add(api.dry_run({"create", "deployment", "web", "--image=nginx", "-n", "default"}));
//   kubeconfig: api.write_kubeconfig(dir / "config", {"it's", "本番"}, "it's");

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::testsupport {

class KubeApiServer {
 public:
  using Json = nlohmann::ordered_json;

  // `kubectl` is the client the objects are made with (its `create --dry-run=client`).
  explicit KubeApiServer(std::filesystem::path kubectl = {});
  KubeApiServer(const KubeApiServer&) = delete;
  KubeApiServer& operator=(const KubeApiServer&) = delete;
  ~KubeApiServer();

  std::uint16_t port() const { return port_; }
  std::string url() const;

  // The kubectl this server was given; a folder with it to put first on PATH.
  const std::filesystem::path& kubectl() const { return kubectl_; }
  // An object as that kubectl prints it for `args` with --dry-run=client -o json.
  Json dry_run(const std::vector<std::string>& args) const;

  // Stores the object (apiVersion and kind say where) with a uid, resourceVersion,
  // managedFields and a status when it has none.
  void add(Json object);
  // `count` copies of `object` named <name>-0, <name>-1, ... in namespace `ns`.
  void add_copies(const Json& object, const std::string& ns, std::size_t count);
  void set_pod_log(const std::string& ns, const std::string& pod, std::string text);

  // metrics.k8s.io v1beta1 as a metrics server answers it: a pod's `containers` (each
  // {"name", "usage": {"cpu", "memory"}}), a node's usage; the kubelet's summary of a
  // node's filesystem through the node proxy. Without a metrics server the group answers
  // 503, as the API server does for an aggregated API with no backend.
  void set_pod_metrics(const std::string& ns, const std::string& pod, Json containers);
  void set_node_metrics(const std::string& node, Json usage);
  void set_node_summary(const std::string& node, Json fs);
  void set_metrics_served(bool on);

  // A kubeconfig whose contexts all point at this server.
  void write_kubeconfig(const std::filesystem::path& file, const std::vector<std::string>& contexts,
                        const std::string& current) const;

  // Faults of a real cluster: every later page of a listing under a new resource
  // version; the same continue token again; answers held back a while.
  void set_version_moves(bool on);
  void set_token_repeats(bool on);
  void set_delay(std::chrono::milliseconds delay);

  // "GET /api/v1/pods?limit=100" per request, in arrival order, query as sent.
  std::vector<std::string> requests() const;
  std::vector<std::string> requests_to(const std::string& prefix) const;
  // The bodies of the requests requests_to(prefix) gives, byte for byte as sent.
  std::vector<std::string> bodies_to(const std::string& prefix) const;
  // Another client's change: `edit`, when given, changes the stored object, and its
  // resourceVersion moves on.
  void touch(const std::string& group_version, const std::string& plural, const std::string& ns,
             const std::string& name, const std::function<void(Json&)>& edit = {});
  // The stored object, or null.
  Json object(const std::string& group_version, const std::string& plural, const std::string& ns,
              const std::string& name) const;
  void clear_requests();

 private:
  struct State;
  std::filesystem::path kubectl_;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
};

// Debian's kubectl 1.20, unpacked into the build folder at configure time.
std::filesystem::path debian_kubectl();

}  // namespace korvane::testsupport
