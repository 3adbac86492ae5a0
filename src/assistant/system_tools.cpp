// Programs that only read and show, whatever options they are given, and the system tools
// that read in most forms but set or start something in others (date, hostname, ip,
// systemctl, journalctl, openssl, ssh, gpg): each of the latter reads only in the forms
// and with the options listed here; any other form or option counts as a change.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "assistant/option_words.h"
#include "assistant/program_rules.h"
#include "base/unicode.h"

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

constexpr std::string_view kIpReading[] = {"show", "list", "lst", "ls", "get", "help", "identify", "pids"};

// ---- ip reads in the show forms of its objects; -batch runs commands from a file. ip takes
// any prefix of an option's name, so a word is read as the options it could stand for.

constexpr std::string_view kIpReadingFlags[] = {
    "-4",     "-6",          "-0",       "-B",       "-D",       "-M",         "-human",  "-iec",
    "-stats", "-statistics", "-details", "-resolve", "-oneline", "-timestamp", "-tshort", "-Version",
    "-color", "-Numeric",    "-all",     "-json",    "-pretty",  "-brief",     "-help"};
constexpr std::string_view kIpReadingValues[] = {"-netns", "-family", "-loops", "-rcvbuf"};
constexpr std::string_view kIpWriters[] = {"-batch", "-force"};

bool prefix_of_any(std::string_view word, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return n.starts_with(word); });
}

RuleRisk ip_risk(ProgramWords rest, bool) {
  std::size_t k = 0;
  while (k < rest.size() && rest[k].starts_with('-')) {
    std::string_view w = rest[k];
    if (w.starts_with("--")) w.remove_prefix(1);
    w = w.substr(0, w.find('='));
    // -f is -family and -b is -batch: ip tries those names first.
    const bool value =
        w == "-f" || w == "-n" || w == "-l" || w == "-rc" || (w.size() > 2 && prefix_of_any(w, kIpReadingValues));
    if (!value && (w == "-b" || prefix_of_any(w, kIpWriters) || !prefix_of_any(w, kIpReadingFlags))) return kChanges;
    k += value && rest[k].find('=') == std::string::npos ? 2 : 1;
  }
  // No object, or an object alone, shows.
  if (k + 1 >= rest.size()) return kReads;
  const std::string& object = rest[k];
  const std::string& command = rest[k + 1];
  if (object == "monitor" || object == "mon") return kReads;
  return changes_unless(is_one_of(command, kIpReading) || command.starts_with("sh"));
}

// ---- systemctl reads in its status, show, list and is commands, given only the options
// that shape what they show.

constexpr std::string_view kSystemctlReading[] = {
    "status", "show", "cat", "help", "get-default", "is-active", "is-enabled", "is-failed", "is-system-running"};
constexpr std::string_view kSystemctlLongs[] = {
    "all",        "full",    "no-pager",  "no-legend",       "plain",     "quiet",  "value",
    "lines=",     "output=", "type=",     "state=",          "property=", "user",   "system",
    "global",     "failed",  "recursive", "reverse",         "after",     "before", "with-dependencies",
    "show-types", "version", "help",      "no-ask-password", "machine=",  "legend="};
constexpr OptionTable kSystemctl{.flags = "alqrh", .values = "tpPnoM", .longs = kSystemctlLongs};

RuleRisk systemctl_risk(ProgramWords rest, bool) {
  const auto read = read_options(kSystemctl, rest);
  if (!read) return kChanges;
  if (read->operands.empty()) return kReads;
  const std::string_view verb = read->operands.front();
  return changes_unless(is_one_of(verb, kSystemctlReading) || verb.starts_with("list-"));
}

// ---- The other service managers' tools show with these verbs, or with none (their status).

constexpr std::string_view kCtlReading[] = {"status", "show", "help", "query", "statistics", "cat", "dump"};
constexpr std::string_view kCtlLongs[] = {"all",     "full",      "no-pager", "no-legend", "no-ask-password",
                                          "value",   "property=", "machine=", "json=",     "lines=",
                                          "output=", "help",      "version",  "static",    "transient",
                                          "pretty",  "monitor",   "quiet",    "legend="};
constexpr OptionTable kCtl{.flags = "alqhj", .values = "Mnop", .longs = kCtlLongs};

RuleRisk ctl_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCtl, rest);
  if (!read) return kChanges;
  if (read->operands.empty()) return kReads;
  const std::string_view verb = read->operands.front();
  return changes_unless(is_one_of(verb, kCtlReading) || verb.starts_with("list") || verb.starts_with("show-"));
}

// ---- The package databases show with their queries; any option beside the query counts.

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
  if (rest.empty() || !is_one_of(rest.front(), reading)) return kChanges;
  const ProgramWords patterns = rest.subspan(1);
  return changes_unless(std::none_of(patterns.begin(), patterns.end(),
                                     [](const std::string& w) { return w.starts_with('-') && w != "--no-pager"; }));
}

// rpm's query options; --eval, --define, --pipe and the macro files run code and are not among them.
constexpr std::string_view kRpmQueryLongs[] = {
    "query",        "all",          "list",           "info",         "configfiles",
    "docfiles",     "licensefiles", "requires",       "provides",     "conflicts",
    "obsoletes",    "recommends",   "suggests",       "supplements",  "enhances",
    "whatprovides", "whatrequires", "whatrecommends", "whatsuggests", "whatsupplements",
    "whatenhances", "changelog",    "scripts",        "triggers",     "triggerscripts",
    "queryformat=", "qf=",          "last",           "dump",         "state",
    "nosignature",  "nodigest",     "file",           "package",      "group",
    "filesbypkg",   "nofiles",      "noghost",        "noconfig",     "xml",
    "verbose",      "quiet",        "version",        "help"};
constexpr OptionTable kRpmQuery{.flags = "qailcdRsvfgp", .values = "", .longs = kRpmQueryLongs};

RuleRisk rpm_risk(ProgramWords rest, bool) {
  if (rest.size() == 1 && rest.front() == "--version") return kReads;
  if (rest.empty() || !(rest.front().starts_with("-q") || rest.front() == "--query")) return kChanges;
  const auto read = read_options(kRpmQuery, rest);
  // A package named by its address is fetched first.
  return changes_unless(read && std::none_of(read->operands.begin(), read->operands.end(), [](std::string_view w) {
                          return w.find("://") != std::string_view::npos;
                        }));
}

// ---- journalctl reads with the options that choose and shape what it shows; the ones that
// rotate, vacuum, flush, make keys or write a cursor file are not among them.

constexpr std::string_view kJournalLongs[] = {"unit=",         "user-unit=",
                                              "follow",        "lines?",
                                              "pager-end",     "boot?",
                                              "dmesg",         "priority=",
                                              "grep=",         "case-sensitive?",
                                              "since=",        "until=",
                                              "output=",       "output-fields=",
                                              "reverse",       "no-pager",
                                              "catalog",       "all",
                                              "quiet",         "no-hostname",
                                              "no-full",       "full",
                                              "user",          "system",
                                              "identifier=",   "exclude-identifier=",
                                              "directory=",    "file=",
                                              "machine=",      "merge",
                                              "list-boots",    "disk-usage",
                                              "header",        "fields",
                                              "field=",        "cursor=",
                                              "after-cursor=", "show-cursor",
                                              "utc",           "help",
                                              "version",       "verify",
                                              "facility=",     "namespace=",
                                              "no-tail",       "list-catalog",
                                              "dump-catalog",  "root="};
// -b and -n take their value only when attached, as journalctl reads a following word as
// theirs only when it is a number: "-b -1" reads the -1 as its own word, a boot offset, and
// "-n --vacuum-size=1" is read as the option it is.
constexpr OptionTable kJournal{
    .flags = "fekrxaqlmNh0123456789", .values = "upgoStUDMFTi", .longs = kJournalLongs, .attached = "bn"};

RuleRisk journalctl_risk(ProgramWords rest, bool) {
  return changes_unless(read_options(kJournal, rest).has_value());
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

// ---- ssh opens a session on the machine it names: the command after the host runs there.
// Its options that forward, go to the background, load code, write a log or a socket, or pass
// the agent, the display or the environment on are not among those read here.

constexpr OptionTable kSsh{
    .flags = "46aCGgkNnqTtVvxy", .values = "BbcDEeFIiJLlmOoPpQRSWw", .longs = {}, .first_operand_ends = true};

// -o settings that only choose how the session is made and shown, whatever their value.
constexpr std::string_view kSshPlainSettings[] = {"batchmode",
                                                  "connecttimeout",
                                                  "connectionattempts",
                                                  "serveraliveinterval",
                                                  "serveralivecountmax",
                                                  "tcpkeepalive",
                                                  "port",
                                                  "user",
                                                  "hostname",
                                                  "identityfile",
                                                  "identitiesonly",
                                                  "loglevel",
                                                  "logverbose",
                                                  "preferredauthentications",
                                                  "passwordauthentication",
                                                  "pubkeyauthentication",
                                                  "kbdinteractiveauthentication",
                                                  "challengeresponseauthentication",
                                                  "gssapiauthentication",
                                                  "hostbasedauthentication",
                                                  "compression",
                                                  "addressfamily",
                                                  "hostkeyalgorithms",
                                                  "pubkeyacceptedalgorithms",
                                                  "pubkeyacceptedkeytypes",
                                                  "casignaturealgorithms",
                                                  "ciphers",
                                                  "macs",
                                                  "kexalgorithms",
                                                  "requesttty",
                                                  "numberofpasswordprompts",
                                                  "visualhostkey",

                                                  "escapechar",
                                                  "fingerprinthash",
                                                  "hostkeyalias",
                                                  "ipqos",
                                                  "rekeylimit",
                                                  "requiredrsasize",
                                                  "verifyhostkeydns",
                                                  "nohostauthenticationforlocalhost",
                                                  "proxyjump",
                                                  "bindaddress",
                                                  "bindinterface",
                                                  "clearallforwardings",
                                                  "exitonforwardfailure",
                                                  "syslogfacility",
                                                  "hashknownhosts",
                                                  "obscurekeystroketiming",
                                                  "tag"};
// Settings read only with the value that turns what they do off.
struct SshGuardedSetting {
  std::string_view name;
  std::string_view plain;
  std::string_view also = {};
};
constexpr SshGuardedSetting kSshGuardedSettings[] = {{"forwardagent", "no"},
                                                     {"checkhostip", "no"},
                                                     {"forwardx11", "no"},
                                                     {"forwardx11trusted", "no"},
                                                     {"controlmaster", "no"},
                                                     {"controlpath", "none"},
                                                     {"controlpersist", "no"},
                                                     {"updatehostkeys", "no"},
                                                     {"permitlocalcommand", "no"},
                                                     {"gatewayports", "no"},
                                                     {"stricthostkeychecking", "yes", "ask"},
                                                     {"userknownhostsfile", "/dev/null", "none"},
                                                     {"globalknownhostsfile", "/dev/null", "none"}};

// One -o value, "Name=value" or "Name value", read by its lower-case name.
bool ssh_setting_reads(std::string_view setting) {
  const std::size_t cut = setting.find_first_of("= \t");
  const std::string name = base::ascii_lower(setting.substr(0, cut));
  std::string_view value = cut == std::string_view::npos ? std::string_view() : setting.substr(cut + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '='))
    value.remove_prefix(1);
  if (is_one_of(name, kSshPlainSettings)) return true;
  const std::string lowered = base::ascii_lower(value);
  return std::any_of(std::begin(kSshGuardedSettings), std::end(kSshGuardedSettings), [&](const SshGuardedSetting& g) {
    return g.name == name && (lowered == g.plain || (!g.also.empty() && lowered == g.also));
  });
}

bool ssh_option_reads(const OptionWord& option) {
  switch (option.letter) {
    case 'o': return ssh_setting_reads(option.value);
    case 'F': return option.value == "none" || option.value == "/dev/null";
    case 'D':
    case 'E':
    case 'I':
    case 'L':
    case 'O':
    case 'R':
    case 'S':
    case 'W':
    case 'w': return false;
    default: return true;
  }
}

RuleRisk ssh_risk(ProgramWords rest, bool) {
  const auto read = read_options(kSsh, rest);
  if (!read || !std::all_of(read->options.begin(), read->options.end(), ssh_option_reads)) return kChanges;
  // The host alone opens a session; anything after it is a command for the other machine.
  return changes_unless(read->operands.size() <= 1);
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

// ---- file shows what files are; -C compiles a magic file, and is not among its options here.

constexpr std::string_view kFileLongs[] = {"brief",          "mime",
                                           "mime-type",      "mime-encoding",
                                           "dereference",    "no-dereference",
                                           "uncompress",     "uncompress-noreport",
                                           "keep-going",     "raw",
                                           "special-files",  "extension",
                                           "apple",          "print0",
                                           "no-pad",         "no-buffer",
                                           "separator=",     "magic-file=",
                                           "files-from=",    "exclude=",
                                           "exclude-quiet=", "parameter=",
                                           "preserve-date",  "list",
                                           "help",           "version"};
constexpr OptionTable kFile{.flags = "0bcdEhiIkLlNnprsvzZ", .values = "efFmP", .longs = kFileLongs};

RuleRisk file_risk(ProgramWords rest, bool) {
  return changes_unless(read_options(kFile, rest).has_value());
}

// ---- dmesg shows the kernel's messages; clearing them and setting the console are not among
// its options here.

constexpr std::string_view kDmesgLongs[] = {
    "time-format=", "color?",       "human",      "ctime",  "level=",       "facility=",  "notime", "nopager", "kernel",
    "userspace",    "follow",       "follow-new", "decode", "reltime",      "show-delta", "raw",    "since=",  "until=",
    "json",         "buffer-size=", "file=",      "syslog", "force-prefix", "help",       "version"};
constexpr OptionTable kDmesg{.flags = "dehHJkLPrStTuwWxV", .values = "flsF", .longs = kDmesgLongs};

RuleRisk dmesg_risk(ProgramWords rest, bool) {
  return changes_unless(read_options(kDmesg, rest).has_value());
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
