/*
 * Reads members, counts and nested values out of a service's JSON, makes the protocol errors, and
 * puts together requests and the plain text of messages. Both count readers end in count_of, so
 * they clamp alike. The two assistant text functions must keep the same joining rule, since one
 * predicts the other's result.
 */
#include "assistant/wire_json.h"

#include <charconv>

#include "base/unicode.h"

namespace korvane::assistant {

Json ephemeral() {
  return Json::object({{"type", "ephemeral"}});
}

ProviderError protocol_error(std::string detail) {
  return {.kind = ProviderErrorKind::Protocol,
          .detail = std::move(detail),
          .status = std::nullopt,
          .retry_after = std::nullopt};
}

// read_events compares a failure's detail with this one to recognise an event that was cut off, so
// the words may change here but no other protocol error should share them.
ProviderError event_not_json() {
  return protocol_error("an event was not JSON");
}

ProviderError event_too_deep() {
  return protocol_error("an event of the answer nested too deep");
}

std::string string_member(const Json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

namespace wire_detail {
std::int64_t count_of(const Json& value) {
  // Tested first because is_number_integer is also true for unsigned values, and reading a large
  // one as signed would wrap. 18446744073709551615 becomes 9223372036854775807, while -3 and 1.5
  // both give 0.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
  return 0;
}
}  // namespace wire_detail
using wire_detail::count_of;

std::int64_t count_member(const Json& object, const char* name) {
  if (!object.is_object()) return 0;
  const auto it = object.find(name);
  return it == object.end() ? 0 : count_of(*it);
}

const Json* pointer_member(const Json& value, std::string_view pointer) {
  // `at` walks down inside `value` without copying, so the result lives only as long as `value`
  // does. An empty pointer gives `value` itself.
  const Json* at = &value;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    const auto end = pointer.find('/');
    const std::string_view token = pointer.substr(0, end);
    // The rest keeps its leading slash for the next round's check: "/a/0/b" gives the token "a"
    // and leaves "/0/b".
    pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
    if (at->is_object()) {
      const auto it = at->find(std::string(token));
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      std::size_t index = 0;
      const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
      // The whole token must be a number within the array, so "1x", an empty token and an index
      // equal to the size all give none.
      if (ec != std::errc{} || p != token.data() + token.size() || index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
  }
  return at;
}

std::int64_t count_at(const Json& value, std::string_view pointer) {
  const Json* at = pointer_member(value, pointer);
  return at ? count_of(*at) : 0;
}

ProviderRequest json_request(const ProviderEndpoint& endpoint, const Json& body) {
  ProviderRequest request;
  request.url = join_endpoint_url(endpoint.base_url, api_path(endpoint.protocol));
  request.headers.push_back({"content-type", base::SecretString("application/json")});
  // The key headers follow the content type in the order provider_headers gives them.
  for (auto& h : provider_headers(endpoint)) request.headers.push_back(std::move(h));
  request.body = compact_json(body);
  return request;
}

std::string user_message_text(const std::vector<Part>& parts) {
  std::string text;
  const auto add = [&text](std::string_view piece) {
    if (!text.empty()) text += "\n\n";
    text += piece;
  };
  for (const auto& p : parts) {
    // Empty texts are skipped so that they add no separator: the parts "" and "thanks" give
    // "thanks".
    if (const auto* t = std::get_if<part::Text>(&p); t && !t->text.empty()) add(t->text);
    if (const auto* c = std::get_if<part::Context>(&p)) add(host_context_text(c->context));
  }
  return text;
}

std::string assistant_message_text(const std::vector<Part>& parts) {
  std::string text;
  // A flag rather than a test for empty text, because an empty first part still counts: "" and "a"
  // give a line feed and then "a".
  bool first = true;
  for (const auto& p : parts)
    if (const auto* t = std::get_if<part::Text>(&p)) {
      if (!first) text += '\n';
      text += t->text;
      first = false;
    }
  return text;
}

bool assistant_message_text_is(const std::vector<Part>& parts, std::string_view text) {
  std::size_t at = 0;
  bool first = true;
  for (const auto& p : parts)
    if (const auto* t = std::get_if<part::Text>(&p)) {
      // For the parts "a" and "b" and the text "a\nb", `at` goes 1, 2, 3 and ends at the size. It
      // never passes the size, so the substr below cannot throw, and text left over at the end
      // fails the last comparison.
      if (!first && (at >= text.size() || text[at++] != '\n')) return false;
      if (text.substr(at, t->text.size()) != t->text) return false;
      at += t->text.size();
      first = false;
    }
  return at == text.size();
}

bool is_done_marker(std::string_view data) {
  // Only a short text can be the marker: the trim would otherwise walk every event.
  return data.size() <= 64 && base::trim_unicode_white(data) == "[DONE]";
}

}  // namespace korvane::assistant
