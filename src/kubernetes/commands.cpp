/*
 * Builds the shell text for listing resources, acting on one, reading a pod's logs and feeding
 * JSON to a command. Names, namespaces and selectors pass through single_quote, or through
 * percent_encode when they go into a raw API path, which is then quoted as a whole. Lists and JSON
 * input are wrapped before they are returned, while resource and log commands come back plain.
 */
#include "kubernetes/commands.h"

#include <algorithm>

namespace korvane::kubernetes {
namespace {

std::string namespace_argument(const ListScope& scope) {
  return scope.namespace_ ? "--namespace=" + single_quote(*scope.namespace_) : std::string("--all-namespaces");
}

// An absent value adds nothing, but an empty one is still sent, as in "&labelSelector=".
void add_parameter(std::string& path, std::string_view name, const std::optional<std::string>& value) {
  if (value) path += "&" + std::string(name) + "=" + percent_encode(*value);
}

}  // namespace

std::string single_quote(std::string_view value) {
  std::string out = "'";
  for (const char c : value) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    // Where char is signed, a byte such as 0xE6 would be negative and index outside kHex. As
    // unsigned it gives 14 and 6, hence %E6.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string kubectl_context_prefix(std::string_view context) {
  return "kubectl --context=" + single_quote(context);
}

std::string list_command(const ListScope& scope, std::string_view continue_token, std::uint64_t page_size) {
  const KindInfo& info = kind_info(scope.kind);
  const std::string prefix = kubectl_context_prefix(scope.context);
  // These kinds are fetched as metadata alone, leaving their contents out. Token, page size and
  // selectors have no effect on this branch.
  if (lists_metadata_only(scope.kind))
    return wrap_kubectl_query(prefix + " get " + std::string(info.plural) + " " + namespace_argument(scope) +
                              " -o jsonpath-as-json='{.items[*].metadata}' --chunk-size=100");
  std::string path(info.group_path);
  if (scope.namespace_ && !info.cluster_scoped) path += "/namespaces/" + percent_encode(*scope.namespace_);
  // A page size of 0 becomes 1 and 500 becomes 100. The limit is always written, so every later
  // parameter can start with "&".
  path += "/" + std::string(info.plural) +
          "?limit=" + std::to_string(std::clamp<std::uint64_t>(page_size, 1, kMaxPageSize));
  if (!continue_token.empty()) path += "&continue=" + percent_encode(continue_token);
  add_parameter(path, "labelSelector", scope.label_selector);
  add_parameter(path, "fieldSelector", scope.field_selector);
  return wrap_kubectl_query(prefix + " get --raw=" + single_quote(path));
}

std::string resource_command(std::string_view context, const ResourceRef& ref, std::string_view verb,
                             std::optional<std::string_view> suffix) {
  const KindInfo& info = kind_info(ref.kind);
  // The suffix goes in unquoted, so "-o yaml" stays two arguments. Without a suffix the line ends
  // in spaces, which the loop below trims.
  std::string out = kubectl_context_prefix(context) + " " + std::string(verb) + " " + std::string(info.plural) + " " +
                    single_quote(ref.name) + " " +
                    (info.cluster_scoped ? std::string() : "--namespace=" + single_quote(ref.namespace_)) + " " +
                    std::string(suffix.value_or(""));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
  return out;
}

std::optional<std::string> logs_command(std::string_view context, const ResourceRef& ref, const LogOptions& options,
                                        bool follow) {
  // Only a pod with a named container has a log command.
  if (ref.kind != ResourceKind::Pod || options.container.empty()) return std::nullopt;
  std::string out = kubectl_context_prefix(context) + " logs " + single_quote(ref.name) +
                    " --namespace=" + single_quote(ref.namespace_) + " --container=" + single_quote(options.container) +
                    " --tail=" + std::to_string(std::clamp<std::uint32_t>(options.tail, 1, 10000)) +
                    " --timestamps=true";
  // The byte cap of 512 KiB is for a one-off read; a followed log runs on without it.
  if (!follow) out += " --limit-bytes=524288";
  if (!options.since.empty()) out += " --since=" + single_quote(options.since);
  if (options.previous) out += " --previous=true";
  if (follow) out += " --follow=true";
  return out;
}

std::string encode_kubectl_json(std::string_view command, const Json& value) {
  // The quoted delimiter keeps the shell from expanding $ or backticks in the JSON. Compact output
  // escapes line breaks, so the body is one line and cannot end the input early. Invalid UTF-8 is
  // replaced instead of throwing.
  return wrap_kubectl_script(std::string(command) + " <<'__KORVANE_K8S_INPUT__'\n" +
                             value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n__KORVANE_K8S_INPUT__");
}

std::string k8s_resource_row_id(const ResourceRef& ref) {
  std::string out = "k8s-resource:" + std::string(kind_info(ref.kind).plural) + ":" + ref.namespace_ + "/" + ref.name;
  if (ref.container) out += ":container:" + *ref.container;
  return out;
}

}  // namespace korvane::kubernetes
