// A serial host's line: the port (with the ports found on this computer), the baud rate
// (with the common rates) and the line settings.
#include <QAction>
#include <QLineEdit>

#include "host/host_choices.h"
#include "host/host_form.h"
#include "hosts/model/host_rules.h"
#include "i18n/i18n.h"
#include "shared/form_grid.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/menu.h"
#include "shared/select.h"

namespace korvane::host {

namespace {

// The action sits inside the field at its right end and is owned by it; the caller only connects
// what a click does.
QAction* suffix_button(shared::TextInput* input, const char* id, const char* tooltip_key) {
  QAction* action =
      input->addAction(shared::kit_icon("icons/chevron-down.svg", "muted.foreground"), QLineEdit::TrailingPosition);
  action->setObjectName(QString::fromLatin1(id));
  action->setToolTip(i18n::localize(tooltip_key));
  return action;
}

// The form is the parent, but the menu deletes itself on closing, so repeated clicks do not pile
// up menus under the form.
shared::Menu* new_menu(HostForm& form, const char* id) {
  auto* menu = new shared::Menu(id, &form);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

}  // namespace

// With the cursor at the end, a path longer than the field scrolls to its last part, which is what
// tells one port from another.
void show_path_end(QLineEdit& field) {
  field.setCursorPosition(static_cast<int>(field.text().size()));
}

void build_serial_section(HostForm& form) {
  auto& v = form.view;
  QAction* ports = suffix_button(form.serial_device, "host-serial-ports", "host.dialog.serial_ports");
  // The menu is made anew on each click, so it starts from the ports and the text the form holds
  // at that moment. The text is trimmed first, so stray spaces do not keep it from matching a
  // port's name.
  QObject::connect(ports, &QAction::triggered, &form, [&form] {
    auto* menu = new_menu(form, "host-serial-ports-menu");
    build_serial_port_menu(
        *menu, form.serial_ports, hosts::trim_copy(form.serial_device->text().toStdString()),
        [&form](const std::string& name) {
          form.serial_device->setText(QString::fromStdString(name));
          show_path_end(*form.serial_device);
        },
        [&form] { form.scan_serial_ports(); });
    menu->popup_below(form.serial_device);
  });
  QAction* rates = suffix_button(form.serial_baud, "host-serial-rates", "host.dialog.baud_rates");
  QObject::connect(rates, &QAction::triggered, &form, [&form] {
    auto* menu = new_menu(form, "host-serial-rates-menu");
    build_baud_rate_menu(*menu, parse_whole_u32(form.serial_baud->text().toStdString()),
                         [&form](std::uint32_t rate) { form.serial_baud->setText(QString::number(rate)); });
    menu->popup_below(form.serial_baud);
  });
  // Device and baud rate share an inner grid of three columns (2 + 1), which takes the full four
  // columns of the form's grid. The four selects below take one column each and so fill the next
  // row.
  auto* line = new shared::FormGrid(3);
  line->add_field(i18n::localize("host.dialog.serial_device"), form.serial_device, 2);
  line->add_field(i18n::localize("host.dialog.baud_rate"), form.serial_baud, 1);
  v.serial_line = v.grid->add_field_before(v.group, {}, line, 4);
  const std::pair<const char*, shared::Select*> selects[] = {
      {"host.dialog.data_bits", form.serial_data_bits},
      {"host.dialog.parity", form.serial_parity},
      {"host.dialog.stop_bits", form.serial_stop_bits},
      {"host.dialog.flow_control", form.serial_flow},
  };
  for (const auto& [label, select] : selects)
    v.serial_selects.push_back(v.grid->add_field_before(v.group, i18n::localize(label), select, 1));
}

// The fields are built the first time the protocol is serial; a form that never turns serial does
// not get them. After that they are only shown or hidden, so what was entered survives a switch of
// protocol and back.
void render_serial_section(HostForm& form) {
  const bool serial = form.protocol == FormProtocol::Serial;
  if (!form.view.serial_line) {
    if (!serial) return;
    build_serial_section(form);
    // Set only on the pass that built the fields, as new_body does for a route's body.
    form.view.fresh = true;
  }
  form.view.serial_line->setVisible(serial);
  for (auto* field : form.view.serial_selects) field->setVisible(serial);
}

}  // namespace korvane::host
