#include "testsupport/fake_provider.h"

namespace korvane::testsupport {

struct FakeProvider::State {};

FakeReply FakeReply::events(const std::vector<std::string>&, std::chrono::milliseconds) {
  return {};
}
FakeReply FakeReply::body(std::uint16_t status, std::string, std::string) {
  FakeReply r;
  r.status = status;
  return r;
}
std::optional<std::string> RecordedRequest::header(std::string_view) const {
  return std::nullopt;
}
FakeProvider::FakeProvider(std::optional<FakeTls>) : state_(std::make_shared<State>()) {}
FakeProvider::~FakeProvider() = default;
std::uint16_t FakeProvider::port() const {
  return 0;
}
std::string FakeProvider::url(std::string_view base_path) const {
  return "http://127.0.0.1:0" + std::string(base_path);
}
void FakeProvider::push(FakeReply) {}
std::vector<RecordedRequest> FakeProvider::requests() const {
  return {};
}
FakeTls make_test_certificates(const std::filesystem::path& dir) {
  return {dir / "server.pem", dir / "server.key"};
}

}  // namespace korvane::testsupport
