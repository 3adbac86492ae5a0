/*
 * Two buttons that open a menu, sharing one way to show it. The menu is made anew at each opening
 * and filled by the builder, so its entries follow the state of that moment; one left without
 * entries is dropped unseen. The split button hands clicks on its main part to the caller and
 * opens the menu from its arrow, while the drop-down button opens it by a click or Alt+Down.
 */
#include "shared/split_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "shared/button.h"
#include "shared/menu.h"
#include "ui/element_id.h"

namespace korvane::shared {

namespace {

void show_menu(QWidget* owner, QWidget* anchor, const std::string& id, const MenuBuilder& builder) {
  auto* menu = new Menu(id, owner);
  // A shown menu deletes itself on closing, so nothing may keep a pointer to it.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (builder) builder(*menu);
  // Also the case without a builder. The menu was never shown and so will never close: it is
  // deleted here, or it would stay with its owner until that goes.
  if (menu->actions().isEmpty()) {
    delete menu;
    return;
  }
  menu->popup_below(anchor);
}

}  // namespace

SplitButton::SplitButton(std::string_view element_id, std::string_view main_id, const QString& text,
                         std::string_view icon_path, QWidget* parent)
    : QWidget(parent), id_(element_id) {
  ui::set_element_id(this, element_id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  main_ = new Button(main_id, text, ButtonVariant::Ghost, this);
  if (!icon_path.empty()) main_->set_icon(icon_path);
  // An icon alone keeps the main part square.
  if (text.isEmpty()) main_->setFixedWidth(main_->sizeHint().height());
  arrow_ = new IconButton(id_ + "-arrow", "icons/chevron-down.svg", {}, this);
  arrow_->on_click([this] { open_menu(); });
  row->addWidget(main_);
  row->addWidget(arrow_);
}

void SplitButton::on_click(std::function<void()> handler) {
  main_->on_click(std::move(handler));
}

void SplitButton::open_menu() {
  // Anchored to the whole control, not to the arrow that was clicked.
  if (isEnabled()) show_menu(this, this, id_ + "-list", builder_);
}

DropDownButton::DropDownButton(std::string_view element_id, const QString& text, std::string_view icon_path,
                               QWidget* parent)
    : QWidget(parent), id_(element_id) {
  // The element id goes to the inner button; the wrapper itself gets none here.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new Button(element_id, text, ButtonVariant::Ghost, this);
  if (!icon_path.empty()) button_->set_icon(icon_path);
  button_->on_click([this] { open_menu(); });
  button_->installEventFilter(this);
  row->addWidget(button_);
  // Focus given to the wrapper lands on the button, where the key filter listens.
  setFocusProxy(button_);
}

void DropDownButton::open_menu() {
  if (isEnabled()) show_menu(this, button_, "dropdown-menu:" + id_, builder_);
}

bool DropDownButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tests for Alt among the modifiers rather than Alt alone, as some platforms add the keypad
    // flag to arrow keys. Returning true keeps the key from the button.
    if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
      open_menu();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::shared
