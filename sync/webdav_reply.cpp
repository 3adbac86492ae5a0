/*
 * Parses a multistatus body through Expat callbacks and words failed replies as store errors.
 * Expat calls dav_start, dav_text and dav_end in document order, and they share one DavWalk.
 * Property values gather in a group and reach the entry only when their propstat closes, since the
 * status that decides about them may come last. A finished response joins the kept list, which is
 * handed out only if the whole body parsed. The body of a failed reply is instead cut down to a
 * short line of words.
 */
#include "sync/webdav_reply.h"

#include <expat.h>

#include <memory>

#include "base/unicode.h"
#include "sync/http_etag.h"
#include "sync/store_url.h"

namespace korvane::sync {

namespace {

// An error page is looked at for its first 4096 bytes, and at most 160 characters of its words are
// shown, not counting the ellipsis.
constexpr std::size_t kDetailBytes = 4096;
constexpr std::size_t kDetailChars = 160;

// The values of one propstat, held back until its status is known. `good` starts false, so a group
// without a status is dropped.
struct Group {
  std::optional<std::string> entity_tag;
  std::optional<std::string> last_modified;
  std::optional<std::uint64_t> length;
  bool collection = false;
  bool good = false;
};

struct DavWalk {
  XML_Parser parser = nullptr;
  // Local names of the open elements, outermost first.
  std::vector<std::string> stack;
  std::string text;
  std::optional<DavEntry> entry;
  // Starts true because a response may give its status in its property groups alone.
  bool entry_good = true;
  Group group;
  std::vector<DavEntry> kept;
  std::string refused;
};

// The parser is created without namespace handling, so names arrive with their prefix as written:
// D:HRef and href both become href. Only ASCII letters are lowered, whatever the locale.
std::string dav_local_name(const XML_Char* name) {
  std::string_view full = name;
  if (const std::size_t colon = full.find(':'); colon != std::string_view::npos) full.remove_prefix(colon + 1);
  std::string lower(full);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "HTTP/1.1 200 OK": good when the second word is exactly 200.
bool status_good(std::string_view text) {
  const auto words = base::split_unicode_white(text);
  return words.size() >= 2 && words[1] == "200";
}

bool inside(const DavWalk& walk, std::string_view name) {
  for (const auto& open : walk.stack) {
    if (open == name) return true;
  }
  return false;
}

void dav_start(void* data, const XML_Char* raw, const XML_Char**) {
  auto& walk = *static_cast<DavWalk*>(data);
  std::string name = dav_local_name(raw);
  if (name == "response") {
    walk.entry = DavEntry{};
    walk.entry_good = true;
  } else if (name == "propstat") {
    walk.group = Group{};
  } else if (name == "collection" && inside(walk, "resourcetype")) {
    walk.group.collection = true;
  }
  // Each start tag pushes a name and Expat accepts only paired tags, so dav_end can pop without
  // looking.
  walk.stack.push_back(std::move(name));
  // Tags at both ends clear the text, so an element with children keeps only what follows its last
  // child.
  walk.text.clear();
}

// For each value the first good group that has it wins, while the folder mark of any good group
// counts. With an etag under 200 and a time under 404, the entry gets the etag and no time.
void close_group(DavWalk& walk) {
  if (walk.entry && walk.group.good) {
    DavEntry& entry = *walk.entry;
    if (!entry.entity_tag) entry.entity_tag = walk.group.entity_tag;
    if (!entry.last_modified) entry.last_modified = walk.group.last_modified;
    if (!entry.length) entry.length = walk.group.length;
    entry.collection = entry.collection || walk.group.collection;
  }
  walk.group = Group{};
}

void dav_end(void* data, const XML_Char*) {
  auto& walk = *static_cast<DavWalk*>(data);
  const std::string name = std::move(walk.stack.back());
  walk.stack.pop_back();
  const std::string text(base::trim_unicode_white(walk.text));
  walk.text.clear();
  // The element itself is popped by now, so the back is its parent. That separates the status of a
  // group from that of the whole response, and keeps an href inside some property from replacing
  // the address of the resource.
  const std::string_view parent = walk.stack.empty() ? std::string_view() : walk.stack.back();
  if (name == "href" && parent == "response" && walk.entry) {
    walk.entry->href = text;
  } else if (name == "status" && parent == "propstat") {
    walk.group.good = status_good(text);
  } else if (name == "status" && parent == "response") {
    walk.entry_good = status_good(text);
  } else if (name == "getetag" && !text.empty()) {
    walk.group.entity_tag = text;
  } else if (name == "getlastmodified" && !text.empty()) {
    walk.group.last_modified = text;
  } else if (name == "getcontentlength") {
    walk.group.length = parse_decimal(text, false);
  } else if (name == "propstat") {
    close_group(walk);
  } else if (name == "response") {
    if (walk.entry && walk.entry_good && !walk.entry->href.empty()) walk.kept.push_back(std::move(*walk.entry));
    walk.entry.reset();
  }
}

void dav_text(void* data, const XML_Char* text, int length) {
  // Expat may hand over one run of text in several pieces, none ended by a zero, so they are
  // appended by length.
  static_cast<DavWalk*>(data)->text.append(text, static_cast<std::size_t>(length));
}

// XML_FALSE makes the stop final. Expat may still make a few calls after it, so the first reason
// is kept.
void dav_refuse(DavWalk& walk, std::string why) {
  if (walk.refused.empty()) walk.refused = std::move(why);
  XML_StopParser(walk.parser, XML_FALSE);
}

void dav_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // Entities are declared inside a document type, so stopping here ends the parse before one could
  // be expanded.
  dav_refuse(*static_cast<DavWalk*>(data), "a document type is not accepted");
}

void dav_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                const XML_Char*, const XML_Char*) {
  dav_refuse(*static_cast<DavWalk*>(data), "an entity declaration is not accepted");
}

SyncFormatError unreadable_listing(std::string why) {
  return SyncFormatError::io("an unreadable listing: " + why);
}

// The HTML of an error page as its plain words.
std::string page_words(std::string_view body) {
  std::string text = base::utf8_lossy(body.substr(0, kDetailBytes));
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Lowering ASCII letters moves no byte, so a position in the copy also holds in the text. This
  // drops the head with its title and styles.
  if (const std::size_t at = lower.find("<body"); at != std::string::npos) text.erase(0, at);
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') {
      plain.push_back(text[i]);
      continue;
    }
    const std::size_t close = text.find('>', i);
    // A tag cut off by the byte limit has no end, so the rest is dropped.
    if (close == std::string::npos) break;
    // A space stands in for the tag, or the words on either side would run together.
    plain.push_back(' ');
    i = close;
  }
  // The ampersand comes last so that text is decoded only once: &amp;lt; ends as &lt; and not as a
  // bracket.
  for (const auto& [from, to] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
    const std::string_view f = from;
    const std::string_view t = to;
    for (std::size_t at = plain.find(f); at != std::string::npos; at = plain.find(f, at + t.size())) {
      plain.replace(at, f.size(), t);
    }
  }
  std::string words;
  for (const std::string_view word : base::split_unicode_white(plain)) {
    if (!words.empty()) words.push_back(' ');
    words.append(word);
  }
  if (base::count_chars(words) > kDetailChars) {
    std::size_t at = 0;
    // Moves `at` on by one character at a time, so the cut does not split one of several bytes.
    for (std::size_t n = 0; n < kDetailChars; ++n) base::next_char_lossy(words, at);
    words.resize(at);
    words += "…";
  }
  return words;
}

}  // namespace

std::expected<std::vector<DavEntry>, SyncFormatError> read_multistatus(std::string_view body) {
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                                        XML_ParserFree);
  if (!parser) return std::unexpected(unreadable_listing("out of memory"));
  DavWalk walk;
  walk.parser = parser.get();
  XML_SetUserData(parser.get(), &walk);
  XML_SetElementHandler(parser.get(), dav_start, dav_end);
  XML_SetCharacterDataHandler(parser.get(), dav_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), dav_doctype);
  XML_SetEntityDeclHandler(parser.get(), dav_entity);
  // XML_TRUE says that this is the whole body, so a listing cut short is an error and not a list
  // with files missing.
  const auto status = XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE);
  // Comes before the status: a stopped parser also reports an error, which would hide the real
  // reason.
  if (!walk.refused.empty()) return std::unexpected(unreadable_listing(walk.refused));
  if (status != XML_STATUS_OK) {
    return std::unexpected(unreadable_listing(std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                                              " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get()))));
  }
  return std::move(walk.kept);
}

std::string dav_entry_etag(const DavEntry& entry, std::optional<std::uint64_t> server_date) {
  if (entry.entity_tag) return entity_etag(*entry.entity_tag);
  return time_etag(entry.last_modified ? std::optional<std::string_view>(*entry.last_modified) : std::nullopt,
                   entry.length.value_or(0), server_date);
}

SyncFormatError webdav_reply_error(std::string_view method, const std::string& url, const HttpReply& reply) {
  // A status with a store error of its own needs no message.
  if (const auto plain = status_case(reply.status)) return SyncFormatError::plain(*plain);
  const std::string shown = url_without_login(url);
  std::string message = std::string(method) + " " + percent_decoded(shown).value_or(shown) + ": HTTP " +
                        std::to_string(reply.status) + " " + std::string(reason_phrase(reply.status));
  const std::string detail = reply.body_fault ? std::string() : page_words(reply.body);
  if (!detail.empty()) message += " (" + detail + ")";
  // Too many requests and server errors get a case of their own, so a caller can tell them from
  // other failures.
  if (reply.status == 429 || (reply.status >= 500 && reply.status <= 599)) {
    return SyncFormatError::unavailable(std::move(message));
  }
  return SyncFormatError::io(std::move(message));
}

}  // namespace korvane::sync
