#pragma once

// A model service for tests, on 127.0.0.1 (plain HTTP, or HTTPS with a certificate the
// test made): it answers the Messages, Chat Completions and Responses endpoints (POST) and
// the model list (GET), under the bare root ("/v1/...") or any base path before it
// ("/api/paas/v4/chat/completions"). Every request gets the next reply of the script, in
// order, whatever its path; a request with none left gets a 404. Every request is kept.
//
//   testsupport::FakeProvider service;
//   service.push(testsupport::FakeReply::events({R"({"choices":[...]})", "[DONE]"}));
//   endpoint.base_url = service.url("/v1");
//   ... service.requests()[0].header("authorization")

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::testsupport {

struct FakeChunk {
  // Sent until the client goes away or the service stops: an answer without end.
  static constexpr std::uint64_t kForever = UINT64_MAX;
  std::string bytes;
  std::chrono::milliseconds delay{0};  // before the chunk is sent
  std::uint64_t times = 1;             // sent this many times in a row, each after its delay
};

struct FakeReply {
  // How the reply ends after its chunks.
  enum class End : std::uint8_t {
    Close,  // the body is complete
    Stall,  // nothing more, the connection held open until the service stops
    Cut,    // the connection dropped before the body's declared end
  };
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // "content-type" among them
  std::vector<FakeChunk> chunks;
  End end = End::Close;

  // An event stream: each text is one event's data ("data: TEXT" and a blank line).
  static FakeReply events(const std::vector<std::string>& data, std::chrono::milliseconds delay = {});
  // A whole body with its content type.
  static FakeReply body(std::uint16_t status, std::string content_type, std::string text);
};

struct RecordedRequest {
  std::string method;
  std::string path;  // with its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the first header of that name (any case).
  std::optional<std::string> header(std::string_view name) const;
};

struct FakeTls {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class FakeProvider {
 public:
  explicit FakeProvider(std::optional<FakeTls> tls = std::nullopt);
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;
  ~FakeProvider();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" (https with TLS) followed by `base_path`.
  std::string url(std::string_view base_path = "") const;

  void push(FakeReply reply);
  std::vector<RecordedRequest> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A test authority ("ca.pem" in `dir`) and a certificate for 127.0.0.1 signed by it;
// throws when openssl fails.
FakeTls make_test_certificates(const std::filesystem::path& dir);

}  // namespace korvane::testsupport
