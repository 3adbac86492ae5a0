#pragma once

// What a dragged row of a list that reads as a tree (snippets, Projects) carries inside
// the program: a branch (a category, a group) or a leaf, and its id.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string_view>

class QMimeData;

namespace korvane::tool_panel {

struct DraggedTreeRow {
  bool leaf = false;
  std::int64_t id = 0;
};

QByteArray encode_tree_row(DraggedTreeRow row);
// None for data of another name or bytes that do not read.
std::optional<DraggedTreeRow> decode_tree_row(const QMimeData* data, std::string_view name);

}  // namespace korvane::tool_panel
