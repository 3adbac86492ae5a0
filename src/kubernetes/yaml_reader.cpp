/*
 * Turns one YAML document into a Json value by pulling libyaml events one at a time and descending
 * recursively. Control runs from document() to node(), which hands the event to scalar(),
 * sequence() or mapping(); the last two call node() again for their children. They all share the
 * single event the Reader holds, so whatever is needed from it must be copied or checked before
 * the next event is fetched. The first failure stops the read and travels up as the error text.
 */
#include "kubernetes/yaml_reader.h"

#include <yaml.h>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "base/yaml_plain.h"
#include "kubernetes/json_read.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

constexpr std::size_t kMaxDepth = kMaxJsonDepth;
// libyaml expands the !! shorthand to this prefix, so !!int arrives as tag:yaml.org,2002:int.
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

using Result = std::expected<Json, std::string>;

std::string located(std::string_view problem, const yaml_mark_t& mark) {
  const std::string line = std::to_string(mark.line + 1);
  const std::string column = std::to_string(mark.column + 1);
  return terminal::tr("k8s.yaml_at", {{"problem", problem}, {"line", line}, {"column", column}});
}

enum class Resolved { Value, NoJson, String };

// A plain scalar under the core schema; NoJson for .inf, .nan and numbers JSON cannot hold.
Resolved resolve_plain(std::string_view t, Json& out) {
  return std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, base::YamlString>) {
          // Here and for NoJson out stays untouched, so the caller must store the text itself.
          return Resolved::String;
        } else if constexpr (std::is_same_v<V, base::YamlNoNumber>) {
          return Resolved::NoJson;
        } else {
          if constexpr (std::is_same_v<V, base::YamlNull>)
            out = nullptr;
          else
            out = v;
          return Resolved::Value;
        }
      },
      base::resolve_plain(t));
}

// Owns the parser and at most one event; a copy would free the same libyaml memory twice. The
// parser reads the caller's bytes in place, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    drop_event();
    yaml_parser_delete(&parser_);
  }

  // The accepted order is stream start, document start, one node, document end, stream end. Text
  // that is empty or holds only comments goes straight from stream start to stream end, which is
  // the no-document error.
  Result document() {
    if (auto e = expect(YAML_STREAM_START_EVENT); !e) return std::unexpected(e.error());
    if (auto e = next(); !e) return std::unexpected(e.error());
    if (event_.type == YAML_STREAM_END_EVENT) return std::unexpected(terminal::tr("k8s.yaml_no_document"));
    if (auto e = next(); !e) return std::unexpected(e.error());  // past the document start
    Result value = node(0);
    if (!value) return value;
    if (auto e = expect(YAML_DOCUMENT_END_EVENT); !e) return std::unexpected(e.error());
    // Looks one event past the document so that a second one is refused and not silently dropped.
    if (auto e = next(); !e) return std::unexpected(e.error());
    if (event_.type != YAML_STREAM_END_EVENT)
      return std::unexpected(located(terminal::tr("k8s.yaml_many_documents"), event_.start_mark));
    return value;
  }

 private:
  // The flag stops a second delete: when a parse fails in next(), the old event is already gone
  // and the destructor still calls this.
  void drop_event() {
    if (has_event_) yaml_event_delete(&event_);
    has_event_ = false;
  }

  // Frees the event in hand first, so any pointer to its value, tag or anchor dangles after this
  // call.
  std::expected<void, std::string> next() {
    drop_event();
    if (!yaml_parser_parse(&parser_, &event_)) {
      // Either text may be null; the context, when there is one, goes before the problem.
      const char* problem = parser_.problem ? parser_.problem : "unreadable YAML";
      std::string text = parser_.context ? std::string(parser_.context) + ": " + problem : std::string(problem);
      return std::unexpected(located(text, parser_.problem_mark));
    }
    has_event_ = true;
    return {};
  }

  // Fetches first and then compares: it tests the following event, not the one already in hand.
  std::expected<void, std::string> expect(yaml_event_type_t type) {
    if (auto e = next(); !e) return e;
    if (event_.type != type) return std::unexpected(located("unexpected YAML structure", event_.start_mark));
    return {};
  }

  // The event in hand starts the node; on return the node's last event is in hand.
  Result node(std::size_t depth) {
    switch (event_.type) {
      case YAML_ALIAS_EVENT: return std::unexpected(located(terminal::tr("k8s.yaml_anchor"), event_.start_mark));
      case YAML_SCALAR_EVENT: return scalar();
      case YAML_SEQUENCE_START_EVENT: return sequence(depth);
      case YAML_MAPPING_START_EVENT: return mapping(depth);
      default: return std::unexpected(located("unexpected YAML structure", event_.start_mark));
    }
  }

  // Gives the error text for a tag the collection may not carry, or nothing when the tag is
  // absent, a bare ! or the core tag named by allowed.
  std::optional<std::string> refused_tag(const yaml_char_t* tag, std::string_view allowed) const {
    if (!tag) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(tag));
    if (name == "!" || name == std::string(kCoreTag) + std::string(allowed)) return std::nullopt;
    return located(terminal::tr("k8s.yaml_tag", {{"tag", name}}), event_.start_mark);
  }

  Result scalar() {
    const auto& s = event_.data.scalar;
    if (s.anchor) return std::unexpected(located(terminal::tr("k8s.yaml_anchor"), event_.start_mark));
    const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    const std::string_view tag = s.tag ? reinterpret_cast<const char*>(s.tag) : "";
    const bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
    // Two ways to be a string without resolving: no tag and a quoted or block style, or a tag of !
    // or !!str in any style. So '42' and !!str 42 both give "42", while a bare 42 goes on.
    if (tag.empty() ? !plain : tag == "!" || tag == std::string(kCoreTag) + "str") return Json(std::string(text));
    if (!tag.empty() && !tag.starts_with(kCoreTag))
      return std::unexpected(located(terminal::tr("k8s.yaml_tag", {{"tag", tag}}), event_.start_mark));
    Json value;
    switch (resolve_plain(text, value)) {
      case Resolved::Value: break;
      case Resolved::String: value = std::string(text); break;
      case Resolved::NoJson:
        return std::unexpected(located(terminal::tr("k8s.yaml_no_json", {{"value", text}}), event_.start_mark));
    }
    if (tag.empty()) return value;
    // An explicit core tag must agree with what the text reads as.
    const std::string_view want = tag.substr(kCoreTag.size());
    // An integer also satisfies !!float and is returned as it was resolved, but !!int 1.5 is
    // refused. A core tag not listed here, such as !!binary, agrees with nothing.
    const bool agrees = (want == "null" && value.is_null()) || (want == "bool" && value.is_boolean()) ||
                        (want == "int" && value.is_number_integer()) || (want == "float" && value.is_number());
    if (!agrees) return std::unexpected(located(terminal::tr("k8s.yaml_tag", {{"tag", tag}}), event_.start_mark));
    return value;
  }

  Result sequence(std::size_t depth) {
    if (event_.data.sequence_start.anchor)
      return std::unexpected(located(terminal::tr("k8s.yaml_anchor"), event_.start_mark));
    if (auto refused = refused_tag(event_.data.sequence_start.tag, "seq")) return std::unexpected(*refused);
    // The outermost collection has depth 0, so kMaxDepth levels pass and one more fails. This
    // bounds the recursion through node().
    if (depth >= kMaxDepth) return std::unexpected(located(terminal::tr("k8s.yaml_nested"), event_.start_mark));
    Json out = Json::array();
    for (;;) {
      if (auto e = next(); !e) return std::unexpected(e.error());
      if (event_.type == YAML_SEQUENCE_END_EVENT) return out;
      // node() leaves the item's last event in hand, so the next() at the top of the loop lands on
      // the following item or on the end.
      Result item = node(depth + 1);
      if (!item) return item;
      out.push_back(std::move(*item));
    }
  }

  // Keys are taken as text and never resolved: 1 and true become "1" and "true".
  std::expected<std::string, std::string> key() {
    if (event_.type != YAML_SCALAR_EVENT)
      return std::unexpected(
          located(terminal::tr(event_.type == YAML_ALIAS_EVENT ? "k8s.yaml_anchor" : "k8s.yaml_complex_key"),
                  event_.start_mark));
    const auto& s = event_.data.scalar;
    if (s.anchor) return std::unexpected(located(terminal::tr("k8s.yaml_anchor"), event_.start_mark));
    std::string text(reinterpret_cast<const char*>(s.value), s.length);
    // Only a plain, untagged << means a merge; a quoted one is an ordinary key.
    if (s.style == YAML_PLAIN_SCALAR_STYLE && !s.tag && text == "<<")
      return std::unexpected(located(terminal::tr("k8s.yaml_merge_key"), event_.start_mark));
    return text;
  }

  Result mapping(std::size_t depth) {
    if (event_.data.mapping_start.anchor)
      return std::unexpected(located(terminal::tr("k8s.yaml_anchor"), event_.start_mark));
    if (auto refused = refused_tag(event_.data.mapping_start.tag, "map")) return std::unexpected(*refused);
    if (depth >= kMaxDepth) return std::unexpected(located(terminal::tr("k8s.yaml_nested"), event_.start_mark));
    Json out = Json::object();
    for (;;) {
      if (auto e = next(); !e) return std::unexpected(e.error());
      if (event_.type == YAML_MAPPING_END_EVENT) return out;
      auto name = key();
      if (!name) return std::unexpected(name.error());
      // Checked while the key is still the event in hand, so the position is that of the repeated
      // key. Without it the later value would overwrite the earlier one. Keys compare as text, so
      // 1 and "1" clash.
      if (out.contains(*name))
        return std::unexpected(located(terminal::tr("k8s.yaml_duplicate_key", {{"key", *name}}), event_.start_mark));
      if (auto e = next(); !e) return std::unexpected(e.error());
      Result value = node(depth + 1);
      if (!value) return value;
      out[*name] = std::move(*value);
    }
  }

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
};

}  // namespace

std::expected<Json, std::string> read_yaml_document(std::string_view text) {
  Reader reader(text);
  return reader.document();
}

}  // namespace korvane::kubernetes
