#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/sidebar_tool.h"

namespace korvane::app {

// The payloads that actions carry. Each is a small value compared field by field.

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

struct ToolChoice {
  settings::SidebarTool tool = settings::SidebarTool::Snippets;
  bool operator==(const ToolChoice&) const = default;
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

enum class PaneSide : std::uint8_t { Local = 0, Remote = 1 };
enum class Movement : std::uint8_t { Up, Down, PageUp, PageDown, Home, End };
enum class NewEntryKind : std::uint8_t { Folder, File };

enum class ExplorerCommandKind : std::uint8_t {
  ParentFolder,
  Refresh,
  RootFolder,
  HomeFolder,
  Back,
  Forward,
  Open,
  Edit,
  OpenFolderOrBookmark,
  FindFiles,
  Paste,
  OtherList,
  Move,
  ToggleMark,
  SelectAll,
  AddBookmark,
  Transfer,
  Delete,
  Rename,
  New,
  Properties,
  // From menus, toolbars and the explorer's own windows; no key builds them.
  Preview,
  OpenAsText,
  OpenWithDefaultApp,
  EditExternally,
  SetSyncBrowsing,
  StartBatch,
  Stop,
  Close,
  Reconnect,
  // Kinds that the explorer's windows, dialogs, notices, drops and queue send.
  GoTo,
  ResolveExternalEdit,
  RevealRemotePath,
  CreateMatchingFolder,
  CopyFolderPath,
  CopySelectedPaths,
  RemoveBookmark,
  MoveBookmark,
  DownloadPaths,
  DeleteRemotePaths,
  RunPaneOperation,
  ChooseUpload,
  UploadPaths,
  AnswerQuestion,
  ResumeBatch,
  DiscardPartial,
  SelectBatch,
  ToggleBatchResults,
  RemoveBatch,
  ClearFinished,
  // The next of the explorer's lists and its queue; `movement` Up goes back.
  NextSection,
};
enum class TransferDirection : std::uint8_t { Upload = 0, Download = 1 };
// What a RunPaneOperation asks of the pane's folder: Rename takes `path` to `target`,
// Create makes `path` (a file when `entry` is File), CreateFolderPath a whole path.
enum class PaneOperationKind : std::uint8_t { Delete, Rename, Create, SetPermissions, CreateFolderPath };

// One command of an SFTP tab's file lists. Fields a kind does not use keep their
// defaults, so that equality stays field by field.
struct ExplorerCommand {
  ExplorerCommandKind kind = ExplorerCommandKind::Refresh;
  PaneSide side = PaneSide::Remote;
  std::optional<std::string> path;                          // Edit, AddBookmark, and the other file commands
  Movement movement = Movement::Up;                         // Move
  bool extend = false;                                      // Move
  NewEntryKind entry = NewEntryKind::Folder;                // New
  bool on = false;                                          // SetSyncBrowsing
  TransferDirection direction = TransferDirection::Upload;  // StartBatch
  std::vector<std::string> paths;     // DownloadPaths, UploadPaths, DeleteRemotePaths; names of a RunPaneOperation
  std::optional<std::string> target;  // the other side's folder of Download/UploadPaths; a rename's new name
  std::uint64_t index = 0;            // MoveBookmark
  std::uint64_t id = 0;               // the batch or question of the queue's commands
  bool flag = false;                  // ResolveExternalEdit's answer, AnswerQuestion's "apply to all"
  std::uint8_t answer = 0;            // AnswerQuestion
  PaneOperationKind operation = PaneOperationKind::Delete;  // RunPaneOperation
  std::uint32_t mode = 0;                                   // SetPermissions: bits to set
  std::uint32_t mask = 0;                                   // SetPermissions: bits to clear
  bool recursive = false;                                   // SetPermissions
  bool folders_searchable = false;                          // SetPermissions
  bool operator==(const ExplorerCommand&) const = default;
};

struct ExplorerActionPayload {
  std::uint64_t tab = 0;
  ExplorerCommand command;
  // The explorer's connection number when the action was made for one connection only
  // (a dialog or a notice of that connection); none: whatever connection it has.
  std::optional<std::uint64_t> value;
  bool operator==(const ExplorerActionPayload&) const = default;
};

struct PaneSideChoice {
  PaneSide side = PaneSide::Remote;
  bool operator==(const PaneSideChoice&) const = default;
};

enum class FileSizeFormat : std::uint8_t { Bytes, Kilobytes, Short };
struct SizeFormatChoice {
  FileSizeFormat format = FileSizeFormat::Short;
  bool operator==(const SizeFormatChoice&) const = default;
};

enum class EditorCommand : std::uint8_t {
  Save,
  Find,
  Replace,
  GoToLine,
  Undo,
  Redo,
  Overwrite,  // save without the change check; `close_after` closes the tab once saved
  Reload,
  ReloadConfirmed,
  SaveAndClose,
  Close,
  CopyPath
};
struct EditorCommandChoice {
  EditorCommand command = EditorCommand::Save;
  bool operator==(const EditorCommandChoice&) const = default;
};

struct EditorActionPayload {
  std::uint64_t tab = 0;
  EditorCommand command = EditorCommand::Save;
  bool close_after = false;  // Overwrite
  bool operator==(const EditorActionPayload&) const = default;
};

enum class ProcessSortKey : std::uint8_t { Memory, Cpu };
struct ProcessSortChoice {
  ProcessSortKey key = ProcessSortKey::Memory;
  bool operator==(const ProcessSortChoice&) const = default;
};

struct ProcessId {
  std::uint32_t pid = 0;
  bool operator==(const ProcessId&) const = default;
};

struct EndProcessPayload {
  std::uint32_t pid = 0;
  bool force = false;
  bool operator==(const EndProcessPayload&) const = default;
};

struct MonitorPartChoice {
  std::uint8_t part = 0;
  bool operator==(const MonitorPartChoice&) const = default;
};

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

enum class ServiceOperation : std::uint8_t { Start, Stop, Restart, Enable, Disable };
struct ServiceControl {
  std::string name;
  ServiceOperation operation = ServiceOperation::Start;
  bool operator==(const ServiceControl&) const = default;
};

struct CommandToEnter {
  std::string command;
  bool run = false;
  bool operator==(const CommandToEnter&) const = default;
};

enum class DockerObjectKind : std::uint8_t { Container, Image, Volume, Network };
struct DockerObject {
  DockerObjectKind kind = DockerObjectKind::Container;
  std::string object;
  bool operator==(const DockerObject&) const = default;
};

struct DockerRemoval {
  DockerObjectKind kind = DockerObjectKind::Container;
  std::string id;
  std::string name;
  bool operator==(const DockerRemoval&) const = default;
};

enum class ContainerOperation : std::uint8_t { Start, Stop, Restart };
struct ContainerControl {
  std::uint32_t kind = 0;  // 0 one container, 1 a compose project
  std::string name;
  std::vector<std::string> containers;
  ContainerOperation operation = ContainerOperation::Start;
  bool operator==(const ContainerControl&) const = default;
};

// Every gesture of the Kubernetes tool, in this order. Texts and numbers carry the data:
// SelectNamespace holds no text for all namespaces; OpenResource and RunResourceAction
// hold namespace and name, RunResourceAction the operation in `number` and the kind in
// `second`; OperationSucceeded the context and the terminal's number; SetRelationPage
// the group in `number` and the page in `second`.
enum class KubernetesCommandKind : std::uint8_t {
  Refresh,
  SelectContext,
  SelectNamespace,
  SelectKind,
  SelectSection,
  OpenResource,
  RunResourceAction,
  StartOperation,
  SaveYaml,
  CancelEdit,
  ConfirmOperation,
  DismissOperation,
  OperationSucceeded,
  CloseDetails,
  DiscardAndCloseDetails,
  SelectDetailsTab,
  SelectContainer,
  SetLogTail,
  SetLogSince,
  SetPreviousLogs,
  SetLogRegex,
  ReadLogs,
  SetLiveLogs,
  SetLogFollow,
  CopyText,
  RefreshDetails,
  RefreshMetrics,
  ToggleAllProperties,
  OpenRelatedPod,
  OpenRelationNode,
  Back,
  RefreshRelations,
  SetRelationPage,
};
struct KubernetesCommand {
  KubernetesCommandKind kind = KubernetesCommandKind::Refresh;
  std::vector<std::string> texts;
  std::optional<std::int64_t> number;
  std::optional<std::int64_t> second = std::nullopt;
  bool operator==(const KubernetesCommand&) const = default;
};

struct ModelChoice {
  std::string provider;
  std::string model;
  bool operator==(const ModelChoice&) const = default;
};

enum class ApprovalMode : std::uint8_t { Ask, ApproveForMe, FullAccess };
struct ApprovalChoice {
  ApprovalMode mode = ApprovalMode::Ask;
  bool operator==(const ApprovalChoice&) const = default;
};

enum class RunIn : std::uint8_t { Background, Terminal };
struct RunInChoice {
  RunIn where = RunIn::Background;
  bool operator==(const RunInChoice&) const = default;
};

struct AssistantCallRun {
  std::string call;
  bool remember = false;
  bool operator==(const AssistantCallRun&) const = default;
};

struct AgentChoice {
  std::uint8_t agent = 0;
  bool operator==(const AgentChoice&) const = default;
};

// The alternatives in this order; PayloadKind names each by its index.
using Payload =
    std::variant<std::monostate, RecordId, OptionalRecordId, TabPosition, CloseTabsPayload, ToolChoice, MoveNode,
                 BroadcastTarget, ExplorerCommand, ExplorerActionPayload, PaneSideChoice, SizeFormatChoice,
                 EditorCommandChoice, EditorActionPayload, ProcessSortChoice, ProcessId, EndProcessPayload,
                 MonitorPartChoice, Text, ServiceControl, CommandToEnter, DockerObject, DockerRemoval, ContainerControl,
                 KubernetesCommand, ModelChoice, ApprovalChoice, RunInChoice, AssistantCallRun, AgentChoice>;

enum class PayloadKind : std::uint8_t {
  None,
  RecordId,
  OptionalRecordId,
  TabPosition,
  CloseTabsPayload,
  ToolChoice,
  MoveNode,
  BroadcastTarget,
  ExplorerCommand,
  ExplorerActionPayload,
  PaneSideChoice,
  SizeFormatChoice,
  EditorCommandChoice,
  EditorActionPayload,
  ProcessSortChoice,
  ProcessId,
  EndProcessPayload,
  MonitorPartChoice,
  Text,
  ServiceControl,
  CommandToEnter,
  DockerObject,
  DockerRemoval,
  ContainerControl,
  KubernetesCommand,
  ModelChoice,
  ApprovalChoice,
  RunInChoice,
  AssistantCallRun,
  AgentChoice,
};

inline PayloadKind payload_kind_of(const Payload& payload) {
  return static_cast<PayloadKind>(payload.index());
}

}  // namespace korvane::app
