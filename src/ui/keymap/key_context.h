#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace korvane::ui {

// The dynamic property through which a view declares its key context.
inline constexpr char kKeyContextProperty[] = "keyContext";

void set_key_context(QWidget* view, std::string_view context);

// The key contexts declared by `focused` and its ancestors, nearest first.
std::vector<std::string> key_context_chain(const QWidget* focused);

}  // namespace korvane::ui
