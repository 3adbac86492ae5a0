/*
 * Converts message parts between JSON and typed values, and enum values to and from their stored
 * names. Reading takes the tag first, gathers the members by name from an object or a positional
 * array, and lets the reader for that tag build the part; a failure travels back as a
 * PartReadError. When a whole list is read, an element that fails is kept as part::Unknown with
 * its JSON, and writing puts that JSON back. The other kinds are written as objects, even if they
 * were read from arrays.
 */
#include "assistant/records.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "assistant/json_depth.h"

namespace korvane::assistant {
namespace {

// One table per enum serves both directions, so the name written and the name read cannot drift
// apart. The order matters: name_in falls back to the first entry.
template <class E, std::size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

constexpr Names<CallStatus, 4> kCallStatus = {{{CallStatus::Ok, "ok"},
                                               {CallStatus::Error, "error"},
                                               {CallStatus::Denied, "denied"},
                                               {CallStatus::Cancelled, "cancelled"}}};
constexpr Names<RunIn, 2> kRunIn = {{{RunIn::Background, "background"}, {RunIn::Terminal, "terminal"}}};
constexpr Names<NoticeKind, 4> kNoticeKind = {{{NoticeKind::Refused, "refused"},
                                               {NoticeKind::Stopped, "stopped"},
                                               {NoticeKind::Trimmed, "trimmed"},
                                               {NoticeKind::TooLong, "too_long"}}};
constexpr Names<StopReason, 6> kStopReason = {{{StopReason::EndTurn, "end_turn"},
                                               {StopReason::ToolUse, "tool_use"},
                                               {StopReason::MaxTokens, "max_tokens"},
                                               {StopReason::Refusal, "refusal"},
                                               {StopReason::PauseTurn, "pause_turn"},
                                               {StopReason::Other, "other"}}};
constexpr Names<MessageRole, 3> kMessageRole = {
    {{MessageRole::User, "user"}, {MessageRole::Assistant, "assistant"}, {MessageRole::ToolResults, "tool_results"}}};
constexpr Names<ApprovalMode, 3> kApprovalMode = {{{ApprovalMode::Ask, "ask"},
                                                   {ApprovalMode::ApproveForMe, "approve_for_me"},
                                                   {ApprovalMode::FullAccess, "full_access"}}};

// A value without an entry gets the first entry's name. A new CallStatus left out of its table
// would be written as "ok", so extend the table together with the enum.
template <class E, std::size_t N>
std::string_view name_in(const Names<E, N>& names, E value) {
  for (const auto& [v, name] : names)
    if (v == value) return name;
  return names.front().second;
}

// The match is exact and case-sensitive: "Ask" finds nothing where "ask" finds ApprovalMode::Ask.
template <class E, std::size_t N>
std::optional<E> parse_in(const Names<E, N>& names, std::string_view text) {
  for (const auto& [v, name] : names)
    if (name == text) return v;
  return std::nullopt;
}

using Failure = std::unexpected<PartReadError>;
template <class T>
using Read = std::expected<T, PartReadError>;

// The unexpected value converts to Read<T> for whichever T the caller returns, so this one helper
// serves readers of different types.
Failure fail(std::string what) {
  return Failure(PartReadError{std::move(what)});
}

// The members of a part by name, from an object or from the positional array form.
class Members {
 public:
  static Read<Members> of_object(const Json& object) {
    Members m;
    // The tag is left out because tag_of has its own way of reading it.
    for (auto it = object.begin(); it != object.end(); ++it)
      if (it.key() != "type") m.named_.emplace_back(it.key(), &it.value());
    return m;
  }
  // Pairs the names in order with the elements starting at `from`. With `from` 1 and the single
  // name "text", ["text", "hi"] has the required length 1 + 1 and gives text = "hi".
  static Read<Members> of_array(const Json& array, std::initializer_list<std::string_view> names, std::size_t from) {
    // The exact length keeps the index below within the array. An absent optional value must
    // therefore still hold its place, as a null.
    if (array.size() != from + names.size()) return fail("the positional form has another length");
    Members m;
    std::size_t i = from;
    for (auto name : names) m.named_.emplace_back(std::string(name), &array[i++]);
    return m;
  }

  // Missing or null.
  const Json* find(std::string_view name) const {
    for (const auto& [key, value] : named_)
      if (key == name && !value->is_null()) return value;
    return nullptr;
  }
  // Unlike find, this returns a member whose value is null, for callers to whom null is a value of
  // its own.
  const Json* find_any(std::string_view name) const {
    for (const auto& [key, value] : named_)
      if (key == name) return value;
    return nullptr;
  }

  // Missing, null and wrongly typed all give the same failure, since find has already folded the
  // first two together.
  Read<std::string> text(std::string_view name) const {
    const Json* v = find(name);
    if (!v || !v->is_string()) return fail(std::string(name) + " is not a text");
    return v->get<std::string>();
  }
  // The result has two layers: a failure means a wrong type, while success with an empty optional
  // means missing or null. Callers test the outer layer before they use the inner one.
  Read<std::optional<std::string>> opt_text(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return fail(std::string(name) + " is not a text");
    return std::optional<std::string>(v->get<std::string>());
  }
  Read<bool> flag(std::string_view name) const {
    const Json* v = find(name);
    if (!v || !v->is_boolean()) return fail(std::string(name) + " is not a boolean");
    return v->get<bool>();
  }
  // A text that is not in the table is a failure, not an empty optional, so an unfamiliar name is
  // never mistaken for an absent one.
  template <class E, std::size_t N>
  Read<std::optional<E>> opt_name(std::string_view name, const Names<E, N>& names) const {
    const Json* v = find(name);
    if (!v) return std::optional<E>();
    if (!v->is_string()) return fail(std::string(name) + " is not a text");
    auto value = parse_in(names, v->get_ref<const std::string&>());
    if (!value) return fail(std::string(name) + " names no value");
    return value;
  }
  template <class E, std::size_t N>
  Read<E> name_of_kind(std::string_view name, const Names<E, N>& names) const {
    auto value = opt_name(name, names);
    if (!value) return Failure(value.error());
    // Here the empty optional, which opt_name allows, becomes a failure because the member is
    // required.
    if (!*value) return fail(std::string(name) + " is missing");
    return **value;
  }
  Read<std::optional<std::int64_t>> opt_signed(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return std::optional<std::int64_t>();
    // The library reports unsigned numbers as integers too, so they are excluded here and get
    // their own range check next.
    if (v->is_number_integer() && !v->is_number_unsigned()) return std::optional(v->get<std::int64_t>());
    // 9223372036854775807 still fits; one more is refused instead of wrapping to a negative
    // number. Fractions, even 1.0, match neither test and fail.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::optional(std::int64_t(v->get<std::uint64_t>()));
    return fail(std::string(name) + " is not a whole number");
  }
  Read<std::optional<std::uint64_t>> opt_unsigned(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return std::optional<std::uint64_t>();
    if (v->is_number_unsigned()) return std::optional(v->get<std::uint64_t>());
    // A non-negative number can also be stored as signed, for instance when the JSON was built in
    // code from an int. Only a negative one is refused.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
      return std::optional(std::uint64_t(v->get<std::int64_t>()));
    return fail(std::string(name) + " is not a count");
  }

 private:
  // The names are copied but the values are pointers into the JSON that was read, so that JSON
  // must outlive this object and stay unmodified.
  std::vector<std::pair<std::string, const Json*>> named_;
};

Read<HostContext> host_context_from(const Json& value) {
  Read<Members> m = value.is_object()  ? Members::of_object(value)
                    : value.is_array() ? Members::of_array(value, {"os", "user", "cwd", "shell_only", "restarted"}, 0)
                                       : fail("the context is not an object");
  if (!m) return Failure(m.error());
  HostContext c;
  auto os = m->opt_text("os");
  auto user = m->opt_text("user");
  auto cwd = m->opt_text("cwd");
  auto shell_only = m->flag("shell_only");
  auto restarted = m->flag("restarted");
  // The three texts may be missing or null, but both flags must be real booleans. One bad member
  // rejects the whole context.
  if (!os || !user || !cwd || !shell_only || !restarted) return fail("the context does not read");
  c.os = *os;
  c.user = *user;
  c.cwd = *cwd;
  c.shell_only = *shell_only;
  c.restarted = *restarted;
  return c;
}

Read<Part> read_text_like(const Members& m, bool thinking) {
  auto text = m.text("text");
  if (!text) return Failure(text.error());
  if (thinking) return Part(part::Thinking{*text});
  return Part(part::Text{*text});
}

Read<Part> read_tool_call(const Members& m) {
  auto id = m.text("id");
  auto provider_id = m.opt_text("provider_id");
  auto name = m.text("name");
  // A call may carry a null input, so only a member that is absent altogether counts as no input.
  const Json* input = m.find_any("input");
  if (!id || !provider_id || !name) return fail("the call does not read");
  if (!input) return fail("the call has no input");
  return Part(part::ToolCall{*id, *provider_id, *name, *input});
}

Read<Part> read_tool_result(const Members& m) {
  auto call_id = m.text("call_id");
  auto status = m.name_of_kind("status", kCallStatus);
  auto output = m.text("output");
  auto exit = m.opt_signed("exit");
  auto total = m.opt_unsigned("total_bytes");
  auto mode = m.opt_name("mode", kRunIn);
  // exit, total_bytes and mode may be absent, yet one that is present with a wrong type or an
  // unknown name still rejects the result.
  if (!call_id || !status || !output || !exit || !total || !mode) return fail("the result does not read");
  return Part(part::ToolResult{*call_id, *status, *output, *exit, *total, *mode});
}

Read<Part> read_context(const Members& m) {
  const Json* value = m.find("context");
  // The inner value has to be an object even when the part around it is positional, as in
  // ["context", {...}].
  if (!value || !value->is_object()) return fail("the context is not an object");
  auto context = host_context_from(*value);
  if (!context) return Failure(context.error());
  return Part(part::Context{*context});
}

Read<Part> read_notice(const Members& m) {
  auto kind = m.name_of_kind("kind", kNoticeKind);
  if (!kind) return Failure(kind.error());
  return Part(part::Notice{*kind});
}

// The name lists fix the element order of the positional form, so reordering one would put stored
// values under the wrong names. Reading starts at 1 because element 0 is the tag.
Read<Members> members_for(const Json& value, std::string_view tag) {
  if (value.is_object()) return Members::of_object(value);
  if (tag == "text" || tag == "thinking") return Members::of_array(value, {"text"}, 1);
  if (tag == "tool_call") return Members::of_array(value, {"id", "provider_id", "name", "input"}, 1);
  if (tag == "tool_result")
    return Members::of_array(value, {"call_id", "status", "output", "exit", "total_bytes", "mode"}, 1);
  if (tag == "context") return Members::of_array(value, {"context"}, 1);
  // Whatever tag is left is taken for a notice, which holds because part_from_json has already
  // refused tags it does not know.
  return Members::of_array(value, {"kind"}, 1);
}

// The tag is the "type" member of an object or the first element of an array. An empty array has
// none and fails.
Read<std::string> tag_of(const Json& value) {
  const Json* tag = nullptr;
  if (value.is_object()) {
    auto it = value.find("type");
    if (it != value.end()) tag = &*it;
  } else if (value.is_array() && !value.empty()) {
    tag = &value[0];
  }
  if (!tag || !tag->is_string()) return fail("no type");
  return tag->get<std::string>();
}

Json host_context_json(const HostContext& c) {
  Json out = Json::object();
  // An absent text is written as an explicit null, whereas a tool result leaves its absent members
  // out; both read back as empty.
  const auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  out["os"] = opt(c.os);
  out["user"] = opt(c.user);
  out["cwd"] = opt(c.cwd);
  out["shell_only"] = c.shell_only;
  out["restarted"] = c.restarted;
  return out;
}

Json tagged(std::string_view tag) {
  Json out = Json::object();
  out["type"] = std::string(tag);
  return out;
}

}  // namespace

std::string_view name_of(CallStatus value) {
  return name_in(kCallStatus, value);
}
std::string_view name_of(RunIn value) {
  return name_in(kRunIn, value);
}
std::string_view name_of(NoticeKind value) {
  return name_in(kNoticeKind, value);
}
std::string_view name_of(StopReason value) {
  return name_in(kStopReason, value);
}
std::string_view name_of(MessageRole value) {
  return name_in(kMessageRole, value);
}
std::string_view name_of(ApprovalMode value) {
  return name_in(kApprovalMode, value);
}

// An unknown name gives an empty optional, leaving the choice of a default to the caller.
std::optional<RunIn> parse_run_in(std::string_view text) {
  return parse_in(kRunIn, text);
}
std::optional<ApprovalMode> parse_approval_mode(std::string_view text) {
  return parse_in(kApprovalMode, text);
}
// A reason outside the table becomes Other, so the caller always gets a usable value.
StopReason parse_stop_reason(std::string_view text) {
  return parse_in(kStopReason, text).value_or(StopReason::Other);
}
// An unknown role reads as User.
MessageRole parse_message_role(std::string_view text) {
  return parse_in(kMessageRole, text).value_or(MessageRole::User);
}

std::expected<Part, PartReadError> part_from_json(const Json& value) {
  if (!value.is_object() && !value.is_array()) return fail("not an object");
  auto tag = tag_of(value);
  if (!tag) return Failure(tag.error());
  static constexpr std::array<std::string_view, 6> kTags = {"text",        "thinking", "tool_call",
                                                            "tool_result", "context",  "notice"};
  // Must come before members_for, since both that function and the last return below treat any
  // remaining tag as a notice.
  if (std::find(kTags.begin(), kTags.end(), *tag) == kTags.end()) return fail("an unknown type");
  auto members = members_for(value, *tag);
  if (!members) return Failure(members.error());
  if (*tag == "text" || *tag == "thinking") return read_text_like(*members, *tag == "thinking");
  if (*tag == "tool_call") return read_tool_call(*members);
  if (*tag == "tool_result") return read_tool_result(*members);
  if (*tag == "context") return read_context(*members);
  return read_notice(*members);
}

Json part_to_json(const Part& p) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        // Returned exactly as it was kept, with no tag added, because its JSON may not even be an
        // object.
        if constexpr (std::is_same_v<T, part::Unknown>) {
          return v.value;
        } else if constexpr (std::is_same_v<T, part::Text> || std::is_same_v<T, part::Thinking>) {
          Json out = tagged(std::is_same_v<T, part::Text> ? "text" : "thinking");
          out["text"] = v.text;
          return out;
        } else if constexpr (std::is_same_v<T, part::ToolCall>) {
          Json out = tagged("tool_call");
          out["id"] = v.id;
          if (v.provider_id) out["provider_id"] = *v.provider_id;
          out["name"] = v.name;
          out["input"] = v.input;
          return out;
        } else if constexpr (std::is_same_v<T, part::ToolResult>) {
          Json out = tagged("tool_result");
          out["call_id"] = v.call_id;
          out["status"] = std::string(name_of(v.status));
          out["output"] = v.output;
          // Tests whether a value is present, not whether it is nonzero, so an exit of 0 is
          // written.
          if (v.exit) out["exit"] = *v.exit;
          if (v.total_bytes) out["total_bytes"] = *v.total_bytes;
          if (v.mode) out["mode"] = std::string(name_of(*v.mode));
          return out;
        } else if constexpr (std::is_same_v<T, part::Context>) {
          Json out = tagged("context");
          out["context"] = host_context_json(v.context);
          return out;
        } else {
          Json out = tagged("notice");
          out["kind"] = std::string(name_of(v.kind));
          return out;
        }
      },
      p);
}

std::vector<Part> parts_from_json_text(std::string_view text) {
  const Json array = parse_json_within(text, kMaxStoredJsonDepth);
  std::vector<Part> out;
  // Text that does not yield an array gives an empty list, with no error to the caller.
  if (!array.is_array()) return out;
  out.reserve(array.size());
  for (const auto& element : array) {
    auto p = part_from_json(element);
    // One unreadable element does not cost the others: [{"type":"text","text":"hi"},{"type":"x"}]
    // gives a Text and then an Unknown, in the stored order and number.
    out.push_back(p ? std::move(*p) : Part(part::Unknown{element}));
  }
  return out;
}

std::string parts_to_json_text(const std::vector<Part>& parts) {
  Json array = Json::array();
  for (const auto& p : parts) array.push_back(part_to_json(p));
  return compact_json(array);
}

// The indent of -1 puts everything on one line, and non-ASCII characters stay as UTF-8. With the
// replace handler, invalid UTF-8, as raw command output may contain, becomes the replacement
// character; the default handler would throw.
std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korvane::assistant
