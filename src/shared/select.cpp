#include "shared/select.h"

#include <QKeyEvent>
#include <QListView>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

Select::Select(std::string_view element_id, std::vector<QString> options, std::optional<int> selected,
               const QString& placeholder, QWidget* parent)
    : QComboBox(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitSelect", true);
  // A plain list view takes the kit's popup rules; the style's own menu-like popup does not.
  auto* list = new QListView(this);
  list->setUniformItemSizes(true);
  setView(list);
  setPlaceholderText(placeholder);
  setFocusPolicy(Qt::StrongFocus);
  set_options(std::move(options), selected);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!setting_ && index >= 0 && on_change_) on_change_(index);
  });
}

void Select::set_options(std::vector<QString> options, std::optional<int> selected) {
  setting_ = true;
  clear();
  for (const QString& o : options) addItem(o);
  setCurrentIndex(selected && *selected >= 0 && *selected < count() ? *selected : -1);
  setting_ = false;
}

std::optional<int> Select::selected() const {
  return currentIndex() >= 0 ? std::optional<int>(currentIndex()) : std::nullopt;
}

void Select::on_change(std::function<void(int)> handler) { on_change_ = std::move(handler); }

void Select::keyPressEvent(QKeyEvent* event) {
  // Enter opens the list as Space does, instead of reaching the dialog's default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    showPopup();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

}  // namespace korvane::shared
