#pragma once

// The Messages protocol ("anthropic"): the request of one step, and the reader of its
// streamed answer, which also rebuilds the answer's content blocks so that a later request
// to the same source can send them back unchanged.

#include <memory>

#include "assistant/endpoint.h"
#include "assistant/protocol.h"
#include "assistant/provider.h"
#include "assistant/sse.h"

namespace korvane::assistant {

ProviderRequest build_messages_request(const ProviderEndpoint& endpoint, const RequestInput& input);
std::unique_ptr<StreamDecoder> make_messages_decoder();

}  // namespace korvane::assistant
