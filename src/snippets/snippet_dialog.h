#pragma once

// The two dialogs of the snippets tool: the category dialog makes a category (at the top
// level or under another) or renames and moves one; the snippet dialog makes or changes a
// snippet's name, category, command and whether a click runs it. A refusal is the window's
// form-error notification, and the dialog stays open with what the user typed.

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"

class QWidget;

namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class Dialog;
}

namespace korvane::snippets {

using hosts::Id;

// The categories under `parent` as choices, depth first, each level by sort order then
// name: a subcategory's label is its parent's, " / " and its name. The excluded category
// is left out with everything below it.
void category_options(const std::vector<hosts::SnippetCategory>& categories, std::optional<Id> parent,
                      const QString& prefix, std::size_t depth, std::optional<Id> excluded,
                      std::vector<std::pair<Id, QString>>& out);

struct NewTopLevel {};
struct NewIn {
  Id parent = 0;
};
struct Rename {
  Id category = 0;
};
using CategoryDialogRequest = std::variant<NewTopLevel, NewIn, Rename>;

// A rename of a category the store no longer holds opens as a new top-level category.
shared::Dialog* open_category_dialog(CategoryDialogRequest request, const std::shared_ptr<host::HostStore>& store,
                                     QWidget* window);

struct NewSnippet {
  std::optional<Id> category;
};
struct EditSnippet {
  Id snippet = 0;
};
using SnippetDialogRequest = std::variant<NewSnippet, EditSnippet>;

// An edit of a snippet the store no longer holds opens as an empty new snippet.
shared::Dialog* open_snippet_dialog(SnippetDialogRequest request, const std::shared_ptr<host::HostStore>& store,
                                    QWidget* window);

}  // namespace korvane::snippets
