#include "tool_panel/tree_row_drag.h"

#include <QDataStream>
#include <QIODevice>

#include "shared/drag.h"

namespace korvane::tool_panel {

QByteArray encode_tree_row(DraggedTreeRow row) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint8(row.leaf ? 1 : 0) << qint64(row.id);
  return bytes;
}

std::optional<DraggedTreeRow> decode_tree_row(const QMimeData* data, std::string_view name) {
  auto bytes = shared::private_mime_bytes(data, name);
  if (!bytes) return std::nullopt;
  QDataStream in(&*bytes, QIODevice::ReadOnly);
  quint8 kind = 0;
  qint64 id = 0;
  in >> kind >> id;
  if (in.status() != QDataStream::Ok || kind > 1) return std::nullopt;
  return DraggedTreeRow{kind == 1, id};
}

}  // namespace korvane::tool_panel
