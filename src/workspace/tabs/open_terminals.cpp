#include "workspace/tabs/open_terminals.h"

#include "app/startup/strict_json.h"
#include "base/atomic_file.h"

namespace korvane::workspace {
namespace {

// Far above any real number of tabs; a larger file is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

}  // namespace

OpenTerminals load_open_terminals(const std::filesystem::path& path) {
  auto content = base::read_regular_file(path, kMaxFileBytes);
  if (!content) return {};
  auto parsed = startup::parse_json_strict(*content);
  if (!parsed || !parsed->is_object() || !parsed->contains("hosts")) return {};
  const auto& list = (*parsed)["hosts"];
  if (!list.is_array()) return {};
  OpenTerminals out;
  for (const auto& id : list) {
    // Ids are positive; anything else means the file was not written by us.
    if (!id.is_number_integer() || id.get<std::int64_t>() <= 0) return {};
    out.hosts.push_back(static_cast<hosts::Id>(id.get<std::int64_t>()));
  }
  // Written by later versions only: an older file has none, and a wrong one costs only
  // the choice of the tab in front.
  if (auto front = parsed->find("front"); front != parsed->end() && front->is_number_unsigned())
    if (const auto place = front->get<std::uint64_t>(); place < out.hosts.size()) out.front = std::size_t(place);
  return out;
}

std::string open_terminals_json(const OpenTerminals& open) {
  startup::Json list = startup::Json::array();
  for (hosts::Id id : open.hosts) list.push_back(static_cast<std::int64_t>(id));
  startup::Json out{{"hosts", list}};
  if (open.front) out["front"] = static_cast<std::uint64_t>(*open.front);
  return out.dump() + "\n";
}

std::expected<void, std::string> write_open_terminals(const std::filesystem::path& path, const OpenTerminals& open) {
  if (auto made = base::create_private_dirs(path.parent_path()); !made) return std::unexpected(made.error().message);
  if (auto written = base::write_file_atomically(path, open_terminals_json(open)); !written)
    return std::unexpected(written.error().message);
  return {};
}

}  // namespace korvane::workspace
