#pragma once

// The host editor's windows: "New host" / "Edit host" (the form, Test connection, Cancel
// and Create or Save) and "Quick connect" (the form without the saved-host fields, and
// Connect).

#include <functional>
#include <memory>

#include "host/editor_store.h"
#include "host/host_form.h"
#include "ssh_terminal/tester.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::host {

struct HostDialogContext {
  std::shared_ptr<HostEditorStore> store;
  std::shared_ptr<ssh_terminal::ConnectionTester> tester;  // none: no Test connection
  // Opens a terminal tab on a (temporary) host: the quick connect's hand-over.
  std::function<void(hosts::Id)> open_terminal;
};

// The dialog deletes itself when closed; its form is found under "host-form".
shared::Dialog* open_host_dialog(const HostDialogContext& context, HostFormStart start, QWidget* window);
shared::Dialog* open_temporary_connection_dialog(const HostDialogContext& context, HostFormStart start,
                                                 QWidget* window);

}  // namespace korvane::host
