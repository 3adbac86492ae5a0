#pragma once

// Small readers and writers the three protocols' JSON shares. Lenient by design: a member
// that is missing or of another type reads as empty or 0, never as an exception.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "assistant/endpoint.h"
#include "assistant/protocol.h"
#include "assistant/provider.h"
#include "assistant/records.h"

namespace korvane::assistant {

// The "cache_control" value of a prompt cache point.
Json ephemeral();

ProviderError event_not_json();
// An event whose arrays and objects nest past kMaxAnswerJsonDepth.
ProviderError event_too_deep();
ProviderError protocol_error(std::string detail);

// The member's text when it is a string, else empty.
std::string string_member(const Json& object, const char* name);
// The member's whole non-negative number, else 0.
std::int64_t count_member(const Json& object, const char* name);
// The value at a JSON pointer ("/a/0/b"), or none.
const Json* pointer_member(const Json& value, std::string_view pointer);
std::int64_t count_at(const Json& value, std::string_view pointer);

// The URL of the endpoint's protocol, the content type and key headers, the compact body.
ProviderRequest json_request(const ProviderEndpoint& endpoint, const Json& body);

// A user message's text parts with text and its context parts as text, joined by a blank line.
std::string user_message_text(const std::vector<Part>& parts);
// An assistant message's text parts joined by line feeds.
std::string assistant_message_text(const std::vector<Part>& parts);
// Whether assistant_message_text(parts) is `text`, read without joining the parts.
bool assistant_message_text_is(const std::vector<Part>& parts, std::string_view text);
// The data "[DONE]" that ends a stream, with white space around it.
bool is_done_marker(std::string_view data);

}  // namespace korvane::assistant
