/*
 * Converts sync locations to and from JSON, checks typed ones, and packs a location with its login
 * into the text of a setup code. Reading a code goes through several stages: it is opened with the
 * password, split into location and login, sorted by kind, and finally passed through the same
 * make functions that check typed input. The login travels apart from the location in a
 * SecretString throughout, so the location JSON can be handled as ordinary text.
 */
#include "hosts/sync/location.h"
#include "sync/http_url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ip_text.h"
#include "base/unicode.h"
#include "json/reader.h"
#include "json/writer.h"
#include "sync/record_json.h"
#include "sync/setup_code.h"

namespace korvane::hosts::sync_worker {

namespace {

using Json = nlohmann::ordered_json;
using sync::parse_http_url;

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

sync::SyncFormatError bad_code() {
  return sync::SyncFormatError::plain(sync::SyncErrorCase::bad_setup_code);
}

// The pointer refers into the given object and is valid only as long as that object is unchanged.
const Json* member(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A member of another type counts as missing, so a number where text belongs refuses the location
// instead of throwing.
std::optional<std::string> text_member(const Json& object, std::string_view name) {
  const Json* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The plaintext's two members. The login is the WebDAV password or the S3 secret: our
// strict reader decodes it straight into wiped memory. A generic parser would not do:
// nlohmann's lexer keeps every token it reads, the login too, in buffers of its own that
// it frees unwiped. Only single characters pass through registers and the stack on the
// way; the location holds no secret and is read as a plain tree.
struct TopLevel {
  Json location;
  std::optional<base::SecretString> login;
};

// Accepts two shapes, an array of location and login in that order, or an object with those names.
// Any malformed input yields none; whether the location makes sense is left to the caller.
std::optional<TopLevel> read_top_level(std::string_view text) {
  TopLevel top;
  bool has_location = false;
  json::Reader reader(text);
  try {
    if (reader.peek_ws() == '[') {
      reader.read_elements("an array", [&](std::size_t index) {
        if (index == 0) {
          top.location = Json(reader.read_any());
          has_location = true;
        } else if (index == 1) {
          top.login = reader.read_secret_string();
        } else {
          // Positions carry the meaning in the array form, so a third element is refused, whereas
          // the object form skips names it does not know.
          reader.fail("more than a location and a login");
        }
      });
    } else {
      // A repeated "location" or "login" is refused, before its value is read.
      reader.read_members("an object", [&](const std::string& key) {
        if (key == "location") {
          if (has_location) reader.fail("repeated location");
          top.location = Json(reader.read_any());
          has_location = true;
        } else if (key == "login") {
          if (top.login) reader.fail("repeated login");
          top.login = reader.read_secret_string();
        } else {
          reader.skip_value();
        }
      });
    }
    // Text after the closing bracket or brace makes the whole input invalid.
    reader.expect_end();
  } catch (const json::ReadFailure&) {
    return std::nullopt;
  }
  // Catches short input that is valid JSON: an array with only a location ends the loop with no
  // login set.
  if (!has_location || !top.login) return std::nullopt;
  return top;
}

}  // namespace

Json sync_location_json(const sync::SyncLocation& location) {
  if (const auto* folder = std::get_if<sync::location::Folder>(&location)) {
    return Json{{"kind", "folder"}, {"path", folder->path}};
  }
  if (const auto* dav = std::get_if<sync::location::WebDav>(&location)) {
    return Json{{"kind", "webdav"}, {"url", dav->url}, {"username", dav->username}};
  }
  // Folder and WebDAV have returned by now, and std::get would throw for anything but S3.
  const auto& s3 = std::get<sync::location::S3>(location);
  return Json{{"kind", "s3"},        {"endpoint", s3.endpoint},     {"region", s3.region},        {"bucket", s3.bucket},
              {"prefix", s3.prefix}, {"path_style", s3.path_style}, {"access_key", s3.access_key}};
}

// Checks only that each member is present and of the right type. Empty text and malformed URLs
// pass here and are caught by the make functions; extra members are ignored.
std::optional<sync::SyncLocation> read_sync_location(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto kind = text_member(value, "kind");
  if (!kind) return std::nullopt;
  if (*kind == "folder") {
    auto path = text_member(value, "path");
    if (!path) return std::nullopt;
    return sync::location::Folder{std::move(*path)};
  }
  if (*kind == "webdav") {
    auto url = text_member(value, "url");
    auto username = text_member(value, "username");
    if (!url || !username) return std::nullopt;
    return sync::location::WebDav{std::move(*url), std::move(*username)};
  }
  if (*kind == "s3") {
    auto endpoint = text_member(value, "endpoint");
    auto region = text_member(value, "region");
    auto bucket = text_member(value, "bucket");
    auto prefix = text_member(value, "prefix");
    auto access_key = text_member(value, "access_key");
    const Json* path_style = member(value, "path_style");
    // The flag must be a real JSON boolean: the text "true" is refused, as is a missing member, so
    // there is no silent default.
    if (!endpoint || !region || !bucket || !prefix || !access_key || path_style == nullptr ||
        !path_style->is_boolean()) {
      return std::nullopt;
    }
    return sync::location::S3{std::move(*endpoint), std::move(*region),      std::move(*bucket),
                              std::move(*prefix),   path_style->get<bool>(), std::move(*access_key)};
  }
  return std::nullopt;
}

bool is_http_url(std::string_view text) {
  return parse_http_url(text).has_value();
}

bool login_travels_in_clear(std::string_view url) {
  const auto parsed = parse_http_url(url);
  // Text that does not parse also gives false, so false does not mean that the URL is usable.
  if (!parsed || parsed->scheme != "http") return false;
  return !base::is_loopback_host(parsed->host);
}

std::optional<CheckedLocation> make_webdav_location(std::string_view url, std::string_view username,
                                                    base::SecretString password) {
  std::string address = trimmed(url);
  std::string user = trimmed(username);
  // The password is only checked for being empty and is not trimmed, since spaces at its ends may
  // belong to it. The S3 secret is treated differently below.
  if (!is_http_url(address) || user.empty() || password.empty()) return std::nullopt;
  // Kept as typed, as the set-up dialogs keep it: the store encodes a folder name with a
  // space when it sends it.
  return CheckedLocation{sync::location::WebDav{std::move(address), std::move(user)}, std::move(password)};
}

// The region may be empty and so may the prefix; every other text must have something left after
// trimming.
std::optional<CheckedLocation> make_s3_location(std::string_view endpoint, std::string_view region,
                                                std::string_view bucket, std::string_view prefix,
                                                std::string_view access_key, const base::SecretString& secret,
                                                bool path_style) {
  std::string address = trimmed(endpoint);
  std::string name = trimmed(bucket);
  std::string key = trimmed(access_key);
  // Trimmed before the empty check, so a secret made only of blanks is refused. The copy stays in
  // a SecretString.
  base::SecretString login(base::trim_unicode_white(secret.view()));
  // White space goes first, then the outer slashes, while inner ones stay: " /a/b/ " becomes
  // "a/b", and "///" becomes an empty prefix.
  std::string_view folder = base::trim_unicode_white(prefix);
  while (folder.starts_with('/')) folder.remove_prefix(1);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  // The name is already trimmed, so a space found here lies inside it.
  const bool bad_bucket = name.find_first_of(" /\\") != std::string::npos;
  if (!is_http_url(address) || name.empty() || bad_bucket || key.empty() || login.empty()) return std::nullopt;
  return CheckedLocation{sync::location::S3{std::move(address), trimmed(region), std::move(name), std::string(folder),
                                            path_style, std::move(key)},
                         std::move(login)};
}

base::SecretString code_in_json(const sync::SyncLocation& location, std::string_view login) {
  // The login is escaped straight into the wiped text, which is reserved for its longest
  // escaped form and never moves: no tree, no std::string and no serializer buffer on the
  // stack holds a copy of it.
  const std::string where = sync::compact_json(sync_location_json(location));
  base::SecretString code;
  code.reserve(where.size() + 6 * login.size() + 24);
  code += R"({"location":)";
  code += where;
  code += R"(,"login":)";
  json::append_quoted(code, login);
  code += '}';
  return code;
}

std::expected<CheckedLocation, SyncError> read_setup_code(std::string_view code, std::string_view password) {
  auto plain = sync::open_setup_code(code, password);
  if (!plain) return std::unexpected(store_error(plain.error()));
  // The view borrows the opened bytes, so plain must stay alive until the parse is done.
  auto top = read_top_level(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  // The location was read as any JSON value, so a null, a number or a string gets this far and is
  // refused here.
  if (!top || !top->location.is_object()) return std::unexpected(store_error(bad_code()));
  const auto kind = text_member(top->location, "kind");
  // A folder is refused although read_sync_location would accept one: it has no login for a code
  // to carry.
  if (!kind || *kind == "folder") return std::unexpected(store_error(bad_code()));
  // This must come before read_sync_location, which returns none for an unknown kind as well. The
  // code would then be reported as bad instead of too new.
  if (*kind != "webdav" && *kind != "s3") {
    return std::unexpected(store_error(sync::SyncFormatError::plain(sync::SyncErrorCase::setup_code_too_new)));
  }
  const auto location = read_sync_location(top->location);
  if (!location) return std::unexpected(store_error(bad_code()));
  std::optional<CheckedLocation> checked;
  if (const auto* dav = std::get_if<sync::location::WebDav>(&*location)) {
    // Being sealed does not exempt the content from the checks: a code with an empty user name or
    // a URL that is not http or https is refused like typed input.
    checked = make_webdav_location(dav->url, dav->username, std::move(*top->login));
  } else {
    const auto& s3 = std::get<sync::location::S3>(*location);
    checked = make_s3_location(s3.endpoint, s3.region, s3.bucket, s3.prefix, s3.access_key, *top->login, s3.path_style);
  }
  if (!checked) return std::unexpected(store_error(bad_code()));
  return std::move(*checked);
}

}  // namespace korvane::hosts::sync_worker
