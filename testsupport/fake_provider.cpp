#include "testsupport/fake_provider.h"

#include <httplib.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testsupport/process.h"
#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The endpoints a model service answers, under any base path.
bool is_endpoint(const std::string& method, std::string_view path) {
  if (const auto query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (method == "GET") return ends_with(path, "/models");
  return ends_with(path, "/messages") || ends_with(path, "/chat/completions") || ends_with(path, "/responses");
}

}  // namespace

FakeReply FakeReply::events(const std::vector<std::string>& data, std::chrono::milliseconds delay) {
  FakeReply reply;
  reply.headers.emplace_back("content-type", "text/event-stream");
  for (const auto& d : data) reply.chunks.push_back({"data: " + d + "\n\n", delay});
  return reply;
}

FakeReply FakeReply::body(std::uint16_t status, std::string content_type, std::string text) {
  FakeReply reply;
  reply.status = status;
  reply.headers.emplace_back("content-type", std::move(content_type));
  reply.chunks.push_back({std::move(text), {}});
  return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

struct FakeProvider::State {
  std::mutex mutex;
  std::deque<FakeReply> replies;
  std::vector<RecordedRequest> requests;
  std::atomic<bool> stopping{false};
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::uint16_t port = 0;
  bool tls = false;

  // The reply's scripted delay, slept in short steps so that a stopping service is not held up.
  bool pause(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded{req.method, req.target, {}, req.body};
    for (const auto& [n, v] : req.headers) recorded.headers.emplace_back(n, v);
    std::optional<FakeReply> reply;
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(recorded));
      if (is_endpoint(req.method, req.path) && !replies.empty()) {
        reply = std::move(replies.front());
        replies.pop_front();
      }
    }
    if (!reply) {
      res.status = 404;
      res.set_content(R"({"error":{"type":"not_found_error","message":"no reply for this request"}})",
                      "application/json");
      return;
    }
    send(std::move(*reply), res);
  }

  void send(FakeReply reply, httplib::Response& res) {
    res.status = reply.status;
    std::string content_type = "application/octet-stream";
    for (const auto& [n, v] : reply.headers) {
      if (iequals(n, "content-type"))
        content_type = v;
      else
        res.set_header(n, v);
    }
    const bool plain = reply.end == FakeReply::End::Close &&
                       std::all_of(reply.chunks.begin(), reply.chunks.end(),
                                   [](const FakeChunk& c) { return c.delay.count() == 0 && c.times == 1; });
    if (plain) {
      std::string body;
      for (const auto& c : reply.chunks) body += c.bytes;
      res.set_content(body, content_type);
      return;
    }
    auto script = std::make_shared<FakeReply>(std::move(reply));
    res.set_chunked_content_provider(content_type, [this, script](std::size_t, httplib::DataSink& sink) {
      for (const auto& c : script->chunks)
        for (std::uint64_t n = 0; n < c.times; ++n) {
          if (!pause(c.delay)) return false;
          if (!c.bytes.empty() && !sink.write(c.bytes.data(), c.bytes.size())) return false;
        }
      if (script->end == FakeReply::End::Stall) {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a stall lasts until the stop
        return false;
      }
      if (script->end == FakeReply::End::Cut) return false;
      sink.done();
      return true;
    });
  }
};

FakeProvider::FakeProvider(std::optional<FakeTls> tls) : state_(std::make_shared<State>()) {
  auto& s = *state_;
  s.tls = tls.has_value();
  if (tls)
    s.server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
  else
    s.server = std::make_unique<httplib::Server>();
  if (!s.server->is_valid()) throw std::runtime_error("the fake model service could not load its certificate");
  const auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
    state->answer(req, res);
  };
  s.server->Get(".*", handler);
  s.server->Post(".*", handler);
  const int port = s.server->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("the fake model service could not bind");
  s.port = static_cast<std::uint16_t>(port);
  s.thread = std::thread([server = s.server.get()] { server->listen_after_bind(); });
  if (!wait_until([&] { return s.server->is_running(); }, std::chrono::seconds(20), std::chrono::milliseconds(1)))
    throw std::runtime_error("the fake model service did not start");
}

FakeProvider::~FakeProvider() {
  state_->stopping = true;
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t FakeProvider::port() const {
  return state_->port;
}

std::string FakeProvider::url(std::string_view base_path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) +
         std::string(base_path);
}

void FakeProvider::push(FakeReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->replies.push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

FakeTls make_test_certificates(const std::filesystem::path& dir) {
  using namespace std::chrono_literals;
  const auto p = [&](const char* f) { return (dir / f).string(); };
  const auto openssl = [](std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    const auto r = run(args, 30s);
    if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.output);
  };
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("ca.key"),
           "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Korvane test authority"});
  std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\n";
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("server.key"), "-out",
           p("server.csr"), "-subj", "/CN=127.0.0.1"});
  openssl({"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial", "-out",
           p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
  return {dir / "server.pem", dir / "server.key"};
}

}  // namespace korvane::testsupport
