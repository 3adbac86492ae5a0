#pragma once

// The Responses protocol ("openai_responses"): the whole conversation goes with every
// request (nothing is stored on the service's side), and the reader keeps no raw record.

#include <memory>

#include "assistant/endpoint.h"
#include "assistant/protocol.h"
#include "assistant/provider.h"
#include "assistant/sse.h"

namespace korvane::assistant {

ProviderRequest build_responses_request(const ProviderEndpoint& endpoint, const RequestInput& input);
std::unique_ptr<StreamDecoder> make_responses_decoder();

}  // namespace korvane::assistant
