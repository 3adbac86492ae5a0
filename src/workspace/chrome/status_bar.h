#pragma once

// The thin bar along the bottom: what the front tab is connected to and in which state
// on the left; the text format and the terminal's size on the right. The workspace
// builds a WorkspaceStatus for the front tab and hands it over whenever it changes.

#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "hosts/model/records.h"

class QHBoxLayout;

namespace korvane::workspace {

enum class ConnectionState : std::uint8_t { Disconnected = 0, Connecting = 1, Connected = 2 };
enum class LocalTerminalState : std::uint8_t { Starting = 0, Running = 1, Exited = 2, Failed = 3, Closing = 4 };

using TerminalGridSize = std::pair<std::uint64_t, std::uint64_t>;  // columns, rows

namespace status {
struct Terminal {
  std::optional<TerminalGridSize> size;
  std::optional<hosts::Host> host;
  ConnectionState connection = ConnectionState::Disconnected;
};
struct LocalTerminal {
  LocalTerminalState state = LocalTerminalState::Starting;
  std::optional<TerminalGridSize> size;
};
struct Explorer {
  std::optional<QString> problem;
  ConnectionState connection = ConnectionState::Disconnected;
  std::optional<hosts::Host> host;
};
struct RemoteFile {
  std::optional<hosts::Host> host;
  ConnectionState connection = ConnectionState::Disconnected;
};
struct Editor {
  QString cursor;
  QString format;
  std::optional<RemoteFile> remote;  // none: a local file
};
}  // namespace status

using WorkspaceStatus = std::variant<status::Terminal, status::LocalTerminal, status::Explorer, status::Editor>;

QString connection_status_label(ConnectionState state, const QString& name);
// The icon and its colour's theme key.
std::pair<const char*, const char*> connection_status_icon(ConnectionState state);

class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent = nullptr);
  // None: no tab in front, the bar stays empty.
  void show_status(const std::optional<WorkspaceStatus>& status, bool compact);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply_kit_sizes();

  QHBoxLayout* left_;
  QHBoxLayout* right_;
  bool compact_ = false;
  // What each group draws now, to leave it as it is when a new status draws the same.
  QStringList left_shown_;
  QStringList right_shown_;
};

}  // namespace korvane::workspace
