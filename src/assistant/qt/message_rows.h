#pragma once

// The widget of one row of a conversation: a user's bubble, an answer in Markdown, a
// tool call's card, a notice or status line, the thinking mark, the continue button. A
// button dispatches its action from itself, so that it reaches the workspace.

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assistant/rows.h"

namespace korvane::assistant::qt {

QWidget* make_chat_row(const ChatRow& row, QWidget* parent);
// Brings a row's widget to `now` in place when it can (the streaming answer grows);
// false: the widget must be made again.
bool update_chat_row(QWidget* widget, const ChatRow& before, const ChatRow& now);
// A piece that streamed in shows as the finished message's piece does: a row without a
// widget keeps its measured height.
bool looks_the_same(const ChatRow& before, const ChatRow& now);
// What the context menu of row `index` copies as the whole message or command; none for
// others. {is_command, text}
std::optional<std::pair<bool, std::string>> row_copy_target(const std::vector<ChatRow>& rows, std::size_t index);
// The text selected in a row's widget, if any.
QString selected_text_in(QWidget* row);

}  // namespace korvane::assistant::qt
