#pragma once

// What the parser thread and the grid listener tell the UI, stamped with the session
// generation that posted it; the UI applies only events of its current generation.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"
#include "terminal/transport.h"

namespace korvane::terminal {

namespace ui_event {
// Passed on as the transport sent them.
using Connected = event::Connected;
using Exited = event::Exited;
using LegacyAlgorithmsNeeded = event::LegacyAlgorithmsNeeded;
using Prompt = event::Prompt;
using OsDetected = event::OsDetected;
using Latency = event::Latency;
using WorkingDirectory = event::WorkingDirectory;

struct Wakeup {};
struct Title {
  std::string text;
};
struct ResetTitle {};
// The connection ended abnormally; the transport's own text.
struct Ended {
  std::string text;
};
struct ClipboardStore {
  std::string text;
};
struct Notification {
  std::string body;
  std::optional<std::string> title;
};
struct CurrentDirectory {
  std::string path;
  std::optional<std::string> host;
};
struct Bell {};
struct HighlightNotify {
  std::string rule_text;
  std::string line;
};
// 0: the remote side waits to receive (pick files); 1: it offers files (pick a folder).
struct ZmodemChoose {
  std::uint8_t direction = 0;
};
}  // namespace ui_event

using TerminalEvent =
    std::variant<ui_event::Connected, ui_event::Wakeup, ui_event::Title, ui_event::ResetTitle, ui_event::Exited,
                 ui_event::Ended, ui_event::LegacyAlgorithmsNeeded, ui_event::Prompt, ui_event::OsDetected,
                 ui_event::Latency, ui_event::ClipboardStore, ui_event::Notification, ui_event::CurrentDirectory,
                 ui_event::WorkingDirectory, ui_event::Bell, ui_event::HighlightNotify, ui_event::ZmodemChoose>;

struct PostedEvent {
  std::uint64_t generation = 0;
  TerminalEvent event;
};

// Unbounded: posting never holds up the parser thread.
using UiEventSender = base::Sender<PostedEvent>;
using UiEventReceiver = base::Receiver<PostedEvent>;

}  // namespace korvane::terminal
