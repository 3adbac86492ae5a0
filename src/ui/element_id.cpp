/*
 * Stores the id as the objectName; the explicit length means `id` needs no terminator.
 */
#include "ui/element_id.h"

#include <QString>

namespace korvane::ui {

void set_element_id(QObject* object, std::string_view id) {
  object->setObjectName(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
}

}  // namespace korvane::ui
