#pragma once

#include <QObject>
#include <string_view>

class QWidget;

namespace korvane::ui {

// Every view carries its element id (kebab-case, such as "host-row") as its Qt
// objectName; tests and style sheets find widgets by it.
void set_element_id(QObject* object, std::string_view id);

// The first descendant of `root` with the element id, or null.
template <class T = QWidget>
T* find_element(QObject* root, std::string_view id) {
  return root->findChild<T*>(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
}

}  // namespace korvane::ui
