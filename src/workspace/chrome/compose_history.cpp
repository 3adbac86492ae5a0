/*
 * Keeps the compose pane's sent commands in memory and in a JSON file. Loading is strict, taking a
 * file of the expected shape or nothing, and both loading and recording cut the list to its limit.
 * Both also leave `position` at `commands.size()`, the slot of the new command, from which
 * `history_move_to` walks.
 */
#include "workspace/chrome/compose_history.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/unicode.h"

namespace korvane::workspace {
namespace {

constexpr char kFileName[] = "compose-history.json";

// Needs `history.path` to be set, which the caller checks. The write is tried only once the folder
// exists; a failure of either step is reported and not returned, so the command stays in memory.
void save(const ComposeHistory& history) {
  auto done = base::create_private_dirs(history.path->parent_path());
  if (done) done = base::write_file_atomically(*history.path, serialize_compose_history(history.commands));
  if (!done)
    std::fprintf(stderr, "korvane: cannot save the compose pane's history: %s\n", done.error().message.c_str());
}

}  // namespace

std::vector<std::string> parse_compose_history(std::string_view text) {
  // The parser keeps the last of repeated keys; a repeated "commands" makes the file
  // count as damaged, so the keys of the top object are counted on the way.
  int commands_keys = 0;
  auto count = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Depth 1 means a key of the top object; a "commands" key nested deeper is not counted.
    if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == "commands") ++commands_keys;
    return true;
  };
  const auto value = nlohmann::json::parse(text, count, false);
  // The count covers a missing key as well as a repeated one. It must come before the lookup
  // below, since `[]` on a const object requires the key to exist.
  if (value.is_discarded() || !value.is_object() || commands_keys != 1) return {};
  const auto& list = value["commands"];
  if (!list.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : list) {
    // One wrong item rejects the whole list: ["a", 7] gives nothing, not "a".
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string serialize_compose_history(const std::vector<std::string>& commands) {
  const nlohmann::json list(commands);
  std::string out = "{\n  \"commands\": [";
  // The `replace` handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw.
  for (std::size_t i = 0; i < commands.size(); ++i)
    out += (i ? ",\n    " : "\n    ") + list[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += commands.empty() ? "]\n}" : "\n  ]\n}";
  return out;
}

ComposeHistory load_compose_history(const std::filesystem::path& data_dir) {
  ComposeHistory out;
  out.path = data_dir / kFileName;
  if (auto text = base::read_regular_file(*out.path, 64 << 20)) out.commands = parse_compose_history(*text);
  // With 600 entries this erases the first 100. The size check keeps `end() -
  // kComposeHistoryLimit` from pointing before the beginning.
  if (out.commands.size() > kComposeHistoryLimit)
    out.commands.erase(out.commands.begin(), out.commands.end() - kComposeHistoryLimit);
  out.position = out.commands.size();
  return out;
}

bool record_compose_command(ComposeHistory& history, std::string_view text) {
  history.edits.clear();
  // Only the newest entry is compared, so a, b, a are all kept. A leading tab is accepted; a
  // leading space is not.
  const bool add =
      !base::is_blank(text) && !text.starts_with(' ') && (history.commands.empty() || history.commands.back() != text);
  if (add) {
    history.commands.emplace_back(text);
    if (history.commands.size() > kComposeHistoryLimit)
      history.commands.erase(history.commands.begin(), history.commands.end() - kComposeHistoryLimit);
    if (history.path) save(history);
  }
  history.position = history.commands.size();
  return add;
}

std::string history_move_to(ComposeHistory& history, std::size_t to, std::string_view current) {
  const std::size_t from = history.position;
  // The size test comes first because the new-command slot has no entry to compare with; its text
  // is always kept, even when empty. Going from slot 2 to 1 with "draft" stores `edits[2]`, which
  // is shown again on the way back.
  if (from >= history.commands.size() || history.commands[from] != current)
    history.edits[from] = std::string(current);
  else
    history.edits.erase(from);
  history.position = to;
  if (auto it = history.edits.find(to); it != history.edits.end()) return it->second;
  return to < history.commands.size() ? history.commands[to] : std::string();
}

}  // namespace korvane::workspace
