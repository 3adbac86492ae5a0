#pragma once

// The details of one resource, in the panel's modal dialog. For now the view shows what
// it is (kind, namespace, name, context) and the kubectl commands for it; the details
// view proper takes its place.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "kubernetes/commands.h"

namespace korvane::shared {
class Dialog;
}

namespace korvane::kubernetes {

class KubernetesDetails : public QWidget {
 public:
  KubernetesDetails(ResourceRef resource, std::string context, QWidget* parent = nullptr);
  const ResourceRef& resource() const { return resource_; }
  const std::string& context() const { return context_; }
  // The name to ask about when closing would lose an edited YAML; none while nothing is edited.
  std::optional<std::string> unsaved_yaml_name() const { return std::nullopt; }
  // Whether it carries out edit, restart and delete; the row menus offer them only then.
  static constexpr bool runs_operations() { return false; }

 private:
  ResourceRef resource_;
  std::string context_;
};

// "Kubernetes · <name>", 58 rem wide at most (94% of the window), 90% of its height;
// `closed` runs once it has gone, however it was closed.
shared::Dialog* open_details_dialog(KubernetesDetails* details, QWidget* window, std::function<void()> closed);

}  // namespace korvane::kubernetes
