/*
 * Serves a small in-memory Kubernetes API over HTTP on the loopback address, for kubectl and tests
 * to talk to. A request reaches the Dechunker's public port, is given a Content-Length if its body
 * was chunked, and goes on to the httplib server, whose one handler records it, waits out any set
 * delay and picks an answer by path. Objects, logs, metrics, switches and the request record live
 * in State under one mutex, shared between the server's threads and the test's calls. Objects
 * enter through add, and adding or changing one takes the next number from a common version
 * counter.
 */
#include "testsupport/kube_api.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testsupport/process.h"
#include "testsupport/wait.h"

#ifndef KORVANE_TEST_KUBECTL
// Without a path from the build, debian_kubectl returns an empty path.
#define KORVANE_TEST_KUBECTL ""
#endif

namespace korvane::testsupport {
namespace {

using Json = KubeApiServer::Json;

// One row of the table that drives discovery, path lookup and add. A kind that is not in the table
// can be neither stored nor listed.
struct ResourceType {
  std::string group_version;  // "v1", "apps/v1"
  std::string plural;
  std::string kind;
  // When false, add strips the namespace from the object, and the object is then found under an
  // empty namespace.
  bool namespaced = true;
};

// The group versions kubectl of the tool asks about, and what they serve.
const std::vector<ResourceType>& resource_types() {
  static const std::vector<ResourceType> types{
      {"v1", "pods", "Pod", true},
      {"v1", "services", "Service", true},
      {"v1", "persistentvolumeclaims", "PersistentVolumeClaim", true},
      {"v1", "nodes", "Node", false},
      {"v1", "namespaces", "Namespace", false},
      {"v1", "configmaps", "ConfigMap", true},
      {"v1", "secrets", "Secret", true},
      {"v1", "serviceaccounts", "ServiceAccount", true},
      {"v1", "persistentvolumes", "PersistentVolume", false},
      {"v1", "events", "Event", true},
      {"v1", "endpoints", "Endpoints", true},
      {"apps/v1", "deployments", "Deployment", true},
      {"apps/v1", "statefulsets", "StatefulSet", true},
      {"apps/v1", "daemonsets", "DaemonSet", true},
      {"apps/v1", "replicasets", "ReplicaSet", true},
      {"networking.k8s.io/v1", "ingresses", "Ingress", true},
      {"batch/v1", "jobs", "Job", true},
      {"batch/v1", "cronjobs", "CronJob", true},
      {"storage.k8s.io/v1", "storageclasses", "StorageClass", false},
      {"autoscaling/v2", "horizontalpodautoscalers", "HorizontalPodAutoscaler", true},
      {"policy/v1", "poddisruptionbudgets", "PodDisruptionBudget", true},
      {"discovery.k8s.io/v1", "endpointslices", "EndpointSlice", true},
  };
  return types;
}

// Used for request paths, which name the plural. The pointer leads into the static table and stays
// valid until the program ends; null means that the type is not served.
const ResourceType* type_of_plural(const std::string& group_version, const std::string& plural) {
  for (const auto& t : resource_types())
    if (t.group_version == group_version && t.plural == plural) return &t;
  return nullptr;
}

// Used for whole objects, which name their kind instead of the plural.
const ResourceType* type_of_kind(const std::string& group_version, const std::string& kind) {
  for (const auto& t : resource_types())
    if (t.group_version == group_version && t.kind == kind) return &t;
  return nullptr;
}

// The Status object in which a Kubernetes API reports a failure. The code in the body repeats the
// HTTP status, so callers pass the same number twice.
Json status(int code, const std::string& reason, const std::string& message) {
  return Json{{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", Json::object()},
              {"status", "Failure"}, {"message", message}, {"reason", reason},
              {"code", code}};
}

// A missing or non-text value reads as empty. The lookups rely on this: a cluster-wide object has
// no namespace and so compares equal to an empty one.
std::string text_at(const Json& object, const char* a, const char* b) {
  const auto outer = object.find(a);
  if (outer == object.end() || !outer->is_object()) return {};
  const auto inner = outer->find(b);
  return inner != outer->end() && inner->is_string() ? inner->get<std::string>() : std::string();
}

// Equality terms only ("a=b,c==d", "a!=b"), as the tool and kubectl send them.
bool label_match(const Json& object, const std::string& selector) {
  // Stays null for an object without labels, which then fails equality terms and passes the
  // negated ones.
  const Json* labels = nullptr;
  if (auto m = object.find("metadata"); m != object.end())
    if (auto l = m->find("labels"); l != m->end() && l->is_object()) labels = &*l;
  std::size_t pos = 0;
  while (pos <= selector.size()) {
    // Without a further comma the term runs to the end of the text, and the next position lies
    // past it, which ends the loop.
    const std::size_t end = std::min(selector.find(',', pos), selector.size());
    std::string term = selector.substr(pos, end - pos);
    pos = end + 1;
    if (term.empty()) continue;
    const bool negated = term.find("!=") != std::string::npos;
    // Finds the first of either character, so the key ends before the whole operator: "a!=b" and
    // "a==b" both give the key "a", and the value starts after the last equals sign.
    const std::size_t eq = term.find_first_of("!=");
    const std::string key = term.substr(0, eq);
    std::string value = term.substr(term.find_last_of('=') + 1);
    std::string have;
    bool present = false;
    if (labels)
      if (auto v = labels->find(key); v != labels->end() && v->is_string()) {
        present = true;
        have = v->get<std::string>();
      }
    // A bare key asks only that the label exists. A negated term fails only on a label that is
    // there with that value, so "tier!=db" also matches an object with no tier label. All terms
    // must hold.
    if (eq == std::string::npos ? !present : negated ? (present && have == value) : (!present || have != value))
      return false;
  }
  return true;
}

// Terms are joined by "and", and an empty selector matches every object. A field other than the
// three below reads as empty, so asking for a value in it matches nothing.
bool field_match(const Json& object, const std::string& selector) {
  std::size_t pos = 0;
  while (pos <= selector.size()) {
    const std::size_t end = std::min(selector.find(',', pos), selector.size());
    const std::string term = selector.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = term.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = term.substr(0, eq);
    const std::string value = term.substr(term.find_last_of('=') + 1);
    const std::string have = key == "metadata.name"        ? text_at(object, "metadata", "name")
                             : key == "metadata.namespace" ? text_at(object, "metadata", "namespace")
                             : key == "spec.nodeName"      ? text_at(object, "spec", "nodeName")
                                                           : std::string();
    if (have != value) return false;
  }
  return true;
}

// kubectl sends a chunked body with its DELETE, which httplib reads only when the request
// carries a Content-Length: this front on the server's public port rewrites each chunked
// request to one with a length and relays the answers unchanged.
class Dechunker {
 public:
  // Binds to port 0, so the kernel picks a free port, and getsockname reads back which one. The
  // acceptor starts last, when the listener is ready for it.
  explicit Dechunker(std::uint16_t backend) : backend_(backend) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the fake API server's front found no port");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  Dechunker(const Dechunker&) = delete;
  Dechunker& operator=(const Dechunker&) = delete;
  // Shutting the listener down makes accept4 fail, which ends the acceptor. It is joined before
  // the lists are touched, so no connection can be added behind the destructor's back.
  ~Dechunker() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      // Wakes the threads that are blocked in recv or send; without this the joins below could
      // wait for as long as a client keeps its connection open.
      for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
      threads = std::move(threads_);
    }
    // Joined outside the lock, on the list moved out of the member.
    for (auto& t : threads) t.join();
    // Closed only after the joins: a descriptor closed earlier could be given out again by the
    // kernel while a thread still used its number.
    for (const int fd : sockets_) ::close(fd);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Gives each client its own connection to the backend and two threads, one for each direction.
  // Ends when the listener is shut down or accept4 fails in some other way.
  void accept_all() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(backend_);
      // Held while the pair is registered and its threads are started, the same lists that the
      // destructor walks.
      std::lock_guard lock(mutex_);
      sockets_.push_back(client);
      sockets_.push_back(server);
      // The client sees its connection end. Both descriptors are already registered, so the
      // destructor closes them like the others.
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::shutdown(client, SHUT_RDWR);
        continue;
      }
      // Answers pass through untouched. When the backend ends its side, the client is told so by a
      // half-close, and the other direction is left alone.
      threads_.emplace_back([client, server] {
        pipe(server, client);
        ::shutdown(client, SHUT_WR);
      });
      // Once the client sends no more, only the sending side towards the backend is shut, so an
      // answer still under way can reach the client.
      threads_.emplace_back([client, server] {
        requests(client, server);
        ::shutdown(server, SHUT_WR);
      });
    }
  }

  // Copies until the source closes or either side fails.
  static void pipe(int from, int to) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0 || !send_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
  }

  // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
  // into a plain false, where the default would be a SIGPIPE that ends the test program.
  static bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Reads until `buffer` holds `needed` bytes from `at`, or the text `until` after `at`.
  static bool fill(int fd, std::string& buffer, std::size_t at, std::size_t needed, std::string_view until = {}) {
    // The buffer is checked before reading, as an earlier recv may have brought more than was
    // asked for. False means that the connection closed or failed first.
    for (;;) {
      if (until.empty() ? buffer.size() >= at + needed : buffer.find(until, at) != std::string::npos) return true;
      char chunk[65536];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Keeps the length, so a position found in the lowered text is also valid in the original. The
  // cast to unsigned char is needed because tolower is undefined for negative values.
  static std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Handles the requests of one kept-alive connection in turn. Bytes read beyond the current
  // request stay in the buffer and begin the next one, so each branch must erase exactly what it
  // used.
  static void requests(int client, int server) {
    std::string buffer;
    for (;;) {
      if (!fill(client, buffer, 0, 0, "\r\n\r\n")) return;
      // The four bytes of the blank line belong to the head, so every header line in it, the last
      // included, ends in CRLF as the searches below expect.
      const std::size_t head_end = buffer.find("\r\n\r\n") + 4;
      std::string head = buffer.substr(0, head_end);
      buffer.erase(0, head_end);
      const std::string low = lower(head);
      std::string body;
      if (low.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos) {
        for (;;) {
          if (!fill(client, buffer, 0, 0, "\r\n")) return;
          const std::size_t line_end = buffer.find("\r\n");
          // Chunk sizes are hexadecimal: a line "1a" announces 26 bytes. Parsing stops at the
          // first other character, so an extension after the size is ignored.
          const std::size_t size = std::stoul(buffer.substr(0, line_end), nullptr, 16);
          buffer.erase(0, line_end + 2);
          if (size == 0) {
            if (!fill(client, buffer, 0, 0, "\r\n")) return;  // no trailers from kubectl
            buffer.erase(0, buffer.find("\r\n") + 2);
            break;
          }
          // The two extra bytes are the CRLF that closes each chunk. It is waited for and erased
          // with the data but is not part of the body.
          if (!fill(client, buffer, 0, size + 2)) return;
          body += buffer.substr(0, size);
          buffer.erase(0, size + 2);
        }
        const std::size_t at = low.find("\r\ntransfer-encoding: chunked\r\n");
        // Skips the CRLF in front of the header and replaces just its text, so the line keeps its
        // own ending. This comes after the body is complete, because only then is the length
        // known.
        head.replace(at + 2, std::string_view("transfer-encoding: chunked").size(),
                     "Content-Length: " + std::to_string(body.size()));
      } else if (const std::size_t at = low.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, CRLF and colon included. stoul skips the space
        // that follows and stops at the line's end.
        const std::size_t length = std::stoul(low.substr(at + 17));
        if (!fill(client, buffer, 0, length)) return;
        body = buffer.substr(0, length);
        buffer.erase(0, length);
      }
      // A request with neither header is sent on with an empty body.
      if (!send_all(server, head) || !send_all(server, body)) return;
    }
  }

  std::uint16_t backend_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  // Guards the two lists below, which the acceptor fills and the destructor empties.
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
};

}  // namespace

// The mutex guards the data from objects down to delay. Handlers run on the server's threads while
// the test calls the setters and getters from its own, so both sides lock it.
struct KubeApiServer::State {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  // The sort order is made by add on insertion; the pages of a list are cut from it.
  std::map<std::string, std::vector<Json>> objects;  // by "<group version> <plural>", sorted ns/name
  std::map<std::string, std::string> logs;           // "<ns>/<pod>"
  std::map<std::string, Json> pod_metrics;           // "<ns>/<pod>"
  std::map<std::string, Json> node_metrics;
  std::map<std::string, Json> node_summaries;
  bool metrics_served = true;
  std::vector<std::string> requests;
  // Entry i belongs to entry i of requests, so the two are only ever appended to and cleared
  // together.
  std::vector<std::string> bodies;  // beside requests, as sent
  // Shared by all objects. It is raised before use, so the first object added gets version 1001.
  std::uint64_t version = 1000;
  std::uint64_t uid = 0;
  // Makes the pages of one listing report different resource versions, as if the collection had
  // changed between them.
  bool version_moves = false;
  // Makes a page after the first hand back the token it was asked with, so a client that follows
  // tokens blindly would never finish.
  bool token_repeats = false;
  std::chrono::milliseconds delay{0};
  std::unique_ptr<Dechunker> front;

  // Bytes that are not valid UTF-8, as a test may put into an object, are replaced in the output;
  // the default handler would throw on them.
  void respond(httplib::Response& res, int code, const Json& body) {
    res.status = code;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  }

  // Expects the mutex to be held. The recorded line is the method, a space and the target with its
  // query, which is the form that the prefix lookups compare with.
  void log(const httplib::Request& req) {
    requests.push_back(req.method + " " + req.target);
    bodies.push_back(req.body);
  }

  // An unknown group version gives an empty list, which the caller turns into a 404.
  Json discovery_resources(const std::string& group_version) const {
    Json resources = Json::array();
    for (const auto& t : resource_types())
      if (t.group_version == group_version)
        resources.push_back(Json{{"name", t.plural},
                                 {"singularName", ""},
                                 {"namespaced", t.namespaced},
                                 {"kind", t.kind},
                                 {"verbs", {"create", "delete", "get", "list", "patch", "update", "watch"}}});
    // The log subresource is not a row of the table, so it is added by hand for the core group.
    if (group_version == "v1")
      resources.push_back(
          Json{{"name", "pods/log"}, {"singularName", ""}, {"namespaced", true}, {"kind", "Pod"}, {"verbs", {"get"}}});
    return Json{
        {"kind", "APIResourceList"}, {"apiVersion", "v1"}, {"groupVersion", group_version}, {"resources", resources}};
  }

  Json group_list() const {
    Json groups = Json::array();
    std::vector<std::string> seen;
    for (const auto& t : resource_types()) {
      // The core "v1" is left out because it is announced under /api and not as a group. The rest
      // repeat in the table once per kind and are reported once.
      if (t.group_version == "v1" || std::ranges::find(seen, t.group_version) != seen.end()) continue;
      seen.push_back(t.group_version);
      // "apps/v1" splits into the group "apps" and the version "v1".
      const std::string group = t.group_version.substr(0, t.group_version.find('/'));
      const std::string number = t.group_version.substr(t.group_version.find('/') + 1);
      const Json gv{{"groupVersion", t.group_version}, {"version", number}};
      groups.push_back(Json{{"name", group}, {"versions", Json::array({gv})}, {"preferredVersion", gv}});
    }
    return Json{{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", groups}};
  }

  // Filters first and cuts the page afterwards, so offsets count matching objects only. An empty
  // namespace lists across all of them. Needs the mutex, since the matches are pointers into the
  // stored list.
  void list(const httplib::Request& req, httplib::Response& res, const ResourceType& type, const std::string& ns) {
    const auto& all = objects[type.group_version + " " + type.plural];
    std::vector<const Json*> matching;
    for (const Json& o : all) {
      if (!ns.empty() && text_at(o, "metadata", "namespace") != ns) continue;
      if (req.has_param("labelSelector") && !label_match(o, req.get_param_value("labelSelector"))) continue;
      if (req.has_param("fieldSelector") && !field_match(o, req.get_param_value("fieldSelector"))) continue;
      matching.push_back(&o);
    }
    std::size_t offset = 0;
    if (req.has_param("continue")) {
      const std::string token = req.get_param_value("continue");
      // The token is this prefix and an offset: "korvane-500" goes on at the 501st match. Other
      // tokens get the 410 that Kubernetes uses for an expired listing.
      if (!token.starts_with("korvane-")) return respond(res, 410, status(410, "Expired", "The continue token is bad"));
      offset = std::stoul(token.substr(8));
    }
    std::size_t limit = matching.size();
    if (req.has_param("limit")) limit = std::stoul(req.get_param_value("limit"));
    // A limit of zero means no limit, the same as leaving it out.
    if (limit == 0) limit = matching.size();
    Json items = Json::array();
    // An offset past the end gives an empty page and no error.
    for (std::size_t i = offset; i < matching.size() && i < offset + limit; ++i) items.push_back(*matching[i]);
    // With moving versions, a store at version 1003 reports 1003 on the first page and 1503 on the
    // page at offset 500.
    Json metadata{{"resourceVersion", std::to_string(version_moves ? version + offset : version)}};
    // Five matches with a limit of 2 give the tokens korvane-2 and korvane-4, then none, as 4 + 2
    // reaches the end. With repeating tokens, the page asked for with korvane-2 answers korvane-2
    // again.
    if (offset + limit < matching.size())
      metadata["continue"] = "korvane-" + std::to_string(token_repeats && offset > 0 ? offset : offset + limit);
    const std::string list_kind = type.kind + "List";
    respond(res, 200,
            Json{{"kind", list_kind},
                 {"apiVersion", type.group_version},
                 {"metadata", metadata},
                 {"items", std::move(items)}});
  }

  // Returns the first object with that name and namespace, or null. The pointer holds only while
  // the mutex is held and the list is neither added to nor erased from.
  Json* find(const ResourceType& type, const std::string& ns, const std::string& name) {
    for (Json& o : objects[type.group_version + " " + type.plural])
      if (text_at(o, "metadata", "name") == name && text_at(o, "metadata", "namespace") == ns) return &o;
    return nullptr;
  }

  // Records the request before the delay, so a test can see that it arrived while its answer is
  // still pending. The special paths come before the general lookup by group, plural and name,
  // which would refuse them.
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    log(req);
    const auto wait = delay;
    // Released for the sleep, so that other requests and the test's own calls are not held up by
    // it.
    lock.unlock();
    if (wait.count() > 0) std::this_thread::sleep_for(wait);  // a slow server, as the test asked
    // Held from here until the answer is built. The helpers called below therefore must not lock
    // the mutex themselves.
    lock.lock();
    // Segments of the path: /api/v1/... or /apis/<group>/<version>/...
    std::vector<std::string> parts;
    // Starts after the leading slash. A single trailing slash adds no empty segment, so "/api/"
    // and "/api" are the same path here.
    for (std::size_t pos = 1; pos < req.path.size();) {
      const std::size_t end = std::min(req.path.find('/', pos), req.path.size());
      parts.push_back(req.path.substr(pos, end - pos));  // decoded by the server
      pos = end + 1;
    }
    if (parts == std::vector<std::string>{"api"})
      return respond(
          res, 200,
          Json{{"kind", "APIVersions"},
               {"versions", {"v1"}},
               {"serverAddressByClientCIDRs", {{{"clientCIDR", "0.0.0.0/0"}, {"serverAddress", "127.0.0.1"}}}}});
    if (parts == std::vector<std::string>{"apis"}) return respond(res, 200, group_list());
    // This group is not in the resource table, so the general lookup would answer it with a 404.
    if (parts.size() >= 3 && parts[0] == "apis" && parts[1] == "metrics.k8s.io") return metrics(res, parts);
    // The path of a kubelet's summary, reached through the node's proxy:
    // /api/v1/nodes/NAME/proxy/stats/summary.
    if (parts.size() == 7 && parts[0] == "api" && parts[1] == "v1" && parts[2] == "nodes" && parts[4] == "proxy" &&
        parts[5] == "stats" && parts[6] == "summary")
      return node_summary(res, parts[3]);
    // An empty OpenAPI document: kubectl's validation skips the kinds it does not describe.
    if (parts == std::vector<std::string>{"openapi", "v2"}) {
      res.status = 200;
      res.set_content("", "application/octet-stream");
      return;
    }
    if (parts == std::vector<std::string>{"version"})
      return respond(res, 200, Json{{"major", "1"}, {"minor", "20"}, {"gitVersion", "v1.20.2"}});
    std::string group_version;
    std::size_t at = 0;
    if (parts.size() >= 2 && parts[0] == "api") {
      group_version = parts[1];
      at = 2;
    } else if (parts.size() >= 3 && parts[0] == "apis") {
      group_version = parts[1] + "/" + parts[2];
      at = 3;
    } else {
      return respond(res, 404, status(404, "NotFound", "the server could not find the requested resource"));
    }
    // What follows the group version: nothing for discovery, or a plural with an optional name and
    // subresource, with a namespace perhaps in front.
    std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(at), parts.end());
    if (rest.empty()) {
      if (discovery_resources(group_version)["resources"].empty())
        return respond(res, 404, status(404, "NotFound", "the server could not find the requested resource"));
      return respond(res, 200, discovery_resources(group_version));
    }
    std::string ns;
    // Three segments or more make "namespaces" a prefix: "namespaces/dev/pods" becomes namespace
    // "dev" and "pods". With two, as in "namespaces/dev", the path names the Namespace object
    // itself and is left as it is.
    if (rest[0] == "namespaces" && rest.size() >= 3) {
      ns = rest[1];
      rest.erase(rest.begin(), rest.begin() + 2);
    }
    const ResourceType* type = type_of_plural(group_version, rest[0]);
    if (!type || rest.size() > 3)
      return respond(res, 404, status(404, "NotFound", "the server could not find the requested resource"));
    // A collection can only be read; objects are created through add and not over HTTP.
    if (rest.size() == 1) {
      if (req.method == "GET") return list(req, res, *type, ns);
      return respond(res, 405, status(405, "MethodNotAllowed", "the server does not allow this method"));
    }
    // A namespaced object is not found by a path that leaves its namespace out, as the stored
    // namespace is never empty after add.
    Json* object = find(*type, ns, rest[1]);
    const std::string what = type->plural + " \"" + rest[1] + "\" not found";
    if (!object) return respond(res, 404, status(404, "NotFound", what));
    if (rest.size() == 3) {
      // The log of a pod is the one subresource served. The pod itself must exist, even when a log
      // was set for it.
      if (rest[2] != "log" || type->plural != "pods")
        return respond(res, 404, status(404, "NotFound", "the server could not find the requested resource"));
      return pod_log(req, res, ns, rest[1]);
    }
    if (req.method == "GET") return respond(res, 200, *object);
    if (req.method == "DELETE") return remove(req, res, *type, object);
    if (req.method == "PUT") return replace(req, res, *object);
    if (req.method == "PATCH") return json_patch(req, res, *object);
    respond(res, 405, status(405, "MethodNotAllowed", "the server does not allow this method"));
  }

  // /apis/metrics.k8s.io/v1beta1/nodes/<name>, .../namespaces/<ns>/pods/<name>
  void metrics(httplib::Response& res, const std::vector<std::string>& parts) {
    // Switched off, the whole group answers 503, as a cluster does whose metrics service is down.
    if (!metrics_served)
      return respond(res, 503,
                     status(503, "ServiceUnavailable", "the server is currently unable to handle the request"));
    const Json meta{{"creationTimestamp", "2026-01-02T03:04:05Z"}};
    const Json window{{"timestamp", "2026-01-02T03:04:00Z"}, {"window", "30s"}};
    // Only single nodes and pods are served; a path without a name has fewer segments and ends in
    // the 404 below.
    if (parts.size() == 5 && parts[2] == "v1beta1" && parts[3] == "nodes") {
      const auto found = node_metrics.find(parts[4]);
      if (found == node_metrics.end())
        return respond(res, 404, status(404, "NotFound", "nodemetrics.metrics.k8s.io \"" + parts[4] + "\" not found"));
      Json answer{{"kind", "NodeMetrics"}, {"apiVersion", "metrics.k8s.io/v1beta1"}, {"metadata", meta}};
      answer["metadata"]["name"] = parts[4];
      // Merges the timestamp and the window into the top level of the answer, beside kind and
      // metadata.
      answer.update(window);
      answer["usage"] = found->second;
      return respond(res, 200, answer);
    }
    if (parts.size() == 7 && parts[2] == "v1beta1" && parts[3] == "namespaces" && parts[5] == "pods") {
      const auto found = pod_metrics.find(parts[4] + "/" + parts[6]);
      if (found == pod_metrics.end())
        return respond(
            res, 404,
            status(404, "NotFound", "podmetrics.metrics.k8s.io \"" + parts[4] + "/" + parts[6] + "\" not found"));
      Json answer{{"kind", "PodMetrics"}, {"apiVersion", "metrics.k8s.io/v1beta1"}, {"metadata", meta}};
      answer["metadata"]["name"] = parts[6];
      answer["metadata"]["namespace"] = parts[4];
      answer.update(window);
      answer["containers"] = found->second;
      return respond(res, 200, answer);
    }
    respond(res, 404, status(404, "NotFound", "the server could not find the requested resource"));
  }

  // The stored value becomes the node's "fs" part as it is. The pod list is empty whatever pods
  // are stored.
  void node_summary(httplib::Response& res, const std::string& node) {
    const auto found = node_summaries.find(node);
    if (found == node_summaries.end())
      return respond(res, 404, status(404, "NotFound", "nodes \"" + node + "\" not found"));
    Json answer{{"node", {{"nodeName", node}, {"startTime", "2026-01-02T03:04:05Z"}, {"fs", found->second}}},
                {"pods", Json::array()}};
    respond(res, 200, answer);
  }

  // The body takes the place of the stored object as a whole, with nothing merged in. A
  // resourceVersion in the body must equal the stored one, or the answer is 409; a body without
  // one overwrites unconditionally.
  void replace(const httplib::Request& req, httplib::Response& res, Json& object) {
    // Parsing without exceptions: a malformed body comes back as a discarded value and is answered
    // below.
    Json incoming = Json::parse(req.body, nullptr, false);
    if (incoming.is_discarded() || !incoming.is_object())
      return respond(res, 422, status(422, "Invalid", "the body is not a JSON object"));
    const std::string have = text_at(object, "metadata", "resourceVersion");
    const std::string want = text_at(incoming, "metadata", "resourceVersion");
    if (!want.empty() && want != have)
      return respond(res, 409,
                     status(409, "Conflict",
                            "Operation cannot be fulfilled: the object has been modified; please apply your "
                            "changes to the latest version and try again"));
    // Stamped after the comparison, so the next writer that still holds the old version gets the
    // conflict.
    incoming["metadata"]["resourceVersion"] = std::to_string(++version);
    object = std::move(incoming);
    respond(res, 200, object);
  }

  void remove(const httplib::Request& req, httplib::Response& res, const ResourceType& type, Json* object) {
    // An empty body deletes without conditions. Otherwise each precondition given as text must
    // equal the stored value, and the first that differs refuses the deletion and leaves the
    // object in place.
    if (!req.body.empty()) {
      const Json options = Json::parse(req.body, nullptr, false);
      if (options.is_discarded() || !options.is_object())
        return respond(res, 400, status(400, "BadRequest", "the body is not DeleteOptions"));
      if (auto pre = options.find("preconditions"); pre != options.end() && pre->is_object())
        for (const char* key : {"uid", "resourceVersion"})
          if (auto want = pre->find(key);
              want != pre->end() && want->is_string() && want->get<std::string>() != text_at(*object, "metadata", key))
            return respond(
                res, 409,
                status(409, "Conflict",
                       std::string("Precondition failed: ") + key + " in precondition: " + want->get<std::string>() +
                           ", " + key + " in object meta: " + text_at(*object, "metadata", key)));
    }
    // Copied before the erase, because the pointer is no longer usable for this object afterwards
    // and the answer returns what was deleted.
    Json gone = *object;
    auto& list = objects[type.group_version + " " + type.plural];
    // Compares addresses, so exactly the element that was found goes, and the others keep their
    // order.
    std::erase_if(list, [&](const Json& o) { return &o == object; });
    respond(res, 200, gone);
  }

  void json_patch(const httplib::Request& req, httplib::Response& res, Json& object) {
    // The type must match exactly; merge patches and strategic merge patches are refused.
    if (req.get_header_value("Content-Type") != "application/json-patch+json")
      return respond(res, 415, status(415, "UnsupportedMediaType", "only JSON patches are served"));
    const Json patch = Json::parse(req.body, nullptr, false);
    if (patch.is_discarded() || !patch.is_array())
      return respond(res, 400, status(400, "BadRequest", "the body is not a JSON patch"));
    Json patched;
    try {
      // Works on a copy, so a patch that fails halfway, for example on a "test" operation, leaves
      // the stored object unchanged.
      patched = object.patch(patch);
    } catch (const Json::exception& e) {
      Json refusal = status(422, "Invalid", std::string("the patch was not applied: ") + e.what());
      refusal["details"] = {
          {"name", text_at(object, "metadata", "name")},
          {"kind", object.value("kind", "")},
          {"causes", Json::array({Json{{"message", std::string("the patch was not applied: ") + e.what()}}})}};
      return respond(res, 422, refusal);
    }
    // Set after the patch, so a "test" on resourceVersion sees the old number, and a version
    // written by the patch itself does not last.
    patched["metadata"]["resourceVersion"] = std::to_string(++version);
    object = std::move(patched);
    respond(res, 200, object);
  }

  void pod_log(const httplib::Request& req, httplib::Response& res, const std::string& ns, const std::string& pod) {
    // A pod whose log was never set has an empty one.
    std::string text = logs[ns + "/" + pod];
    if (req.has_param("tailLines")) {
      std::size_t keep = std::stoul(req.get_param_value("tailLines"));
      std::size_t pos = text.size();
      // The newline that ends the last line does not begin another, so the search starts before
      // it.
      if (!text.empty() && text.back() == '\n') --pos;
      // Steps back one newline per wanted line. For "a\nb\nc\n" and 2 lines it starts at 5, finds
      // 3 and then 1, and the text from 2 on is "b\nc\n". With fewer lines than wanted the search
      // runs out and the whole text stays.
      while (keep > 0 && pos != std::string::npos && pos > 0) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) break;
        --keep;
      }
      if (pos != std::string::npos && keep == 0) text = text.substr(pos + 1);
    }
    // Applied after the tail, so it keeps the first bytes of the chosen lines.
    if (req.has_param("limitBytes")) text = text.substr(0, std::stoul(req.get_param_value("limitBytes")));
    res.status = 200;
    res.set_content(text, "text/plain");
  }
};

// Brings the parts up from the back: the server binds and listens, and only when it runs does the
// front open the public port. A failure to get there throws.
KubeApiServer::KubeApiServer(std::filesystem::path kubectl)
    : kubectl_(kubectl.empty() ? debian_kubectl() : std::move(kubectl)), state_(std::make_unique<State>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { state_->handle(req, res); };
  state_->server.Get(R"(/.*)", handler);
  state_->server.Put(R"(/.*)", handler);
  state_->server.Delete(R"(/.*)", handler);
  state_->server.Patch(R"(/.*)", handler);
  // Bound before the thread starts, so the port is known here and the thread has only to listen.
  const int port = state_->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the fake API server found no port");
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  if (!wait_until([this] { return state_->server.is_running(); }, std::chrono::seconds(20),
                  std::chrono::milliseconds(1)))
    throw std::runtime_error("the fake API server did not start");
  state_->front = std::make_unique<Dechunker>(static_cast<std::uint16_t>(port));
  // The front's port and not the server's own, so clients that use url() pass through the
  // Dechunker.
  port_ = state_->front->port();
}

KubeApiServer::~KubeApiServer() {
  // The front goes first and drops its connections to the server. Stopping the server then makes
  // the listening call return, which the join needs.
  state_->front.reset();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string KubeApiServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Lets kubectl build an object from command-line arguments and returns it without storing it; pass
// the result to add for that. Throws when kubectl fails, with its output in the message.
KubeApiServer::Json KubeApiServer::dry_run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{kubectl_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Some generators (`run`) look the kind up on a server even for a client-side dry run.
  argv.insert(argv.end(), {"--dry-run=client", "-o", "json", "--server=" + url()});
  // The empty configuration keeps the contexts of the user's own kubeconfig out of the run.
  const RunResult run = testsupport::run(argv, std::chrono::seconds(30), {"KUBECONFIG=/dev/null"});
  if (run.exit_code != 0) throw std::runtime_error("kubectl dry run failed: " + run.output);
  return Json::parse(run.output);
}

// Fills in what a real server would set, overwriting any uid, version, creation time and managed
// fields that the object brought. Throws for a kind that is not in the table.
void KubeApiServer::add(Json object) {
  std::lock_guard lock(state_->mutex);
  const std::string group_version = object.value("apiVersion", "");
  const ResourceType* type = type_of_kind(group_version, object.value("kind", ""));
  if (!type) throw std::runtime_error("the fake API server serves no " + object.value("kind", std::string("?")));
  Json& metadata = object["metadata"];
  if (!type->namespaced) metadata.erase("namespace");
  if (type->namespaced && !metadata.contains("namespace")) metadata["namespace"] = "default";
  // The sum always has twelve digits at these counts, which is the length of a UUID's last group:
  // the first object ends in 100000000001.
  metadata["uid"] = "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++state_->uid);
  metadata["resourceVersion"] = std::to_string(++state_->version);
  metadata["creationTimestamp"] = "2026-01-02T03:04:05Z";
  metadata["managedFields"] = Json::array({Json{{"manager", "kubectl-create"},
                                                {"operation", "Update"},
                                                {"apiVersion", group_version},
                                                {"fieldsType", "FieldsV1"},
                                                {"fieldsV1", {{"f:metadata", Json::object()}}}}});
  // A status given by the test is kept. Only a missing or empty one gets the default of a healthy
  // object.
  if (!object.contains("status") || object["status"].empty()) {
    if (type->kind == "Pod")
      object["status"] = {{"phase", "Running"}};
    else if (type->kind == "Namespace")
      object["status"] = {{"phase", "Active"}};
    else
      object["status"] = Json::object();
  }
  auto& list = state_->objects[type->group_version + " " + type->plural];
  const auto key = [](const Json& o) {
    return std::pair(text_at(o, "metadata", "namespace"), text_at(o, "metadata", "name"));
  };
  // Orders by namespace and then by name, compared as text, so "web-10" comes before "web-2". A
  // second object of the same name does not replace the first but goes in behind it, where find
  // does not reach it.
  const auto where = std::ranges::upper_bound(list, key(object), {}, key);
  list.insert(where, std::move(object));
}

// Names the copies NAME-0, NAME-1 and so on. Each goes through add, which locks for itself and
// gives the copy its own uid and version; the mutex must not be held here.
void KubeApiServer::add_copies(const Json& object, const std::string& ns, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Json copy = object;
    copy["metadata"]["name"] = object["metadata"].value("name", std::string("x")) + "-" + std::to_string(i);
    copy["metadata"]["namespace"] = ns;
    add(std::move(copy));
  }
}

void KubeApiServer::set_pod_log(const std::string& ns, const std::string& pod, std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->logs[ns + "/" + pod] = std::move(text);
}

// The value is served as the "containers" of the pod's metrics, without a check of its shape. The
// pod need not be stored.
void KubeApiServer::set_pod_metrics(const std::string& ns, const std::string& pod, Json containers) {
  std::lock_guard lock(state_->mutex);
  state_->pod_metrics[ns + "/" + pod] = std::move(containers);
}

void KubeApiServer::set_node_metrics(const std::string& node, Json usage) {
  std::lock_guard lock(state_->mutex);
  state_->node_metrics[node] = std::move(usage);
}

void KubeApiServer::set_node_summary(const std::string& node, Json fs) {
  std::lock_guard lock(state_->mutex);
  state_->node_summaries[node] = std::move(fs);
}

void KubeApiServer::set_metrics_served(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->metrics_served = on;
}

// Every context leads to this one server and differs only in name. The current context is written
// as given, whether or not it is among them.
void KubeApiServer::write_kubeconfig(const std::filesystem::path& file, const std::vector<std::string>& contexts,
                                     const std::string& current) const {
  Json config{{"apiVersion", "v1"}, {"kind", "Config"}, {"current-context", current}};
  config["clusters"] = Json::array({Json{{"name", "fake"}, {"cluster", {{"server", url()}}}}});
  config["users"] = Json::array({Json{{"name", "tester"}, {"user", {{"token", "not-a-secret"}}}}});
  config["contexts"] = Json::array();
  for (const auto& name : contexts)
    config["contexts"].push_back(Json{{"name", name}, {"context", {{"cluster", "fake"}, {"user", "tester"}}}});
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << config.dump(2);  // kubeconfig is YAML, and JSON is YAML
}

void KubeApiServer::set_version_moves(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->version_moves = on;
}

void KubeApiServer::set_token_repeats(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->token_repeats = on;
}

// A request reads the delay on arrival, so one that is already waiting keeps the old value.
void KubeApiServer::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->delay = delay;
}

std::vector<std::string> KubeApiServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// The prefix starts with the method, as in "GET /api/v1/pods". Takes no lock here because
// requests() takes it, and the mutex cannot be locked twice by one thread.
std::vector<std::string> KubeApiServer::requests_to(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& r : requests())
    if (r.starts_with(prefix)) out.push_back(r);
  return out;
}

// Reads both lists under one lock, so that the indexes still belong together.
std::vector<std::string> KubeApiServer::bodies_to(const std::string& prefix) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < state_->requests.size(); ++i)
    if (state_->requests[i].starts_with(prefix)) out.push_back(state_->bodies[i]);
  return out;
}

// Returns a copy, so the test can keep it while requests go on changing the store. Null JSON means
// an unknown type or no such object.
KubeApiServer::Json KubeApiServer::object(const std::string& group_version, const std::string& plural,
                                          const std::string& ns, const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  const ResourceType* type = type_of_plural(group_version, plural);
  const Json* found = type ? state_->find(*type, ns, name) : nullptr;
  return found ? *found : Json();
}

// Stands in for a change by another client: the new version makes a later PUT or DELETE that names
// the old one fail with 409. An unknown object is ignored.
void KubeApiServer::touch(const std::string& group_version, const std::string& plural, const std::string& ns,
                          const std::string& name, const std::function<void(Json&)>& edit) {
  std::lock_guard lock(state_->mutex);
  const ResourceType* type = type_of_plural(group_version, plural);
  Json* found = type ? state_->find(*type, ns, name) : nullptr;
  if (!found) return;
  // Optional, as a bare version change is enough for a conflict. It runs with the mutex held, so
  // it must not call this server's methods.
  if (edit) edit(*found);
  (*found)["metadata"]["resourceVersion"] = std::to_string(++state_->version);
}

void KubeApiServer::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  state_->bodies.clear();
}

std::filesystem::path debian_kubectl() {
  return KORVANE_TEST_KUBECTL;
}

}  // namespace korvane::testsupport
