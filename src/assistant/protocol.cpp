/*
 * Builds what a request to a model service needs and reads what comes back when it fails or lists
 * models. On the way out, the base address is trimmed, joined with the protocol's path and given
 * its key headers, and a separate check tells whether those would travel unencrypted. On the way
 * back, a body is reduced to code words and a message, and these with the HTTP status choose the
 * error kind. The functions keep no state between calls, and malformed JSON or addresses become
 * ordinary results instead of exceptions.
 */
#include "assistant/protocol.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "base/ip_text.h"
#include "base/unicode.h"
#include "hosts/model/codes.h"
#include "web/curl_library.h"

namespace korvane::assistant {
namespace {

std::string_view trimmed_base(std::string_view base_url) {
  std::string_view base = base::trim_unicode_white(base_url);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "v", a digit, then letters and digits only: v1, v4, v1beta.
bool is_version_segment(std::string_view s) {
  // The length is tested first because s[1] is read next. "v1beta" passes; "version1" fails at its
  // second character and "v1.1" at the dot.
  if (s.size() < 2 || s[0] != 'v' || !is_ascii_digit(s[1])) return false;
  return std::all_of(s.begin() + 2, s.end(), is_ascii_alnum);
}

bool has_version_segment(std::string_view base) {
  if (const auto scheme = base.find("://"); scheme != std::string_view::npos) base.remove_prefix(scheme + 3);
  const auto host_end = base.find('/');
  if (host_end == std::string_view::npos) return false;
  base.remove_prefix(host_end + 1);
  while (!base.empty()) {
    const auto end = base.find('/');
    if (is_version_segment(base.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    base.remove_prefix(end + 1);
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Only a complete dotted address parses, so a host name gives false. The mask keeps the upper four
// bits of the second byte: 172.31 gives 16 and is private, 172.32 gives 32 and is not.
bool is_private_ipv4(const std::string& host) {
  std::array<std::uint8_t, 4> a{};
  if (inet_pton(AF_INET, host.c_str(), a.data()) != 1) return false;
  return a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168);
}

bool is_private_ipv6(const std::string& host) {
  std::array<std::uint8_t, 16> a{};
  if (inet_pton(AF_INET6, host.c_str(), a.data()) != 1) return false;
  constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // The lowest bit of the first byte is ignored, so both fc and fd addresses match.
  return a == loopback || (a[0] & 0xFE) == 0xFC;
}

// The hosts whose services get the small default window: this machine and private networks.
bool is_local_host(const std::string& host) {
  // The comparisons are exact: the host must come in lower case and without brackets, as
  // provider_host returns it.
  return host == "localhost" || ends_with(host, ".local") || is_private_ipv4(host) || is_private_ipv6(host);
}

HttpHeader header(std::string name, std::string_view value) {
  return {std::move(name), base::SecretString(value)};
}

HttpHeader bearer(const base::SecretString& key) {
  base::SecretString value;
  value.reserve(7 + key.size());
  value.append("Bearer ");
  value.append(key.view());
  return {"authorization", std::move(value)};
}

// A string comes back without its quotes and null as empty text; anything else is written as JSON,
// so a numeric code 429 becomes "429".
std::string json_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return compact_json(value);
}

std::string member_text(const Json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it == object.end() ? std::string{} : json_text(*it);
}

// The first `count` characters of `text`, decoded with invalid bytes replaced.
std::string first_chars(std::string_view bytes, std::size_t count) {
  // Invalid bytes are replaced before counting, and the cut falls after a whole character, so the
  // result is never split inside a UTF-8 sequence.
  const std::string text = base::utf8_lossy(bytes);
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) base::next_char_lossy(text, at);
  return text.substr(0, at);
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

// Expects `text` in lower case, since the phrases are. The statuses in the switch decide before
// the general phrases do; those in turn come before the 5xx range, so a 503 that says "overloaded"
// is Overloaded, not Server.
ProviderErrorKind kind_of(std::uint16_t status, std::string_view text) {
  switch (status) {
    case 401:
    case 403: return ProviderErrorKind::KeyRejected;
    case 402: return ProviderErrorKind::Quota;
    case 404: return ProviderErrorKind::NotFound;
    case 429:
      // Services use 429 both for too many requests and for an exhausted account, so only the text
      // tells them apart.
      return contains_any(text, {"insufficient_quota", "insufficient balance", "insufficient_balance", "credit balance",
                                 "quota", "billing"})
                 ? ProviderErrorKind::Quota
                 : ProviderErrorKind::RateLimited;
    case 529: return ProviderErrorKind::Overloaded;
    default: break;
  }
  if (text.find("overloaded") != text.npos) return ProviderErrorKind::Overloaded;
  if (contains_any(text, {"context_length", "context length", "context window", "too many tokens", "prompt is too long",
                          "maximum context"}))
    return ProviderErrorKind::Context;
  if (status >= 500 && status <= 599) return ProviderErrorKind::Server;
  return ProviderErrorKind::BadRequest;
}

// The first word, in the order of the text, that the table knows decides: "invalid_request_error
// model_not_found" gives 404. With no known word the result is 400. "insufficient_quota" maps to
// 429, and kind_of then finds the same word in the text and makes it Quota.
std::uint16_t status_of_words(std::string_view words) {
  static constexpr std::pair<std::string_view, std::uint16_t> kWords[] = {
      {"api_error", 500},          {"server_error", 500},
      {"invalid_api_key", 401},    {"authentication_error", 401},
      {"permission_error", 403},   {"not_found_error", 404},
      {"model_not_found", 404},    {"overloaded_error", 529},
      {"rate_limit_error", 429},   {"rate_limit_exceeded", 429},
      {"insufficient_quota", 429}, {"request_too_large", 413},
  };
  for (const auto word : base::split_unicode_white(words))
    for (const auto& [name, status] : kWords)
      if (word == name) return status;
  return 400;
}

}  // namespace

std::string_view api_path(hosts::ProviderProtocol protocol) {
  switch (protocol) {
    case hosts::ProviderProtocol::Anthropic: return "/v1/messages";
    case hosts::ProviderProtocol::OpenAi: return "/v1/chat/completions";
    case hosts::ProviderProtocol::OpenAiResponses: return "/v1/responses";
  }
  return "/v1/chat/completions";
}

std::string join_endpoint_url(std::string_view base_url, std::string_view path) {
  const std::string_view base = trimmed_base(base_url);
  if (has_version_segment(base) && path.size() > 2 && path.starts_with("/v1")) path.remove_prefix(3);
  std::string url(base);
  url += path;
  return url;
}

std::optional<std::string> provider_host(std::string_view base_url) {
  const std::string text(base::trim_unicode_white(base_url));
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // No scheme is guessed here, so an address without one has no host, unlike in
  // key_travels_in_clear.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return std::nullopt;
  std::string_view h(host);
  if (h.starts_with('[')) h.remove_prefix(1);
  if (h.ends_with(']')) h.remove_suffix(1);
  // The lower-case copy must be made before curl_free, because `h` points into curl's buffer.
  std::string out = ascii_lower(h);
  curl_free(host);
  if (out.empty()) return std::nullopt;
  return out;
}

bool key_travels_in_clear(std::string_view url) {
  const std::string text(base::trim_unicode_white(url));
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) {
    // Without libcurl no request goes out at all, and each one says why.
    if (!web::open_curl()) return false;
    // With it, memory ran out: the address is left unread, and so refused.
    return true;
  }
  // Read as the transfer will read it: a missing scheme is guessed, and that guess is http.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return true;
  // Both start null so that they can be freed below even when a read failed and left one unset.
  char* scheme = nullptr;
  char* host = nullptr;
  const bool read = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && scheme && host;
  const bool https = read && ascii_lower(scheme) == "https";
  std::string_view h = read ? std::string_view(host) : std::string_view();
  if (h.starts_with('[')) h.remove_prefix(1);
  if (h.ends_with(']')) h.remove_suffix(1);
  // `h` still points into `host` here, so this test has to come before the frees.
  const bool here = read && base::is_loopback_host(ascii_lower(h));
  curl_free(scheme);
  curl_free(host);
  return !read || (!https && !here);
}

bool request_exposes_key(std::string_view url, const HttpHeaders& headers) {
  // Names are compared exactly, in the lower case that provider_headers writes; a new kind of key
  // header has to be added here too.
  const bool keyed = std::ranges::any_of(
      headers, [](const HttpHeader& h) { return h.name == "authorization" || h.name == "x-api-key"; });
  return keyed && key_travels_in_clear(url);
}

bool is_official_anthropic(const ProviderEndpoint& endpoint) {
  // An address without a readable host compares as unequal, so it is never official.
  return endpoint.protocol == hosts::ProviderProtocol::Anthropic &&
         provider_host(endpoint.base_url) == kAnthropicApiHost;
}

HttpHeaders provider_headers(const ProviderEndpoint& endpoint) {
  HttpHeaders headers;
  const bool messages = endpoint.protocol == hosts::ProviderProtocol::Anthropic;
  // The version header goes out even when there is no key.
  if (messages) headers.push_back(header("anthropic-version", "2023-06-01"));
  if (endpoint.api_key.empty()) return headers;
  if (!messages) {
    headers.push_back(bearer(endpoint.api_key));
    return headers;
  }
  headers.push_back({"x-api-key", endpoint.api_key});
  // Other hosts that speak the Messages protocol get the key in both header forms, the official
  // one only in x-api-key.
  if (!is_official_anthropic(endpoint)) headers.push_back(bearer(endpoint.api_key));
  return headers;
}

// Apart from the trimming the address and model are taken as written, so another letter case makes
// another key. Changing this format would stop stored answers from matching.
std::string provider_source_key(hosts::ProviderProtocol protocol, std::string_view base_url, std::string_view model) {
  std::string key(hosts::provider_protocol_code(protocol));
  key += '|';
  key += trimmed_base(base_url);
  key += '|';
  key += base::trim_unicode_white(model);
  return key;
}

std::uint64_t default_context_window(const ProviderEndpoint& endpoint) {
  if (is_official_anthropic(endpoint)) return 200000;
  const auto host = provider_host(endpoint.base_url);
  if (!host) return 128000;
  return is_local_host(*host) ? 32000 : 128000;
}

std::string host_context_text(const HostContext& context) {
  // A field that is not set adds no line, but the two tags are written even when nothing stands
  // between them.
  std::string text = "<context>\n";
  if (context.os) text += "system: " + *context.os + "\n";
  if (context.user) text += "user: " + *context.user + "\n";
  if (context.cwd) text += "folder: " + *context.cwd + "\n";
  if (context.shell_only) text += "connection: carries the terminal only; commands run in the user's terminal\n";
  if (context.restarted) text += "the terminal reconnected since the last message: its shell started again\n";
  text += "</context>";
  return text;
}

ErrorTexts error_texts(std::string_view body) {
  // The last argument turns exceptions off: text that is not JSON, such as a proxy's HTML page,
  // comes back discarded, and its first 500 characters serve as the message.
  const Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) return {.words = {}, .message = first_chars(body, 500)};
  // Handles both {"error": {...}} and a bare error object. The contains test must come first,
  // because indexing a const object with a missing key is undefined.
  const Json& value = parsed.is_object() && parsed.contains("error") ? parsed["error"] : parsed;
  if (value.is_string()) return {.words = {}, .message = value.get<std::string>()};
  std::string words = member_text(value, "type");
  words += ' ';
  words += member_text(value, "code");
  return {.words = std::string(base::trim_unicode_white(words)), .message = member_text(value, "message")};
}

ProviderError classify_http_failure(std::uint16_t status, std::string_view body,
                                    std::optional<std::chrono::milliseconds> retry_after) {
  auto texts = error_texts(body);
  // The lower-case text is built before the message is moved into the detail below. A blank
  // message leaves the detail unset.
  const std::string text = ascii_lower(texts.words + " " + texts.message);
  ProviderError error{
      .kind = kind_of(status, text), .detail = std::nullopt, .status = status, .retry_after = retry_after};
  if (!base::is_blank(texts.message)) error.detail = std::move(texts.message);
  return error;
}

ProviderError error_from_answer_json(std::string_view body) {
  // A body with type "overloaded_error" is classified as if it had come with 529. That number is
  // then cleared, since the answer did not carry it.
  ProviderError error = classify_http_failure(status_of_words(error_texts(body).words), body, std::nullopt);
  error.status.reset();
  return error;
}

std::optional<std::vector<std::string>> parse_model_list(std::string_view body) {
  const Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  // Points at the list wherever it stands: the body itself, "data", or else "models". An empty
  // list gives an empty vector, not none.
  const Json* list = &parsed;
  if (parsed.is_object()) {
    if (parsed.contains("data"))
      list = &parsed["data"];
    else if (parsed.contains("models"))
      list = &parsed["models"];
  }
  if (!list->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const Json& entry : *list) {
    const Json* id = &entry;
    if (entry.is_object()) {
      if (entry.contains("id"))
        id = &entry["id"];
      else if (entry.contains("name"))
        id = &entry["name"];
    }
    // An entry may be a plain string or an object with "id" or "name"; an object with neither
    // still stands here as an object and is skipped.
    if (!id->is_string()) continue;
    std::string text(base::trim_unicode_white(id->get_ref<const std::string&>()));
    // Blank ids are dropped, and a repeated id keeps its first place.
    if (text.empty() || std::find(ids.begin(), ids.end(), text) != ids.end()) continue;
    ids.push_back(std::move(text));
  }
  return ids;
}

}  // namespace korvane::assistant
