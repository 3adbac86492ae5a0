#pragma once

#include <QWidget>
#include <vector>

#include "app/startup/open_link.h"

namespace korvane::workspace {

// The window's content. For now it only keeps the links it is asked to open; opening
// them as terminals comes with the hosts panel and the terminals.
class Workspace : public QWidget {
  Q_OBJECT
 public:
  explicit Workspace(QWidget* parent = nullptr);

  void open_launch_link(startup::OpenLink link);
  const std::vector<startup::OpenLink>& kept_links() const { return kept_links_; }

 private:
  std::vector<startup::OpenLink> kept_links_;
};

}  // namespace korvane::workspace
