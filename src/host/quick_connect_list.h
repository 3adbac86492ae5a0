#pragma once

// Find a host: a search field over the saved hosts; Enter or a double click connects the
// chosen one. The search matches as the hosts panel's does.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "host_store/store.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::host {

// The saved hosts the search matches, in the store's order.
std::vector<hosts::Id> quick_connect_matches(const hosts::HostData& data, std::string_view search);

// The window deletes itself when closed; `connect` gets the chosen host.
shared::Dialog* open_quick_connect_list(std::shared_ptr<HostStore> store, QWidget* parent,
                                        std::function<void(hosts::Id)> connect);

}  // namespace korvane::host
