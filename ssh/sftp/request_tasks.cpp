/*
 * Carries out folder listings, file operations and text opens on a connected SFTP client. The run_
 * functions at the end are the way in. For listings and operations they refuse a missing client,
 * run the helpers above, and on a lost connection release the client before the error is returned;
 * opening a text leaves the read to run_read_file. The helpers stop at the first failed request
 * and undo nothing, so earlier changes stay on the server.
 */
#include "ssh/sftp/request_tasks.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <limits>
#include <map>

#include "base/try.h"
#include "ssh/sftp/edit.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/parallel.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/text_format.h"

namespace korvane::ssh::sftp {
namespace {

// Most link stats out at once; one that has finished counts until its result is taken.
constexpr std::size_t kLinkWindow = 16;
// Entries per part of a listing given in parts: a few hundred KiB, few enough messages.
constexpr std::size_t kListingPart = 2048;
// Offset between the count used by a file stamp and the one used by `modified`, in ticks of
// 10,000,000 a second.
constexpr std::uint64_t kEpochIn1601 = 116'444'736'000'000'000ull;

Error sftp_error(SftpError::Kind kind) {
  SftpError e;
  e.kind = kind;
  return e;
}

Error exists_error(std::string_view path) {
  SftpError e;
  e.kind = SftpError::Kind::Exists;
  // Only the last component is kept: "/a/b/" is reported as "b".
  e.name = remote_file_name(path);
  return e;
}

// The kind of a link's target: 255 when it can't be told; only a lost
// connection fails the listing.
asio::awaitable<Result<std::uint8_t>> link_kind(SharedClient client, std::string path) {
  // Client and path are held by value, because the job may still be winding down after the set
  // that started it is gone.
  auto target = co_await sftp_stat(*client, path);
  if (!target) {
    if (is_connection_lost(target.error())) co_return std::unexpected(target.error());
    co_return std::uint8_t{255};
  }
  // The request worked but found nothing: the link dangles. Its entry still belongs in the
  // listing.
  if (!*target) co_return std::uint8_t{255};
  co_return static_cast<std::uint8_t>((*target)->kind);
}

// A name no path can hold (not UTF-8, a "/", a NUL, empty) stays in the listing as
// a bare entry under the name as decoded: the window marks it and the rest still shows.
asio::awaitable<Result<std::vector<RemoteEntry>>> listed_entries(SftpClient& client, const std::string& path) {
  // With both limits at their maximum the listing runs to the folder's end. The reasons for
  // refused names are dropped here; their bare entries stay.
  constexpr ListLimit kAll{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::uint64_t>::max()};
  KORVANE_CO_TRY(listed, co_await sftp_list_entries(client, path, kAll));
  co_return std::move(listed.entries);
}

// Sets the target kinds of the links among `entries`, a few stats at a time.
asio::awaitable<Result<void>> set_link_kinds(const SharedClient& client, const std::string& folder,
                                             std::vector<RemoteEntry>& entries) {
  // Places in `entries`, which double as job numbers, so a result finds its entry whatever order
  // the stats finish in. The vector must not change size or order until the loop ends.
  std::vector<std::size_t> links;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == FileKind::Symlink) links.push_back(i);
  if (links.empty()) co_return Result<void>{};
  JobSet<Result<std::uint8_t>> stats(co_await asio::this_coro::executor);
  std::map<std::size_t, Error> failed;
  std::size_t next = 0;
  // Tops the window up, then waits for one result. With 40 links, 16 stats start at once and each
  // result taken lets one more begin, until all 40 are done.
  while (next < links.size() || !stats.empty()) {
    while (next < links.size() && stats.size() < kLinkWindow) {
      const std::size_t i = links[next++];
      // A failure here leaves the function, and dropping `stats` cancels the jobs still running.
      KORVANE_CO_TRY(joined, join_remote_path(folder, entries[i].name));
      stats.add(i, link_kind(client, std::move(joined)));
    }
    auto done = co_await stats.next();
    if (!done) break;
    if (done->second)
      entries[done->first].target_kind = *done->second;
    else
      failed.emplace(done->first, done->second.error());
  }
  // The map is ordered by entry, so the error returned is that of the first failing link in the
  // listing, not of the first stat to fail.
  if (!failed.empty()) co_return std::unexpected(failed.begin()->second);
  co_return Result<void>{};
}

asio::awaitable<Result<RemoteListing>> list_directory(SharedClient client, std::string path,
                                                      const ListingPartSink& part_sink) {
  // Everything below uses the resolved path, so the links are looked up in the same folder that
  // was listed, and the caller learns its full path.
  KORVANE_CO_TRY(canonical, co_await sftp_realpath(*client, path));
  if (!part_sink) {
    KORVANE_CO_TRY(entries, co_await listed_entries(*client, canonical));
    KORVANE_CO_TRY_VOID(co_await set_link_kinds(client, canonical, entries));
    co_return RemoteListing{std::move(canonical), std::move(entries)};
  }
  // Each part goes on as soon as its links are known; the last comes with the listing.
  std::vector<RemoteEntry> last;
  // Holds `canonical`, `last` and the sink by reference. That works because this coroutine waits
  // for the whole listing before it returns or moves them.
  const auto take = [&](std::vector<RemoteEntry> entries, bool is_last) -> asio::awaitable<Result<void>> {
    KORVANE_CO_TRY_VOID(co_await set_link_kinds(client, canonical, entries));
    // A failure from the sink ends the listing, as a failed request would.
    if (!is_last) co_return part_sink(std::move(entries));
    last = std::move(entries);
    co_return Result<void>{};
  };
  // With replies of 100 entries, 5000 of them reach the sink as 2000 and 2000, since one more
  // reply would pass 2048; the last 1000 are returned.
  KORVANE_CO_TRY_VOID(co_await sftp_list_in_parts(*client, canonical, kListingPart, take));
  co_return RemoteListing{std::move(canonical), std::move(last)};
}

// Makes a folder and whichever parents it lacks. A path that is already a folder succeeds without
// a change.
asio::awaitable<Result<void>> create_folder_path(SftpClient& client, std::string path) {
  std::vector<std::string> missing;
  std::string p = path;
  for (;;) {
    // Uses stat, not lstat, so a link to a folder counts as a folder.
    KORVANE_CO_TRY(found, co_await sftp_stat(client, p));
    if (found) {
      if (found->kind != FileKind::Directory) {
        SftpError e;
        e.kind = SftpError::Kind::NotAFolder;
        e.remote_path = p;
        co_return std::unexpected(Error(e));
      }
      break;
    }
    // The root is its own parent, so without this a server that reports no root would keep the
    // loop going for ever.
    if (p == "/") break;
    missing.push_back(p);
    p = remote_parent(p);
  }
  // `missing` runs from the deepest up, and a folder needs its parent first. For "/a/b/c" with
  // only "/a" present it holds "/a/b/c", "/a/b" and is made from the back.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) KORVANE_CO_TRY_VOID(co_await sftp_mkdir(client, *it));
  co_return Result<void>{};
}

asio::awaitable<Result<void>> set_permissions(SftpClient& client, operation::SetPermissions op) {
  // Filled in reverse, so that the first path given is on top and is handled first.
  std::vector<std::string> stack(op.paths.rbegin(), op.paths.rend());
  while (!stack.empty()) {
    std::string p = std::move(stack.back());
    stack.pop_back();
    KORVANE_CO_TRY(found, co_await sftp_lstat(client, p));
    // Links are left alone, which also keeps a recursive change from leaving the tree or going
    // round in a loop. A path that has vanished is no error.
    if (!found || found->kind == FileKind::Symlink) continue;
    if (found->permissions) {
      const std::uint32_t old = *found->permissions;
      // Bits in both masks end up set, as `set` is applied last. Bits in neither keep their old
      // value.
      std::uint32_t mode = (old & ~op.clear) | op.set;
      // Gives execute to each class that can read: a folder at 0700 with 0044 set becomes 0744,
      // and the shifted read bits make it 0755.
      if (op.folder_execute && found->kind == FileKind::Directory) mode |= (mode >> 2) & 0111;
      // An unchanged mode sends no request.
      if (mode != old) KORVANE_CO_TRY_VOID(co_await sftp_set_mode(client, p, mode));
    }
    if (op.recursive && found->kind == FileKind::Directory) {
      KORVANE_CO_TRY(children, co_await sftp_read_dir(client, p));
      std::sort(children.begin(), children.end(),
                [](const RemoteEntry& a, const RemoteEntry& b) { return a.name < b.name; });
      for (const auto& c : children) {
        KORVANE_CO_TRY(joined, join_remote_path(p, c.name));
        stack.push_back(std::move(joined));
      }
    }
  }
  co_return Result<void>{};
}

asio::awaitable<Result<void>> operate(SharedClient shared, FileOperation operation) {
  // `shared` is a parameter of this coroutine and so keeps the client alive across every wait
  // below.
  auto& client = *shared;
  if (auto* d = std::get_if<operation::Delete>(&operation)) {
    for (const auto& p : d->paths) KORVANE_CO_TRY_VOID(co_await remove_remote_tree(client, p));
    co_return Result<void>{};
  }
  if (auto* r = std::get_if<operation::Rename>(&operation)) {
    // lstat also finds a dangling link at the target, which stat would report as nothing there.
    KORVANE_CO_TRY(found, co_await sftp_lstat(client, r->to));
    if (found) co_return std::unexpected(exists_error(r->to));
    co_return co_await sftp_rename(client, r->from, r->to);
  }
  if (auto* c = std::get_if<operation::CreateFolder>(&operation)) {
    KORVANE_CO_TRY(found, co_await sftp_lstat(client, c->path));
    if (found) co_return std::unexpected(exists_error(c->path));
    co_return co_await sftp_mkdir(client, c->path);
  }
  if (auto* c = std::get_if<operation::CreateFolderPath>(&operation))
    co_return co_await create_folder_path(client, c->path);
  if (auto* c = std::get_if<operation::CreateFile>(&operation)) {
    KORVANE_CO_TRY(handle, co_await sftp_open_write(client, c->path, true));
    co_return co_await sftp_close_handle(client, handle);
  }
  // The one kind left. A kind added to FileOperation without a branch above would make this
  // std::get throw.
  co_return co_await set_permissions(client, std::get<operation::SetPermissions>(operation));
}

// A failure that means the connection is gone drops the client first.
asio::awaitable<void> note_loss(SftpEngine& engine, const SharedClient& client, const Error& error) {
  if (is_connection_lost(error)) co_await release_client(engine, client);
}

}  // namespace

asio::awaitable<Result<RemoteListing>> run_list_directory(SftpEngine& engine, std::optional<SharedClient> client,
                                                          std::string path, ListingPartSink part_sink) {
  if (!client) co_return std::unexpected(sftp_error(SftpError::Kind::NotConnected));
  auto listed = co_await list_directory(*client, std::move(path), part_sink);
  if (listed) co_return listed;
  // Comes before the wrapping, since the loss is judged from the original error, which then goes
  // along as the cause of ListFailed.
  co_await note_loss(engine, *client, listed.error());
  SftpError wrap;
  wrap.kind = SftpError::Kind::ListFailed;
  co_return std::unexpected(Error(wrap, listed.error()));
}

// nullopt means success, the reverse of a Result: a value here is the failure.
asio::awaitable<std::optional<Error>> run_file_operation(SftpEngine& engine, std::optional<SharedClient> client,
                                                         FileOperation operation) {
  if (!client) co_return sftp_error(SftpError::Kind::NotConnected);
  auto done = co_await operate(*client, std::move(operation));
  if (done) co_return std::nullopt;
  co_await note_loss(engine, *client, done.error());
  co_return done.error();
}

asio::awaitable<Result<OpenedText>> run_open_text(SftpEngine& engine, std::optional<SharedClient> client,
                                                  std::string path) {
  // A missing client is passed on as it is, so run_read_file has to deal with it.
  KORVANE_CO_TRY(read, co_await run_read_file(engine, std::move(client), std::move(path), kEditorLimit, true));
  const auto size = read.stamp.size;
  std::optional<std::uint32_t> modified;
  // Earlier times have no value in seconds and leave `modified` empty; subtracting would go below
  // zero. A stamp 50,000,000 ticks past the offset gives 5.
  if (read.stamp.time && *read.stamp.time >= kEpochIn1601)
    modified = static_cast<std::uint32_t>((*read.stamp.time - kEpochIn1601) / 10'000'000ull);
  // Takes the bytes out of `read`; the stamp used below is not touched by the move.
  auto decoded = decode_text(std::move(read.bytes));
  if (!decoded) co_return std::unexpected(to_text_open_reply(decoded.error()));
  co_return OpenedText{std::move(decoded->text), size, modified, read.stamp.digest, std::move(decoded->format)};
}

}  // namespace korvane::ssh::sftp
