#pragma once

// The payloads of tabs, trees and the terminal: records, tabs, drags, broadcast, texts.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::app {

struct RecordId {
  std::uint64_t id = 0;
  bool operator==(const RecordId&) const = default;
};

struct OptionalRecordId {
  std::optional<std::uint64_t> id;
  bool operator==(const OptionalRecordId&) const = default;
};

enum class TabKind : std::uint8_t { RemoteTerminal = 0, Sftp = 1, LocalTerminal = 2, Settings = 3, Editor = 4 };

// The settings tab carries no id: two references to it are equal whatever `id` holds.
struct TabRef {
  TabKind kind = TabKind::RemoteTerminal;
  std::uint64_t id = 0;
  bool operator==(const TabRef& o) const { return kind == o.kind && (kind == TabKind::Settings || id == o.id); }
};

struct TabPosition {
  std::uint64_t position = 1;  // from 1
  bool operator==(const TabPosition&) const = default;
};

enum class CloseScope : std::uint8_t { Left = 0, Right = 1, Others = 2, All = 3 };

struct CloseTabsPayload {
  TabRef tab;
  CloseScope scope = CloseScope::All;
  bool operator==(const CloseTabsPayload&) const = default;
};

// A dragged tree row: which kind of row (group or leaf, per tree) and its id.
struct DraggedRow {
  std::uint32_t kind = 0;
  std::uint64_t id = 0;
  bool operator==(const DraggedRow&) const = default;
};

enum class DropPlaceKind : std::uint8_t { BeforePeer = 0, AfterPeer = 1, IntoGroup = 2, Nowhere = 3 };

struct DropPlace {
  DropPlaceKind kind = DropPlaceKind::Nowhere;
  std::uint32_t peer_kind = 0;  // beside a peer
  std::uint64_t id = 0;         // the peer's or the group's id
  bool operator==(const DropPlace&) const = default;
};

struct MoveNode {
  DraggedRow row;
  DropPlace place;
  bool operator==(const MoveNode&) const = default;
};

struct BroadcastTarget {
  TabRef terminal;
  bool takes_part = false;
  bool operator==(const BroadcastTarget&) const = default;
};

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

struct CommandToEnter {
  std::string command;
  bool run = false;
  bool operator==(const CommandToEnter&) const = default;
};

}  // namespace korvane::app
