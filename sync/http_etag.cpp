/*
 * Builds the etag text for a reply and gets an entity tag back out of it. Both builders escape
 * through one helper and etag_entity_tag undoes it; the only shared state is an atomic counter, so
 * concurrent calls get different suffixes.
 */
#include "sync/http_etag.h"

#include <atomic>

#include "sync/http_date.h"

namespace korvane::sync {

namespace {

std::atomic<std::uint64_t> unsettled_count{0};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string escaped(std::string_view text) {
  std::string out(text);
  replace_all(out, "%", "%25");
  replace_all(out, "~", "%7E");
  return out;
}

}  // namespace

std::string entity_etag(std::string_view entity_tag) {
  if (entity_tag.starts_with("W/")) entity_tag.remove_prefix(2);
  return "e:" + escaped(entity_tag);
}

std::string time_etag(std::optional<std::string_view> last_modified, std::uint64_t size,
                      std::optional<std::uint64_t> server_date) {
  std::string tag = "t:" + escaped(last_modified.value_or("")) + ":" + std::to_string(size);
  const auto modified = last_modified ? parse_http_date(*last_modified) : std::nullopt;
  // The order test comes before the subtraction because the times are unsigned: a Date earlier
  // than the modification would wrap to a huge difference.
  const bool settled = modified && server_date && *server_date >= *modified && *server_date - *modified >= 3;
  if (!settled) tag += "~r" + std::to_string(unsettled_count.fetch_add(1));
  return tag;
}

std::optional<std::string> etag_entity_tag(std::string_view etag) {
  if (!etag.starts_with("e:")) return std::nullopt;
  std::string tag(etag.substr(2));
  // Undone in the reverse order of escaping: "%257E" must come back as "%7E", not as "~".
  replace_all(tag, "%7E", "~");
  replace_all(tag, "%25", "%");
  return tag;
}

}  // namespace korvane::sync
