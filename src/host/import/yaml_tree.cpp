#include "host/import/yaml_tree.h"

#include <yaml.h>

#include <map>

#include "base/unicode.h"
#include "base/yaml_plain.h"

namespace korvane::host {
namespace {

constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";

using Node = std::shared_ptr<const YamlNode>;

// libyaml counts characters; the message gives the byte, as a text editor would seek it.
std::size_t byte_offset(std::string_view text, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < characters && i < text.size(); ++n) base::next_char_lossy(text, i);
  return i;
}

class Builder {
 public:
  explicit Builder(std::string_view text) : text_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder() {
    drop();
    yaml_parser_delete(&parser_);
  }

  std::expected<std::vector<Node>, std::string> documents() {
    std::vector<Node> out;
    for (;;) {
      if (!next()) return std::unexpected(error_);
      if (event_.type == YAML_STREAM_END_EVENT) return out;
      if (event_.type != YAML_DOCUMENT_START_EVENT) continue;  // the stream's start
      anchors_.clear();
      if (!next()) return std::unexpected(error_);
      Node root = node(0);
      if (!root) return std::unexpected(error_);
      out.push_back(std::move(root));
      if (!next()) return std::unexpected(error_);  // the document's end
    }
  }

 private:
  void drop() {
    if (has_event_) yaml_event_delete(&event_);
    has_event_ = false;
  }

  std::string located(std::string_view problem, const yaml_mark_t& mark) const {
    return std::string(problem) + " at byte " + std::to_string(byte_offset(text_, mark.index)) + " line " +
           std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
  }

  bool next() {
    drop();
    if (!yaml_parser_parse(&parser_, &event_)) {
      error_ = located(parser_.problem ? parser_.problem : "unreadable YAML", parser_.problem_mark);
      return false;
    }
    has_event_ = true;
    return true;
  }

  void remember(const yaml_char_t* anchor, const Node& node) {
    if (anchor) anchors_[reinterpret_cast<const char*>(anchor)] = node;
  }

  // The event in hand starts the node; on return its last event is in hand. Null on error.
  Node node(std::size_t depth) {
    if (depth >= kMaxYamlDepth) {
      error_ = located("nested deeper than 256 levels", event_.start_mark);
      return nullptr;
    }
    switch (event_.type) {
      case YAML_ALIAS_EVENT: {
        const auto it = anchors_.find(reinterpret_cast<const char*>(event_.data.alias.anchor));
        if (it != anchors_.end()) return it->second;
        error_ = located("found an undefined alias", event_.start_mark);
        return nullptr;
      }
      case YAML_SCALAR_EVENT: {
        auto scalar = std::make_shared<YamlNode>();
        const auto& s = event_.data.scalar;
        scalar->text.assign(reinterpret_cast<const char*>(s.value), s.length);
        const std::string_view tag = s.tag ? reinterpret_cast<const char*>(s.tag) : "";
        scalar->plain = s.style == YAML_PLAIN_SCALAR_STYLE && tag != kStringTag && tag != "!";
        remember(s.anchor, scalar);
        return scalar;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: return collection(depth);
      default: error_ = located("unexpected YAML structure", event_.start_mark); return nullptr;
    }
  }

  Node collection(std::size_t depth) {
    auto out = std::make_shared<YamlNode>();
    const bool sequence = event_.type == YAML_SEQUENCE_START_EVENT;
    out->kind = sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Mapping;
    const yaml_char_t* anchor = sequence ? event_.data.sequence_start.anchor : event_.data.mapping_start.anchor;
    const std::string name = anchor ? reinterpret_cast<const char*>(anchor) : "";
    const auto end = sequence ? YAML_SEQUENCE_END_EVENT : YAML_MAPPING_END_EVENT;
    for (;;) {
      if (!next()) return nullptr;
      if (event_.type == end) {
        // Known only once complete: an alias inside its own anchor would make a cycle.
        if (!name.empty()) anchors_[name] = out;
        return out;
      }
      Node item = node(depth + 1);
      if (!item) return nullptr;
      out->items.push_back(std::move(item));
    }
  }

  std::string_view text_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
  std::string error_;
  std::map<std::string, Node, std::less<>> anchors_;
};

}  // namespace

const YamlNode* YamlNode::get(std::string_view key) const {
  if (kind != Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2)
    if (items[i]->kind == Kind::Scalar && items[i]->text == key) return items[i + 1].get();
  return nullptr;
}

std::optional<std::string_view> YamlNode::string() const {
  if (kind != Kind::Scalar) return std::nullopt;
  if (plain && !std::holds_alternative<base::YamlString>(base::resolve_plain(text))) return std::nullopt;
  return text;
}

std::optional<bool> YamlNode::boolean() const {
  if (kind != Kind::Scalar || !plain) return std::nullopt;
  const auto value = base::resolve_plain(text);
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> YamlNode::integer() const {
  if (kind != Kind::Scalar || !plain) return std::nullopt;
  const auto value = base::resolve_plain(text);
  if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
  return std::nullopt;
}

std::expected<std::vector<std::shared_ptr<const YamlNode>>, std::string> read_yaml_documents(std::string_view text) {
  return Builder(text).documents();
}

}  // namespace korvane::host
