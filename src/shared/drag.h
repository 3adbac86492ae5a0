#pragma once

// Drags of the app's own rows and tiles: a few bytes under a private MIME type
// ("application/x-korvane-<name>"), which no other program offers or takes, and a small
// popover-coloured label under the pointer as the preview.

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <optional>
#include <string_view>

class QWidget;

namespace korvane::shared {

QString private_mime_type(std::string_view name);
QMimeData* private_mime_data(std::string_view name, const QByteArray& bytes);
// The bytes of a drag of ours; none for any other drag.
std::optional<QByteArray> private_mime_bytes(const QMimeData* data, std::string_view name);

// Runs a move drag from `source` until it ends, with `label` drawn as the preview.
Qt::DropAction start_private_drag(QWidget* source, std::string_view name, const QByteArray& bytes,
                                  const QString& label);

}  // namespace korvane::shared
