/*
 * Keeps files on a WebDAV server: PROPFIND gives listings and etags, GET, PUT and DELETE handle
 * files, and MKCOL makes missing folders. Every request leaves through send, which adds the login.
 * An etag starting with "e:" comes from an entity tag and can be sent to the server as a
 * condition; one made from time and size cannot, so write compares it itself. Whether the server's
 * listings carry entity tags is learned along the way in etag_support_, which read and the etag
 * after a write follow, so that their etags match those of a later listing.
 */
#include "sync/webdav_store.h"

#include <algorithm>

#include "base/base64.h"
#include "base/unicode.h"
#include "sync/http_etag.h"
#include "sync/store_url.h"

namespace korvane::sync {

namespace {

// How many parents make_folders may climb through before a 409 becomes the error.
constexpr int kFolderLevels = 16;

// Asks for just the four properties that a DavEntry is filled from.
constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/><d:getcontentlength/>"
    "<d:getlastmodified/></d:prop></d:propfind>";

HttpRequest dav_request(std::string method, std::string url) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

bool success(long status) {
  return status >= 200 && status <= 299;
}

// Escapes controls, spaces, bytes from 0x7f up and characters with a meaning in a URL. The percent
// sign is among them, so a file named a%41 is sent as a%2541 and does not turn into aA. Bytes are
// escaped singly: é, C3 A9 in UTF-8, becomes %C3%A9.
void append_segment(std::string& url, std::string_view piece) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view escaped = "\"`\\#%/<>?{}";
  for (const char c : piece) {
    // A plain char may be signed, and a negative value would give an index before the start of
    // `hex`.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || escaped.find(c) != std::string_view::npos) {
      url.push_back('%');
      url.push_back(hex[byte >> 4]);
      url.push_back(hex[byte & 15]);
    } else {
      url.push_back(c);
    }
  }
}

// The last segment of a listed href, decoded; none for a folder or an undecodable name.
std::optional<std::string> listed_name(std::string_view href) {
  // A server may list full URLs or bare paths. Scheme and host are dropped first, so that a URL
  // without a path does not pass its host off as a file name.
  if (const std::size_t scheme = href.find("://"); scheme != std::string_view::npos) {
    const std::size_t slash = href.find('/', scheme + 3);
    href = slash == std::string_view::npos ? std::string_view() : href.substr(slash);
  }
  // Cut before the slashes are looked at, since a query may hold slashes of its own.
  href = href.substr(0, href.find_first_of("?#"));
  if (href.empty() || href.ends_with('/')) return std::nullopt;
  // With no slash at all rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
  const std::string_view piece = href.substr(href.rfind('/') + 1);
  if (piece.empty()) return std::nullopt;
  // Decoded only after the split, so an escaped slash stays part of the name.
  return percent_decoded(piece);
}

// The returned view points into `holder`, which the caller must keep alive as long as the view.
// There is none for `Any` and `Absent`, or for an etag that has no entity tag in it.
std::optional<std::string_view> entity_tag_of(const WriteCondition& condition, std::optional<std::string>& holder) {
  if (const auto* matches = std::get_if<write_condition::Matches>(&condition)) {
    holder = etag_entity_tag(matches->etag);
    if (holder) return *holder;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::shared_ptr<WebDavStore>, SyncFormatError> WebDavStore::open(std::string_view url,
                                                                               std::string username,
                                                                               const base::SecretString& password,
                                                                               HttpClientOptions options) {
  auto parsed = parse_store_url(base::trim_unicode_white(url));
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if ((parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    return std::unexpected(SyncFormatError::io("not a WebDAV address: " + std::string(url)));
  }
  std::string base = std::move(parsed->text);
  // url_ must end with a slash: url_of takes off its last character without looking.
  if (!base.ends_with('/')) base.push_back('/');
  auto client = HttpClient::create(std::move(options));
  if (!client) return std::unexpected(std::move(client.error()));
  // The login and its base64 form are built inside SecretString, so the password is not copied
  // into an ordinary string here.
  base::SecretString login;
  login.append(username);
  login.append(":");
  login.append(password.view());
  base::SecretString authorization("Basic ");
  base::base64_append(login.view(), authorization);
  return std::make_shared<WebDavStore>(std::move(base), std::move(*client), std::move(authorization));
}

WebDavStore::WebDavStore(std::string url, std::unique_ptr<HttpClient> client, base::SecretString authorization)
    : url_(std::move(url)), client_(std::move(client)), authorization_(std::move(authorization)) {}

std::expected<std::string, SyncFormatError> WebDavStore::url_of(std::string_view path, bool folder) const {
  std::string url = url_;
  url.pop_back();
  std::size_t start = 0;
  // The last piece has no slash after it: find gives npos, min turns that into the length, and
  // `start` then passes the end. Empty pieces are skipped, so a//b and /a/b/ both become a/b.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Tested on the piece before it is escaped. One refused piece refuses the whole path, before a
    // request is made.
    if (refused_by_every_store(piece)) return std::unexpected(not_a_store_path(path));
    url.push_back('/');
    append_segment(url, piece);
  }
  if (folder) url.push_back('/');
  return url;
}

std::expected<HttpReply, SyncFormatError> WebDavStore::send(HttpRequest request) {
  request.authorization = authorization_;
  return client_->send(std::move(request));
}

std::expected<std::optional<WebDavStore::Listing>, SyncFormatError> WebDavStore::propfind(const std::string& url,
                                                                                          const char* depth) {
  HttpRequest request = dav_request("PROPFIND", url);
  // Depth 1 asks for a folder and its direct children, 0 for the resource alone.
  request.headers = {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}};
  request.body = kPropfindBody;
  auto reply = send(std::move(request));
  if (!reply) return std::unexpected(std::move(reply.error()));
  // An absent resource is an answer and not an error: list makes it an empty folder, and
  // current_etag no etag.
  if (reply->status == 404) return std::nullopt;
  if (!success(reply->status)) return std::unexpected(webdav_reply_error("PROPFIND", url, *reply));
  Listing listing;
  // Must come before the next step, which moves the reply away.
  listing.server_date = server_date(reply->headers);
  auto body = read_limited_body(std::move(*reply), kAnswerLimit);
  if (!body) return std::unexpected(std::move(body.error()));
  auto entries = read_multistatus(*body);
  if (!entries) return std::unexpected(std::move(entries.error()));
  listing.entries = std::move(*entries);
  return listing;
}

// Sets the state to 1 when every listed file has an entity tag and to 2 when at least one lacks
// it. With two files of which one is tagged it becomes 2. Folders do not count, and a listing
// without files leaves the state as it was, 0 at first meaning unknown.
void WebDavStore::learn_etags(const Listing& listing) {
  bool any_file = false;
  bool all_tagged = true;
  for (const auto& entry : listing.entries) {
    if (entry.collection) continue;
    any_file = true;
    all_tagged = all_tagged && entry.entity_tag.has_value();
  }
  if (any_file) etag_support_.store(all_tagged ? 1 : 2);
}

std::expected<std::vector<ObjectInfo>, SyncFormatError> WebDavStore::list(std::string folder) {
  auto url = url_of(folder, true);
  if (!url) return std::unexpected(std::move(url.error()));
  auto listing = propfind(*url, "1");
  if (!listing) return std::unexpected(std::move(listing.error()));
  std::vector<ObjectInfo> files;
  if (!*listing) return files;
  learn_etags(**listing);
  for (const auto& entry : (*listing)->entries) {
    // A listing at depth 1 also names the folder itself, which is skipped here along with its
    // subfolders.
    if (entry.collection) continue;
    auto name = listed_name(entry.href);
    if (!name) continue;
    files.push_back(
        ObjectInfo{std::move(*name), dav_entry_etag(entry, (*listing)->server_date), entry.length.value_or(0)});
  }
  // The server may answer in any order; the result is in order of name.
  std::ranges::sort(files, {}, &ObjectInfo::name);
  return files;
}

std::expected<std::optional<std::string>, SyncFormatError> WebDavStore::current_etag(const std::string& url) {
  auto listing = propfind(url, "0");
  if (!listing) return std::unexpected(std::move(listing.error()));
  if (!*listing) return std::nullopt;
  learn_etags(**listing);
  for (const auto& entry : (*listing)->entries) {
    // A path that turns out to be a folder gives no etag, just like a missing one.
    if (!entry.collection) return dav_entry_etag(entry, (*listing)->server_date);
  }
  return std::nullopt;
}

std::expected<ReadResult, SyncFormatError> WebDavStore::read(std::string path, std::uint64_t limit) {
  auto url = url_of(path, false);
  if (!url) return std::unexpected(std::move(url.error()));
  HttpRequest get = dav_request("GET", *url);
  get.body_limit = limit;
  auto reply = send(std::move(get));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!success(reply->status)) return std::unexpected(webdav_reply_error("GET", *url, *reply));
  // A declared length over the limit is refused at once. The header may be missing, so the limit
  // also goes to the request and to the reading of the body.
  if (const auto length = header_number(*reply, "content-length"); length && *length > limit) {
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::too_large));
  }
  // The lookup is made for what learn_etags records; its etag is not used, but its failure ends
  // the read. It happens only while the state is unknown, so later reads cost one request.
  if (etag_support_.load() == 0 && usable_header(*reply, "etag")) {
    // Some servers send an ETag with GET that their listings lack and their conditions
    // ignore. Learn which kind of server this is before handing out an etag that the next
    // write would rely on.
    if (auto learned = current_etag(*url); !learned) return std::unexpected(std::move(learned.error()));
  }
  DavEntry entry;
  // In state 2 the header is passed over, and the etag is made from time and size, as list does
  // for a file without a tag.
  if (etag_support_.load() != 2) {
    if (const auto tag = usable_header(*reply, "etag")) entry.entity_tag = std::string(*tag);
  }
  if (const auto modified = usable_header(*reply, "last-modified")) entry.last_modified = std::string(*modified);
  // Tag, time and date are all taken from the headers before the reply is moved into the reading
  // of the body.
  const auto date = server_date(reply->headers);
  auto body = read_limited_body(std::move(*reply), limit);
  if (!body) return std::unexpected(std::move(body.error()));
  // The size of the body as received, so an etag from time and size does not depend on a length
  // header.
  entry.length = body->size();
  return ReadResult{std::move(*body), dav_entry_etag(entry, date)};
}

std::expected<HttpReply, SyncFormatError> WebDavStore::put(const std::string& url, const std::string& bytes,
                                                           const WriteCondition& condition) {
  HttpRequest request = dav_request("PUT", url);
  request.headers = {{"Content-Type", "application/octet-stream"}};
  request.body = bytes;
  request.send_body = true;
  // Owns the text that `entity` views, so it has to outlive the branch below.
  std::optional<std::string> tag;
  // The star makes the server refuse with 412 if anything exists at the URL. `Any` sends no
  // condition, and neither does an etag without an entity tag, which write has compared
  // beforehand.
  if (std::holds_alternative<write_condition::Absent>(condition)) {
    request.headers.emplace_back("If-None-Match", "*");
  } else if (const auto entity = entity_tag_of(condition, tag)) {
    request.headers.emplace_back("If-Match", std::string(*entity));
  }
  return send(std::move(request));
}

std::expected<HttpReply, SyncFormatError> WebDavStore::mkcol(const std::string& url) {
  return send(dav_request("MKCOL", url));
}

// Makes one folder, and on 409 its missing parents first. If only the base exists and a/b/ is
// wanted, MKCOL on a/b/ gets 409, the inner call makes a/, and a/b/ is tried once more. Each step
// up lowers the budget; at 0 the 409 is returned as the error.
std::expected<void, SyncFormatError> WebDavStore::make_folders(const std::string& url, int budget) {
  auto reply = mkcol(url);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->status == 409 && budget > 0) {
    // Needs the slash at the end of `url`: from a/b/ the two dots lead to a/, but from a/b they
    // would lead past it.
    auto parent = resolve_url(url, "..");
    if (!parent) return std::unexpected(std::move(parent.error()));
    // The parent of the root is the root itself, and without this test the same request would be
    // repeated until the budget ran out.
    if (*parent == url) return std::unexpected(webdav_reply_error("MKCOL", url, *reply));
    if (auto made = make_folders(*parent, budget - 1); !made) return made;
    reply = mkcol(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
  }
  // MKCOL answers 405 where something already exists, so a folder made by another device in the
  // meantime counts as made.
  if (success(reply->status) || reply->status == 405) return {};
  return std::unexpected(webdav_reply_error("MKCOL", url, *reply));
}

std::expected<std::string, SyncFormatError> WebDavStore::written_etag(const std::string& url, const HttpReply& reply) {
  if (etag_support_.load() != 2) {
    if (const auto tag = usable_header(reply, "etag")) return entity_etag(*tag);
  }
  // Without a usable tag in the reply the server is asked again, so the caller gets the kind of
  // etag that listings give.
  auto etag = current_etag(url);
  if (!etag) return std::unexpected(std::move(etag.error()));
  if (!*etag) return std::unexpected(SyncFormatError::io("the file is not there after writing it"));
  return std::move(**etag);
}

std::expected<std::string, SyncFormatError> WebDavStore::write(std::string path, std::string bytes,
                                                               WriteCondition condition) {
  auto url = url_of(path, false);
  if (!url) return std::unexpected(std::move(url.error()));
  const auto* matches = std::get_if<write_condition::Matches>(&condition);
  // `matches` is null for `Any` and `Absent`, and both later tests for a missing folder rely on
  // that.
  const bool entity_matches = matches != nullptr && matches->etag.starts_with("e:");
  if (matches != nullptr && !entity_matches) {
    // The server gave no entity tag to send, so the store compares the etags itself.
    auto current = current_etag(*url);
    if (!current) return std::unexpected(std::move(current.error()));
    // A file that is gone counts as changed too, and nothing is sent.
    if (!*current || !etags_match(**current, matches->etag)) {
      return std::unexpected(SyncFormatError::plain(SyncErrorCase::changed));
    }
  }
  auto reply = put(*url, bytes, condition);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->status == 412 && entity_matches) {
    // Some servers refuse a tag that still matches, so the store reads the current etag
    // again to decide.
    auto current = current_etag(*url);
    if (!current) return std::unexpected(std::move(current.error()));
    if (*current && etags_match(**current, matches->etag)) {
      // The etags agree, so the bytes go out without the condition that was just refused. If they
      // differ, the 412 stands and becomes the error at the end.
      reply = put(*url, bytes, write_condition::Any{});
      if (!reply) return std::unexpected(std::move(reply.error()));
    }
  }
  // The dot leads to the file's folder, with the slash at its end that make_folders needs.
  auto folder = resolve_url(*url, ".");
  if (!folder) return std::unexpected(std::move(folder.error()));
  const bool absent = std::holds_alternative<write_condition::Absent>(condition);
  // A new file may fail because its folder is missing, reported as 404 or 409. With an etag to
  // match, the file was there before, so a 404 means that it has gone; no folder is made, and the
  // caller hears of a change.
  bool folder_missing = (reply->status == 404 || reply->status == 409) && matches == nullptr;
  if (reply->status == 404 && matches != nullptr)
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::changed));
  // A 412 for a new file can mean that the file exists or, on some servers, that the folder does
  // not. Asking for the folder decides: if it is there, the refusal stands.
  if (reply->status == 412 && absent) {
    auto listing = propfind(*folder, "0");
    if (!listing) return std::unexpected(std::move(listing.error()));
    folder_missing = !*listing;
  }
  if (folder_missing) {
    if (auto made = make_folders(*folder, kFolderLevels); !made) return std::unexpected(std::move(made.error()));
    // The condition is sent again, so a file that another device put into the new folder meanwhile
    // is not overwritten by an `Absent` write.
    reply = put(*url, bytes, condition);
    if (!reply) return std::unexpected(std::move(reply.error()));
  }
  if (!success(reply->status)) return std::unexpected(webdav_reply_error("PUT", *url, *reply));
  return written_etag(*url, *reply);
}

std::expected<void, SyncFormatError> WebDavStore::remove(std::string path) {
  auto url = url_of(path, false);
  if (!url) return std::unexpected(std::move(url.error()));
  // Sent without a condition, so it removes whatever version is there. A missing file is not taken
  // as success: its 404 goes through webdav_reply_error like other failures.
  auto reply = send(dav_request("DELETE", *url));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!success(reply->status)) return std::unexpected(webdav_reply_error("DELETE", *url, *reply));
  return {};
}

}  // namespace korvane::sync
