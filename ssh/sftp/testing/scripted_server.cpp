// A test helper: an SFTP version 3 server on stdin/stdout, read-only, serving a
// tree that a script describes, for hostile-server tests run as sshd's sftp
// subsystem.
//
//   sftp_scripted_server SCRIPT
//
// One entry a line, its path's names split on "/" and then unescaped ("\xNN"),
// so a name may hold any byte, "/" included:
//   dir PATH
//   file PATH SIZE SEED        contents: testing::pattern_bytes(SIZE, SEED)
//   self PATH                  a folder whose listing holds "again", itself
//   endless PATH               a folder whose listing never ends
//   entry FOLDER NAME dir|file SIZE   listed only; looking it up finds nothing

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/wire.h"

using namespace korvane::ssh::sftp;

namespace {

constexpr std::uint32_t kOpUnsupported = 8;
// The high octal digits hold the file type, 0100000 for a regular file and 040000 for a folder.
// Version 3 attributes have no field of their own for it, so clients read it from here.
constexpr std::uint32_t kFileMode = 0100644, kDirMode = 040755, kMtime = 1700000000;

// Everything but `File` is a folder, and the code below tests for `File` alone to tell them apart.
enum class Kind { Dir, File, Self, Endless };

struct Node {
  Kind kind = Kind::Dir;
  std::uint64_t size = 0;
  unsigned seed = 0;
};

struct Listed {
  std::string name;
  bool dir = false;
  std::uint64_t size = 0;
};

// What an open handle serves, fixed when it is opened. `next` is the index of the next entry to
// list, or in an endless folder the number in the next made-up name.
struct Handle {
  bool dir = false;
  bool endless = false;
  std::vector<Listed> entries;
  std::size_t next = 0;
  std::string data;
};

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits have to be there, so a cut-off `\x4` at the end is kept as written. A full
    // `a\x2Fb` becomes `a/b`; the 3 skipped here and the loop's own step pass the four characters.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> raw_names(const std::string& path) {
  std::vector<std::string> names;
  std::stringstream in(path);
  // Empty names and "." drop out, so `/a//./b` gives a and b. ".." is kept for `resolve` to deal
  // with.
  for (std::string n; std::getline(in, n, '/');)
    if (!n.empty() && n != ".") names.push_back(n);
  return names;
}

// Gives the one spelling of a path that serves as key in `nodes_` and `extras_`, with "/" for no
// names at all.
std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += "/" + n;
  return out.empty() ? "/" : out;
}

// The constructor turns the script into maps by path, and `serve` then answers one request at a
// time from them. `nodes_` holds what can be looked up, `extras_` what is merely listed, and
// `handles_` what the client has open.
class Server {
 public:
  explicit Server(std::istream& script) {
    nodes_["/"] = Node{};
    for (std::string line; std::getline(script, line);) {
      std::stringstream words(line);
      std::string kind, path;
      // Words end at white space, so a blank inside a name has to be written `\x20`.
      words >> kind >> path;
      if (kind.empty() || kind[0] == '#') continue;
      std::vector<std::string> names;
      // Unescaping comes after the split, so an escaped slash does not divide a name.
      for (auto& n : raw_names(path)) names.push_back(unescape(n));
      const std::string at = join(names);
      // A later line for the same path replaces the earlier node, while `entry` lines add up.
      // Parents are not created: a node below an undeclared folder is found by its full path, but
      // that folder is not.
      if (kind == "dir") nodes_[at] = Node{Kind::Dir};
      if (kind == "self") nodes_[at] = Node{Kind::Self};
      if (kind == "endless") nodes_[at] = Node{Kind::Endless};
      if (kind == "file") {
        Node n{Kind::File};
        words >> n.size >> n.seed;
        nodes_[at] = n;
      }
      if (kind == "entry") {
        std::string name, what;
        Listed l;
        words >> name >> what >> l.size;
        l.name = unescape(name);
        l.dir = what == "dir";
        extras_[at].push_back(l);
      }
    }
  }

  void serve() {
    for (;;) {
      std::uint8_t len[4];
      if (!read_all(len, 4)) return;
      const std::uint32_t n = (std::uint32_t{len[0]} << 24) | (len[1] << 16) | (len[2] << 8) | len[3];
      // A length of 0 would leave no type byte to read, and the upper bound keeps a client's
      // number from deciding how much is allocated. Either one ends the server.
      if (n == 0 || n > kMaxPacket) return;
      std::vector<std::uint8_t> body(n);
      if (!read_all(body.data(), n)) return;
      const std::uint8_t type = body[0];
      PacketReader r(std::span<const std::uint8_t>(body).subspan(1));
      // INIT has no request id, so it is answered before the id is read.
      if (type == fxp::kInit) {
        send(PacketWriter(fxp::kVersion).u32(3).finish());
        continue;
      }
      const std::uint32_t id = r.u32();
      answer(type, id, r);
    }
  }

 private:
  // The path a request names, "again" below a self-listing folder staying there.
  std::string resolve(const std::string& path) const {
    std::vector<std::string> at;
    for (auto& n : raw_names(path)) {
      auto it = nodes_.find(join(at));
      // The name is dropped when the folder reached so far lists itself: `/loop/again/again`
      // resolves to `/loop`. A client that keeps descending thus always finds a folder there.
      if (n == "again" && it != nodes_.end() && it->second.kind == Kind::Self) continue;
      if (n == "..") {
        // ".." at the root stays at the root.
        if (!at.empty()) at.pop_back();
        continue;
      }
      at.push_back(n);
    }
    return join(at);
  }

  const Node* find(const std::string& path) const {
    auto it = nodes_.find(resolve(path));
    return it == nodes_.end() ? nullptr : &it->second;
  }

  static Attrs attrs_of(const Node& n) {
    Attrs a;
    const bool file = n.kind == Kind::File;
    a.size = file ? n.size : 4096;
    a.permissions = file ? kFileMode : kDirMode;
    a.atime = a.mtime = kMtime;
    return a;
  }

  std::vector<Listed> listing(const std::string& folder, const Node& node) const {
    std::vector<Listed> out{{".", true, 0}, {"..", true, 0}};
    // The slash at the end keeps `/ab` from counting as a child of `/a`.
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const auto& [path, n] : nodes_) {
      if (path.size() <= prefix.size() || !path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      // Below `/a`, the node `/a/b/c` leaves `b/c`, which belongs to the listing of `/a/b`.
      if (rest.find('/') != std::string::npos) continue;  // deeper down
      out.push_back({rest, n.kind != Kind::File, n.size});
    }
    // Added without comparing names, so a script can list a name twice or one that no lookup
    // finds.
    if (auto it = extras_.find(folder); it != extras_.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
    if (node.kind == Kind::Self) out.push_back({"again", true, 0});
    return out;
  }

  // Each request gets exactly one reply. The fields have to be read in wire order, because every
  // read moves `r` forward.
  void answer(std::uint8_t type, std::uint32_t id, PacketReader& r) {
    switch (type) {
      case fxp::kRealpath: {
        // Answers for paths that do not exist too; only the spelling is worked out.
        const std::string path = resolve(r.string());
        send(PacketWriter(fxp::kName).u32(id).u32(1).string(path).string("").attrs(Attrs{}).finish());
        return;
      }
      case fxp::kStat:
      case fxp::kLstat: {
        const Node* n = find(r.string());
        if (!n) return status(id, fx::kNoSuchFile);
        send(PacketWriter(fxp::kAttrs).u32(id).attrs(attrs_of(*n)).finish());
        return;
      }
      case 8: {  // FSTAT
        auto it = handles_.find(r.string());
        if (it == handles_.end()) return status(id, fx::kFailure);
        Attrs a;
        a.size = it->second.data.size();
        a.permissions = kFileMode;
        a.atime = a.mtime = kMtime;
        send(PacketWriter(fxp::kAttrs).u32(id).attrs(a).finish());
        return;
      }
      case fxp::kOpen: {
        const std::string path = r.string();
        const std::uint32_t flags = r.u32();
        const Node* n = find(path);
        // Reading has to be the only flag set. Any other combination is refused before the path is
        // judged.
        if (flags != pflag::kRead) return status(id, fx::kPermissionDenied);
        if (!n || n->kind != Kind::File) return status(id, fx::kNoSuchFile);
        Handle h;
        // The whole content is made here and stays in memory until the handle is closed. A test
        // can build the same bytes from the script's size and seed to compare.
        h.data = korvane::ssh::sftp::testing::pattern_bytes(n->size, n->seed);
        return open(id, std::move(h));
      }
      case fxp::kOpendir: {
        const std::string path = resolve(r.string());
        const Node* n = find(path);
        if (!n || n->kind == Kind::File) return status(id, fx::kNoSuchFile);
        Handle h;
        h.dir = true;
        h.endless = n->kind == Kind::Endless;
        h.entries = listing(path, *n);
        return open(id, std::move(h));
      }
      case fxp::kReaddir: return readdir(id, r.string());
      case fxp::kRead: {
        auto it = handles_.find(r.string());
        const std::uint64_t at = r.u64();
        const std::uint32_t want = r.u32();
        if (it == handles_.end() || it->second.dir) return status(id, fx::kFailure);
        const std::string& d = it->second.data;
        // Has to come before `substr`, which throws for a start beyond the end. An empty file
        // reports its end on the first read.
        if (at >= d.size()) return status(id, fx::kEof);
        // Cut at the end of the data: 100 bytes wanted at 8 of 10 give 2.
        const std::string piece = d.substr(at, want);
        send(PacketWriter(fxp::kData).u32(id).string(piece).finish());
        return;
      }
      case fxp::kClose:
        if (handles_.erase(r.string()) == 0) return status(id, fx::kFailure);
        return status(id, fx::kOk);
      default: return status(id, kOpUnsupported);
    }
  }

  void readdir(std::uint32_t id, const std::string& handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end() || !it->second.dir) return status(id, fx::kFailure);
    Handle& h = it->second;
    std::vector<Listed> batch;
    if (h.endless) {
      // The batch is never empty, so the end is never reported: n0 to n99 come first, then n100 to
      // n199.
      for (int i = 0; i < 100; ++i) batch.push_back({"n" + std::to_string(h.next++), false, 1});
    } else {
      // At most 50 entries a reply. A listing of 120 takes replies of 50, 50 and 20, and a fourth
      // request gets the end.
      for (; h.next < h.entries.size() && batch.size() < 50; ++h.next) batch.push_back(h.entries[h.next]);
    }
    if (batch.empty()) return status(id, fx::kEof);
    PacketWriter w(fxp::kName);
    w.u32(id).u32(static_cast<std::uint32_t>(batch.size()));
    for (const auto& l : batch) {
      Node n{l.dir ? Kind::Dir : Kind::File, l.size};
      w.string(l.name).string("").attrs(attrs_of(n));
    }
    send(w.finish());
  }

  void open(std::uint32_t id, Handle h) {
    // The counter only rises, so the name of a closed handle is not given out again and later use
    // of it fails.
    const std::string name = "h" + std::to_string(next_handle_++);
    handles_[name] = std::move(h);
    send(PacketWriter(fxp::kHandle).u32(id).string(name).finish());
  }

  void status(std::uint32_t id, std::uint32_t code) {
    send(PacketWriter(fxp::kStatus).u32(id).u32(code).string("").string("").finish());
  }

  static bool read_all(std::uint8_t* p, std::size_t n) {
    // A pipe or socket may hand over less than asked for, so this reads on until `n` bytes are in.
    // End of input and errors both give false, which ends `serve`.
    while (n > 0) {
      const ssize_t got = ::read(0, p, n);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  static void send(const std::vector<std::uint8_t>& packet) {
    const std::uint8_t* p = packet.data();
    std::size_t n = packet.size();
    while (n > 0) {
      const ssize_t put = ::write(1, p, n);
      // With the client gone there is nobody left to answer, so the process ends on the spot.
      if (put <= 0) std::_Exit(1);
      p += put;
      n -= static_cast<std::size_t>(put);
    }
  }

  std::map<std::string, Node> nodes_;
  std::map<std::string, std::vector<Listed>> extras_;
  std::map<std::string, Handle> handles_;
  std::uint64_t next_handle_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    // Standard output carries the packets, so messages may only go to standard error.
    std::cerr << "usage: sftp_scripted_server SCRIPT\n";
    return 2;
  }
  std::ifstream script(argv[1]);
  if (!script) return 2;
  Server(script).serve();
  return 0;
}
