#include "assistant/risk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <unordered_set>

#include "assistant/built_programs.h"
#include "assistant/file_pattern.h"
#include "assistant/program_options.h"
#include "assistant/program_rules.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

using Words = std::span<const std::string>;

bool in(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

const std::unordered_set<std::string_view>& risky_words() {
  static const std::unordered_set<std::string_view> words = {
      "rm", "rmdir", "unlink", "shred", "mv", "cp", "dd", "truncate", "tee", "chmod", "chown", "chgrp", "chattr",
      "mkfs", "mke2fs", "mkswap", "wipefs", "fdisk", "sfdisk", "cfdisk", "gdisk", "sgdisk", "parted", "mount", "umount",
      "swapoff", "swapon", "shutdown", "reboot", "halt", "poweroff", "init", "telinit", "kexec", "suspend", "hibernate",
      "sysctl", "modprobe", "rmmod", "insmod", "kill", "killall", "pkill", "skill", "stop", "restart", "disable",
      "mask", "isolate", "down", "drain", "cordon", "delete", "remove", "purge", "erase", "uninstall", "autoremove",
      "prune", "rmi", "destroy", "drop", "flushall", "flushdb", "alter", "insert", "grant", "revoke", "upgrade",
      "downgrade", "reinstall", "apply", "reset", "force", "sudo", "su", "doas", "pkexec", "runuser", "chroot",
      "passwd", "chpasswd", "chsh", "visudo", "useradd", "adduser", "userdel", "deluser", "usermod", "groupadd",
      "groupdel", "groupmod", "iptables", "ip6tables", "nft", "ufw", "firewall", "eval", "exec", "exit", "logout",
      // systemd's own sudo, beside the privilege words above.
      "run0"};
  return words;
}

constexpr std::array<std::string_view, 16> kWrappers = {
    "env",     "time",    "nice",    "nohup",   "watch",   "xargs",   "ionice",   "stdbuf",
    "command", "builtin", "timeout", "chronic", "busybox", "taskset", "unbuffer", "caffeinate"};
// The coreutils and findutils that macOS installs with a "g" before the name.
constexpr std::string_view kGnuPrefixed[] = {"timeout", "nice", "nohup", "env", "stdbuf", "time", "xargs", "chroot"};
// awk and its kin run the program text they are given, as an interpreter does; then the
// other shells (restricted ones, busybox's), interpreters, and what hands a command line to a
// shell (sg, newgrp, capsh, parallel, at, hyperfine).
constexpr std::string_view kRunsOtherCode[] = {
    "sh",      "zsh",       "ksh",        "csh",   "php",   "lua",      "bash",   "dash",   "mksh",    "fish",
    "tcsh",    "perl",      "ruby",       "node",  "pwsh",  "tclsh",    "python", "nodejs", "source",  "python2",
    "python3", "osascript", "powershell", ".",     "awk",   "gawk",     "mawk",   "nawk",   "ash",     "hush",
    "msh",     "yash",      "posh",       "pdksh", "oksh",  "loksh",    "rbash",  "rksh",   "rzsh",    "rsh",
    "elvish",  "xonsh",     "nu",         "pypy",  "pypy3", "jruby",    "irb",    "luajit", "wish",    "expect",
    "guile",   "Rscript",   "julia",      "deno",  "bun",   "jshell",   "groovy", "racket", "php-cgi", "sg",
    "newgrp",  "capsh",     "parallel",   "at",    "batch", "hyperfine"};
constexpr std::array<std::string_view, 5> kNoKinds = {"su", "eval", "exec", "pkexec", "runuser"};
constexpr std::array<std::string_view, 2> kPrivilege = {"sudo", "doas"};
constexpr std::array<std::string_view, 4> kPlaces = {"cd", "pwd", "pushd", "popd"};
constexpr std::array<std::string_view, 14> kWrapperValueOptions = {"-n", "-u", "-I", "-P", "-L", "-d", "-E",
                                                                   "-s", "-a", "-c", "-p", "-t", "-k", "--signal"};
constexpr std::array<std::string_view, 10> kPrivilegeValueOptions = {"-u", "-g", "-C", "-D", "-h",
                                                                     "-p", "-r", "-t", "-T", "-U"};
constexpr std::array<std::string_view, 3> kHarmlessTargets = {"/dev/null", "/dev/stdout", "/dev/stderr"};
// Where one of these stands as the program, the line is shell grammar the splitter does not follow.
constexpr std::array<std::string_view, 18> kReservedWords = {"if",     "then",     "else",  "elif", "fi",   "do",
                                                             "done",   "while",    "until", "for",  "case", "esac",
                                                             "select", "function", "!",     "[[",   "]]",   "coproc"};
constexpr std::array<std::string_view, 4> kFindRunners = {"-exec", "-execdir", "-ok", "-okdir"};
// Programs that send what a pipe gives them to another machine.
constexpr std::array<std::string_view, 14> kNetworkSenders = {
    "nc", "ncat", "netcat", "socat", "curl", "wget", "ssh", "scp", "sftp", "rsync", "ftp", "telnet", "openssl", "mail"};
// Programs that replace or create files where their last words point, here or on
// another machine.
constexpr std::array<std::string_view, 4> kFileWriters = {"ln", "install", "scp", "rsync"};

// Programs that start another one, for the risk judgement only: the letters of their short
// options that take a value, the letters whose value is shell code, their long options
// that take the next word, the words between their options and the program (flock's lock
// file, chrt's priority, faketime's time, taskset's mask), whether a program follows at all
// (script runs only what -c gives it, wherever among its words that stands), whether
// assignments stand before the program (env's), and the letters whose value is split into
// words that lead the rest (env -S).
struct Launcher {
  std::string_view name;
  std::string_view value_letters;
  std::string_view code_letters = {};
  std::span<const std::string_view> long_values = {};
  std::size_t positionals = 0;
  bool then_program = true;
  bool assignments = false;
  std::string_view split_letters = {};
  std::span<const std::string_view> long_pairs = {};
};
constexpr std::string_view kPrivilegeLong[] = {"--user", "--group", "--host",       "--prompt",    "--role",
                                               "--type", "--chdir", "--other-user", "--close-from"};
constexpr std::string_view kFlockLong[] = {"--timeout", "--wait", "--conflict-exit-code"};
constexpr std::string_view kChrtLong[] = {"--sched-runtime", "--sched-period", "--sched-deadline"};
constexpr std::string_view kStraceLong[] = {"--output", "--user", "--env"};
constexpr std::string_view kUnshareLong[] = {"--setuid",   "--setgid",    "--root",       "--wd",
                                             "--map-user", "--map-group", "--propagation"};
constexpr std::string_view kNsenterLong[] = {"--target", "--setuid", "--setgid"};
constexpr std::string_view kTorsocksLong[] = {"--user", "--pass", "--address", "--port"};
constexpr std::string_view kFaketimeLong[] = {"--date-prog"};
constexpr std::string_view kSystemdRunLong[] = {
    "--unit",    "--property",   "--description",       "--slice",          "--uid",         "--gid",
    "--nice",    "--setenv",     "--working-directory", "--host",           "--machine",     "--on-active",
    "--on-boot", "--on-startup", "--on-calendar",       "--timer-property", "--service-type"};
constexpr std::string_view kPrlimitLong[] = {"--pid"};
constexpr std::string_view kChrootLong[] = {"--userspec", "--groups"};
constexpr std::string_view kScriptLong[] = {"--echo",       "--log-in",         "--log-out",     "--log-io",
                                            "--log-timing", "--logging-format", "--output-limit"};
constexpr std::string_view kEnvLong[] = {"--unset", "--chdir"};
constexpr std::string_view kNiceLong[] = {"--adjustment"};
constexpr std::string_view kStdbufLong[] = {"--input", "--output", "--error"};
constexpr std::string_view kWatchLong[] = {"--interval", "--equexit"};
constexpr std::string_view kTimeLong[] = {"--format", "--output"};
constexpr std::string_view kIoniceLong[] = {"--class", "--classdata", "--pid", "--pgid", "--uid"};
constexpr std::string_view kXargsLong[] = {"--arg-file",  "--delimiter", "--max-args",        "--max-procs",
                                           "--max-chars", "--max-lines", "--process-slot-var"};
constexpr std::string_view kSetprivLong[] = {"--ruid",
                                             "--euid",
                                             "--rgid",
                                             "--egid",
                                             "--reuid",
                                             "--regid",
                                             "--groups",
                                             "--inh-caps",
                                             "--ambient-caps",
                                             "--bounding-set",
                                             "--securebits",
                                             "--pdeathsig",
                                             "--selinux-label",
                                             "--apparmor-profile",
                                             "--landlock-access",
                                             "--landlock-rule",
                                             "--seccomp-filter"};
constexpr std::string_view kFakerootLong[] = {"--lib", "--faked", "--fd-base"};
constexpr std::string_view kDbusLong[] = {"--config-file", "--dbus-daemon"};
constexpr std::string_view kXvfbLong[] = {"--error-file",     "--auth-file",   "--server-num",
                                          "--xauth-protocol", "--server-args", "--wait"};
constexpr std::string_view kBwrapLong[] = {"--chdir",
                                           "--uid",
                                           "--gid",
                                           "--hostname",
                                           "--unsetenv",
                                           "--lock-file",
                                           "--sync-fd",
                                           "--info-fd",
                                           "--seccomp",
                                           "--exec-label",
                                           "--file-label",
                                           "--remount-ro",
                                           "--dev",
                                           "--proc",
                                           "--tmpfs",
                                           "--mqueue",
                                           "--dir",
                                           "--userns",
                                           "--userns2",
                                           "--pidns",
                                           "--args",
                                           "--cap-add",
                                           "--cap-drop",
                                           "--perms",
                                           "--size",
                                           "--block-fd",
                                           "--userns-block-fd",
                                           "--json-status-fd",
                                           "--add-seccomp-fd",
                                           "--argv0"};
constexpr std::string_view kBwrapPairs[] = {"--bind",    "--bind-try",    "--dev-bind",     "--dev-bind-try",
                                            "--ro-bind", "--ro-bind-try", "--setenv",       "--symlink",
                                            "--file",    "--bind-data",   "--ro-bind-data", "--chmod"};
constexpr std::string_view kCpulimitLong[] = {"--limit", "--pid", "--exe", "--path"};
constexpr std::string_view kNumactlLong[] = {"--interleave",  "--membind",   "--cpunodebind",
                                             "--physcpubind", "--preferred", "--preferred-many"};
constexpr std::string_view kAaExecLong[] = {"--profile", "--namespace"};
constexpr std::string_view kLoaderLong[] = {"--library-path",     "--inhibit-rpath", "--audit",
                                            "--preload",          "--argv0",         "--glibc-hwcaps-prefix",
                                            "--glibc-hwcaps-mask"};
constexpr std::string_view kRlwrapLong[] = {
    "--break-chars",    "--command-name",      "--histsize",          "--file",
    "--history-format", "--forget-matching",   "--history-filename",  "--logfile",
    "--pre-given",      "--quote-characters",  "--substitute-prompt", "--set-term-name",
    "--filter",         "--wait-before-prompt"};
constexpr std::string_view kPerfLong[] = {
    "--event",  "--output", "--pid",        "--tid",   "--count",  "--freq",    "--cpu",    "--mmap-pages",
    "--cgroup", "--uid",    "--call-graph", "--delay", "--repeat", "--control", "--filter", "--field-separator"};
constexpr std::string_view kRunconLong[] = {"--user", "--role", "--type", "--range"};
constexpr std::string_view kSchrootLong[] = {"--chroot", "--user",   "--directory",
                                             "--shell",  "--option", "--session-name"};
constexpr std::string_view kProotLong[] = {"--rootfs",         "--bind",    "--mount",     "--cwd", "--pwd",
                                           "--kernel-release", "--verbose", "--change-id", "--qemu"};
constexpr std::string_view kNspawnLong[] = {"--directory",
                                            "--image",
                                            "--user",
                                            "--machine",
                                            "--setenv",
                                            "--bind",
                                            "--bind-ro",
                                            "--chdir",
                                            "--network-bridge",
                                            "--network-zone",
                                            "--port",
                                            "--slice",
                                            "--property",
                                            "--private-users",
                                            "--register",
                                            "--link-journal",
                                            "--capability",
                                            "--drop-capability",
                                            "--tmpfs",
                                            "--overlay",
                                            "--overlay-ro",
                                            "--hostname",
                                            "--uuid",
                                            "--network-interface",
                                            "--network-macvlan",
                                            "--network-ipvlan",
                                            "--network-veth-extra",
                                            "--resolv-conf",
                                            "--timezone",
                                            "--console",
                                            "--pivot-root",
                                            "--kill-signal",
                                            "--root-hash",
                                            "--system-call-filter",
                                            "--rlimit",
                                            "--oom-score-adjust",
                                            "--cpu-affinity",
                                            "--personality",
                                            "--inaccessible",
                                            "--template",
                                            "--settings",
                                            "--selinux-context",
                                            "--selinux-apifs-context"};
constexpr std::string_view kFlatpakSpawnLong[] = {
    "--env",      "--forward-fd",     "--directory",         "--app-path",
    "--usr-path", "--sandbox-expose", "--sandbox-expose-ro", "--sandbox-flag",
    "--unset-env"};
constexpr std::string_view kLxcAttachLong[] = {"--name",   "--lxcpath", "--namespaces", "--set-var",
                                               "--uid",    "--gid",     "--logfile",    "--logpriority",
                                               "--rcfile", "--arch",    "--keep-var",   "--context"};
constexpr std::string_view kMinijailLong[] = {"--profile", "--config", "--env-add", "--logging"};
constexpr std::string_view kNsjailLong[] = {"--mode",
                                            "--config",
                                            "--hostname",
                                            "--cwd",
                                            "--chroot",
                                            "--bindmount_ro",
                                            "--bindmount",
                                            "--tmpfsmount",
                                            "--user",
                                            "--group",
                                            "--log",
                                            "--log_fd",
                                            "--time_limit",
                                            "--env",
                                            "--port",
                                            "--bindhost",
                                            "--max_conns_per_ip",
                                            "--mount",
                                            "--seccomp_policy",
                                            "--seccomp_string",
                                            "--rlimit_as",
                                            "--rlimit_cpu",
                                            "--rlimit_fsize",
                                            "--rlimit_nofile",
                                            "--cgroup_mem_max",
                                            "--uid_mapping",
                                            "--gid_mapping"};
constexpr std::string_view kUftraceLong[] = {"--filter",   "--notrace", "--trigger", "--time-filter", "--depth",
                                             "--argument", "--retval",  "--buffer",  "--data",        "--patch"};
constexpr Launcher kLaunchers[] = {
    {"env", "Cu", {}, kEnvLong, 0, true, true, "S"},
    {"nice", "n", {}, kNiceLong},
    {"stdbuf", "ioe", {}, kStdbufLong},
    {"taskset", "", {}, {}, 1},
    {"watch", "nq", {}, kWatchLong},
    {"time", "fo", {}, kTimeLong},
    {"ionice", "cnpPu", {}, kIoniceLong},
    {"xargs", "adEILnPs", {}, kXargsLong},
    {"command", ""},
    {"caffeinate", "tw"},
    {"sudo", "ugCDhprtTU", {}, kPrivilegeLong},
    {"doas", "ugCDhprtTU", {}, kPrivilegeLong},
    {"pkexec", "", {}, kPrivilegeLong},
    {"exec", "a"},
    {"setsid", ""},
    {"sshpass", "pfdP"},
    {"flock", "wE", "c", kFlockLong, 1},
    {"chrt", "TPD", {}, kChrtLong, 1},
    {"strace", "abeEIoOpPsSuUX", {}, kStraceLong},
    {"ltrace", "aenopsuADFlwx", {}, kStraceLong},
    {"unshare", "SGRw", {}, kUnshareLong},
    {"nsenter", "tSG", {}, kNsenterLong},
    {"torsocks", "upaP", {}, kTorsocksLong},
    {"torify", ""},
    {"proxychains", "f"},
    {"proxychains4", "f"},
    {"faketime", "p", {}, kFaketimeLong, 1},
    {"systemd-run", "upEHM", {}, kSystemdRunLong},
    {"prlimit", "p", {}, kPrlimitLong},
    {"chroot", "", {}, kChrootLong, 1},
    {"screen", "ScehpsTt", "X"},
    {"tmux", "fLST", "c"},
    {"script", "EBIOTmo", "c", kScriptLong, 0, false},
    {"setpriv", "", {}, kSetprivLong},
    {"ssh-agent", "aEPtO"},
    {"fakeroot", "lisb", {}, kFakerootLong},
    {"fakechroot", "ldecb"},
    {"setarch", "", {}, {}, 1},
    {"linux32", ""},
    {"linux64", ""},
    {"dbus-run-session", "", {}, kDbusLong},
    {"dbus-launch", "", {}, kDbusLong},
    {"xvfb-run", "efnpsw", {}, kXvfbLong},
    {"valgrind", ""},
    {"firejail", ""},
    {"bwrap", "", {}, kBwrapLong, 0, true, false, {}, kBwrapPairs},
    {"chpst", "uUbe/nlLmdopfc"},
    {"setuidgid", "", {}, {}, 1},
    {"envuidgid", "", {}, {}, 1},
    {"gosu", "", {}, {}, 1},
    {"softlimit", "madslfcrtop"},
    {"cpulimit", "lpe", {}, kCpulimitLong},
    {"eatmydata", ""},
    {"nocache", ""},
    {"catchsegv", ""},
    {"numactl", "imNCpPw", {}, kNumactlLong},
    {"aa-exec", "pn", {}, kAaExecLong},
    {"cgexec", "g"},
    {"daemonize", "ceoplu"},
    {"trickle", "duwtln"},
    {"ld.so", "", {}, kLoaderLong},
    {"rlwrap", "bCDefFgHlOpPqsStw", "z", kRlwrapLong},
    {"perf", "eoptcFCmGurDxj", {}, kPerfLong},
    {"rr", "cipov"},
    {"uftrace", "FNTtDARbdPL", "S", kUftraceLong},
    {"runcon", "urtl", {}, kRunconLong},
    {"schroot", "cudsno", {}, kSchrootLong},
    {"proot", "rbmwkviRS", "q", kProotLong},
    {"tini", "ep"},
    {"systemd-nspawn", "DiuMEpSZL", {}, kNspawnLong},
    {"flatpak-spawn", "", {}, kFlatpakSpawnLong},
    {"lxc-attach", "nPsvugolfac", {}, kLxcAttachLong},
    {"minijail0", "abcCfgkPSTuVR", {}, kMinijailLong},
    {"nsjail", "CHDcRBTugltLEMPpim", {}, kNsjailLong},
    {"dtach", "cAnNaper"},
    {"abduco", "e", {}, {}, 1},
    {"entr", "", "s"},
};
// Launchers that open a shell when no program follows them.
constexpr std::string_view kShellWhenBare[] = {"lxc-attach", "schroot", "systemd-nspawn",
                                               "proot",      "unshare", "nsenter"};
// Launchers that start their program detached, beyond the call, as screen does.
constexpr std::string_view kDetachedStarters[] = {"dtach", "abduco"};
// qemu's programs other than the user emulators, which run a program of another machine's kind.
constexpr std::string_view kQemuTools[] = {"img",    "io",           "nbd", "edid", "ga", "pr-helper", "storage-daemon",
                                           "keymap", "bridge-helper"};
// The user emulators' options that take the next word.
constexpr std::string_view kQemuValueOptions[] = {"-L", "-s", "-cpu", "-E", "-U", "-0",    "-r",     "-g",
                                                  "-d", "-D", "-B",   "-R", "-p", "-seed", "-trace", "-plugin"};
// Every tmux command with its alias: tmux takes an alias, a whole name, or a start of a name
// that no other name shares.
constexpr std::pair<std::string_view, std::string_view> kTmuxCommands[] = {
    {"attach-session", "attach"},
    {"bind-key", "bind"},
    {"break-pane", "breakp"},
    {"capture-pane", "capturep"},
    {"choose-buffer", ""},
    {"choose-client", ""},
    {"choose-tree", ""},
    {"clear-history", "clearhist"},
    {"clear-prompt-history", "clearphist"},
    {"clock-mode", ""},
    {"command-prompt", ""},
    {"confirm-before", "confirm"},
    {"copy-mode", ""},
    {"customize-mode", ""},
    {"delete-buffer", "deleteb"},
    {"detach-client", "detach"},
    {"display-menu", "menu"},
    {"display-message", "display"},
    {"display-panes", "displayp"},
    {"display-popup", "popup"},
    {"find-window", "findw"},
    {"has-session", "has"},
    {"if-shell", "if"},
    {"join-pane", "joinp"},
    {"kill-pane", "killp"},
    {"kill-server", ""},
    {"kill-session", ""},
    {"kill-window", "killw"},
    {"last-pane", "lastp"},
    {"last-window", "last"},
    {"link-window", "linkw"},
    {"list-buffers", "lsb"},
    {"list-clients", "lsc"},
    {"list-commands", "lscm"},
    {"list-keys", "lsk"},
    {"list-panes", "lsp"},
    {"list-sessions", "ls"},
    {"list-windows", "lsw"},
    {"load-buffer", "loadb"},
    {"lock-client", "lockc"},
    {"lock-server", "lock"},
    {"lock-session", "locks"},
    {"move-pane", "movep"},
    {"move-window", "movew"},
    {"new-session", "new"},
    {"new-window", "neww"},
    {"next-layout", "nextl"},
    {"next-window", "next"},
    {"paste-buffer", "pasteb"},
    {"pipe-pane", "pipep"},
    {"previous-layout", "prevl"},
    {"previous-window", "prev"},
    {"refresh-client", "refresh"},
    {"rename-session", "rename"},
    {"rename-window", "renamew"},
    {"resize-pane", "resizep"},
    {"resize-window", "resizew"},
    {"respawn-pane", "respawnp"},
    {"respawn-window", "respawnw"},
    {"rotate-window", "rotatew"},
    {"run-shell", "run"},
    {"save-buffer", "saveb"},
    {"select-layout", "selectl"},
    {"select-pane", "selectp"},
    {"select-window", "selectw"},
    {"send-keys", "send"},
    {"send-prefix", ""},
    {"server-access", ""},
    {"set-buffer", "setb"},
    {"set-environment", "setenv"},
    {"set-hook", ""},
    {"set-option", "set"},
    {"set-window-option", "setw"},
    {"show-buffer", "showb"},
    {"show-environment", "showenv"},
    {"show-hooks", ""},
    {"show-messages", "showmsgs"},
    {"show-options", "show"},
    {"show-prompt-history", "showphist"},
    {"show-window-options", "showw"},
    {"source-file", "source"},
    {"split-window", "splitw"},
    {"start-server", "start"},
    {"suspend-client", "suspendc"},
    {"swap-pane", "swapp"},
    {"swap-window", "swapw"},
    {"switch-client", "switchc"},
    {"unbind-key", "unbind"},
    {"unlink-window", "unlinkw"},
    {"wait-for", "wait"},
};
// tmux commands that start the shell command after their options, each with the letters of
// its options that take a value.
constexpr std::pair<std::string_view, std::string_view> kTmuxStarters[] = {{"new-session", "cefFnstxy"},
                                                                           {"new-window", "ceFnt"},
                                                                           {"split-window", "celptF"},
                                                                           {"respawn-pane", "cet"},
                                                                           {"respawn-window", "cet"}};
// tmux commands that run shell code or type into a pane whatever follows them.
constexpr std::string_view kTmuxRunners[] = {"send-keys", "run-shell", "if-shell", "pipe-pane", "display-popup"};
// screen's options that only list, attach to or detach a session: no command starts.
constexpr std::string_view kScreenQueries[] = {"-ls", "-list", "-wipe", "-v", "-version", "-help"};

// What a command may do besides changing things: read or send secrets, or let another
// machine in. A rule holds for its program when a later word equals `word`, or starts with
// it when `word` ends with "*"; an empty `word` holds whatever follows.
struct ProgramRule {
  std::string_view program;
  std::string_view word;
  RiskReason reason;
};
constexpr ProgramRule kProgramRules[] = {
    {"gpg", "--export-secret*", RiskReason::Secrets},
    {"gpg2", "--export-secret*", RiskReason::Secrets},
    {"printenv", "", RiskReason::Secrets},
    {"pass", "", RiskReason::Secrets},
    {"secret-tool", "", RiskReason::Secrets},
    {"kubectl", "--raw", RiskReason::Secrets},
    {"curl", "--upload-file*", RiskReason::Secrets},
    {"curl", "@*", RiskReason::Secrets},
    {"curl", "-d@*", RiskReason::Secrets},
    {"curl", "--form*", RiskReason::Secrets},
    {"wget", "--post-file*", RiskReason::Secrets},
    {"wget", "--body-file*", RiskReason::Secrets},
    {"ncat", "--exec*", RiskReason::RemoteAccess},
    {"ncat", "--sh-exec*", RiskReason::RemoteAccess},
    {"ncat", "--lua-exec*", RiskReason::RemoteAccess},
    {"ncat", "--listen", RiskReason::RemoteAccess},
    {"ngrok", "", RiskReason::RemoteAccess},
    {"tmate", "", RiskReason::RemoteAccess},
    {"chisel", "", RiskReason::RemoteAccess},
    {"frpc", "", RiskReason::RemoteAccess},
    {"frps", "", RiskReason::RemoteAccess},
    {"cloudflared", "", RiskReason::RemoteAccess},
    {"bore", "", RiskReason::RemoteAccess},
    {"sshuttle", "", RiskReason::RemoteAccess},
    {"sshd", "", RiskReason::RemoteAccess},
    {"telnetd", "", RiskReason::RemoteAccess},
    {"dropbear", "", RiskReason::RemoteAccess},
    {"autossh", "", RiskReason::RemoteAccess},
    // Servers that let other machines read files, run programs or share a terminal.
    {"httpd", "", RiskReason::RemoteAccess},
    {"lighttpd", "", RiskReason::RemoteAccess},
    {"darkhttpd", "", RiskReason::RemoteAccess},
    {"thttpd", "", RiskReason::RemoteAccess},
    {"mini_httpd", "", RiskReason::RemoteAccess},
    {"webfsd", "", RiskReason::RemoteAccess},
    {"miniserve", "", RiskReason::RemoteAccess},
    {"http-server", "", RiskReason::RemoteAccess},
    {"tcpsvd", "", RiskReason::RemoteAccess},
    {"udpsvd", "", RiskReason::RemoteAccess},
    {"ftpd", "", RiskReason::RemoteAccess},
    {"inetd", "", RiskReason::RemoteAccess},
    {"xinetd", "", RiskReason::RemoteAccess},
    {"websocketd", "", RiskReason::RemoteAccess},
    {"ttyd", "", RiskReason::RemoteAccess},
    {"gotty", "", RiskReason::RemoteAccess},
    {"x11vnc", "", RiskReason::RemoteAccess},
    {"vncserver", "", RiskReason::RemoteAccess},
    {"Xvnc", "", RiskReason::RemoteAccess},
    {"gdbserver", "", RiskReason::RemoteAccess},
    {"rsync", "--daemon", RiskReason::RemoteAccess},
};
// Programs whose short options, alone or run together (-fNR), send files or let another
// machine in: the letters that do, and the letters whose value takes the rest of the word.
struct OptionRule {
  std::string_view program;
  std::string_view letters;
  std::string_view value_letters;
  RiskReason reason;
};
constexpr OptionRule kOptionRules[] = {
    {"ssh", "RLDw", "BbcDEeFIiJLlmOoPpQRSWw", RiskReason::RemoteAccess},
    {"nc", "ecl", "IiMmOPpqsTVWwXx", RiskReason::RemoteAccess},
    {"ncat", "ecl", "dgGimopsw", RiskReason::RemoteAccess},
    {"netcat", "ecl", "IiMmOPpqsTVWwXx", RiskReason::RemoteAccess},
    {"curl", "TF", "AbcCdDeEHKmorQuUwxXyYz", RiskReason::Secrets},
};
// Programs whose options the judge reads: a word the shell expands among their arguments
// may be an option that it does not see.
constexpr std::string_view kOptionReaders[] = {"nc",   "ncat", "netcat", "ssh",   "scp",     "sftp", "sed", "git",
                                               "curl", "wget", "find",   "socat", "crontab", "gpg",  "gpg2"};
// vim and its kin, and the debuggers, under the names they are installed as.
constexpr std::string_view kEditors[] = {"vi",   "vim",   "nvim", "view",     "vimdiff",   "gvim",    "gview",   "evim",
                                         "rvim", "rview", "ex",   "vim.tiny", "vim.basic", "vim.nox", "vim.gtk3"};
constexpr std::string_view kDebuggers[] = {"gdb", "gdb-multiarch", "gdbtui", "cgdb", "rust-gdb", "lldb", "rust-lldb"};
// Variables whose value a program runs, loads or looks programs up by: set for one command,
// they decide what it runs.
constexpr std::string_view kCodeVariables[] = {"PATH",
                                               "LD_PRELOAD",
                                               "LD_AUDIT",
                                               "LD_LIBRARY_PATH",
                                               "BASH_ENV",
                                               "ENV",
                                               "PROMPT_COMMAND",
                                               "GIT_SSH",
                                               "GIT_SSH_COMMAND",
                                               "GIT_PROXY_COMMAND",
                                               "GIT_PAGER",
                                               "GIT_EDITOR",
                                               "GIT_SEQUENCE_EDITOR",
                                               "GIT_EXTERNAL_DIFF",
                                               "GIT_ASKPASS",
                                               "GIT_EXEC_PATH",
                                               "GIT_CONFIG_PARAMETERS",
                                               "GIT_CONFIG_COUNT",
                                               "SSH_ASKPASS",
                                               "SUDO_ASKPASS",
                                               "PAGER",
                                               "MANPAGER",
                                               "SYSTEMD_PAGER",
                                               "EDITOR",
                                               "VISUAL",
                                               "LESSOPEN",
                                               "LESSCLOSE",
                                               "PERL5OPT",
                                               "PERL5LIB",
                                               "PYTHONSTARTUP",
                                               "PYTHONPATH",
                                               "NODE_OPTIONS",
                                               "RUBYOPT",
                                               "BROWSER",
                                               "SHELL"};
// Folders whose files are keys or logins, lower-cased; our own data folder holds the
// saved hosts and their secrets.
constexpr std::string_view kSecretFolders[] = {".ssh/",
                                               ".aws/",
                                               ".kube/",
                                               ".gnupg/",
                                               ".docker/config",
                                               ".config/gh/",
                                               ".config/gcloud/",
                                               ".azure/",
                                               ".password-store",
                                               ".local/share/keyrings/",
                                               ".config/rclone/",
                                               ".terraform.d/",
                                               ".vault-token",
                                               ".local/share/korvane/",
                                               ".config/korvane/",
                                               "/etc/ssl/private/",
                                               ".oci/",
                                               ".config/doctl/",
                                               ".config/sops/",
                                               "networkmanager/system-connections/",
                                               "/var/lib/iwd/",
                                               ".m2/settings.xml",
                                               ".m2/settings-security.xml",
                                               ".gradle/gradle.properties",
                                               ".config/hub",
                                               ".composer/auth.json",
                                               ".config/composer/auth.json",
                                               ".subversion/auth/",
                                               ".vnc/passwd",
                                               "filezilla/sitemanager.xml",
                                               ".config/hcloud/",
                                               ".kaggle/kaggle.json",
                                               ".pulumi/credentials.json"};
// Folders named without a slash after them (tar czf k.tgz ~/.ssh).
constexpr std::string_view kSecretBareFolders[] = {".ssh", ".aws", ".kube", ".gnupg"};
// Endings of key stores and of saved network logins.
constexpr std::string_view kSecretEndings[] = {".pem",      ".key",  ".p12",          ".pfx",   ".jks",
                                               ".keystore", ".kdbx", ".nmconnection", ".keytab"};
// Last, the browsers' saved logins and cookies: Firefox's and the key that opens them, then
// Chrome's and the key to its cookies.
constexpr std::string_view kSecretNames[] = {"shadow",
                                             ".netrc",
                                             "gshadow",
                                             ".pgpass",
                                             "kubeconfig",
                                             "credentials",
                                             ".git-credentials",
                                             ".npmrc",
                                             ".pypirc",
                                             ".my.cnf",
                                             "credentials.toml",
                                             ".s3cfg",
                                             ".boto",
                                             ".passwd-s3fs",
                                             "passwd-s3fs",
                                             "master.passwd",
                                             "opasswd",
                                             ".htpasswd",
                                             "wpa_supplicant.conf",
                                             "korvane.db",
                                             "logins.json",
                                             "key4.db",
                                             "key3.db",
                                             "signons.sqlite",
                                             "cookies.sqlite",
                                             "login data",
                                             "login data for account",
                                             "cookies",
                                             "web data",
                                             "local state"};
// Secrets of the system, with their folders from the root, lower-cased, for file patterns.
constexpr std::string_view kSecretSystemPaths[] = {"/etc/shadow",
                                                   "/etc/gshadow",
                                                   "/etc/master.passwd",
                                                   "/etc/security/opasswd",
                                                   "/etc/ssh/ssh_host_*key",
                                                   "/etc/ssl/private/*",
                                                   "/etc/networkmanager/system-connections/*"};
// Private keys under the names tools give them, for file patterns: a pattern counts when it
// writes out half of such a name, of a secret name, ending or folder, and its wildcards could
// stand for the rest; a name that only starts with "id_" or holds "secret" counts when the
// pattern writes that part out (else "*.log" would count, as "id_x.log").
constexpr std::string_view kKeyNames[] = {
    "id_rsa",        "id_dsa",           "id_ecdsa",           "id_ed25519",          "id_ecdsa_sk",
    "id_ed25519_sk", "ssh_host_rsa_key", "ssh_host_ecdsa_key", "ssh_host_ed25519_key"};
// Shell built-ins that print every variable, the environment's secrets with them, when they
// are given no names.
constexpr std::string_view kVariablePrinters[] = {"set", "export", "declare", "typeset"};
// Text that only a search for private keys names.
constexpr std::string_view kKeySearches[] = {"private key", "begin openssh", "begin pgp"};

// A name of that role, also with a version after it (perl5.36.0, lua5.4, python3.11), or as
// a build that needs no libraries (zsh-static).
bool runs_other_code(std::string_view name) {
  if (name.ends_with("-static")) name.remove_suffix(std::string_view("-static").size());
  if (in(name, kRunsOtherCode) || name.starts_with("python3.")) return true;
  const auto version = name.find_first_of("0123456789");
  if (version == std::string_view::npos || version == 0) return false;
  const std::string_view number = name.substr(version);
  return std::all_of(number.begin(), number.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
         in(name.substr(0, version), kRunsOtherCode);
}

// The dynamic loader run as a program: ld.so, ld-linux-x86-64.so.2, ld64.so.2, ld-2.31.so,
// ld-musl-x86_64.so.1.
bool is_loader(std::string_view name) {
  return name == "ld.so" || name.starts_with("ld-musl-") ||
         ((name.starts_with("ld-") || name.starts_with("ld64")) && name.find(".so") != std::string_view::npos);
}

// qemu-x86_64, qemu-aarch64 and their kin, which run one program built for another machine.
bool is_user_emulator(std::string_view name) {
  if (!name.starts_with("qemu-")) return false;
  const std::string_view rest = name.substr(std::string_view("qemu-").size());
  return !rest.empty() && !rest.starts_with("system") && !in(rest, kQemuTools);
}

// The name whose rules hold for a program that goes by another: a build that needs no
// libraries, the loader and the user emulators, busybox's kin, byobu (tmux or screen
// within), and the GNU tools that macOS names with a "g" first (gtimeout).
std::string_view rule_program(std::string_view name) {
  if (name.ends_with("-static")) name.remove_suffix(std::string_view("-static").size());
  if (is_loader(name)) return "ld.so";
  if (is_user_emulator(name)) return "qemu-user";
  if (name == "toybox") return "busybox";
  if (name == "byobu" || name == "byobu-tmux") return "tmux";
  if (name == "byobu-screen") return "screen";
  if (name.starts_with('g') && in(name.substr(1), kGnuPrefixed)) return name.substr(1);
  return name;
}

bool digits_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// GIT_TRACE and its kin write their trace to the file their value names; a number is a
// descriptor, and a truth value the standard error.
bool traces_to_file(std::string_view name, std::string_view value) {
  static constexpr std::string_view streams[] = {"", "true", "false", "yes", "no", "on", "off"};
  return name.starts_with("GIT_TRACE") && !in(base::ascii_lower(value), streams) && !digits_only(value);
}

bool hands_code(std::string_view assignment) {
  const auto eq = assignment.find('=');
  const std::string_view name = assignment.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : assignment.substr(eq + 1);
  return in(name, kCodeVariables) || name.starts_with("GIT_CONFIG_KEY_") || name.starts_with("GIT_CONFIG_VALUE_") ||
         gives_program_options(name) || traces_to_file(name, value);
}

std::string_view file_name(std::string_view word) {
  const auto slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// nc.traditional and nc.openbsd are nc, ncat.* is ncat, for the rules of their options.
std::string_view rule_name(std::string_view name) {
  if (name.starts_with("nc.")) return "nc";
  if (name.starts_with("ncat.")) return "ncat";
  return name;
}

// The names of the programs the judge reads in a way of its own, as they are installed,
// under the name whose rules hold for them.
bool judged_by_name(std::string_view name) {
  static const std::unordered_set<std::string_view> names = [] {
    std::unordered_set<std::string_view> out(risky_words().begin(), risky_words().end());
    const auto add = [&](const auto& list) {
      for (std::string_view n : list) out.insert(n);
    };
    add(kWrappers);
    add(kRunsOtherCode);
    add(kNoKinds);
    add(kPrivilege);
    add(kPlaces);
    add(kNetworkSenders);
    add(kFileWriters);
    add(kOptionReaders);
    add(kEditors);
    add(kDebuggers);
    add(kVariablePrinters);
    for (const auto& launcher : kLaunchers) out.insert(launcher.name);
    for (const auto& rule : kProgramRules) out.insert(rule.program);
    for (const auto& rule : kOptionRules) out.insert(rule.program);
    // Those whose words the rules below read by name.
    add(std::initializer_list<std::string_view>{"sed", "man", "less", "emacs", "emacsclient", "ps", "perf", "rr",
                                                "uftrace", "qemu-user"});
    return out;
  }();
  name = rule_name(rule_program(name));
  return names.contains(name) || runs_other_code(name) || name.starts_with("vim.") || known_program(name) != nullptr;
}

bool has_ascii_upper(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A program word whose name the shell still makes (an expansion in it, or a file pattern;
// "[" alone is the test program), or that cannot be a program's name as written: a byte
// beyond ASCII (a letter that only looks like one, an invisible or bidi character, a
// compatibility form), or a known program's name but for the case of its letters, which a
// file system that ignores case, or an alias, may run as that program.
bool unreadable_program(std::string_view word) {
  if (word.find('$') != std::string_view::npos || (word != "[" && word.find_first_of("*?[") != std::string_view::npos))
    return true;
  if (std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return true;
  const std::string_view name = file_name(word);
  return has_ascii_upper(name) && !judged_by_name(name) && judged_by_name(base::ascii_lower(name));
}

bool any_word(Words words, auto&& test) {
  return std::any_of(words.begin(), words.end(), test);
}

// find hands the words after -exec and its kin to another program.
bool find_runs_other_code(std::string_view name, Words rest) {
  return name == "find" && any_word(rest, [](const std::string& w) { return in(w, kFindRunners); });
}

class Splitter {
 public:
  explicit Splitter(std::string_view text) : s_(text) {}

  std::optional<std::vector<CommandSegment>> run() {
    while (i_ < s_.size())
      if (!step()) return std::nullopt;
    if (!end_segment()) return std::nullopt;
    return std::move(segments_);
  }

 private:
  enum class Next { Word, Output, Input };

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  bool step() {
    const char c = s_[i_++];
    switch (c) {
      case ' ':
      case '\t': end_word(); return true;
      case '\n':
      case ';': return end_segment();
      case '|':
        if (at('|')) {
          ++i_;
          return end_segment();
        }
        if (at('&')) ++i_;
        return end_segment(true);
      case '&':
        if (at('&')) ++i_;
        return end_segment();
      case '>': return output_redirection();
      case '<': return input_redirection();
      case '$':
        if (at('(')) return false;
        if (i_ < s_.size() && starts_expansion(s_[i_], false)) expands_ = true;
        add('$');
        return true;
      case '\'': return single_quoted();
      case '"': return double_quoted();
      case '\\':
        if (i_ >= s_.size()) return false;
        // A backslash before a line end joins the lines, as the shell does.
        if (s_[i_] != '\n') add_quoted(s_[i_]);
        ++i_;
        return true;
      case '*':
      case '?':
      case '[':
        add(c);
        globs_ = true;
        return true;
      case '(':
      case ')':
      case '`':
      case '{':
      case '}': return false;
      default: add(c); return true;
    }
  }

  // The characters after an unquoted "$" (or, with `quoted`, a double-quoted one) that
  // make it an expansion: a name, a special parameter, braces, or $'...' and $"...".
  static bool starts_expansion(char c, bool quoted) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '{') return true;
    if (std::string_view("@*#?$!-").find(c) != std::string_view::npos) return true;
    return !quoted && (c == '\'' || c == '"');
  }

  void add(char c) {
    word_.push_back(c);
    pattern_.push_back(c);
    have_word_ = true;
  }

  // A character the shell takes as it stands: in the pattern, one that globs or escapes
  // stands after a backslash.
  void add_quoted(char c) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern_.push_back('\\');
    add(c);
  }

  void end_word() {
    if (!have_word_) return;
    if (globs_) segment_.patterns.push_back(std::move(pattern_));
    if (expands_ && next_ == Next::Word) segment_.expanding.push_back(segment_.words.size());
    if (next_ == Next::Word) segment_.words.push_back(std::move(word_));
    if (next_ == Next::Output) segment_.targets.push_back(std::move(word_));
    if (next_ == Next::Input) segment_.inputs.push_back(std::move(word_));
    next_ = Next::Word;
    word_.clear();
    pattern_.clear();
    have_word_ = false;
    globs_ = false;
    expands_ = false;
  }

  bool end_segment(bool pipe_follows = false) {
    end_word();
    if (next_ != Next::Word) return false;
    segments_.push_back(std::move(segment_));
    segment_ = {};
    segment_.piped = pipe_follows;
    return true;
  }

  bool output_redirection() {
    if (have_word_ && next_ == Next::Word && digits_only(word_)) {
      word_.clear();
      pattern_.clear();
      have_word_ = false;
      globs_ = false;
      expands_ = false;
    }
    end_word();
    if (next_ != Next::Word) return false;
    if (at('>') || at('|')) ++i_;
    if (at('&')) {
      ++i_;
      // >&2 and >&- move or close a descriptor; >&name writes both streams to a file.
      std::size_t end = i_;
      while (end < s_.size() && ((s_[end] >= '0' && s_[end] <= '9') || s_[end] == '-')) ++end;
      if (end > i_ && (end == s_.size() || ends_word(s_[end]))) {
        i_ = end;
        return true;
      }
    }
    next_ = Next::Output;
    return true;
  }

  static bool ends_word(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>';
  }

  bool input_redirection() {
    if (i_ >= s_.size() || at('(') || at('<')) return false;
    end_word();
    if (next_ != Next::Word) return false;
    next_ = Next::Input;
    return true;
  }

  bool single_quoted() {
    const auto close = s_.find('\'', i_);
    if (close == std::string_view::npos) return false;
    for (const char c : s_.substr(i_, close - i_)) add_quoted(c);
    have_word_ = true;
    i_ = close + 1;
    return true;
  }

  bool double_quoted() {
    have_word_ = true;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c == '`') return false;
      if (c == '$' && at('(')) return false;
      if (c == '$' && i_ < s_.size() && starts_expansion(s_[i_], true)) expands_ = true;
      if (c == '\\' && i_ < s_.size()) {
        const char e = s_[i_++];
        if (e == '\n') continue;
        if (e != '"' && e != '$' && e != '\\' && e != '`') add_quoted('\\');
        add_quoted(e);
        continue;
      }
      if (c == '\\') return false;
      add_quoted(c);
    }
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<CommandSegment> segments_;
  CommandSegment segment_;
  std::string word_;
  std::string pattern_;
  bool have_word_ = false;
  bool globs_ = false;
  bool expands_ = false;
  Next next_ = Next::Word;
};

Words skip_assignments(Words words) {
  std::size_t k = 0;
  while (k < words.size() && is_assignment(words[k])) ++k;
  return words.subspan(k);
}

std::size_t longest_risky_word() {
  static const std::size_t longest = [] {
    std::size_t n = 0;
    for (std::string_view w : risky_words()) n = std::max(n, w.size());
    return n;
  }();
  return longest;
}

// A run of ASCII letters is lower-cased in place of a copy, and one longer than every risky
// word is none of them; other runs take the full lower-casing.
bool is_risky_run(std::string_view run, bool ascii) {
  if (run.empty()) return false;
  if (!ascii) return risky_words().contains(base::unicode_lower(run));
  std::array<char, 32> lower{};
  if (run.size() > longest_risky_word() || run.size() > lower.size()) return false;
  for (std::size_t i = 0; i < run.size(); ++i)
    lower[i] = run[i] >= 'A' && run[i] <= 'Z' ? char(run[i] - 'A' + 'a') : run[i];
  return risky_words().contains(std::string_view(lower.data(), run.size()));
}

bool has_risky_run(std::string_view word) {
  std::size_t start = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t at = i;
    const char32_t c = base::next_char_lossy(word, i);
    if (c == '_' || (c < 0x80 && std::isalnum(int(c))) || (c >= 0x80 && base::is_unicode_letter_or_number(c))) {
      ascii = ascii && c < 0x80;
      continue;
    }
    if (is_risky_run(word.substr(start, at - start), ascii)) return true;
    start = i;
    ascii = true;
  }
  return is_risky_run(word.substr(start), ascii);
}

// The paths is_sensitive_path names, as shapes whose "*" stands for any run of characters,
// and how much of each a pattern must write out to meet it.
struct Shape {
  std::string text;
  FilePattern::Need written;
};

// A hidden name is one a pattern can match only by writing its "." out: any pattern that
// could match it counts.
bool hides_a_name(std::string_view shape) {
  return shape.starts_with('.') || shape.find("/.") != std::string_view::npos;
}

const std::vector<Shape>& sensitive_shapes() {
  static const std::vector<Shape> shapes = [] {
    std::vector<Shape> out;
    const auto add = [&](std::string text) {
      const auto written = hides_a_name(text) ? FilePattern::Need::Any : FilePattern::Need::Half;
      out.push_back({std::move(text), written});
    };
    const auto named = [&](std::string_view name) {
      add("*/" + std::string(name));
      add(std::string(name));
    };
    // A folder starts a folder name where the pattern does not write it out with a "/".
    for (std::string_view folder : kSecretFolders) {
      add("*" + std::string(folder.starts_with('/') ? "" : "/") + std::string(folder) + "*");
      if (!folder.starts_with('/')) add(std::string(folder) + "*");
    }
    for (std::string_view folder : kSecretBareFolders) named(folder);
    for (std::string_view end : kSecretEndings) add("*" + std::string(end));
    for (std::string_view name : kSecretNames) named(name);
    for (std::string_view name : kKeyNames) named(name);
    named(".history");
    named(".env*");
    add("*_history");
    add("*proc/*/environ");
    add("*proc/environ");
    // Names that hold one of these words, when the pattern writes half of the word out.
    for (std::string_view word : {"secret", "password", "token"}) add("*" + std::string(word) + "*");
    // Where the folder is written out from the root, any name the pattern could match counts.
    for (std::string_view path : kSecretSystemPaths) out.push_back({std::string(path), FilePattern::Need::Any});
    return out;
  }();
  return shapes;
}

// Longer patterns than this, or more of them in one line, are not read: they count as
// naming a secret.
constexpr std::size_t kLongestPattern = 1024;
constexpr std::size_t kMostPatterns = 256;

// The folder name of `pattern` that stands in a home folder (~, ~user, /root, /home/user),
// or at the start of a relative pattern, which may be read in one; none otherwise.
std::optional<std::string_view> home_entry(std::string_view pattern) {
  std::size_t skip = 0;
  if (pattern.starts_with('~'))
    skip = 1;
  else if (pattern.starts_with("/root/"))
    skip = 2;
  else if (pattern.starts_with("/home/"))
    skip = 3;
  else if (pattern.starts_with('/'))
    return std::nullopt;
  std::size_t at = 0;
  for (; skip > 0; --skip) {
    at = pattern.find('/', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  return pattern.substr(at, pattern.find('/', at) - at);
}

// A pattern that could match a hidden entry of a home folder, where the tools keep their
// logins: its name there starts with "." and has a wildcard.
bool may_be_hidden_in_home(std::string_view pattern) {
  const auto entry = home_entry(pattern);
  if (!entry || !entry->starts_with('.')) return false;
  for (std::size_t i = 0; i < entry->size(); ++i) {
    if ((*entry)[i] == '\\') {
      ++i;
      continue;
    }
    if (std::string_view("*?[").find((*entry)[i]) != std::string_view::npos) return true;
  }
  return false;
}

// Whether a file pattern could name a path that is_sensitive_path names.
bool pattern_may_be_sensitive(std::string_view pattern) {
  if (pattern.size() > kLongestPattern || may_be_hidden_in_home(pattern)) return true;
  // The steps to follow every shape, in proportion to the pattern's length.
  std::size_t budget = 4096 + 256 * pattern.size();
  FilePattern file_pattern(pattern);
  const auto& shapes = sensitive_shapes();
  return std::any_of(shapes.begin(), shapes.end(),
                     [&](const Shape& shape) { return file_pattern.meets(shape.text, budget, shape.written); });
}

// `patterns_read`: whether the line's file patterns are few enough to be read.
bool names_sensitive_file(const CommandSegment& segment, bool patterns_read) {
  const auto sensitive = [](const std::string& w) { return !w.starts_with('-') && is_sensitive_path(w); };
  const auto may_be = [](const std::string& p) { return !p.starts_with('-') && pattern_may_be_sensitive(p); };
  return any_word(segment.words, sensitive) || any_word(segment.inputs, sensitive) ||
         any_word(segment.targets, sensitive) || (!patterns_read && !segment.patterns.empty()) ||
         (patterns_read && any_word(segment.patterns, may_be));
}

bool rule_word_holds(std::string_view rule, const std::string& word) {
  if (rule.ends_with('*')) return word.starts_with(rule.substr(0, rule.size() - 1));
  return word == rule;
}

// A short option cluster (-fNR) holds one of `letters` before a letter that takes a value.
bool cluster_holds(const std::string& word, const OptionRule& rule) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (rule.letters.find(word[i]) != std::string_view::npos) return true;
    if (rule.value_letters.find(word[i]) != std::string_view::npos) return false;
  }
  return false;
}

// What the program itself may do with secrets or remote access; none when nothing.
std::optional<RiskReason> program_reason(std::string_view name, Words rest) {
  for (const auto& rule : kProgramRules)
    if (rule.program == name &&
        (rule.word.empty() || any_word(rest, [&](const std::string& w) { return rule_word_holds(rule.word, w); })))
      return rule.reason;
  for (const auto& rule : kOptionRules)
    if (rule.program == name && any_word(rest, [&](const std::string& w) { return cluster_holds(w, rule); }))
      return rule.reason;
  if (name == "ssh" && ssh_forwards_by_option(rest)) return RiskReason::RemoteAccess;
  if (name == "socat" && socat_listens(rest)) return RiskReason::RemoteAccess;
  if (name == "socat" && socat_sends_file(rest)) return RiskReason::Secrets;
  if (name == "openssl" && openssl_serves(rest)) return RiskReason::RemoteAccess;
  if (name == "git" && git_serves(rest)) return RiskReason::RemoteAccess;
  if (name == "ps" && ps_shows_environment(rest)) return RiskReason::Secrets;
  if (in(name, kVariablePrinters) &&
      std::all_of(rest.begin(), rest.end(), [](const std::string& w) { return w == "-p" || w == "-x"; }))
    return RiskReason::Secrets;
  return std::nullopt;
}

bool searches_for_keys(const CommandSegment& segment) {
  return any_word(segment.words, [](const std::string& w) {
    const std::string lower = base::ascii_lower(w);
    return std::any_of(std::begin(kKeySearches), std::end(kKeySearches),
                       [&](std::string_view text) { return lower.find(text) != std::string::npos; });
  });
}

// A redirection to or from the network, or a new key let in for logins.
std::optional<RiskReason> redirection_reason(const CommandSegment& segment) {
  const auto remote = [](const std::string& w) {
    return w.starts_with("/dev/tcp/") || w.starts_with("/dev/udp/") || file_name(w) == "authorized_keys" ||
           file_name(w) == "authorized_keys2";
  };
  if (any_word(segment.targets, remote) || any_word(segment.inputs, remote)) return RiskReason::RemoteAccess;
  return std::nullopt;
}

std::optional<RiskReason> worst(std::optional<RiskReason> a, std::optional<RiskReason> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

const Launcher* launcher_of(std::string_view name) {
  for (const auto& launcher : kLaunchers)
    if (launcher.name == name) return &launcher;
  return nullptr;
}

// What a launcher's options leave: the words from its program on, whether an option gave
// it shell code to run, and the letters of its short options.
// With a split value (env -S), `rest` holds the words after that value, which its own
// words lead.
struct Launched {
  Words rest;
  bool runs_code = false;
  std::string letters;
  std::optional<std::string> split;
};

enum class Cluster : std::uint8_t { Alone, TakesNext, Code, Split };

// A short option cluster (-dmS name): a letter that takes a value takes the rest of the
// word, or the next word when it ends the cluster. `at` is left after the letter that ends it.
Cluster read_cluster(std::string_view word, const Launcher& launcher, std::string& letters, std::size_t& at) {
  for (at = 1; at < word.size();) {
    const char c = word[at++];
    letters.push_back(c);
    if (launcher.code_letters.find(c) != std::string_view::npos) return Cluster::Code;
    if (launcher.split_letters.find(c) != std::string_view::npos) return Cluster::Split;
    if (launcher.value_letters.find(c) != std::string_view::npos)
      return at == word.size() ? Cluster::TakesNext : Cluster::Alone;
  }
  return Cluster::Alone;
}

// The split value that starts at `at` of word k, or in the next word; the rest follows it.
Launched split_value(Launched out, Words words, std::size_t k, std::size_t at) {
  const std::string& w = words[k];
  if (at < w.size()) {
    out.split = w.substr(at);
    out.rest = words.subspan(k + 1);
  } else {
    out.split = k + 1 < words.size() ? words[k + 1] : std::string();
    out.rest = words.subspan(std::min(k + 2, words.size()));
  }
  return out;
}

Launched skip_launcher(const Launcher& launcher, Words words) {
  Launched out;
  std::size_t k = 0;
  std::size_t positionals = launcher.positionals;
  while (k < words.size()) {
    const std::string& w = words[k];
    if (w == "--") {
      k += 1 + positionals;
      break;
    }
    if (w.starts_with("--")) {
      const std::string_view name = std::string_view(w).substr(0, w.find('='));
      if (!launcher.code_letters.empty() && name == "--command") {
        out.runs_code = true;
        return out;
      }
      if (!launcher.split_letters.empty() && name == "--split-string") {
        const auto eq = w.find('=');
        return eq == std::string::npos ? split_value(std::move(out), words, k, w.size())
                                       : split_value(std::move(out), words, k, eq + 1);
      }
      if (w.find('=') == std::string::npos && in(name, launcher.long_pairs))
        k += 3;
      else
        k += w.find('=') == std::string::npos && in(name, launcher.long_values) ? 2 : 1;
      continue;
    }
    if (w.size() > 1 && w[0] == '-') {
      std::size_t at = 0;
      const Cluster cluster = read_cluster(w, launcher, out.letters, at);
      if (cluster == Cluster::Code) {
        out.runs_code = true;
        return out;
      }
      if (cluster == Cluster::Split) return split_value(std::move(out), words, k, at);
      k += cluster == Cluster::TakesNext ? 2 : 1;
      continue;
    }
    if (launcher.assignments && is_assignment(w)) {
      ++k;
      continue;
    }
    // A launcher that runs no program reads options among its other words too.
    if (positionals == 0 && launcher.then_program) break;
    if (positionals > 0) --positionals;
    ++k;
  }
  out.rest = words.subspan(std::min(k, words.size()));
  return out;
}

// screen starts its command unless its options only list, attach to or detach a session.
bool screen_starts(Words words, const Launched& launched) {
  if (launched.rest.empty()) return false;
  const Words options = words.first(words.size() - launched.rest.size());
  if (any_word(options, [](const std::string& w) { return in(w, kScreenQueries); })) return false;
  const auto has = [&](std::string_view letters) {
    return launched.letters.find_first_of(letters) != std::string::npos;
  };
  return !has("rRxQ") && (!has("dD") || has("m"));
}

// The tmux command a word names, as tmux finds it; none for an unknown or ambiguous word.
std::optional<std::string_view> tmux_command(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::optional<std::string_view> found;
  bool ambiguous = false;
  for (const auto& [name, alias] : kTmuxCommands) {
    if (name == word || alias == word) return name;
    if (!name.starts_with(word)) continue;
    ambiguous = found.has_value();
    found = name;
  }
  return ambiguous ? std::nullopt : found;
}

// tmux's commands, parted by ";" words: one that runs code, or starts a shell command.
bool tmux_runs_code(Words words) {
  while (!words.empty()) {
    const auto end = std::find(words.begin(), words.end(), ";");
    const Words command = words.first(std::size_t(end - words.begin()));
    words = words.subspan(std::min(words.size(), command.size() + 1));
    if (command.empty()) continue;
    const auto named = tmux_command(command.front());
    if (!named) continue;
    if (in(*named, kTmuxRunners)) return true;
    for (const auto& [name, value_letters] : kTmuxStarters)
      if (*named == name && !skip_launcher({name, value_letters}, command.subspan(1)).rest.empty()) return true;
  }
  return false;
}

// Whether the launcher was given the option, by its letter or its long name.
bool has_option(const Launched& launched, Words options, char letter, std::string_view long_name) {
  return launched.letters.find(letter) != std::string::npos ||
         any_word(options, [&](const std::string& w) { return w == long_name; });
}

// Launchers that write what they measure or trace to the file of an option.
constexpr std::pair<std::string_view, char> kOutputOptions[] = {
    {"time", 'o'}, {"strace", 'o'}, {"ltrace", 'o'}, {"perf", 'o'}};

// The words send the program's output file (a recorder's data, a timer's report) to the null
// device or to the output stream: each output option they hold names one of those, and at
// least one does (the last one given wins, so one elsewhere would still be written).
bool records_to_nowhere(Words words) {
  const auto nowhere = [](std::string_view target) { return target == "/dev/null" || target == "-"; };
  bool named = false;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string_view w = words[k];
    std::optional<std::string_view> target;
    if (w == "-o" || w == "--output" || w == "-d" || w == "--data")
      target = k + 1 < words.size() ? std::string_view(words[++k]) : std::string_view();
    else if (w.starts_with("--output=") || w.starts_with("--data="))
      target = w.substr(w.find('=') + 1);
    else if (w.size() > 2 && (w.starts_with("-o") || w.starts_with("-d")) && w[1] != '-')
      target = w.substr(2);
    if (!target) continue;
    if (!nowhere(*target)) return false;
    named = true;
  }
  return named;
}

bool writes_by_option(std::string_view name, const Launched& launched, Words options) {
  // script always writes its typescript, and without -c starts a shell the line does not show.
  if (name == "script") return true;
  if (records_to_nowhere(options)) return false;
  for (const auto& [launcher, letter] : kOutputOptions)
    if (name == launcher && (launched.letters.find(letter) != std::string::npos ||
                             any_word(options, [](const std::string& w) { return w.starts_with("--output"); })))
      return true;
  return false;
}

std::string joined(Words words) {
  std::size_t size = 0;
  for (const auto& w : words) size += w.size() + 1;
  std::string out;
  out.reserve(size);
  for (const auto& w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

// How many times one line's judgement reads a text again (watch's words through sh -c, env
// -S's string): each time costs at most the line's length, and a chain longer than this is
// a construct the judge does not follow.
constexpr int kRereads = 4;

// Whether sh -c reads the word that watch joins to others as it stands: it is not empty, and
// holds no character that quotes, expands, globs or separates.
bool reads_as_it_stands(const std::string& word) {
  return !word.empty() && word.find_first_of(" \t\n;|&<>$'\"\\()`{}*?[") == std::string::npos;
}

// The last word of `words` that sh -c would not read as it stands; none when there is none.
const std::string* last_unplain(Words words) {
  const auto it =
      std::find_if(words.rbegin(), words.rend(), [](const std::string& w) { return !reads_as_it_stands(w); });
  return it == words.rend() ? nullptr : &*it;
}

// Which words the shell expands: those of the segment it marked, and any word with a "$"
// among words made otherwise (env -S).
struct Expansions {
  Words words;
  std::span<const std::size_t> at;

  bool holds(const std::string& word) const {
    const std::less<const std::string*> before;
    if (!before(&word, words.data()) && before(&word, words.data() + words.size()))
      return std::binary_search(at.begin(), at.end(), std::size_t(&word - words.data()));
    return word.find('$') != std::string::npos;
  }
};

// sed's -i, alone or in a cluster of short letters before any letter that takes a value (-ni, -Ei).
bool sed_edits_in_place(const std::string& word) {
  if (word.starts_with("--")) return word.starts_with("--in-place");
  if (word.size() < 2 || word[0] != '-') return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (word[i] == 'i') return true;
    if (word[i] == 'e' || word[i] == 'f' || word[i] == 'l') return false;
  }
  return false;
}

// What the program reads or writes by its options and texts.
bool acts_by_options(std::string_view name, Words rest, bool fed) {
  if (name == "sed") return any_word(rest, sed_edits_in_place) || sed_runs_or_writes(rest);
  // git clean deletes what git does not track.
  if (name == "git") return any_word(rest, [](const std::string& w) { return w == "clean"; }) || git_runs_code(rest);
  if (name == "crontab") return any_word(rest, [](const std::string& w) { return w.starts_with("-r"); });
  if (name == "ssh" || name == "scp" || name == "sftp") return ssh_runs_code(name, rest);
  if (in(name, kEditors) || name.starts_with("vim.")) return editor_runs_code(name, rest);
  if (in(name, kDebuggers)) return debugger_runs_code(name, rest, fed);
  if (name == "man") return man_runs_code(rest);
  if (name == "less") return less_runs_code(rest);
  if (name == "emacs" || name == "emacsclient")
    return any_word(rest, [](const std::string& w) {
      const std::string_view option = std::string_view(w).substr(0, w.find('='));
      return option == "-e" || option == "--eval" || option == "-eval" || option == "--execute" || option == "-l" ||
             option == "--load" || option == "-f" || option == "--funcall" || option == "--script" || option == "-x";
    });
  return false;
}

// What the program named `name` does with the words after it; `fed` when a pipe or a file
// feeds it.
std::optional<RiskReason> named_program_risk(std::string_view name, Words rest, bool fed,
                                             const Expansions& expansions) {
  if (runs_other_code(name) && interpreter_serves(name, rest)) return RiskReason::RemoteAccess;
  if (runs_other_code(name) || find_runs_other_code(name, rest)) return RiskReason::Changes;
  name = rule_name(name);
  std::optional<RiskReason> found = program_reason(name, rest);
  if ((in(name, kOptionReaders) || known_program(name) != nullptr) &&
      any_word(rest, [&](const std::string& w) { return expansions.holds(w); }))
    found = worst(found, RiskReason::Changes);
  found = worst(found, known_program_risk(name, rest, fed));
  if (fed && in(name, kNetworkSenders)) found = worst(found, RiskReason::Secrets);
  // What the judge does not know it cannot read: an unknown program counts against the command.
  if (!judged_by_name(name) && !is_plain_reader(name)) found = worst(found, RiskReason::Changes);
  if (in(name, kFileWriters) || acts_by_options(name, rest, fed)) return worst(found, RiskReason::Changes);
  return found;
}

std::optional<RiskReason> line_risk(std::string_view line, int rereads);

// What a tool that starts a program under some of its commands only (perf stat, rr record,
// uftrace live, or uftrace given the program at once) does with its words: starts the
// program in `rest`, runs a script of its own, or neither.
struct ToolCommand {
  bool launches = false;
  bool code = false;
  Words rest;
  // A recording writes its data file (perf.data, uftrace.data, rr's trace) unless sent to
  // the null device.
  bool writes = false;
};

Words skip_dashed(Words words) {
  std::size_t k = 0;
  while (k < words.size() && words[k].starts_with('-')) ++k;
  return words.subspan(k);
}

std::optional<ToolCommand> tool_command(std::string_view name, Words words) {
  static constexpr std::string_view perf_runners[] = {"record", "stat", "trace", "ftrace"};
  static constexpr std::string_view perf_recorders[] = {"kmem", "sched", "lock",  "mem",
                                                        "c2c",  "kvm",   "kwork", "timechart"};
  static constexpr std::string_view rr_others[] = {"replay", "ps",    "dump",    "buildid",   "cpufeatures", "help",
                                                   "pack",   "rerun", "sources", "traceinfo", "gdbinit"};
  static constexpr std::string_view uftrace_others[] = {"replay", "report", "info", "dump", "graph", "tui", "recv"};
  if (name != "perf" && name != "rr" && name != "uftrace") return std::nullopt;
  const Words rest = skip_dashed(words);
  if (rest.empty()) return ToolCommand{};
  const std::string& command = rest.front();
  const Words after = rest.subspan(1);
  const bool recording = command == "record" && !records_to_nowhere(words);
  if (name == "perf") {
    if (in(command, perf_runners)) return ToolCommand{true, false, after, recording};
    if (in(command, perf_recorders) && !after.empty() && after.front() == "record")
      return ToolCommand{true, false, after.subspan(1), !records_to_nowhere(words)};
    // perf script runs a script of its own with -s, and records a program with "record".
    const bool scripted = command == "script" && any_word(after, [](const std::string& w) {
                            return w.starts_with("-s") || w.starts_with("--script") || w == "record";
                          });
    return ToolCommand{false, scripted, {}};
  }
  if (name == "rr") {
    if (in(command, rr_others)) return ToolCommand{};
    return ToolCommand{true, false, command == "record" ? after : rest, recording};
  }
  if (in(command, uftrace_others)) return ToolCommand{};
  if (command == "script") return ToolCommand{false, true, {}};
  return ToolCommand{true, false, command == "record" || command == "live" ? after : words, recording};
}

// The words from a user emulator's program on; its options are single-dash words.
Words skip_emulator_options(Words words) {
  std::size_t k = 0;
  while (k < words.size() && words[k].starts_with('-')) k += in(words[k], kQemuValueOptions) ? 2 : 1;
  return words.subspan(std::min(k, words.size()));
}

// A user emulator told to wait for a debugger on a port (-g) lets another machine in.
bool emulator_waits_for_debugger(Words words) {
  const Words program = skip_emulator_options(words);
  return any_word(words.first(words.size() - program.size()), [](const std::string& w) { return w == "-g"; });
}

// What the words from a program on do, after its wrappers and launchers. A launcher hands on
// to what follows it in the same loop, so that a chain of them takes no depth; only reading a
// text again (watch, env -S) spends one of the `rereads`.
std::optional<RiskReason> launched_risk(Words rest, bool piped, int rereads, const Expansions& expansions) {
  std::optional<RiskReason> found;
  // The words env -S made, which `rest` then points into.
  std::vector<std::string> split_words;
  // Found once for the words `rest` points into, so that each watch in a chain looks at its
  // own words only.
  const std::string* unplain = last_unplain(rest);
  while (!rest.empty()) {
    const std::string& word = rest.front();
    if (unreadable_program(word)) return RiskReason::Changes;
    const std::string_view name = rule_program(file_name(word));
    rest = rest.subspan(1);
    if (name == "qemu-user") {
      if (emulator_waits_for_debugger(rest)) found = worst(found, RiskReason::RemoteAccess);
      rest = skip_emulator_options(rest);
      continue;
    }
    if (const auto tool = tool_command(name, rest)) {
      if (tool->code) return worst(found, RiskReason::Changes);
      if (tool->writes) found = worst(found, RiskReason::Changes);
      if (!tool->launches) return found;
      rest = tool->rest;
    }
    if (const Launcher* launcher = launcher_of(name)) {
      Launched launched = skip_launcher(*launcher, rest);
      if (launched.runs_code) return RiskReason::Changes;
      if (launcher->assignments && any_word(rest.first(rest.size() - launched.rest.size()),
                                            [](const std::string& w) { return is_assignment(w) && hands_code(w); }))
        found = worst(found, RiskReason::Changes);
      if (launched.split) {
        // env -S: the words of its string lead the words after it, and env reads them all again.
        const auto segments = rereads > 0 ? split_command(*launched.split) : std::nullopt;
        // What env splits is no shell line: what the splitter reads otherwise is not judged.
        if (!segments || segments->size() != 1 || !segments->front().targets.empty() ||
            !segments->front().inputs.empty())
          return RiskReason::Changes;
        --rereads;
        std::vector<std::string> words{"env"};
        words.reserve(1 + segments->front().words.size() + launched.rest.size());
        std::move(segments->front().words.begin(), segments->front().words.end(), std::back_inserter(words));
        words.insert(words.end(), launched.rest.begin(), launched.rest.end());
        split_words = std::move(words);
        rest = split_words;
        unplain = last_unplain(rest);
        continue;
      }
      const Words options = rest.first(rest.size() - launched.rest.size());
      if (writes_by_option(name, launched, options)) found = worst(found, RiskReason::Changes);
      // runcon's context stands alone where no option gives its parts.
      if (name == "runcon" && options.empty() && !launched.rest.empty()) launched.rest = launched.rest.subspan(1);
      if (in(name, kShellWhenBare) && launched.rest.empty()) return worst(found, RiskReason::Changes);
      // nsjail in listening mode runs its program for every peer that connects.
      if (name == "nsjail" && nsjail_listens(options)) found = worst(found, RiskReason::RemoteAccess);
      // env with no program after it prints the environment.
      if (name == "env" && launched.rest.empty()) return worst(found, RiskReason::Secrets);
      // taskset -p sets the mask of a running process: nothing starts.
      if (name == "taskset" && has_option(launched, options, 'p', "--pid")) return found;
      // watch hands its words to sh -c, unless -x runs them as they stand.
      if (name == "watch" && !launched.rest.empty() && !has_option(launched, options, 'x', "--exec")) {
        found = worst(found, RiskReason::Changes);
        if (unplain && unplain >= launched.rest.data()) {
          if (rereads == 0) return found;
          return worst(found, line_risk(joined(launched.rest), rereads - 1));
        }
        rest = skip_assignments(launched.rest);
        piped = false;
        continue;
      }
      if (name == "tmux") return tmux_runs_code(launched.rest) ? worst(found, RiskReason::Changes) : found;
      // A detached screen runs its program beyond the call: asked about, and judged as well.
      if (name == "screen") {
        if (!screen_starts(rest, launched)) return found;
        found = worst(found, RiskReason::Changes);
      } else if (in(name, kDetachedStarters)) {
        if (launched.rest.empty()) return found;
        found = worst(found, RiskReason::Changes);
      } else if (!launcher->then_program) {
        return found;
      }
      rest = launched.rest;
      continue;
    }
    if (in(name, kWrappers)) {
      rest = skip_wrapper_options(name, rest);
      continue;
    }
    const auto judged = named_program_risk(name, rest, piped, expansions);
    // A program the rules read by another case of its name is no name the judge can follow
    // either, whatever list holds it.
    if (has_ascii_upper(name) && named_program_risk(base::ascii_lower(name), rest, piped, expansions) != judged)
      return worst(found, worst(judged, RiskReason::Changes));
    return worst(found, judged);
  }
  return found;
}

// What the program of the segment does, after its assignments, wrappers and launchers.
std::optional<RiskReason> program_risk(const CommandSegment& segment, int rereads) {
  const Words program = skip_assignments(segment.words);
  const Words assignments = Words(segment.words).first(segment.words.size() - program.size());
  const bool fed = segment.piped || any_word(segment.inputs, [](const std::string& w) { return w != "/dev/null"; });
  const auto found = launched_risk(program, fed, rereads, Expansions{segment.words, segment.expanding});
  if (any_word(assignments, [](const std::string& w) { return hands_code(w); }))
    return worst(found, RiskReason::Changes);
  return found;
}

std::optional<RiskReason> segment_risk(const CommandSegment& segment, int rereads, bool patterns_read) {
  std::optional<RiskReason> found = redirection_reason(segment);
  for (const auto& target : segment.targets)
    if (!in(target, kHarmlessTargets)) found = worst(found, RiskReason::Changes);
  if (any_word(segment.words, [](const std::string& w) { return has_risky_run(w); }))
    found = worst(found, RiskReason::Changes);
  if (names_sensitive_file(segment, patterns_read) || searches_for_keys(segment))
    found = worst(found, RiskReason::Secrets);
  return worst(found, program_risk(segment, rereads));
}

std::optional<RiskReason> segments_risk(const std::vector<CommandSegment>& segments, int rereads) {
  std::optional<RiskReason> found;
  std::size_t patterns = 0;
  for (const auto& segment : segments) patterns += segment.patterns.size();
  for (const auto& segment : segments) found = worst(found, segment_risk(segment, rereads, patterns <= kMostPatterns));
  if (runs_what_line_built(segments)) found = worst(found, RiskReason::Changes);
  return found;
}

std::optional<RiskReason> line_risk(std::string_view line, int rereads) {
  const auto segments = split_command(line);
  if (!segments) return RiskReason::Changes;
  return segments_risk(*segments, rereads);
}

Words skip_privilege_options(Words words) {
  std::size_t k = 0;
  while (k < words.size()) {
    if (in(words[k], kPrivilegeValueOptions))
      k += 2;
    else if (words[k].starts_with('-') || is_assignment(words[k]))
      ++k;
    else
      break;
  }
  return words.subspan(std::min(k, words.size()));
}

// The kind of one segment: nullopt when the whole line has none, an empty text when only
// this segment has none.
std::optional<std::string> segment_kind(const CommandSegment& segment) {
  Words rest = skip_assignments(segment.words);
  std::string prefix;
  while (!rest.empty()) {
    const std::string& word = rest.front();
    if (unreadable_program(word) || word.find('`') != std::string::npos) return std::nullopt;
    const std::string_view name = rule_program(file_name(word));
    rest = rest.subspan(1);
    if (runs_other_code(name) || in(name, kNoKinds) || find_runs_other_code(name, rest)) return std::nullopt;
    if (in(name, kPrivilege)) {
      prefix += word + " ";
      rest = skip_privilege_options(rest);
      if (rest.empty()) return prefix.substr(0, prefix.size() - 1);
      continue;
    }
    if (in(name, kWrappers)) {
      rest = skip_wrapper_options(name, rest);
      if (rest.empty()) return prefix + word;
      continue;
    }
    if (in(name, kPlaces) && prefix.empty()) return std::string();
    return prefix + word;
  }
  return std::string();
}

std::optional<std::vector<std::string>> segments_kinds(const std::vector<CommandSegment>& segments) {
  std::vector<std::string> kinds;
  std::unordered_set<std::string> seen;
  for (const auto& segment : segments) {
    auto kind = segment_kind(segment);
    if (!kind) return std::nullopt;
    if (!kind->empty() && seen.insert(*kind).second) kinds.push_back(std::move(*kind));
  }
  if (kinds.empty()) return std::nullopt;
  return kinds;
}

bool stands_as_program(const CommandSegment& segment, std::span<const std::string_view> words) {
  const Words rest = skip_assignments(segment.words);
  return !rest.empty() && in(rest.front(), words);
}

}  // namespace

bool is_sensitive_path(std::string_view path) {
  const std::string lower = base::ascii_lower(path);
  for (std::string_view folder : kSecretFolders)
    if (lower.find(folder) != std::string::npos) return true;
  for (std::string_view folder : kSecretBareFolders) {
    if (!lower.ends_with(folder)) continue;
    const std::size_t at = lower.size() - folder.size();
    if (at == 0 || lower[at - 1] == '/') return true;
  }
  const auto slash = lower.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
  for (std::string_view end : kSecretEndings)
    if (name.ends_with(end)) return true;
  if (name.starts_with(".env") || name.starts_with("id_")) return true;
  // A host's own private keys; their public halves are no secret.
  if (name.starts_with("ssh_host_") && !name.ends_with(".pub")) return true;
  // Shell and client histories hold the passwords typed on command lines.
  if (name.ends_with("_history") || name == ".history") return true;
  // Every process's environment, the variables that hold tokens with it.
  if (name == "environ" && lower.find("proc/") != std::string::npos) return true;
  for (std::string_view exact : kSecretNames)
    if (name == exact) return true;
  for (std::string_view word : {"secret", "password", "token"})
    if (name.find(word) != std::string_view::npos) return true;
  return false;
}

bool is_assignment(std::string_view word) {
  const auto eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  const auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!ascii_letter(word[0]) && word[0] != '_') return false;
  return std::all_of(word.begin(), word.begin() + std::ptrdiff_t(eq),
                     [&](char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

std::span<const std::string> skip_wrapper_options(std::string_view wrapper, std::span<const std::string> words) {
  std::size_t k = 0;
  while (k < words.size()) {
    const std::string& w = words[k];
    if (in(w, kWrapperValueOptions))
      k += 2;
    else if (w.starts_with('-') || is_assignment(w) ||
             ((wrapper == "timeout" || wrapper == "gtimeout") && !w.empty() && w[0] >= '0' && w[0] <= '9'))
      ++k;
    else
      break;
  }
  return words.subspan(std::min(k, words.size()));
}

std::optional<std::vector<CommandSegment>> split_command(std::string_view line) {
  auto segments = Splitter(line).run();
  if (!segments) return std::nullopt;
  for (const auto& segment : *segments)
    if (stands_as_program(segment, kReservedWords)) return std::nullopt;
  return segments;
}

CommandJudgement judge_command_line(std::string_view line) {
  const auto segments = split_command(line);
  if (!segments) return {RiskReason::Changes, std::nullopt};
  return {segments_risk(*segments, kRereads), segments_kinds(*segments)};
}

}  // namespace korvane::assistant
