#include "workspace/workspace.h"

#include "ui/element_id.h"

namespace korvane::workspace {

Workspace::Workspace(QWidget* parent) : QWidget(parent) { ui::set_element_id(this, "workspace"); }

void Workspace::open_launch_link(startup::OpenLink link) { kept_links_.push_back(std::move(link)); }

}  // namespace korvane::workspace
