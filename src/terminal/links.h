#pragma once

// Which links from the remote side open on a click: the web schemes open at once; any
// other scheme (a file: address, a custom handler) is only opened after the user agrees.

#include <string_view>

namespace korvane::terminal {

bool link_opens_without_asking(std::string_view url);

}  // namespace korvane::terminal
