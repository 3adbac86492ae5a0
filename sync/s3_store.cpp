/*
 * Maps store paths to object keys in one bucket and turns reads, writes, removals and listings
 * into signed HTTP requests. The public operations resolve their path through `key_of` first and
 * then go through `request`, which signs, sends and settles a 403 itself, leaving other statuses
 * to the caller. Two atomics outlive a single call: the clock offset learnt from the server, and
 * the flag that moves conditional writes onto a HEAD check. A reply's status and headers must be
 * read before the reply is moved into `read_limited_body`.
 */
#include "sync/s3_store.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "base/digest.h"
#include "base/unicode.h"
#include "sync/http_client.h"
#include "sync/http_etag.h"
#include "sync/s3_error.h"
#include "sync/store_url.h"
#include "sync/xml_elements.h"

namespace korvane::sync {

namespace {

// A key of `nullopt` makes a bucket-level request, as `list` needs; an empty key would still count
// as a key.
S3Store::Request object_request(std::string method, std::optional<std::string> key) {
  S3Store::Request request;
  request.method = std::move(method);
  request.key = std::move(key);
  return request;
}

bool s3_success(long status) {
  return status >= 200 && status <= 299;
}

// A clock set before 1970 counts as 0, so the result can be cast to unsigned.
std::int64_t now_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Adds the learnt offset without wrapping: now 100 with offset -200 gives 0, and a sum past the
// int64 maximum stays at that maximum.
std::uint64_t offset_time(std::int64_t now, std::int64_t offset) {
  if (offset < 0 && now < -offset) return 0;
  if (offset > 0 && now > std::numeric_limits<std::int64_t>::max() - offset) {
    return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return static_cast<std::uint64_t>(now + offset);
}

// Tab and printable ASCII pass. Bytes from 0x80 up fail whether `char` is signed (negative, below
// 0x20) or unsigned (above 0x7e).
bool plain_header_text(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// Only outer slashes go: "//a/b/" becomes "a/b", and "/" becomes empty.
std::string trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

SyncFormatError changed() {
  return SyncFormatError::plain(SyncErrorCase::changed);
}

// The etag of a reply's "etag" header; empty when it has no usable one.
std::string reply_etag(const HttpReply& reply) {
  const auto value = usable_header(reply, "etag");
  return value ? s3_etag(*value) : std::string();
}

// Consumes the reply, so the status is taken first. A body that can't be read is treated as an
// empty one, which leaves the status alone to choose the error.
SyncFormatError s3_failure(HttpReply reply) {
  const long status = reply.status;
  const auto body = read_limited_body(std::move(reply), kAnswerLimit);
  const S3ErrorText text = parse_s3_error(body ? std::string_view(*body) : std::string_view());
  return map_s3_error(status, text.code, text.message);
}

struct ListedObject {
  std::string key;
  std::string etag;
  std::uint64_t size = 0;
};

// One listing answer. `token` is set only by a non-empty NextContinuationToken, and `list` follows
// it only when `truncated` is also set.
struct ListPage {
  std::vector<ListedObject> objects;
  bool truncated = false;
  std::optional<std::string> token;
};

// Works on a flat list of records and relies on the record of a "Contents" element coming after
// those of its children: Key, ETag and Size fill `current`, then "Contents" itself files it.
ListPage read_list_page(const std::vector<ElementRecord>& records) {
  ListPage page;
  ListedObject current;
  for (const auto& record : records) {
    if (record.parent == "Contents" && record.name == "Key") current.key = record.text;
    if (record.parent == "Contents" && record.name == "ETag") current.etag = record.text;
    // A size that doesn't parse is listed as 0 and doesn't fail the page.
    if (record.parent == "Contents" && record.name == "Size")
      current.size = parse_decimal(record.text, true).value_or(0);
    // The exchange leaves an empty object behind, so an entry that lacks an ETag or Size can't
    // inherit the one before it.
    if (record.name == "Contents") page.objects.push_back(std::exchange(current, ListedObject{}));
    if (record.parent == "ListBucketResult" && record.name == "NextContinuationToken" && !record.text.empty()) {
      page.token = record.text;
    }
    if (record.parent == "ListBucketResult" && record.name == "IsTruncated") page.truncated = record.text == "true";
  }
  return page;
}

}  // namespace

std::string s3_etag(std::string_view value) {
  return entity_etag(value);
}

// Checks and normalises the location before anything is sent; no request is made here, so a wrong
// key or an absent bucket shows only at the first operation.
std::expected<std::shared_ptr<S3Store>, SyncFormatError> S3Store::open(const location::S3& location,
                                                                       const base::SecretString& secret_key,
                                                                       HttpClientOptions options) {
  auto url = parse_store_url(base::trim_unicode_white(location.endpoint));
  if (!url) return std::unexpected(std::move(url.error()));
  if ((url->scheme != "https" && url->scheme != "http") || url->host.empty()) {
    return std::unexpected(SyncFormatError::io("not an S3 address: " + location.endpoint));
  }
  const std::string bucket(base::trim_unicode_white(location.bucket));
  // A slash of either kind in the bucket name would change the shape of the address built from it.
  if (bucket.empty() || bucket.find_first_of("/\\") != std::string::npos) {
    return std::unexpected(SyncFormatError::io("not a bucket name: " + bucket));
  }
  std::string region(base::trim_unicode_white(location.region));
  // The region is part of what gets signed, so an empty one falls back to S3's default region.
  if (region.empty()) region = "us-east-1";
  std::string prefix = trim_slashes(base::trim_unicode_white(location.prefix));
  // A prefix that isn't empty ends in exactly one "/", which lets `key_of` simply concatenate:
  // "/backup/" is kept as "backup/", and path "a/b" becomes "backup/a/b".
  if (!prefix.empty()) prefix.push_back('/');
  auto client = HttpClient::create(std::move(options));
  if (!client) return std::unexpected(std::move(client.error()));
  S3Endpoint endpoint;
  endpoint.scheme = url->scheme;
  endpoint.host = url->host + (url->port ? ":" + *url->port : std::string());
  endpoint.base_path = url->path;
  endpoint.bucket = bucket;
  endpoint.path_style = location.path_style;
  while (endpoint.base_path.ends_with('/')) endpoint.base_path.pop_back();
  S3Credentials credentials;
  credentials.region = std::move(region);
  credentials.access_key = std::string(base::trim_unicode_white(location.access_key));
  credentials.secret_key = secret_key;
  return std::make_shared<S3Store>(std::move(endpoint), std::move(prefix), std::move(credentials), std::move(*client));
}

S3Store::S3Store(S3Endpoint endpoint, std::string prefix, S3Credentials credentials, std::unique_ptr<HttpClient> client)
    : endpoint_(std::move(endpoint)),
      prefix_(std::move(prefix)),
      credentials_(std::move(credentials)),
      client_(std::move(client)) {}

// Tests each segment between slashes, the empty ones included: "a//b" is tested as "a", "" and
// "b". A single refused segment refuses the whole path.
std::expected<std::string, SyncFormatError> S3Store::key_of(std::string_view path) const {
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further "/", `find` gives npos and `min` turns it into the path's size. `start`
    // then becomes size + 1 and ends the loop; for "a/b" it takes the values 0, 2 and 4.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (refused_by_every_store(path.substr(start, end - start))) return std::unexpected(not_a_store_path(path));
    start = end + 1;
  }
  return prefix_ + trim_slashes(path);
}

// The hash and address are the same for both attempts, while the date and the signature over it
// are made anew in each. A 403 never reaches the caller as a reply, because its body has to be
// read here to tell clock skew from a refusal.
std::expected<HttpReply, SyncFormatError> S3Store::request(Request request) {
  const std::string payload_hash = base::sha256_hex(request.body);
  const S3Address address = s3_address(endpoint_, request.key.value_or(""), request.key.has_value(), request.query);
  if (auto checked = parse_store_url(address.url); !checked) {
    S3Endpoint path_style = endpoint_;
    path_style.path_style = true;
    // When the address doesn't parse, the same request is addressed path-style as a trial. If that
    // one parses, the error says which setting would help rather than only that the address is
    // bad.
    const bool would_do =
        !endpoint_.path_style &&
        parse_store_url(s3_address(path_style, request.key.value_or(""), request.key.has_value(), request.query).url);
    if (would_do) return std::unexpected(SyncFormatError::io(std::string(kNeedsPathStyle)));
    return std::unexpected(std::move(checked.error()));
  }
  // The second attempt is made only after a skew answer has stored a new offset.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::int64_t now = now_seconds();
    const std::string date = amz_date(offset_time(now, clock_offset_.load(std::memory_order_relaxed)));
    std::string authorization = s3_authorization(request.method, address, payload_hash, date, credentials_);
    // The access key is text from the settings and becomes part of this header value, so a
    // character unfit for a header is caught before sending.
    if (!plain_header_text(authorization)) {
      return std::unexpected(SyncFormatError::io("the access key is not plain ASCII"));
    }
    HttpRequest http;
    http.method = request.method;
    http.url = address.url;
    http.headers = {{"x-amz-date", date}, {"x-amz-content-sha256", payload_hash}};
    http.body = request.body;
    // Decided by the method and not by the body's size, so a PUT of zero bytes still sends its
    // empty body.
    http.send_body = request.method == "PUT";
    http.body_limit = request.body_limit;
    http.authorization = base::SecretString(authorization);
    http.headers.insert(http.headers.end(), request.headers.begin(), request.headers.end());
    auto reply = client_->send(std::move(http));
    if (!reply || reply->status != 403) return reply;
    // Copied because the reply is moved away on the next line, while the server's date is needed
    // after its body has been parsed.
    const auto headers = reply->headers;
    auto body = read_limited_body(std::move(*reply), kAnswerLimit);
    if (!body) return std::unexpected(std::move(body.error()));
    const S3ErrorText text = parse_s3_error(*body);
    if (text.code != "RequestTimeTooSkewed") return std::unexpected(map_s3_error(403, text.code, text.message));
    const auto server = server_date(headers);
    if (!server) return std::unexpected(SyncFormatError::plain(SyncErrorCase::unauthorized));
    // The local clock is read again so that the time the request took isn't counted as skew. With
    // the server at 1000 and this clock at 700 the offset is 300, which later requests add to
    // their date.
    clock_offset_.store(static_cast<std::int64_t>(*server) - now_seconds(), std::memory_order_relaxed);
  }
  // Reached only when both attempts were answered with skew, the second one despite the corrected
  // date.
  return std::unexpected(SyncFormatError::io("this computer's clock is wrong"));
}

// The limit is applied twice: a declared length above it fails before the body is read, and
// `read_limited_body` holds the limit when no length was declared.
std::expected<ReadResult, SyncFormatError> S3Store::read(std::string path, std::uint64_t limit) {
  auto key = key_of(path);
  if (!key) return std::unexpected(std::move(key.error()));
  Request get = object_request("GET", *key);
  get.body_limit = limit;
  auto reply = request(std::move(get));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!s3_success(reply->status)) return std::unexpected(s3_failure(std::move(*reply)));
  if (const auto length = header_number(*reply, "content-length"); length && *length > limit) {
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::too_large));
  }
  // Must come before the reply is moved into `read_limited_body`.
  std::string etag = reply_etag(*reply);
  auto body = read_limited_body(std::move(*reply), limit);
  if (!body) return std::unexpected(std::move(body.error()));
  return ReadResult{std::move(*body), std::move(etag)};
}

// A 404 is an answer here, not an error: `there` stays false. An answer to HEAD has no body, so
// other failures are mapped from the status alone.
std::expected<S3Store::Head, SyncFormatError> S3Store::head(const std::string& key) {
  auto reply = request(object_request("HEAD", key));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->status == 404) return Head{};
  if (!s3_success(reply->status)) return std::unexpected(map_s3_error(reply->status, "", ""));
  return Head{true, reply_etag(*reply)};
}

std::expected<HttpReply, SyncFormatError> S3Store::put(const std::string& key, const std::string& bytes,
                                                       std::optional<std::pair<std::string, std::string>> header) {
  Request put = object_request("PUT", key);
  put.body = bytes;
  if (header) put.headers.push_back(std::move(*header));
  return request(std::move(put));
}

// Tests the condition against a HEAD and then writes without a condition header. `Absent` fails if
// the object is there; `Matches` fails if it is gone or its etag differs.
std::expected<HttpReply, SyncFormatError> S3Store::put_after_head(const std::string& key, const std::string& bytes,
                                                                  const WriteCondition& condition) {
  auto found = head(key);
  if (!found) return std::unexpected(std::move(found.error()));
  if (std::holds_alternative<write_condition::Absent>(condition) && found->there) return std::unexpected(changed());
  if (const auto* matches = std::get_if<write_condition::Matches>(&condition)) {
    if (!found->there || found->etag != matches->etag) return std::unexpected(changed());
  }
  return put(key, bytes, std::nullopt);
}

// Tries the conditional header first and falls back to `put_after_head` once the service says it
// doesn't implement it. The fallback is remembered in `conditional_writes_off_`, so later writes
// skip the attempt.
std::expected<HttpReply, SyncFormatError> S3Store::conditional_put(const std::string& key, const std::string& bytes,
                                                                   const WriteCondition& condition,
                                                                   std::pair<std::string, std::string> header) {
  if (conditional_writes_off()) return put_after_head(key, bytes, condition);
  auto reply = put(key, bytes, std::move(header));
  if (!reply) return reply;
  if (reply->status == 501) {
    conditional_writes_off_.store(true, std::memory_order_relaxed);
    return put_after_head(key, bytes, condition);
  }
  // A 400 has many causes, so its body decides. Once that is read the reply can't be handed on,
  // which is why other 400s become errors here and not in `write`.
  if (reply->status == 400) {
    auto body = read_limited_body(std::move(*reply), kAnswerLimit);
    if (!body) return std::unexpected(std::move(body.error()));
    const S3ErrorText text = parse_s3_error(*body);
    if (text.code != "NotImplemented") return std::unexpected(map_s3_error(400, text.code, text.message));
    conditional_writes_off_.store(true, std::memory_order_relaxed);
    return put_after_head(key, bytes, condition);
  }
  return reply;
}

// Returns the etag of the new object, which a caller can use in a later `Matches` condition. A
// condition that is neither `Absent` nor `Matches` leaves `header` empty and leads to a plain PUT.
std::expected<std::string, SyncFormatError> S3Store::write(std::string path, std::string bytes,
                                                           WriteCondition condition) {
  auto key = key_of(path);
  if (!key) return std::unexpected(std::move(key.error()));
  std::optional<std::pair<std::string, std::string>> header;
  if (std::holds_alternative<write_condition::Absent>(condition)) header = {"if-none-match", "*"};
  const auto* matches = std::get_if<write_condition::Matches>(&condition);
  if (matches != nullptr) {
    auto tag = etag_entity_tag(matches->etag);
    // An etag that can't be written as an entity tag can't be asked for in if-match, so the write
    // ends as `changed` with nothing sent.
    if (!tag) return std::unexpected(changed());
    header = {"if-match", std::move(*tag)};
  }
  auto reply = header ? conditional_put(*key, bytes, condition, std::move(*header)) : put(*key, bytes, std::nullopt);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (s3_success(reply->status)) {
    if (const auto value = usable_header(*reply, "etag")) return s3_etag(*value);
    // The PUT succeeded but its answer had no usable etag, so a HEAD fetches it. If another writer
    // comes in between, the etag is that writer's.
    auto found = head(*key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->there) return std::unexpected(SyncFormatError::io("the object is not there after writing it"));
    return std::move(found->etag);
  }
  if (reply->status == 409 || reply->status == 412) return std::unexpected(changed());
  // An object that vanished under `Matches` lost the race like one that changed.
  SyncFormatError failure = s3_failure(std::move(*reply));
  if (matches != nullptr && failure.code == SyncErrorCase::not_found) return std::unexpected(changed());
  return std::unexpected(std::move(failure));
}

std::expected<void, SyncFormatError> S3Store::remove(std::string path) {
  auto key = key_of(path);
  if (!key) return std::unexpected(std::move(key.error()));
  auto reply = request(object_request("DELETE", *key));
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Removing an object that is already gone succeeds, so a removal can be repeated.
  if (s3_success(reply->status) || reply->status == 404) return {};
  return std::unexpected(s3_failure(std::move(*reply)));
}

// Returns the files directly in `folder`, sorted by name, with names relative to it. An error on a
// later page fails the whole call; no partial list is returned.
std::expected<std::vector<ObjectInfo>, SyncFormatError> S3Store::list(std::string folder) {
  auto folder_key = key_of(folder);
  if (!folder_key) return std::unexpected(std::move(folder_key.error()));
  std::string prefix = *folder_key;
  while (prefix.ends_with('/')) prefix.pop_back();
  // Ends the prefix in one "/" so that folder "a" doesn't also match "ab/x". For the bucket's root
  // the prefix is then just "/", which the next loop strips to empty, and that lists from the top.
  prefix.push_back('/');
  while (prefix.starts_with('/')) prefix.erase(0, 1);
  std::vector<ObjectInfo> files;
  std::optional<std::string> token;
  do {
    QueryParams query{{"list-type", "2"}, {"prefix", prefix}, {"delimiter", "/"}};
    if (token) query.emplace_back("continuation-token", *token);
    Request asked = object_request("GET", std::nullopt);
    asked.query = std::move(query);
    auto reply = request(std::move(asked));
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!s3_success(reply->status)) return std::unexpected(s3_failure(std::move(*reply)));
    auto body = read_limited_body(std::move(*reply), kAnswerLimit);
    if (!body) return std::unexpected(std::move(body.error()));
    auto records = read_xml_elements(*body);
    if (!records) return std::unexpected(std::move(records.error()));
    ListPage page = read_list_page(*records);
    for (auto& object : page.objects) {
      if (!object.key.starts_with(prefix)) continue;
      std::string name = object.key.substr(prefix.size());
      // With prefix "p/a/", key "p/a/x" gives "x". The key "p/a/" itself gives an empty name and
      // "p/a/b/x" gives "b/x"; both are skipped, as neither is a file directly in the folder.
      if (name.empty() || name.find('/') != std::string::npos) continue;
      files.push_back(ObjectInfo{std::move(name), s3_etag(object.etag), object.size});
    }
    // A page marked truncated but without a token ends the loop too, since there is nothing to ask
    // the next page with.
    token = page.truncated ? page.token : std::nullopt;
  } while (token);
  std::ranges::sort(files, {}, &ObjectInfo::name);
  return files;
}

}  // namespace korvane::sync
