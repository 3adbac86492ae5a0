// Programs that only read and show, whatever options they are given, and the system tools
// that read in most forms but set or start something in others (date, hostname, ip,
// systemctl, journalctl, openssl, ssh, gpg): each of the latter reads only in the forms
// listed here; any other form counts as a change.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "assistant/option_words.h"
#include "assistant/program_rules.h"

namespace korvane::assistant {
namespace {

bool any_starts(ProgramWords words, std::span<const std::string_view> starts) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return w.starts_with(s); });
  });
}

// Every option of these only changes what is shown.
constexpr std::string_view kPlainReaders[] = {
    "ls", "dir", "vdir", "cat", "tac", "head", "tail", "grep", "egrep", "fgrep", "zgrep", "zegrep", "zfgrep", "zcat",
    "bzcat", "xzcat", "zstdcat", "wc", "df", "du", "free", "uptime", "uname", "arch", "whoami", "id", "groups",
    "logname", "users", "echo", "printf", "true", "false", ":", "test", "[", "stat", "which", "type", "whereis",
    "basename", "dirname", "realpath", "readlink", "nproc", "lscpu", "lsblk", "lsmem", "lsusb", "lspci", "lsof",
    "lsmod", "lsattr", "findmnt", "ss", "netstat", "w", "who", "last", "lastb", "cut", "tr", "column", "diff", "cmp",
    "comm", "md5sum", "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum", "b2sum", "cksum", "sum", "base64",
    "base32", "basenc", "od", "hexdump", "strings", "seq", "sleep", "locale", "getent", "dig", "host", "nslookup",
    "ping", "ping6", "pgrep", "pidof", "vmstat", "iostat", "mpstat", "nl", "fold", "fmt", "paste", "join", "expand",
    "unexpand", "rev", "tree", "numfmt", "expr", "factor", "cal", "ncal", "getconf", "tty", "namei", "hostid", "yes",
    "dpkg-query", "wait", "jobs", "dirs", "tracepath", "traceroute", "mtr", "whois", "look", "tsort", "pr", "ptx",
    "top", "jq", "sensors", "pstree", "more", "modinfo", "ulimit", "uptime",
    // What a build is to be given, printed.
    "pkg-config", "python3-config"};

// ---- date sets the clock with -s or an operand that is no format.

constexpr std::string_view kDateLongs[] = {"date=",     "file=", "iso-8601?", "rfc-email",  "rfc-3339=", "reference=",
                                           "universal", "utc",   "debug",     "resolution", "help",      "version"};
constexpr OptionTable kDate{.flags = "Ru", .values = "dfr", .longs = kDateLongs, .attached = "I"};

RuleRisk date_risk(ProgramWords rest, bool) {
  const auto read = read_options(kDate, rest);
  return changes_unless(read && std::all_of(read->operands.begin(), read->operands.end(),
                                            [](std::string_view w) { return w.starts_with('+'); }));
}

// ---- hostname sets the name it is given, or the one in a file.

constexpr std::string_view kHostnameLongs[] = {
    "alias", "all-fqdns", "domain", "fqdn",    "long", "ip-address", "all-ip-addresses",
    "short", "yp",        "nis",    "verbose", "help", "version"};
constexpr OptionTable kHostname{.flags = "aAdfiIsyvV", .values = "", .longs = kHostnameLongs};

RuleRisk hostname_risk(ProgramWords rest, bool) {
  const auto read = read_options(kHostname, rest);
  return changes_unless(read && read->operands.empty());
}

// ---- ip reads in the show forms of its objects; -batch runs commands from a file.

constexpr std::string_view kIpReading[] = {"show", "list", "lst", "ls", "get", "help", "identify", "pids"};
constexpr std::string_view kIpValues[] = {"-n", "-netns", "-f", "-family", "-l", "-loops", "-rc", "-rcvbuf", "-c"};

RuleRisk ip_risk(ProgramWords rest, bool) {
  std::size_t k = 0;
  while (k < rest.size() && rest[k].starts_with('-')) {
    const std::string& w = rest[k];
    if (w == "-b" || w.starts_with("-batch") || w == "-force") return kChanges;
    k += is_one_of(w, kIpValues) ? 2 : 1;
  }
  // No object, or an object alone, shows.
  if (k + 1 >= rest.size()) return kReads;
  const std::string& object = rest[k];
  const std::string& command = rest[k + 1];
  if (object == "monitor" || object == "mon") return kReads;
  return changes_unless(is_one_of(command, kIpReading) || command.starts_with("sh"));
}

// ---- systemctl reads in its status, show, list and is commands.

constexpr std::string_view kSystemctlReading[] = {
    "status", "show", "cat", "help", "get-default", "is-active", "is-enabled", "is-failed", "is-system-running"};
constexpr std::string_view kSystemctlValues[] = {"-t",      "--type", "-p",       "--property", "-n",
                                                 "--lines", "-o",     "--output", "-s",         "--state",
                                                 "-H",      "--host", "-M",       "--machine"};

RuleRisk systemctl_risk(ProgramWords rest, bool) {
  std::size_t k = 0;
  while (k < rest.size() && rest[k].starts_with('-')) k += is_one_of(rest[k], kSystemctlValues) ? 2 : 1;
  if (k >= rest.size()) return kReads;
  const std::string& verb = rest[k];
  return changes_unless(is_one_of(verb, kSystemctlReading) || verb.starts_with("list-"));
}

// ---- The other service managers' tools show with these verbs, or with none (their status).

constexpr std::string_view kCtlReading[] = {"status", "show", "help", "query", "statistics", "cat", "dump"};

RuleRisk ctl_risk(ProgramWords rest, bool) {
  std::size_t k = 0;
  while (k < rest.size() && rest[k].starts_with('-')) ++k;
  if (k >= rest.size()) return kReads;
  const std::string& verb = rest[k];
  return changes_unless(is_one_of(verb, kCtlReading) || verb.starts_with("list") || verb.starts_with("show-"));
}

// ---- The package databases show with their queries.

RuleRisk dpkg_risk(ProgramWords rest, bool) {
  static constexpr std::string_view reading[] = {"-l",
                                                 "--list",
                                                 "-L",
                                                 "--listfiles",
                                                 "-s",
                                                 "--status",
                                                 "-S",
                                                 "--search",
                                                 "-p",
                                                 "--print-avail",
                                                 "--get-selections",
                                                 "--print-architecture",
                                                 "--version",
                                                 "--help"};
  return changes_unless(!rest.empty() && is_one_of(rest.front(), reading));
}

RuleRisk rpm_risk(ProgramWords rest, bool) {
  return changes_unless(!rest.empty() &&
                        (rest.front().starts_with("-q") || rest.front() == "--query" || rest.front() == "--version"));
}

// ---- journalctl reads, but for the options that rotate, vacuum, flush or make keys.

constexpr std::string_view kJournalWriters[] = {
    "--vacuum",         "--rotate",  "--flush", "--setup-keys", "--sync", "--relinquish-var", "--smart-relinquish-var",
    "--update-catalog", "--interval"};

RuleRisk journalctl_risk(ProgramWords rest, bool) {
  return changes_unless(!any_starts(rest, kJournalWriters));
}

// ---- openssl reads in these commands while no option names a file to write or a module.

constexpr std::string_view kOpensslReading[] = {
    "version",  "help",      "list",  "x509", "verify", "crl",    "asn1parse", "dgst",    "ciphers",
    "s_client", "errstr",    "prime", "rand", "base64", "enc",    "pkey",      "rsa",     "ec",
    "sess_id",  "crl2pkcs7", "pkcs7", "md5",  "sha1",   "sha256", "sha512",    "storeutl"};
constexpr std::string_view kOpensslWriters[] = {"-out",        "-keyout",         "-writerand", "-sess_out",
                                                "-keylogfile", "-msgfile",        "-engine",    "-provider",
                                                "-config",     "-CAcreateserial", "-CAserial",  "-new"};

RuleRisk openssl_risk(ProgramWords rest, bool) {
  if (rest.empty()) return kChanges;  // an interactive prompt that reads commands
  return changes_unless(is_one_of(rest.front(), kOpensslReading) && !any_starts(rest.subspan(1), kOpensslWriters));
}

// ---- ssh runs the command after its host on that machine.

constexpr std::string_view kSshValueLetters = "BbcDEeFIiJLlmOoPpQRSWw";

RuleRisk ssh_risk(ProgramWords rest, bool) {
  std::size_t k = 0;
  while (k < rest.size() && rest[k].size() > 1 && rest[k][0] == '-') {
    const std::string& w = rest[k++];
    if (w == "--") break;
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (kSshValueLetters.find(w[i]) == std::string_view::npos) continue;
      if (i + 1 == w.size()) ++k;
      break;
    }
  }
  // The host, then anything after it is a command for the other machine.
  return changes_unless(k + 1 >= rest.size());
}

// ---- gpg reads in its listing and checking commands; anything else imports, signs or writes.

// Options that only shape what the commands below show.
constexpr std::string_view kGpgShaping[] = {"--with-colons",
                                            "--with-fingerprint",
                                            "--with-subkey-fingerprint",
                                            "--with-keygrip",
                                            "--batch",
                                            "--no-tty",
                                            "-q",
                                            "--quiet",
                                            "-v",
                                            "--verbose"};
constexpr std::string_view kGpgCommands[] = {"-k",
                                             "--list-keys",
                                             "--list-public-keys",
                                             "-K",
                                             "--list-secret-keys",
                                             "--fingerprint",
                                             "--list-sigs",
                                             "--check-sigs",
                                             "--list-signatures",
                                             "--check-signatures",
                                             "--verify",
                                             "--list-packets",
                                             "--list-config",
                                             "--version",
                                             "--help",
                                             "-h"};

RuleRisk gpg_risk(ProgramWords rest, bool) {
  bool command = false;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const std::string& w = rest[k];
    if (!w.starts_with('-')) continue;
    if (w == "--keyid-format") {
      ++k;
      continue;
    }
    const bool names_command = is_one_of(w, kGpgCommands);
    if (!names_command && !is_one_of(w, kGpgShaping)) return kChanges;
    command = command || names_command;
  }
  // gpg given only files guesses what to do with them: decrypting writes, importing changes the keyring.
  return changes_unless(command);
}

// ---- file compiles a magic file with -C.

RuleRisk file_risk(ProgramWords rest, bool) {
  return changes_unless(std::none_of(rest.begin(), rest.end(), [](const std::string& w) {
    return w == "--compile" || (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('C') != std::string::npos);
  }));
}

// ---- dmesg clears the ring buffer or sets the console level.

RuleRisk dmesg_risk(ProgramWords rest, bool) {
  static constexpr std::string_view writers[] = {"--clear", "--read-clear", "--console-level", "--console-off",
                                                 "--console-on"};
  return changes_unless(std::none_of(rest.begin(), rest.end(), [](const std::string& w) {
    if (is_one_of(w.substr(0, w.find('=')), writers)) return true;
    return w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find_first_of("cCnDE") != std::string::npos;
  }));
}

// ---- qemu-img reads in its commands that show or check an image, while check repairs nothing.

constexpr std::string_view kQemuImgReading[] = {"info", "check", "compare", "map", "measure"};

RuleRisk qemu_img_risk(ProgramWords rest, bool) {
  if (asks_version_or_help(rest)) return kReads;
  return changes_unless(
      !rest.empty() && is_one_of(rest.front(), kQemuImgReading) &&
      std::none_of(rest.begin(), rest.end(), [](const std::string& w) { return w.starts_with("-r"); }));
}

constexpr KnownProgram kSystemTools[] = {{"qemu-img", qemu_img_risk},
                                         {"date", date_risk},
                                         {"hostname", hostname_risk},
                                         {"domainname", hostname_risk},
                                         {"ip", ip_risk},
                                         {"systemctl", systemctl_risk},
                                         {"journalctl", journalctl_risk},
                                         {"openssl", openssl_risk},
                                         {"ssh", ssh_risk},
                                         {"gpg", gpg_risk},
                                         {"gpg2", gpg_risk},
                                         {"file", file_risk},
                                         {"dmesg", dmesg_risk},
                                         {"hostnamectl", ctl_risk},
                                         {"timedatectl", ctl_risk},
                                         {"loginctl", ctl_risk},
                                         {"networkctl", ctl_risk},
                                         {"resolvectl", ctl_risk},
                                         {"localectl", ctl_risk},
                                         {"dpkg", dpkg_risk},
                                         {"rpm", rpm_risk}};

}  // namespace

std::span<const KnownProgram> system_tools() {
  return kSystemTools;
}

bool is_plain_reader(std::string_view name) {
  static const std::unordered_set<std::string_view> readers(std::begin(kPlainReaders), std::end(kPlainReaders));
  return readers.contains(name);
}

}  // namespace korvane::assistant
