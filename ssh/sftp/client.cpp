/*
 * Speaks the client side of SFTP version 3: each operation builds one request packet, awaits the
 * session's reply and turns it into a value or an error. start_sftp_protocol comes first, as it
 * settles the version and the server's extensions. Shared helpers sort the replies: a STATUS is
 * read as success or failure, a type that doesn't fit is an error for that request, and a body
 * that breaks off goes to the session's fail_malformed. Opened handles are counted on the session
 * until sftp_close_handle counts them down.
 */
#include "ssh/sftp/client.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <algorithm>

#include "base/try.h"
#include "ssh/sftp/remote_path.h"
#include "base/unicode.h"

namespace korvane::ssh::sftp {
namespace {

// U+FFFD in UTF-8. A decoded name that holds it may no longer match the server's bytes, so it
// can't be relied on as a path.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

Error unexpected_packet(std::uint8_t type) {
  return SftpLibraryError{SftpLibraryError::Kind::UnexpectedPacket, fmt::format("type {}", type)};
}

Error sftp_error(SftpError::Kind kind) {
  SftpError e;
  e.kind = kind;
  return e;
}

// The failure a STATUS reply stands for; nullopt for OK.
Result<std::optional<SftpStatusError>> read_status(SftpSession& s, const SftpReply& reply) {
  PacketReader r(reply.body);
  SftpStatusError st;
  st.code = r.u32();
  if (!r.ok()) return std::unexpected(s.fail_malformed("a STATUS without a code"));
  // Servers before version 3 leave out message and language; take what is there.
  if (!r.at_end()) {
    st.message = base::utf8_lossy(r.string());
    if (!r.at_end()) st.language = r.string();
    if (!r.ok()) return std::unexpected(s.fail_malformed("a STATUS field past its packet"));
  }
  // The code alone decides; a message sent along with OK is dropped.
  if (st.code == 0) return std::nullopt;
  return st;
}

// For requests whose answer is a STATUS: OK or its failure.
Result<void> expect_ok(SftpSession& s, const Result<SftpReply>& reply) {
  if (!reply) return std::unexpected(reply.error());
  if (reply->type != fxp::kStatus) return std::unexpected(unexpected_packet(reply->type));
  KORVANE_TRY(status, read_status(s, *reply));
  if (status) return std::unexpected(Error(std::move(*status)));
  return {};
}

// For requests that want another reply: a STATUS is a failure, whatever its code.
Result<SftpStatusError> status_failure(SftpSession& s, const SftpReply& reply) {
  KORVANE_TRY(status, read_status(s, reply));
  if (status) return std::move(*status);
  // An OK where data was due comes back as code 0, which callers still return as an error. It
  // matches neither kEof nor kNoSuchFile, so it can't pass for the end of a file or a missing
  // path.
  return SftpStatusError{0, {}, {}};
}

// Handles go through here too, since CLOSE and READDIR carry a single string just as the path
// requests do.
PacketWriter path_request(std::uint8_t type, const std::string& path) {
  return std::move(PacketWriter::request(type, path.size() + 8).string(path));
}

asio::awaitable<Result<std::optional<FileMetadata>>> stat_request(SftpClient& client, std::uint8_t type,
                                                                  const std::string& path) {
  auto& s = client.session();
  auto reply = co_await s.request(path_request(type, path));
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    // A missing path is an answer and not a failure: callers get nullopt and keep errors for real
    // trouble such as a denied permission.
    if (st.code == fx::kNoSuchFile) co_return std::nullopt;
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kAttrs) co_return std::unexpected(unexpected_packet(reply->type));
  PacketReader r(reply->body);
  Attrs a = r.attrs();
  if (!r.ok()) co_return std::unexpected(s.fail_malformed("ATTRS past its packet"));
  co_return metadata_of(a);
}

asio::awaitable<Result<SftpHandle>> handle_request(SftpClient& client, PacketWriter packet) {
  auto& s = client.session();
  auto reply = co_await s.request(std::move(packet), true);
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kHandle) co_return std::unexpected(unexpected_packet(reply->type));
  PacketReader r(reply->body);
  SftpHandle handle = r.string();
  if (!r.ok()) co_return std::unexpected(s.fail_malformed("a HANDLE past its packet"));
  // Counted only once the handle has been read in full, so a refused open leaves the count alone.
  // Each success needs one sftp_close_handle to balance it.
  s.open_handles.fetch_add(1);
  co_return handle;
}

asio::awaitable<Result<SftpHandle>> open_file(SftpClient& client, const std::string& path, std::uint32_t pflags) {
  auto packet = PacketWriter::request(fxp::kOpen, path.size() + 16);
  // The empty attributes leave the permissions of a newly created file to the server.
  packet.string(path).u32(pflags).attrs({});
  co_return co_await handle_request(client, std::move(packet));
}

// The entries of a NAME reply, names decoded with U+FFFD.
Result<std::vector<NameEntry>> read_names(SftpSession& s, const SftpReply& reply) {
  PacketReader r(reply.body);
  const std::uint32_t count = r.u32();
  std::vector<NameEntry> out;
  // Each entry takes at least twelve bytes, so the count can't outgrow the packet.
  if (count > reply.body.size() / 12 + 1) return std::unexpected(s.fail_malformed("a NAME count past its packet"));
  // Must stay behind the check above. Two string lengths and the attribute flags make twelve
  // bytes, so a 124-byte body passes at most 124 / 12 + 1 = 11 entries, and a huge count never
  // reaches this allocation.
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    NameEntry e;
    e.name = base::utf8_lossy(r.string());
    e.longname = base::utf8_lossy(r.string());
    e.attrs = r.attrs();
    // Checked per entry, so a packet that breaks off halfway yields an error and not a list with a
    // blank or partial last name.
    if (!r.ok()) return std::unexpected(s.fail_malformed("a NAME entry past its packet"));
    out.push_back(std::move(e));
  }
  return out;
}

// The first name of a REALPATH or READLINK reply.
asio::awaitable<Result<std::string>> first_name(SftpClient& client, PacketWriter packet, SftpError::Kind none) {
  auto& s = client.session();
  auto reply = co_await s.request(std::move(packet));
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kName) co_return std::unexpected(unexpected_packet(reply->type));
  KORVANE_CO_TRY(names, read_names(s, *reply));
  // The caller picks the error for an empty NAME reply: NoPath for REALPATH, NoLinkTarget for
  // READLINK.
  if (names.empty()) co_return std::unexpected(sftp_error(none));
  // The result is used as a path or link target, and a replaced byte would make it name something
  // else on the server. Listings, which also use read_names, keep such names.
  if (names.front().name.find(kReplacement) != std::string::npos)
    co_return std::unexpected(sftp_error(SftpError::Kind::AmbiguousName));
  co_return std::move(names.front().name);
}

}  // namespace

FileKind kind_of_permissions(std::optional<std::uint32_t> permissions) {
  if (!permissions) return FileKind::Other;
  // The top four bits of the 16-bit mode hold the file type. A regular file with mode 0100644 is
  // 0x81A4, and masking leaves 0x8000. Devices, sockets and pipes end up as Other.
  switch (*permissions & 0xF000) {
    case 0xA000: return FileKind::Symlink;
    case 0x8000: return FileKind::File;
    case 0x4000: return FileKind::Directory;
    default: return FileKind::Other;
  }
}

FileMetadata metadata_of(const Attrs& a) {
  // A size the server left out becomes 0 and then looks like an empty file; time and permissions
  // are passed on as they came.
  return FileMetadata{kind_of_permissions(a.permissions), a.size.value_or(0), a.mtime, a.permissions};
}

SftpClient::SftpClient(std::shared_ptr<SftpSession> session, std::shared_ptr<SshSession> connection,
                       std::string host_key)
    : session_(std::move(session)), connection_(std::move(connection)), host_key_(std::move(host_key)) {}

bool SftpClient::offers(std::string_view name, std::string_view version) const {
  // Both parts must match exactly: an extension offered in another version counts as not offered.
  return std::any_of(extensions_.begin(), extensions_.end(),
                     [&](const auto& pair) { return pair.first == name && pair.second == version; });
}

SftpClient::~SftpClient() {
  // Ends the session explicitly, because others may still hold the shared pointer and dropping
  // ours would not stop it.
  session_->end(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "the client was released"});
}

asio::awaitable<Result<SharedClient>> start_sftp_protocol(std::shared_ptr<SftpSession> session,
                                                          std::shared_ptr<SshSession> connection,
                                                          std::string host_key) {
  // From here on the client owns the session: a failure below ends it.
  auto client = std::make_shared<SftpClient>(session, std::move(connection), std::move(host_key));
  // The version exchange has to come before any other request; the client is handed out only after
  // it succeeds.
  auto reply = co_await session->init();
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type != fxp::kVersion) co_return std::unexpected(unexpected_packet(reply->type));
  PacketReader r(reply->body);
  const std::uint32_t version = r.u32();
  if (!r.ok()) co_return std::unexpected(session->fail_malformed("a VERSION without a version"));
  // Only 3 will do, since the packet layouts used here are those of version 3.
  if (version != 3) co_return std::unexpected(sftp_error(SftpError::Kind::NoV3));
  // A pair cut off by the packet's end is no offer; the session goes on without it.
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!r.at_end()) {
    std::string name = r.string();
    std::string data = r.string();
    if (!r.ok()) break;
    pairs.emplace_back(std::move(name), std::move(data));
  }
  // Until this call the client has no extensions, so offers() is false for everything.
  client->set_extensions(std::move(pairs));
  co_return client;
}

asio::awaitable<Result<std::string>> sftp_realpath(SftpClient& client, const std::string& path) {
  KORVANE_CO_TRY(name, co_await first_name(client, path_request(fxp::kRealpath, path), SftpError::Kind::NoPath));
  co_return make_remote_path(std::move(name));
}

asio::awaitable<Result<std::optional<FileMetadata>>> sftp_stat(SftpClient& client, const std::string& path) {
  // STAT follows symlinks, so a dangling link gives nullopt here while sftp_lstat still finds the
  // link itself.
  co_return co_await stat_request(client, fxp::kStat, path);
}

asio::awaitable<Result<std::optional<FileMetadata>>> sftp_lstat(SftpClient& client, const std::string& path) {
  co_return co_await stat_request(client, fxp::kLstat, path);
}

asio::awaitable<Result<SftpHandle>> sftp_open_write(SftpClient& client, const std::string& path, bool exclusive) {
  // Exclusive creates the file and fails if the name is taken. Otherwise the file must already
  // exist, and its bytes stay, since nothing truncates it.
  co_return co_await open_file(client, path,
                               exclusive ? (pflag::kWrite | pflag::kCreat | pflag::kExcl) : pflag::kWrite);
}

asio::awaitable<Result<SftpHandle>> sftp_create_truncate(SftpClient& client, const std::string& path) {
  co_return co_await open_file(client, path, pflag::kWrite | pflag::kCreat | pflag::kTrunc);
}

asio::awaitable<Result<SftpHandle>> sftp_open_read(SftpClient& client, const std::string& path) {
  co_return co_await open_file(client, path, pflag::kRead);
}

// The handle goes to sftp_readdir until that returns nullopt, then to sftp_close_handle.
asio::awaitable<Result<SftpHandle>> sftp_open_dir(SftpClient& client, const std::string& path) {
  co_return co_await handle_request(client, path_request(fxp::kOpendir, path));
}

asio::awaitable<Result<std::optional<SftpData>>> sftp_read(SftpClient& client, const SftpHandle& handle,
                                                           std::uint64_t offset, std::uint32_t length) {
  auto& s = client.session();
  auto packet = PacketWriter::request(fxp::kRead, handle.size() + 20);
  packet.string(handle).u64(offset).u32(length);
  auto reply = co_await s.request(std::move(packet));
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    // nullopt marks the end of the file. A shorter block than asked for does not, so callers
    // should advance by the bytes received and ask again.
    if (st.code == fx::kEof) co_return std::nullopt;
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kData) co_return std::unexpected(unexpected_packet(reply->type));
  PacketReader r(reply->body);
  const std::uint32_t n = r.u32();
  // The order of the tests matters: a body under four bytes fails r.ok() first, so the subtraction
  // can't wrap around. With a 104-byte body, n may be at most 100.
  if (!r.ok() || n > reply->body.size() - 4) co_return std::unexpected(s.fail_malformed("DATA past its packet"));
  // No copy is made: the span points into the reply's buffer, and `owner` travels with it to keep
  // that buffer alive.
  co_return SftpData{reply->body.subspan(4, n), std::move(reply->owner)};
}

asio::awaitable<Result<void>> sftp_write(SftpClient& client, const SftpHandle& handle, std::uint64_t offset,
                                         std::span<const std::uint8_t> bytes) {
  auto packet = PacketWriter::request(fxp::kWrite, handle.size() + bytes.size() + 20);
  packet.string(handle).u64(offset).bytes(bytes);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_write(SftpClient& client, const SftpHandle& handle, std::uint64_t offset,
                                         WriteChunk chunk) {
  // Uses up the chunk: its storage becomes the packet, so a caller that wants to repeat the write
  // needs a new chunk.
  FramedPacket packet = std::move(chunk).into_write(handle, offset);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_close_handle(SftpClient& client, const SftpHandle& handle) {
  // The reply is judged only after the count has dropped, so a request that failed outright lowers
  // it too.
  auto reply = co_await client.session().request(path_request(fxp::kClose, handle));
  // The handle is gone on the server whatever the answer says.
  if (client.session().open_handles.load() > 0) client.session().open_handles.fetch_sub(1);
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_set_permissions(SftpClient& client, const std::string& path,
                                                   std::optional<std::uint32_t> permissions,
                                                   std::optional<std::uint32_t> modified) {
  Attrs a;
  // Keeps only the rwx bits: 04755 is sent as 0755, without setuid. sftp_set_mode is the one that
  // passes the special bits on.
  if (permissions) a.permissions = *permissions & 0777;
  // Version 3 sends both times under one flag, so a modification time can't go alone; the access
  // time gets the same value.
  if (modified) a.atime = a.mtime = *modified;
  auto packet = PacketWriter::request(fxp::kSetstat, path.size() + 24);
  packet.string(path).attrs(a);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_set_mode(SftpClient& client, const std::string& path, std::uint32_t mode) {
  Attrs a;
  // Keeps setuid, setgid and sticky as well, so 04755 arrives whole, while file type bits are cut
  // off.
  a.permissions = mode & 07777;
  auto packet = PacketWriter::request(fxp::kSetstat, path.size() + 24);
  packet.string(path).attrs(a);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_mkdir(SftpClient& client, const std::string& path) {
  auto packet = PacketWriter::request(fxp::kMkdir, path.size() + 12);
  packet.string(path).attrs({});
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_rename(SftpClient& client, const std::string& from, const std::string& to) {
  auto packet = PacketWriter::request(fxp::kRename, from.size() + to.size() + 12);
  // Version 3 defines RENAME to fail when `to` already exists, so replacing a file takes more than
  // this one request.
  packet.string(from).string(to);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_remove(SftpClient& client, const std::string& path) {
  // For files and links; a directory needs sftp_rmdir, which in turn wants it empty.
  auto reply = co_await client.session().request(path_request(fxp::kRemove, path));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<void>> sftp_rmdir(SftpClient& client, const std::string& path) {
  auto reply = co_await client.session().request(path_request(fxp::kRmdir, path));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<std::string>> sftp_readlink(SftpClient& client, const std::string& path) {
  co_return co_await first_name(client, path_request(fxp::kReadlink, path), SftpError::Kind::NoLinkTarget);
}

asio::awaitable<Result<void>> sftp_symlink(SftpClient& client, const std::string& target, const std::string& link) {
  auto packet = PacketWriter::request(fxp::kSymlink, target.size() + link.size() + 12);
  // The target goes first, as OpenSSH's server reads it, though the protocol draft names the link
  // first. Swapping the two would create the link under the target's name.
  packet.string(target).string(link);
  auto reply = co_await client.session().request(std::move(packet));
  co_return expect_ok(client.session(), reply);
}

asio::awaitable<Result<std::optional<DiskRoom>>> sftp_statvfs(SftpClient& client, const std::string& path) {
  // nullopt means the room is unknown, not that the disk is full; no request is sent in that case.
  if (!client.offers(kStatvfsExtension, "2")) co_return std::nullopt;
  auto& s = client.session();
  auto packet = PacketWriter::request(fxp::kExtended, kStatvfsExtension.size() + path.size() + 16);
  packet.string(kStatvfsExtension).string(path);
  auto reply = co_await s.request(std::move(packet));
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kExtendedReply) co_return std::unexpected(unexpected_packet(reply->type));
  // f_bsize, f_frsize, f_blocks, f_bfree, f_bavail, then the inode counts, fsid, flags
  // and the longest name.
  PacketReader r(reply->body);
  (void)r.u64();
  DiskRoom room;
  // Block counts are in units of f_frsize, not of f_bsize, which is skipped above. With 4096-byte
  // fragments, 1000 available blocks are 4,096,000 bytes.
  room.fragment_size = r.u64();
  (void)r.u64();
  (void)r.u64();
  // f_bavail is what ordinary users may fill; f_bfree, skipped just before, can include blocks
  // reserved for root. The fields have to be read in order, as each read moves the reader on.
  room.available_blocks = r.u64();
  if (!r.ok()) co_return std::unexpected(s.fail_malformed("a statvfs reply past its packet"));
  co_return room;
}

asio::awaitable<Result<std::optional<std::vector<NameEntry>>>> sftp_readdir(SftpClient& client,
                                                                            const SftpHandle& handle) {
  auto& s = client.session();
  auto reply = co_await s.request(path_request(fxp::kReaddir, handle));
  if (!reply) co_return std::unexpected(reply.error());
  if (reply->type == fxp::kStatus) {
    KORVANE_CO_TRY(st, status_failure(s, *reply));
    // One reply holds only part of a directory, so callers repeat until this nullopt. An empty
    // list is not the end.
    if (st.code == fx::kEof) co_return std::nullopt;
    co_return std::unexpected(Error(std::move(st)));
  }
  if (reply->type != fxp::kName) co_return std::unexpected(unexpected_packet(reply->type));
  KORVANE_CO_TRY(names, read_names(s, *reply));
  co_return std::optional(std::move(names));
}

}  // namespace korvane::ssh::sftp
