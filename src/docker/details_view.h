#pragma once

// The Docker details dialogs' bodies: titled sections of rows, entries and lines, the
// reading and message rows, and the dialogs of an image, volume or network and of a
// container with their queries.

#include "terminal/remote_exec.h"
#include "tool_panel/terminal_port.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "docker/details.h"
#include "terminal/remote_exec.h"

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace korvane::shared {
class Button;
class Dialog;
class ReadingRow;
class TabBar;
}  // namespace korvane::shared

namespace korvane::docker {

// A column of sections; element ids of "<kind>-<section>:<row>".
QWidget* render_details_sections(std::string_view kind_name, const std::vector<DetailsSection>& sections);
QWidget* render_message_placeholder(std::string_view element_id, const QString& text);

// Runs `command` on the terminal's connection; `done` gets the result on this object's
// thread, never after it is gone. No command or no connection: "not connected".
void run_details_query(QObject* owner, std::shared_ptr<tool_panel::TerminalPort> terminal,
                       std::optional<std::string> command, std::function<void(QueryResult)> done);

class ObjectDetailsView : public QWidget {
 public:
  ObjectDetailsView(DockerObjectRow row, std::shared_ptr<tool_panel::TerminalPort> terminal, QWidget* parent = nullptr);
  void set_details(ObjectDetails details);
  const std::optional<ObjectDetails>& details() const { return details_; }

 private:
  DockerObjectRow row_;
  std::optional<ObjectDetails> details_;  // none while reading
  QStackedLayout* pages_;
};

class ContainerDetailsView : public QWidget {
 public:
  ContainerDetailsView(DockerContainer container, std::shared_ptr<tool_panel::TerminalPort> terminal,
                       QWidget* parent = nullptr);
  // 0 Details, 1 Logs; the first visit to Logs reads them.
  void choose_tab(int tab);
  void set_details(std::variant<ContainerInspect, QueryFailure> details);
  void set_logs(std::variant<std::string, QueryFailure> logs);

 private:
  friend struct ContainerDetailsViewWatch;  // the tests' look whether the logs were asked for (testing/)
  void render();

  DockerContainer container_;
  std::shared_ptr<tool_panel::TerminalPort> terminal_;
  bool logs_asked_ = false;
  std::optional<std::variant<ContainerInspect, QueryFailure>> details_;
  std::optional<std::variant<std::string, QueryFailure>> logs_;
  shared::TabBar* tabs_;
  shared::Button* copy_;
  QStackedLayout* pages_;
  QWidget* details_page_;
  QWidget* logs_page_;
  QPlainTextEdit* logs_text_;
};

// The buttons dispatch from `dispatcher` after the dialog has closed.
shared::Dialog* open_object_details(DockerObjectRow row, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                    QWidget* dispatcher, QWidget* window);
shared::Dialog* open_container_details(DockerContainer container, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                       QWidget* dispatcher, QWidget* window);

}  // namespace korvane::docker
