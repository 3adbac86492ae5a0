#pragma once

// Chat Completions ("openai"): the request of one step, and the reader of its streamed
// answer, which keeps the whole reasoning text for thinking models that want it back
// during a tool loop.

#include <memory>

#include "assistant/endpoint.h"
#include "assistant/protocol.h"
#include "assistant/provider.h"
#include "assistant/sse.h"

namespace korvane::assistant {

ProviderRequest build_chat_request(const ProviderEndpoint& endpoint, const RequestInput& input);
std::unique_ptr<StreamDecoder> make_chat_decoder();

}  // namespace korvane::assistant
