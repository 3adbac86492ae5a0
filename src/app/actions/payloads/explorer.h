#pragma once

// The payloads of the SFTP tab's file lists and its queue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::app {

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

}  // namespace korvane::app
