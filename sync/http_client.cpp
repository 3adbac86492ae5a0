/*
 * Sends one HTTP request at a time over a libcurl handle kept between requests, and turns the
 * outcome into a reply or an error. HttpClient::send sets up the handle, then blocks while libcurl
 * calls the header, body and progress callbacks, which share one Exchange on its stack. The end of
 * the final header block sets the status and the body cap, so it must come before any body byte. A
 * transfer that fails earlier gives an error; one that fails later, unless stopped, gives a reply
 * with a body fault. The other public functions interpret replies, header values, statuses and
 * error reasons.
 */
#include "sync/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>

#include "base/unicode.h"
#include "web/transfer_checks.h"

namespace korvane::sync {

namespace {

constexpr std::chrono::seconds kConnectLimit{10};
constexpr std::chrono::seconds kRequestLimit{30};

// Header lines arrive from libcurl with their line ending, so CR and LF are stripped along with
// blanks.
std::string_view trim_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The result is the first size that is refused: a limit of 100 gives 101, so 100 bytes pass and
// 101 do not. The largest limit stays as it is, because adding one would wrap to 0 and refuse
// every body.
std::uint64_t plus_one(std::uint64_t limit) {
  return limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
}

// What one exchange collects while libcurl runs it.
struct Exchange {
  CURL* handle = nullptr;
  // Borrowed from send, like the handle and the stop flag; all three must outlive
  // curl_easy_perform.
  const HttpRequest* request = nullptr;
  const std::atomic<bool>* stop = nullptr;
  HttpReply reply;
  // Set once the header block of a reply with status 200 or above has ended. It decides whether a
  // failed transfer still counts as a reply.
  bool headers_done = false;
  bool cut = false;  // the body passed its cap
  // Tells a stop apart from other aborts, which the result code alone would not explain to send.
  bool stopped = false;
  // The first body size that is refused; it stays 0 until the final headers are in.
  std::uint64_t cap = 0;
};

// libcurl hands over one header line per call and aborts the transfer unless the full length is
// returned, so lines that are ignored return it too.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  // A status line opens a new header block. An interim reply such as 100 has its own block, and
  // its headers must not mix with those of the final reply.
  if (line.starts_with("HTTP/")) {
    x.reply.headers.clear();
    x.headers_done = false;
    return line.size();
  }
  const std::string_view content = trim_space(line);
  if (content.empty()) {
    long status = 0;
    curl_easy_getinfo(x.handle, CURLINFO_RESPONSE_CODE, &status);
    // The blank line ends a block, but a 1xx block is not the answer, so the exchange keeps
    // waiting for the next one.
    if (status >= 200) {
      x.reply.status = status;
      x.headers_done = true;
      // The caller's limit applies to 2xx replies only. Redirects and error replies get the
      // general limit, so a request with a tiny body_limit can still receive an error text.
      x.cap = plus_one(status <= 299 ? x.request->body_limit : kAnswerLimit);
    }
    return line.size();
  }
  const std::size_t colon = content.find(':');
  // A line without a colon is no header and is skipped. Only the first colon splits, so a value
  // such as 08:49:37 stays whole.
  if (colon != std::string_view::npos) {
    x.reply.headers.emplace_back(std::string(content.substr(0, colon)),
                                 std::string(trim_space(content.substr(colon + 1))));
  }
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // The body is still empty at the first chunk, so the announced length is checked before anything
  // is appended. libcurl gives -1 when no length was announced, and then only the running count
  // below applies.
  if (x.reply.body.empty()) {
    // A body announced longer than the cap is refused before a byte of it is kept.
    curl_off_t announced = -1;
    curl_easy_getinfo(x.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0 && static_cast<std::uint64_t>(announced) >= x.cap) {
      x.cut = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // This cannot go below zero: a chunk is kept only when it is shorter than the room left, so the
  // body stays under the cap. With a cap of 101 and 60 bytes kept, the room is 41; a chunk of 40
  // fits and one of 41 is cut.
  const std::uint64_t room = x.cap - x.reply.body.size();
  if (length >= room) {
    // libcurl will only report a write error, so the flag is what lets send answer too_large.
    x.cut = true;
    return CURL_WRITEFUNC_ERROR;
  }
  x.reply.body.append(data, length);
  return length;
}

// libcurl calls this about once a second even when no data moves, which is how a stop reaches a
// stalled request. A nonzero return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.stop != nullptr && x.stop->load(std::memory_order_relaxed)) {
    x.stopped = true;
    return 1;
  }
  return 0;
}

// Verdicts of the TLS library, as libcurl reports them after refusing a peer.
CertificateProblem classify_verdict(long verdict) {
  switch (verdict) {
    case 9:   // not valid yet
    case 10:  // expired
      return CertificateProblem::expired;
    case 2:   // unknown issuer
    case 7:   // bad signature
    case 18:  // self-signed
    case 19:  // self-signed in the chain
    case 20:  // issuer not found locally
      return CertificateProblem::untrusted;
    case 0:   // the chain verified; libcurl's own name check refused it (0, or 1 as
    case 1:   // libcurl 7.88 reports it)
    case 62:  // the host name does not match
    case 64:  // the IP address does not match
      return CertificateProblem::name;
    default: return CertificateProblem::other;
  }
}

// The client's own text, then the more precise cause when it adds something: curl's detail
// often ends with that same text ("Failed to connect to … port 1: Couldn't connect to
// server"), which is then said once.
std::string failure_text(CURLcode code, const char* detail) {
  // The text must begin with libcurl's own words, because transport_fault recognises the fault by
  // that beginning.
  std::string text = curl_easy_strerror(code);
  std::string_view cause = detail;
  if (const std::string tail = ": " + text; cause.ends_with(tail)) cause.remove_suffix(tail.size());
  if (!cause.empty() && text.find(cause) == std::string::npos) text += ": " + std::string(cause);
  return text;
}

SyncFormatError transport_failure(CURL* handle, CURLcode code, const char* detail) {
  // Running into the connect limit gives this code as well as running into the overall one.
  if (code == CURLE_OPERATION_TIMEDOUT) return SyncFormatError::plain(SyncErrorCase::timeout);
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    // The verdict belongs to the handle's last transfer, so it has to be read before the next send
    // resets the handle.
    long verdict = 0;
    curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verdict);
    const CertificateProblem problem = classify_verdict(verdict);
    // The detail goes along only for a problem with no class of its own; for the others the class
    // says it all.
    return SyncFormatError::bad_certificate(problem,
                                            problem == CertificateProblem::other ? std::string(detail) : std::string());
  }
  return SyncFormatError::unavailable(failure_text(code, detail));
}

void apply_options(CURL* c, const HttpClientOptions& options) {
  // Plain http is allowed too, because the user's own WebDAV server may be on this machine
  // or their network.
  web::apply_transfer_checks(c, {.schemes = "http,https",
                                 .ca_file = options.ca_file,
                                 .user_agent = options.user_agent,
                                 .connect_limit = kConnectLimit,
                                 .overall_limit = kRequestLimit,
                                 .this_machine_direct = true});
}

void set_method(CURL* c, const HttpRequest& request) {
  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // The verb is set here, and the body options below do not replace it. Without it, a PUT with
    // POSTFIELDS would go out as a POST.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.send_body || !request.body.empty()) {
    // The explicit size lets the body hold zero bytes; otherwise libcurl would measure it as a C
    // string.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl keeps this pointer and makes no copy, so the request's body must stay unchanged
    // until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  }
}

// libcurl copies each header; the copy of the authorization is wiped before it is freed.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() {
    // The wipe covers every line, so the list need not know which one holds the authorization.
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      base::secure_zero(item->data, std::char_traits<char>::length(item->data));
    }
    curl_slist_free_all(list);
  }
  bool add(const char* line) {
    curl_slist* grown = curl_slist_append(list, line);
    // On failure curl_slist_append returns null and leaves the old list intact, so list is
    // replaced only on success and the destructor can still free what was added.
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

bool build_headers(const HttpRequest& request, HeaderList& headers) {
  bool typed = false;
  for (const auto& [name, value] : request.headers) {
    // Looked up in any case, since a caller's "content-type" must also keep the empty one below
    // from being added.
    typed = typed || base::ascii_iequals(name, "content-type");
    if (!headers.add((name + ": " + value).c_str())) return false;
  }
  // An empty "Expect:" stops libcurl from pausing for "100 Continue", and an empty
  // "Content-Type:" stops it from adding a form type to a body of its own accord.
  if (!headers.add("Expect:")) return false;
  if (!typed && !headers.add("Content-Type:")) return false;
  if (!request.authorization.empty()) {
    // The line is joined in a SecretString, so the value does not pass through an ordinary string
    // as the other headers do.
    base::SecretString line("Authorization: ");
    line.append(request.authorization.view());
    if (!headers.add(line.c_str())) return false;
  }
  return true;
}

}  // namespace

TransportFault transport_fault(std::string_view reason) {
  static constexpr std::pair<CURLcode, TransportFault> kCodes[] = {
      {CURLE_COULDNT_RESOLVE_HOST, TransportFault::unresolved},
      {CURLE_COULDNT_RESOLVE_PROXY, TransportFault::unresolved},
      {CURLE_COULDNT_CONNECT, TransportFault::unreachable},
      {CURLE_SSL_CONNECT_ERROR, TransportFault::secure_channel},
      {CURLE_USE_SSL_FAILED, TransportFault::secure_channel},
  };
  // A prefix is enough here, since failure_text may add a cause after libcurl's words.
  for (const auto& [code, fault] : kCodes)
    if (reason.starts_with(curl_easy_strerror(code))) return fault;
  // This reason must match in full, so kNeedsPathStyle, which begins with the same words, is not
  // taken for a bad host name.
  if (reason == std::string("not an address: ") + curl_url_strerror(CURLUE_BAD_HOSTNAME))
    return TransportFault::bad_host_name;
  return TransportFault::none;
}

std::optional<std::string_view> HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (base::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::expected<std::string, SyncFormatError> read_limited_body(HttpReply reply, std::uint64_t limit) {
  // The fault comes first: send clears the body when its read fails, and the empty rest would
  // otherwise pass as a complete body.
  if (reply.body_fault) return std::unexpected(std::move(*reply.body_fault));
  if (reply.body.size() > limit) return std::unexpected(SyncFormatError::plain(SyncErrorCase::too_large));
  return std::move(reply.body);
}

// The returned view points into the reply's headers, so it must not outlive the reply.
std::optional<std::string_view> usable_header(const HttpReply& reply, std::string_view name) {
  const auto value = reply.header(name);
  if (!value) return std::nullopt;
  for (const char c : *value) {
    // A byte above 0x7f is refused whether char is signed or not: it is then either below 0x20 or
    // above 0x7e.
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  }
  const std::string_view trimmed = trim_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::uint64_t> parse_decimal(std::string_view text, bool plus) {
  if (plus && text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it happens. With 1844674407370955161 read so far, a next digit 5
    // gives exactly the 64-bit maximum and passes, while a 6 is refused.
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::optional<std::uint64_t> header_number(const HttpReply& reply, std::string_view name) {
  const auto value = usable_header(reply, name);
  if (!value) return std::nullopt;
  return parse_decimal(*value, true);
}

std::optional<SyncErrorCase> status_case(long status) {
  switch (status) {
    case 401:
    case 403: return SyncErrorCase::unauthorized;
    case 404: return SyncErrorCase::not_found;
    case 408:
    case 504: return SyncErrorCase::timeout;
    case 412: return SyncErrorCase::changed;
    default: return std::nullopt;
  }
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    default: return "<unknown status code>";
  }
}

std::expected<std::unique_ptr<HttpClient>, SyncFormatError> HttpClient::create(HttpClientOptions options) {
  // The static runs libcurl's global setup once, on the first call, even with several threads. Its
  // result is kept, so after a failed setup each later create fails too.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return std::unexpected(SyncFormatError::io(curl_easy_strerror(global)));
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return std::unexpected(SyncFormatError::io("the HTTP client could not be made"));
  // The constructor is private, which rules out std::make_unique. From here on the client owns the
  // handle.
  return std::unique_ptr<HttpClient>(new HttpClient(handle, std::move(options)));
}

HttpClient::HttpClient(CURL* handle, HttpClientOptions options) : handle_(handle), options_(std::move(options)) {}

HttpClient::~HttpClient() {
  curl_easy_cleanup(handle_);
}

// Any complete reply is a success here, a 404 or 500 included; the caller judges the status. The
// request is taken by value, so what libcurl points to lives until the transfer is over.
std::expected<HttpReply, SyncFormatError> HttpClient::send(HttpRequest request) {
  // Held until the return, because the handle and its options belong to one exchange at a time.
  const std::lock_guard lock(mutex_);
  // Reset keeps the open connections for reuse.
  curl_easy_reset(handle_);
  // The reset has cleared every option, so the limits and transfer checks must be applied again
  // for each request.
  apply_options(handle_, options_);
  HeaderList headers;
  if (!build_headers(request, headers)) return std::unexpected(SyncFormatError::io("out of memory"));
  Exchange x;
  x.handle = handle_;
  x.request = &request;
  x.stop = options_.stop.get();
  // Starts empty because libcurl may fail without writing a detail; failure_text then uses the
  // general text alone.
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &x);
  // libcurl calls the progress callback only with this set to 0; without it the stop flag would go
  // unseen.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &x);
  set_method(handle_, request);
  const CURLcode code = curl_easy_perform(handle_);
  // The handle outlives this call but detail and the header list do not, so both pointers are
  // taken out again.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
  // Checked before the result code, or a stop would be reported as a failed connection or a broken
  // body.
  if (x.stopped) return std::unexpected(SyncFormatError::io("the sync was stopped"));
  if (code == CURLE_OK) return std::move(x.reply);
  if (!x.headers_done) return std::unexpected(transport_failure(handle_, code, detail));
  // The reply's headers arrived, so only its body failed.
  x.reply.body.clear();
  x.reply.body_fault = x.cut ? SyncFormatError::plain(SyncErrorCase::too_large)
                             : SyncFormatError::unavailable(failure_text(code, detail));
  return std::move(x.reply);
}

}  // namespace korvane::sync
