#include "assistant/responses.h"

namespace korvane::assistant {
namespace {

class StubresponsesDecoder final : public StreamDecoder {
 public:
  DecodedEvents feed(const SseEvent&) override { return std::vector<ProviderEvent>{}; }
  bool is_done() const override { return false; }
  std::optional<Json> finish() override { return std::nullopt; }
};

}  // namespace

ProviderRequest build_responses_request(const ProviderEndpoint& endpoint, const RequestInput&) {
  return {.url = join_endpoint_url(endpoint.base_url, api_path(endpoint.protocol)), .headers = {}, .body = "{}"};
}

std::unique_ptr<StreamDecoder> make_responses_decoder() {
  return std::make_unique<StubresponsesDecoder>();
}

}  // namespace korvane::assistant
