/*
 * Serves the application's icons from the program's resources, letting through only paths whose
 * name is in one fixed table. The table holds bare names, so a lookup first checks and strips the
 * "icons/" prefix and ".svg" suffix, then compares what is left. The same table is handed out as
 * the list of names, so lookup and listing cannot disagree.
 */
#include "app/assets/embedded_icons.h"

#include <array>

#include "app/assets/resource_bytes.h"

namespace korvane::app::assets {
namespace {

// In the order the set lists them.
constexpr std::array<std::string_view, 98> kNames{
    "server",
    "gpu",
    "layers",
    "log-out",
    "chevrons-down-up",
    "terminal",
    "upload",
    "download",
    "import",
    "share",
    "trash",
    "pencil",
    "refresh-cw",
    "plug",
    "unplug",
    "folder-tree",
    "folder-plus",
    "folder-code",
    "eraser",
    "clipboard-paste",
    "clipboard-copy",
    "house",
    "folder-up",
    "folder-root",
    "link",
    "locate-fixed",
    "scroll-text",
    "folder-symlink",
    "file-symlink",
    "file-plus",
    "bookmark",
    "square-pen",
    "settings",
    "palette",
    "square-terminal",
    "circle-minus",
    "play",
    "square",
    "arrow-left-right",
    "arrow-right-to-line",
    "arrow-left-to-line",
    "laptop",
    "lock",
    "circle-alert",
    "target",
    "key-round",
    "rectangle-ellipsis",
    "file-key",
    "user-round-key",
    "circle-arrow-up",
    "code-xml",
    "rotate-ccw-clock",
    "activity",
    "monitor",
    "app-window",
    "keyboard",
    "rotate-ccw",
    "network",
    "boxes",
    "ship-wheel",
    "radio-tower",
    "megaphone",
    "send",
    "arrow-down-left",
    "arrow-up-right",
    "list-filter",
    "layout-list",
    "circle-stop",
    "octagon-x",
    "server-cog",
    "rotate-cw",
    "circle-check",
    "ban",
    "circle-dot",
    "file-text",
    "file-pen-line",
    "save",
    "eye",
    "eye-off",
    "zoom-in",
    "zoom-out",
    "zap",
    "external-link",
    "highlighter",
    "grip-vertical",
    "file-search",
    "square-dashed-text",
    "copy-plus",
    "cloud-sync",
    "bot-message-square",
    "hand",
    "shield-check",
    "shield-alert",
    "smartphone",
    "tablet-smartphone",
    "gift",
    "sparkles",
    "rocket",
};

constexpr std::string_view kPrefix = "icons/";
constexpr std::string_view kSuffix = ".svg";
// Bounds on the whole path, 10 characters of prefix and suffix plus the name: "gpu" gives 13 and
// "arrow-right-to-line" gives 29. A shorter or longer name added to the table is refused until
// these are changed too.
constexpr std::size_t kShortest = 13, kLongest = 29;

bool in_set(std::string_view path) {
  if (path.size() < kShortest || path.size() > kLongest) return false;
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return false;
  // With at least 13 characters and both ends matched, prefix and suffix cannot overlap, so the
  // length here does not wrap below zero. "icons/eye.svg" leaves "eye".
  const auto name = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  for (auto n : embedded_icon_names())
    if (n == name) return true;
  return false;
}

}  // namespace

std::optional<std::string_view> load_embedded_icon(std::string_view path) {
  // A listed name can still give nothing, when the resources hold no usable document for it.
  if (!in_set(path)) return std::nullopt;
  return resource_bytes(path);
}

std::span<const std::string_view> embedded_icon_names() {
  return kNames;
}

}  // namespace korvane::app::assets
