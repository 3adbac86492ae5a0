/*
 * Turns one command line into one request to the running app and prints what comes back, as text
 * or JSON. Two parsers fill the same options, one for exec and one for the other commands, and the
 * dispatcher at the end picks a handler by the leading words. Handlers that need the app build a
 * request and pass it to a shared exchange step, which opens its own connection, passes on output
 * and interim replies, and stops at the final reply. Failures become a coded line on stderr plus a
 * fixed status. Wording goes through a lookup in the language that the environment names.
 */
#include "cli/program/client.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <nlohmann/json.hpp>

#include "app/startup/data_folder.h"
#include "base/read_rest.h"
#include "base/unicode.h"
#include "cli/codec.h"
#include "cli/frame.h"
#include "cli/hand_over.h"
#include "cli/installer.h"
#include "cli/reply.h"
#include "cli/user_path.h"
#include "i18n/lookup.h"
#include "json/reader.h"

namespace korvane::cli::program {
namespace {

using Json = nlohmann::ordered_json;

// Both parsers fill this so that words[0] is the command and the operands follow: "exec web ls"
// gives exec, web, ls. Handlers index into words, so each checks the count first or relies on its
// caller having done so.
struct Options {
  bool json = false;
  bool help = false;
  bool use_stdin = false;
  bool force = false;
  bool remove = false;    // sync --delete
  bool terminal = false;  // exec --terminal
  std::optional<std::string> query;
  std::vector<std::string> words;  // the rest, in order
};

// "--json", "-q <text>" and "--stdin" anywhere before "--"; everything after "--" is a word.
std::optional<Options> parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The marker itself is dropped and the rest is copied unread, so a name that begins with a
    // dash can still be given as an operand.
    if (a == "--") {
      o.words.insert(o.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a == "--json") {
      o.json = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--terminal") {
      o.terminal = true;
    } else if (a == "--delete") {
      o.remove = true;
    } else if (a == "--stdin") {
      o.use_stdin = true;
    } else if (a == "-q" || a == "--query") {
      // The query takes the next argument whatever it looks like, so "-q --json" searches for the
      // text "--json". With nothing after it there is no value to take, and the caller answers
      // with the usage. A repeated -q keeps the last text.
      if (i + 1 >= args.size()) return std::nullopt;
      o.query = args[++i];
    } else {
      o.words.push_back(a);
    }
  }
  return o;
}

// exec's own options stand before the host and right after it; as with ssh, the first other
// word (or whatever follows "--") starts the remote command, whose words keep their dashes.
std::optional<Options> parse_exec(const std::vector<std::string>& args) {
  // Traced on "--json web --terminal ls -l": the two options are set, web becomes the host, ls
  // stops the loop, and the words end up as exec, web, ls, -l. The command name is pushed here
  // because the caller hands over only what follows it.
  Options o;
  o.words.push_back("exec");
  bool host_seen = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      // When "--" comes before any host, the next word is the host even if it starts with a dash,
      // and the command begins after it: "-- web ls" still gives web as the host.
      if (!host_seen && i < args.size()) o.words.push_back(args[i++]);
      break;
    }
    if (a == "--json") {
      o.json = true;
    } else if (a == "--terminal") {
      o.terminal = true;
    } else if (a == "--stdin") {
      o.use_stdin = true;
    } else if (!host_seen && (a == "--help" || a == "-h")) {
      // Help belongs to this command only until the host is seen. In "web --help" the word falls
      // through to the last branch and starts the remote command.
      o.help = true;
    } else if (!host_seen && a.starts_with('-')) {
      // Before the host an unknown option is refused, since taking it as the host or as part of
      // the command would send the line somewhere the user did not mean.
      return std::nullopt;
    } else if (!host_seen) {
      o.words.push_back(a);
      host_seen = true;
    } else {
      break;
    }
  }
  // Here i stands on the first word of the remote command, or past the end when there is none, in
  // which case the range is empty and nothing is added.
  o.words.insert(o.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return o;
}

// Returns the status for "nothing ran" so that handlers can write "return fail(...)". The
// bracketed code in front is the form the usage text promises, so scripts may match on it; only
// the message after it is translated.
int fail(std::string_view code, std::string_view message) {
  std::cerr << '[' << code << "] " << message << '\n';
  return kNothingRan;
}

int fail(const CliError& error) {
  return fail(error_code_text(error), error.message);
}

constexpr std::string_view kUsage =
    "Usage:\n"
    "  korvane hosts list [-q <keyword>] [--json]\n"
    "  korvane hosts show <host-id> [--json]\n"
    "  korvane hosts create [--json] < host.json\n"
    "  korvane hosts update <host-id> [--json] < changes.json\n"
    "  korvane hosts delete <host-id> [--force] [--json]\n"
    "  korvane credentials list [-q <keyword>] [--json]\n"
    "  korvane credentials show <credential-id> [--json]\n"
    "  korvane credentials create [--json] < credential.json\n"
    "  korvane credentials update <credential-id> [--json] < changes.json\n"
    "  korvane credentials delete <credential-id> [--json]\n"
    "  korvane exec <host-id> [--json] <command>...\n"
    "  korvane exec <host-id> --stdin [--json] < script\n"
    "  korvane exec <host-id> --terminal [--stdin] [--json] <command>...\n"
    "  korvane upload <host-id> <local-path> <remote-path> [--json]\n"
    "  korvane download <host-id> <remote-path> <local-path> [--json]\n"
    "  korvane sync <host-id> <local-dir> <remote-dir> [--delete] [--json]\n"
    "  korvane --install\n"
    "  korvane --version\n"
    "Output is JSON when piped or given --json. Errors go to stderr as \"[code] message\";\n"
    "the exit code is the remote command's, or 255 when nothing ran.\n";

// Help that was asked for is the command's output and goes to stdout. With any other code the text
// is a complaint and goes to stderr, which keeps piped stdout free of it.
int usage(int code) {
  (code == 0 ? std::cout : std::cerr) << kUsage;
  return code;
}

// A line the command does not know: named first, so that the usage below reads as the answer.
int unknown(const std::vector<std::string>& words) {
  static constexpr std::string_view kKnown[] = {"hosts", "credentials", "exec", "upload", "download", "sync"};
  static constexpr std::string_view kVerbs[] = {"list", "show", "create", "update", "delete"};
  std::string named;
  // Reached when the line held nothing but options, or nothing at all: there is no word to name,
  // and words[0] below needs at least one.
  if (words.empty()) return usage(2);
  // A misspelt option would otherwise read as a word the line has too many of.
  if (const auto option = std::ranges::find_if(words, [](const std::string& w) { return w.size() > 1 && w[0] == '-'; });
      option != words.end()) {
    std::cerr << "korvane: " << client_text("cli.usage.unknown_option", {{"option", *option}}) << '\n';
    return usage(2);
  }
  // A wrong first word is named alone, a wrong verb together with its group: "hosts frob" is
  // reported as "hosts frob". A known command with the wrong number of words leaves the name
  // empty, and the usage is printed without a line in front.
  if (std::ranges::find(kKnown, words[0]) == std::end(kKnown))
    named = words[0];
  else if ((words[0] == "hosts" || words[0] == "credentials") && words.size() > 1 &&
           std::ranges::find(kVerbs, words[1]) == std::end(kVerbs))
    named = words[0] + " " + words[1];
  if (!named.empty())
    std::cerr << "korvane: " << client_text("cli.usage.unknown_command", {{"command", named}}) << '\n';
  return usage(2);
}

// The connection to the running app, refused as the user should read it.
std::expected<UniqueFd, CliError> connect_app() {
  // The data folder decides which instance is reached, so the command finds the app that uses the
  // same folder as this process resolves to.
  auto connection = connect_instance_of(startup::resolve_data_dir());
  if (connection) return std::move(*connection);
  const SocketError& e = connection.error();
  // The kind is tested before the errno value, so a socket refused as not private gets its own
  // wording whatever code came with it. What matches neither test is reported as the app not
  // running.
  if (e.kind == SocketError::Kind::NotPrivate)
    return std::unexpected(CliError{CliErrorCode::NotRunning, client_text("cli.client.foreign_pipe")});
  if (e.code == EACCES || e.code == EPERM)
    return std::unexpected(CliError{CliErrorCode::ConnectFailed, client_text("cli.client.no_permission")});
  return std::unexpected(CliError{CliErrorCode::NotRunning, client_text("cli.client.not_running")});
}

// What is left of one request once its final reply is in. The reply is either a typed CliReply,
// which also carries errors, or a RecordReply whose JSON is laid out later. Success of exchange()
// therefore means that a reply arrived, not that the app did what was asked.
struct Exchange {
  std::string stdout_bytes;  // kept only when asked to collect
  std::string stderr_bytes;
  std::variant<CliReply, RecordReply> reply;
  std::optional<reply::Context> context;  // where a command in a terminal ran
};

// A write to a pipe or terminal may take only part of the bytes, so the view is shortened by what
// went out and the rest is tried again. A signal that interrupts the call is not a failure and
// repeats it; another error, or zero bytes written, ends it with false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Sends the request and reads what comes back: output as it arrives (or collected), then
// the one reply.
// Progress replies of a transfer come before its one reply.
std::expected<Exchange, CliError> exchange(const Request& request, bool collect,
                                           const std::function<void(const reply::Progress&)>& on_progress = {}) {
  auto connection = connect_app();
  if (!connection) return std::unexpected(connection.error());
  // Held as a secret string because a request may carry the fields of a host or credential,
  // passwords among them.
  const base::SecretString text = encode_cli_request(request);
  auto broken = [](const std::string& why) {
    return CliError{CliErrorCode::ConnectFailed, client_text("cli.client.broken", {{"error", why}})};
  };
  if (auto sent = write_cli_json_frame(connection->get(), text.view()); !sent)
    return std::unexpected(broken(sent.error().message));
  // The reader is given the bare descriptor, while connection keeps the ownership and has to
  // outlive the loop below.
  FrameReader reader(connection->get());
  Exchange out;
  // Output goes on from the reader's buffer as it is read, never held as a whole frame.
  const FrameDataSink pass = [&](FrameKind kind, std::string_view bytes) {
    const bool is_error = kind == FrameKind::Stderr;
    // Collecting keeps both streams apart so that they can become separate JSON members. Otherwise
    // the bytes go straight to this process's own stdout or stderr, unchanged and without a C++
    // stream's buffer in between.
    if (collect)
      (is_error ? out.stderr_bytes : out.stdout_bytes).append(bytes);
    else
      write_all(is_error ? STDERR_FILENO : STDOUT_FILENO, bytes);
  };
  // The loop ends in three ways: a read error, the stream closing, or a JSON frame that is neither
  // progress nor context. Output frames carry on to the next round, as the sink has already dealt
  // with their bytes.
  for (;;) {
    auto frame = reader.read_frame(pass);
    if (!frame) return std::unexpected(broken(frame.error().message));
    // An empty frame without an error means that the other side closed the stream. Since the reply
    // has not come by then, this is reported as a reset connection and not as a quiet success.
    if (!*frame) return std::unexpected(broken(std::strerror(ECONNRESET)));
    const std::string_view payload(reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size());
    if ((*frame)->kind == FrameKind::Json) {
      auto reply = read_cli_reply_or_record(payload);
      if (!reply) {
        // A reply this command cannot read comes from an app that differs from it.
        return std::unexpected(CliError{CliErrorCode::VersionMismatch, client_text("cli.client.older_app")});
      }
      // Null for a record reply, which makes both tests below fail, so a record always counts as
      // the final reply.
      const auto* answer = std::get_if<CliReply>(&*reply);
      if (const auto* progress = answer ? std::get_if<reply::Progress>(answer) : nullptr) {
        if (on_progress) on_progress(*progress);
        continue;
      }
      // The context of a terminal command arrives ahead of the exit reply. It is stored and the
      // loop goes on, since returning here would lose the exit code.
      if (const auto* context = answer ? std::get_if<reply::Context>(answer) : nullptr) {
        out.context = *context;
        continue;
      }
      out.reply = std::move(*reply);
      return out;
    }
  }
}

// Gives the fallback for null, numbers and other types that are not strings, so an unset field
// prints as empty where get would throw.
std::string text_or(const Json& value, std::string_view fallback = "") {
  return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

// Columns padded to their widest cell, by characters as a terminal counts them roughly.
void print_table(const std::vector<std::string>& heads, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(heads.size());
  auto width = [](const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // such as "é" counts as one. A wide character also counts as one, though a terminal may give
    // it two cells.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  for (std::size_t c = 0; c < heads.size(); ++c) {
    widths[c] = width(heads[c]);
    // Every row must have at least as many cells as there are heads, because the cell is read
    // without a check. Taking the maximum here also keeps the subtraction in the padding below
    // from going under zero.
    for (const auto& row : rows) widths[c] = std::max(widths[c], width(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      // Two spaces part the columns: with a widest cell of 4, the cell "ID" is followed by 4 - 2 +
      // 2 = 4 spaces. The last column gets none, so lines do not end in blanks.
      if (c + 1 < cells.size()) out += std::string(widths[c] - width(cells[c]) + 2, ' ');
    }
    std::cout << out << '\n';
  };
  line(heads);
  for (const auto& row : rows) line(row);
}

void print_hosts(const Json& hosts) {
  if (hosts.empty()) {
    std::cout << client_text("cli.hosts.none") << '\n';
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& h : hosts) {
    std::string address = text_or(h["host"]);
    // A serial line has no port to show, so its address stays the bare device text. The others
    // read like "web:22".
    if (h["protocol"] != "serial") address += ':' + std::to_string(h["port"].get<int>());
    if (h.contains("line")) address += ' ' + text_or(h["line"]);
    rows.push_back(
        {text_or(h["id"]), text_or(h["name"]), text_or(h["group"]), address, text_or(h["user"]), text_or(h["os"])});
  }
  print_table({client_text("cli.column.id"), client_text("cli.column.name"), client_text("cli.column.group"),
               client_text("cli.column.address"), client_text("cli.column.user"), client_text("cli.column.os")},
              rows);
}

std::string kind_label(const std::string& kind) {
  return client_text("cli.kind." + kind);
}

void print_credentials(const Json& credentials) {
  if (credentials.empty()) {
    std::cout << client_text("cli.credentials.none") << '\n';
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& c : credentials)
    rows.push_back({text_or(c["id"]), text_or(c["name"]), kind_label(text_or(c["kind"])), text_or(c["user"]),
                    std::to_string(c["hosts"].size())});
  print_table({client_text("cli.column.id"), client_text("cli.column.name"), client_text("cli.column.kind"),
               client_text("cli.column.user"), client_text("cli.column.hosts")},
              rows);
}

// Three outcomes: without the member the label stays as it is, since there is no secret to speak
// of; true and false wrap it in the "saved" or "not saved" wording. The secret itself is not part
// of the record's answer here, only whether there is one.
std::string saved_label(std::string label, const Json& record, std::string_view member) {
  if (!record.contains(member)) return label;
  return client_text(record[member].get<bool>() ? "cli.show.saved" : "cli.show.not_saved", {{"label", label}});
}

std::string route_text(const Json& route) {
  const std::string type = text_or(route["type"]);
  if (type == "jump") {
    std::string hops;
    // A hop that is not a string stands for a host that has since been deleted. It keeps its place
    // in the list under a substitute text, so the order and number of hops stay visible.
    for (const auto& hop : route["hosts"])
      hops += (hops.empty() ? "" : ", ") + text_or(hop, client_text("cli.route.deleted_host"));
    return client_text("cli.route.jump", {{"hosts", hops}});
  }
  if (type == "proxy") {
    const std::string address = text_or(route["host"]) + ':' + std::to_string(route["port"].get<int>());
    std::string proxy =
        client_text(route["kind"] == "socks5" ? "cli.route.socks5" : "cli.route.http", {{"address", address}});
    // The member is present only for some proxies. When it is there, the finished proxy text is
    // put inside a second sentence, so the translation decides the word order.
    if (route.contains("password_saved"))
      proxy =
          client_text(route["password_saved"].get<bool>() ? "cli.route.password_saved" : "cli.route.password_not_saved",
                      {{"proxy", proxy}});
    return proxy;
  }
  if (type == "proxy_command") return client_text("cli.route.proxy_command", {{"command", text_or(route["command"])}});
  return client_text("cli.route.direct");
}

void print_fields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::size_t width = 0;
  // Labels are measured over all fields, including those whose empty value makes the next loop
  // leave them out, so the values start in the same column whichever fields are filled.
  for (const auto& [label, value] : fields) width = std::max(width, label.size());
  for (const auto& [label, value] : fields)
    if (!value.empty()) std::cout << label << ':' << std::string(width - label.size() + 1, ' ') << value << '\n';
}

void print_host(const Json& h) {
  std::vector<std::pair<std::string, std::string>> f{{client_text("cli.field.id"), text_or(h["id"])},
                                                     {client_text("cli.field.name"), text_or(h["name"])},
                                                     {client_text("cli.field.group"), text_or(h["group"])}};
  // The "serial" member is what tells the two shapes apart: such a host has a device and a baud
  // rate, and the address, login and route members are read only in the other branch.
  if (h.contains("serial")) {
    const Json& s = h["serial"];
    f.push_back({client_text("cli.field.serial"), text_or(s["device"]) + ' ' + std::to_string(s["baud"].get<int>())});
  } else {
    f.push_back({client_text("cli.field.address"), text_or(h["host"]) + ':' + std::to_string(h["port"].get<int>())});
    f.push_back({client_text("cli.field.user"), text_or(h["user"])});
    std::string auth = text_or(h["auth"]);
    // A login through a stored credential names its id. For the other kinds the value itself
    // completes the text key, so a new kind of login needs a text under "cli.auth." as well.
    auth = auth == "credential" ? client_text("cli.auth.credential", {{"id", text_or(h["credential"])}})
                                : client_text("cli.auth." + auth);
    f.push_back({client_text("cli.field.auth"), saved_label(auth, h, "password_saved")});
    f.push_back({client_text("cli.field.route"), route_text(h["route"])});
  }
  f.push_back({client_text("cli.field.os"), text_or(h["os"])});
  f.push_back({client_text("cli.field.notes"), text_or(h["notes"])});
  print_fields(f);
}

void print_credential(const Json& c) {
  std::string hosts;
  for (const auto& id : c["hosts"]) hosts += (hosts.empty() ? "" : ", ") + text_or(id);
  // A key kept by the app has no path worth showing and is described in words instead; otherwise
  // the path is shown. Both empty means no key, and then the passphrase note is left off so that
  // the whole line disappears.
  std::string key = c["kept"].get<bool>() ? client_text("cli.credential.kept_key") : text_or(c["key_path"]);
  if (!key.empty()) key = saved_label(key, c, "passphrase_saved");
  print_fields({{client_text("cli.field.id"), text_or(c["id"])},
                {client_text("cli.field.name"), text_or(c["name"])},
                {client_text("cli.field.kind"), saved_label(kind_label(text_or(c["kind"])), c, "password_saved")},
                {client_text("cli.field.user"), text_or(c["user"])},
                {client_text("cli.field.private_key"), key},
                {client_text("cli.field.hosts"), hosts}});
}

void print_host_deleted(const Json& d) {
  const std::string name = text_or(d["host"]["name"]);
  const auto forwards = d["forwards"].get<std::uint64_t>();
  const auto jump_users = d["jump_users"].get<std::uint64_t>();
  // Built from the inside out: the first sentence covers the host and its forwards, and becomes
  // the {deleted} part of the second when other hosts jumped through this one. With 2 forwards and
  // 1 jump user, the text is wrapped once and count is 2, then 1.
  std::string text = forwards == 0 ? client_text("cli.host.deleted", {{"name", name}})
                                   : client_text(client_plural_key("cli.host.deleted_with_forwards", forwards),
                                                 {{"name", name}, {"count", std::to_string(forwards)}});
  if (jump_users > 0)
    text = client_text(client_plural_key("cli.host.deleted_jump_users", jump_users),
                       {{"deleted", text}, {"count", std::to_string(jump_users)}});
  std::cout << text << '\n';
}

void print_credential_deleted(const Json& d) {
  std::string text = client_text("cli.credential.deleted", {{"name", text_or(d["credential"]["name"])}});
  // The hosts that used the credential. When the list is empty the plain sentence stands alone;
  // otherwise it is wrapped with their number and names.
  const Json& released = d["released"];
  if (!released.empty()) {
    std::string names;
    for (const auto& h : released) names += (names.empty() ? "" : ", ") + text_or(h["name"]);
    text = client_text(client_plural_key("cli.credential.deleted_released", released.size()),
                       {{"deleted", text}, {"count", std::to_string(released.size())}, {"hosts", names}});
  }
  std::cout << text << '\n';
}

// A record reply as the user asked for it: JSON without the reply's own tag, or a layout.
int print_record(const RecordReply& record, bool json) {
  Json value = Json::parse(record.json);
  value.erase("type");
  if (json) {
    // Lists are unwrapped to the bare array, while single records and deletion results stay
    // objects. This is the shape that scripts read and that the create and update commands accept
    // back.
    const Json& shown = record.type == "hosts"         ? value["hosts"]
                        : record.type == "credentials" ? value["credentials"]
                                                       : value;
    std::cout << shown.dump(2) << '\n';
    return 0;
  }
  if (record.type == "hosts") print_hosts(value["hosts"]);
  if (record.type == "credentials") print_credentials(value["credentials"]);
  if (record.type == "host") print_host(value);
  if (record.type == "credential") print_credential(value);
  if (record.type == "host_deleted") print_host_deleted(value);
  if (record.type == "credential_deleted") print_credential_deleted(value);
  return 0;
}

// Serves the requests whose answer is a record, changes and deletions included. A typed reply is
// an error to report; any other typed reply is one this command has no use for here and counts as
// a version mismatch.
int listing(const Request& request, bool json) {
  auto done = exchange(request, false);
  if (!done) return fail(done.error());
  if (auto* record = std::get_if<RecordReply>(&done->reply)) return print_record(*record, json);
  const CliReply& reply = std::get<CliReply>(done->reply);
  if (const auto* error = std::get_if<CliError>(&reply)) return fail(*error);
  return fail(CliError{CliErrorCode::VersionMismatch, client_text("cli.client.older_app")});
}

std::expected<std::string, CliError> read_stdin() {
  std::string text = base::read_rest(std::cin);
  // Only a real read error sets bad(). Reaching the end of the input is the normal way for the
  // text to finish, and empty input is passed on for the caller to judge.
  if (std::cin.bad())
    return std::unexpected(
        CliError{CliErrorCode::BadRequest, client_text("cli.stdin.unreadable", {{"error", std::strerror(errno)}})});
  return text;
}

// The members a shown host or credential carries that say what is, not what to set.
constexpr std::string_view kShownOnly[] = {"id",   "password_saved", "passphrase_saved", "os",
                                           "kept", "hosts",          "temporary"};

// What `show --json` printed, unwrapped and stripped of what only describes the record;
// nullopt when the text is not that.
std::optional<base::SecretString> from_shown(std::string_view text, std::string_view record) {
  // With exceptions switched off, text that does not parse gives a discarded value, which is not
  // an object, so bad input and arrays leave by the same check.
  Json value = Json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  // Accepts the record inside a wrapper of one member, such as {"host": {...}}. The copy is made
  // before the assignment because the source lives inside the value that is being replaced.
  if (value.size() == 1 && value.contains(record) && value[std::string(record)].is_object())
    value = Json(value[std::string(record)]);
  // An "id" is the mark of a shown record. Fields written by hand without one return nullopt and
  // are sent as they were typed, so an unwanted member in them is not removed.
  if (!value.contains("id")) return std::nullopt;
  for (auto name : kShownOnly) value.erase(std::string(name));
  // Erasing names above reaches the top level only, and the route carries a password_saved of its
  // own.
  if (value.contains("route") && value["route"].is_object()) value["route"].erase("password_saved");
  const std::string dumped = value.dump();
  return base::SecretString(dumped);
}

// One JSON object from stdin, checked whole before it goes into the request, so that no
// text of it can reach past its own member.
std::expected<base::SecretString, CliError> read_fields(std::string_view record) {
  auto text = read_stdin();
  if (!text) return std::unexpected(text.error());
  base::SecretString held(*text);
  // The input may hold passwords, so the plain string is wiped as soon as the secret copy exists;
  // all that follows reads from held.
  base::wipe_string(*text);
  json::Reader reader(held.view());
  try {
    // Looking at the first character past the white space refuses arrays, strings and empty input
    // before anything is cut out. The refusal is thrown like the reader's other failures and is
    // worded in the catch below.
    if (reader.peek_ws() != '{') reader.fail_invalid_type("a JSON object");
    const std::size_t start = reader.offset();
    reader.skip_value();
    const std::size_t end = reader.offset();
    // The end is noted before this check, so the object excludes trailing white space, while a
    // second value after it, as in "{} {}", is refused.
    reader.expect_end();
    const std::string_view object = held.view().substr(start, end - start);
    if (auto shown = from_shown(object, record)) return std::move(*shown);
    return base::SecretString(object);
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(
        CliError{CliErrorCode::BadRequest, client_text("cli.stdin.not_json", {{"error", failure.text()}})});
  }
}

// The caller has already seen create or update in words[1], so that index is valid. A create line
// has exactly two words and an update line a third, the id.
int change(const Options& o, bool hosts) {
  const bool create = o.words[1] == "create";
  // Checked before stdin is read, so a mistyped line is answered at once and does not wait for
  // input from a terminal.
  if (o.words.size() != (create ? 2u : 3u)) return usage(2);
  auto fields = read_fields(hosts ? "host" : "credential");
  if (!fields) return fail(fields.error());
  Request request;
  // Exactly one of these four conditions holds, so the fields are moved from once and the request
  // is always set.
  if (hosts && create) request = request::CreateHost{std::move(*fields)};
  if (hosts && !create) request = request::UpdateHost{o.words[2], std::move(*fields)};
  if (!hosts && create) request = request::CreateCredential{std::move(*fields)};
  if (!hosts && !create) request = request::UpdateCredential{o.words[2], std::move(*fields)};
  return listing(request, o.json);
}

int exec(const Options& o) {
  if (o.words.size() < 2) return usage(2);
  std::string command;
  if (o.use_stdin) {
    auto text = read_stdin();
    if (!text) return fail(text.error());
    command = std::move(*text);
  } else {
    // Words are joined by single spaces and not quoted again, as the local shell has already
    // removed its quotes. "ls" and "-l" become "ls -l", and an argument with a space in it is
    // split anew by whatever shell reads the command.
    for (std::size_t i = 2; i < o.words.size(); ++i) command += (i > 2 ? " " : "") + o.words[i];
  }
  // Also catches a script or an argument of nothing but white space, which would otherwise connect
  // to the app for no work.
  if (base::trim_unicode_white(command).empty())
    return fail(CliError{CliErrorCode::BadRequest, client_text("cli.exec.empty")});
  const Request request =
      o.terminal ? Request(request::ExecInTerminal{o.words[1], command}) : Request(request::Exec{o.words[1], command});
  // Output is collected only for JSON, as the object cannot be written until both streams are
  // complete. Without it the bytes have already been passed on by the time this returns.
  auto done = exchange(request, o.json);
  if (!done) return fail(done.error());
  const auto* reply = std::get_if<CliReply>(&done->reply);
  const auto* exit = reply ? std::get_if<reply::Exit>(reply) : nullptr;
  const auto* error = reply ? std::get_if<CliError>(reply) : nullptr;
  if (o.json) {
    Json out;
    if (exit) {
      out["exit_code"] = exit->code;
      // Remote output may be any bytes, and dump() throws on text that is not valid UTF-8, so such
      // bytes are replaced before they go into the object.
      out["stdout"] = base::utf8_lossy(done->stdout_bytes);
      out["stderr"] = base::utf8_lossy(done->stderr_bytes);
      if (const auto& c = done->context)
        out["context"] = {
            {"user", c->user}, {"host", c->host}, {"cwd", c->cwd}, {"shell", c->shell}, {"interp", c->interp}};
    } else if (error) {
      out["error"] = {{"code", error_code_text(*error)}, {"message", error->message}};
    }
    std::cout << out.dump() << '\n';
    // The remote exit code is passed on in JSON mode too, so a script can test the status without
    // reading the object.
    return exit ? exit->code : kNothingRan;
  }
  if (error) return fail(*error);
  if (!exit) return fail(CliError{CliErrorCode::VersionMismatch, client_text("cli.client.older_app")});
  return exit->code;
}

// A size as people read it: 1000-based units, one decimal below ten.
std::string size_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so the index stays inside the table. 1500 divides once and prints "1.5
  // kB", 15000 prints "15 kB", and 999 does not enter the loop and prints as whole bytes.
  while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  char out[32];
  if (unit == 0)
    std::snprintf(out, sizeof out, "%llu B", static_cast<unsigned long long>(bytes));
  else
    std::snprintf(out, sizeof out, value < 10.0 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return out;
}

std::string summary_text(const reply::TransferDone& d, bool sync) {
  std::string text = client_text(client_plural_key("cli.summary.transferred", d.files),
                                 {{"count", std::to_string(d.files)}, {"size", size_text(d.bytes)}});
  // Each count above zero wraps the text so far as {summary}, so the parts build up in the order
  // of the calls below. With 2 skipped and none failed or deleted, the text is wrapped once.
  auto add = [&](const char* key, std::uint64_t count) {
    if (count > 0) text = client_text(key, {{"summary", text}, {"count", std::to_string(count)}});
  };
  add(sync ? "cli.summary.unchanged" : "cli.summary.skipped", d.skipped);
  add("cli.summary.failed", d.failed);
  add("cli.summary.deleted", d.deleted);
  return text;
}

// Local paths are the app's to open: it does not share this shell's folder.
std::filesystem::path absolute_path(const std::string& given) {
  std::error_code ec;
  auto path = std::filesystem::absolute(given, ec);
  if (ec) return given;
  // Removes "." and ".." by text alone, without following links or needing the path to exist,
  // which matters for a download target that is yet to be made. In folder /w, "." becomes "/w/"
  // here and "/w" after the next step.
  path = path.lexically_normal();
  // "dist/" names the folder dist, which keeps its name in a destination folder.
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

int transfer(const Options& o) {
  // The caller lets only the three names tested below through, so one of them matches and the
  // request is set. For each kind, the local path alone is made absolute; the remote one goes as
  // typed.
  const std::string& kind = o.words[0];
  if (o.words.size() != 4) return usage(2);
  Request request;
  if (kind == "upload") request = request::Upload{o.words[1], absolute_path(o.words[2]), o.words[3]};
  if (kind == "download") request = request::Download{o.words[1], o.words[2], absolute_path(o.words[3])};
  if (kind == "sync") request = request::Sync{o.words[1], absolute_path(o.words[2]), o.words[3], o.remove};
  // Progress is drawn on stderr, so that is the stream tested: with stdout sent to a file the user
  // still sees it move, and a log of stderr stays free of control codes.
  const bool terminal = ::isatty(STDERR_FILENO) == 1 && !o.json;
  bool shown = false;
  auto on_progress = [&](const reply::Progress& p) {
    if (!terminal) return;
    const std::string line = client_text("cli.progress", {{"files", std::to_string(p.files)},
                                                          {"total_files", std::to_string(p.total_files)},
                                                          {"bytes", size_text(p.bytes)},
                                                          {"total_bytes", size_text(p.total_bytes)}});
    // Goes back to the start of the line and clears it to the end, so a shorter text leaves no
    // remains of a longer one. There is no line break, hence the flush.
    std::cerr << "\r\x1b[K" << line << std::flush;
    shown = true;
  };
  auto done = exchange(request, false, on_progress);
  // The progress line is removed before anything else is printed, on failure as well as success,
  // so that an error or the summary starts on a clean line.
  if (shown) std::cerr << "\r\x1b[K" << std::flush;
  if (!done) return fail(done.error());
  const auto* reply = std::get_if<CliReply>(&done->reply);
  if (const auto* error = reply ? std::get_if<CliError>(reply) : nullptr) return fail(*error);
  const auto* summary = reply ? std::get_if<reply::TransferDone>(reply) : nullptr;
  if (!summary) return fail(CliError{CliErrorCode::VersionMismatch, client_text("cli.client.older_app")});
  if (o.json) {
    Json out{{"files", summary->files},   {"bytes", summary->bytes},     {"skipped", summary->skipped},
             {"failed", summary->failed}, {"deleted", summary->deleted}, {"failures", summary->failures}};
    std::cout << out.dump(2) << '\n';
  } else {
    std::cout << summary_text(*summary, kind == "sync") << '\n';
    for (const auto& failure : summary->failures) std::cerr << failure << '\n';
  }
  // Items that failed inside a finished batch: the copy is not whole.
  return summary->failed > 0 ? 1 : 0;
}

int install() {
  // Runs without the app: no connection is made. Both steps may come back empty, and either way
  // there is nothing to link, so one message covers both.
  auto program = running_program();
  auto paths = program ? resolve_cli_paths(*program) : std::nullopt;
  if (!paths) return fail("bad_request", client_text("cli.install.unsupported"));
  const char* path = std::getenv("PATH");
  // The steps word their failures in the interface's language: here the command's.
  const i18n::ThreadLocaleOverride language(client_locale());
  auto installed = install_command(*paths, path ? path : "");
  if (!installed) {
    // What the user must change first: the request, a file in the way, or the disk.
    switch (installed.error().step) {
      case InstallStep::Source: return fail("bad_request", installed.error().message);
      case InstallStep::Occupied:
        return fail("bad_request", client_text("cli.install.occupied", {{"path", paths->command.string()}}));
      case InstallStep::Link: return fail("link_failed", installed.error().message);
      case InstallStep::PathLine: return fail("path_failed", installed.error().message);
    }
  }
  std::cout << paths->command.string() << " -> " << paths->source.string() << '\n';
  // Said only when the line was needed: the PATH of this shell already finds the command.
  if (!path_env_contains(path ? path : "", paths->command.parent_path())) {
    std::string files;
    for (const auto& file : user_profile_paths()) files += (files.empty() ? "" : ", ") + file.string();
    std::cout << client_text("cli.install.path_line", {{"files", files}}) << '\n';
  }
  return 0;
}

}  // namespace

// The first variable that is set and not empty decides, even when its language is not one of ours:
// LANGUAGE=de with LANG=ja_JP gives English. Only the start of the value counts, so "ja_JP.UTF-8"
// is Japanese and any "zh" value gives ZhCn.
i18n::Locale client_locale() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view v(value);
    if (v.starts_with("ja")) return i18n::Locale::Ja;
    if (v.starts_with("zh")) return i18n::Locale::ZhCn;
    return i18n::Locale::En;
  }
  return i18n::Locale::En;
}

// A key without a text is shown as it stands, so a missing translation is visible and does not
// fail. The arguments are views: temporaries such as std::to_string results may be passed, because
// they live until the end of the calling expression.
std::string client_text(std::string_view key, const std::vector<std::pair<std::string_view, std::string_view>>& args) {
  auto hit = i18n::lookup(i18n::locale_name(client_locale()), key);
  const std::string_view text = hit ? hit->text : key;
  return i18n::fill_placeholders(text, i18n::Args(args.begin(), args.end()));
}

// Only picks the key whose wording fits the count in the current language. The number does not
// enter the text by this, so callers pass it again as the {count} argument.
std::string client_plural_key(std::string_view base, std::uint64_t count) {
  return i18n::plural_key_in(i18n::locale_name(client_locale()), base, count);
}

int run(const std::vector<std::string>& args, bool stdout_is_terminal) {
  // exec reads its own line: the remote command's words are not ours to take.
  const auto exec_at = std::ranges::find_if(args, [](const std::string& a) { return a != "--json"; });
  // Only "--json" may stand before exec for this branch to take the line. So "--json exec web ls"
  // has exec_at at 1, and having moved off the beginning is itself the proof that JSON was asked
  // for.
  if (exec_at != args.end() && *exec_at == "exec") {
    auto options = parse_exec(std::vector<std::string>(exec_at + 1, args.end()));
    if (!options) return usage(2);
    if (options->help) return usage(0);
    // Piped output of a remote command stays its bytes: JSON only when asked.
    options->json = options->json || exec_at != args.begin();
    return exec(*options);
  }
  auto options = parse(args);
  if (!options) return usage(2);
  Options& o = *options;
  if (o.help) return usage(0);
  // A pipe or file on stdout turns JSON on, so scripts get it without asking. This comes after the
  // help test, which prints the same text either way.
  if (!stdout_is_terminal) o.json = true;
  // Reads past the end as an empty string, so the tests below can compare any position without
  // checking the count first.
  const auto word = [&](std::size_t i) { return i < o.words.size() ? o.words[i] : std::string(); };
  // The parser does not know this option or the version ones, so they arrive here as ordinary
  // words and are matched by position.
  if (word(0) == "--install") return install();
  if (word(0) == "--version" || word(0) == "-V") {
    std::cout << "korvane " << KORVANE_CLI_VERSION << '\n';
    return 0;
  }
  if (word(0) == "upload" || word(0) == "download" || word(0) == "sync") return transfer(o);
  const bool hosts = word(0) == "hosts";
  const bool credentials = word(0) == "credentials";
  // The exact count matters: "hosts list extra" matches none of the branches and ends in the usage
  // instead of having its last word ignored. The same holds for delete and show below, while
  // create and update check their count themselves.
  if ((hosts || credentials) && word(1) == "list" && o.words.size() == 2) {
    if (hosts) return listing(request::List{o.query}, o.json);
    return listing(request::ListCredentials{o.query}, o.json);
  }
  if ((hosts || credentials) && (word(1) == "create" || word(1) == "update")) return change(o, hosts);
  if (credentials && word(1) == "delete" && o.words.size() == 3)
    return listing(request::DeleteCredential{word(2)}, o.json);
  if (hosts && word(1) == "delete" && o.words.size() == 3)
    return listing(request::DeleteHost{word(2), o.force}, o.json);
  if ((hosts || credentials) && word(1) == "show" && o.words.size() == 3) {
    if (hosts) return listing(request::ShowHost{word(2)}, o.json);
    return listing(request::ShowCredential{word(2)}, o.json);
  }
  return unknown(o.words);
}

}  // namespace korvane::cli::program
