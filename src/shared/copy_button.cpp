/*
 * Puts value_ on the clipboard from the click handler, which reads the member at click time, not
 * the moved-from constructor argument.
 */
#include "shared/copy_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

namespace korvane::shared {

CopyButton::CopyButton(std::string_view element_id, QString value, const QString& tooltip, QWidget* parent)
    : IconButton(element_id, "icons/copy.svg", tooltip, parent), value_(std::move(value)) {
  on_click([this] { QGuiApplication::clipboard()->setText(value_); });
}

}  // namespace korvane::shared
