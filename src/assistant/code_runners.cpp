// Programs that run code the command line does not show: build tools and test runners run
// their build files, compilers write what they build, package tools run the scripts of the
// packages they install, and some tools run a program their options name. Each reads only
// in the forms listed here; any other form counts as a change.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assistant/option_words.h"
#include "assistant/program_rules.h"

namespace korvane::assistant {
namespace {

// True as soon as one word begins with one of the given prefixes. Matching by prefix catches an
// option whose value is attached, so "-toolexec" also finds "-toolexec=prog". No words or no
// prefixes gives false, while an empty prefix would match each word, so never pass one.
bool any_starts(ProgramWords words, std::initializer_list<std::string_view> starts) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return w.starts_with(s); });
  });
}

// Build tools and test runners run what their build files say, whatever they are asked.
RuleRisk asks_only_version(ProgramWords rest, bool) {
  // Even a dry run is a change here: GNU make with -n still runs $(shell ...) calls while it reads
  // the makefile, and recipe lines marked with +. That is why the words are searched for nothing
  // but a question about version or help.
  return changes_unless(asks_version_or_help(rest));
}

// cmake's command mode reads in these commands; a project, a script (-P) or a build runs code.
constexpr std::string_view kCmakeReaders[] = {"echo",      "echo_append", "capabilities", "compare_files", "sha1sum",
                                              "sha224sum", "sha256sum",   "sha384sum",    "sha512sum",     "md5sum",
                                              "cat",       "true",        "false"};

// Tells three forms apart: "-E" with a command, which is judged by that command's name alone; a
// line made up of version or help questions; and everything else, which is a change. `rest` starts
// after the program's name, so "cmake -E cat a.txt" arrives with "-E" at index 0 and "cat" at
// index 1.
RuleRisk cmake_risk(ProgramWords rest, bool) {
  // The size test must come first, since rest[1] is read below. A lone "-E" names no command and
  // falls through to the help test at the end.
  if (rest.size() >= 2 && rest[0] == "-E") {
    // This command prints every environment variable, and those often hold tokens and passwords.
    // It only reads, but it gets its own reason and must be caught before the list of readers is
    // consulted.
    if (rest[1] == "environment") return RiskReason::Secrets;
    return changes_unless(is_one_of(rest[1], kCmakeReaders));
  }
  // std::all_of is true for an empty range, so without the emptiness test a bare "cmake" would
  // pass as a question. One word that is neither a version or help question nor a "--help-" form
  // turns the whole line into a change.
  return changes_unless(!rest.empty() && std::all_of(rest.begin(), rest.end(), [](const std::string& w) {
    // The span of length one wraps a single word without copying it, so the shared test, which
    // takes a list of words, can be asked about each word by itself.
    return asks_version_or_help(ProgramWords(&w, 1)) || w.starts_with("--help-");
  }));
}

// ctest lists the tests without running them with -N.
constexpr std::string_view kCtestLongs[] = {"show-only?",   "print-labels",  "tests-regex=", "exclude-regex=",
                                            "label-regex=", "build-config=", "test-dir=",    "verbose",
                                            "version",      "help"};
// The short options are split by whether they take a value: N, V and Q stand alone, while R, E, C
// and L are followed by one. A letter put in the wrong group would make the reader take an
// option's value for an operand, or an operand for a value.
constexpr OptionTable kCtest{.flags = "NVQ", .values = "RECL", .longs = kCtestLongs};

// Listing the options is not enough here, because a plain "ctest -R net" uses listed options and
// still runs the matching tests. So the line must both parse and hold one of the options that keep
// ctest from running tests, as "ctest -N -R net" does.
RuleRisk ctest_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCtest, rest);
  // The order matters: `read` is tested before it is dereferenced, since it is empty when the line
  // holds something the table doesn't cover. `has` is asked for a letter and a long name together;
  // a letter of 0 asks for the long name alone.
  return changes_unless(
      read && read->operands.empty() &&
      (read->has('N', "show-only") || read->has(0, "print-labels") || read->has(0, "version") || read->has(0, "help")));
}

// meson's introspection reads the build folder; its other commands configure or build.
RuleRisk meson_risk(ProgramWords rest, bool) {
  // The command must be the first word. With an option in front of it, front() is that option and
  // the line counts as a change. The emptiness test protects front(), which may not be called on
  // an empty span.
  return changes_unless(asks_version_or_help(rest) || (!rest.empty() && rest.front() == "introspect"));
}

// A C compiler only preprocesses or checks here, or tells about itself; otherwise it writes
// what it compiles, and some of its options load code into it.
RuleRisk c_compiler_risk(ProgramWords rest, bool) {
  // Options that make the compiler print something about itself. They count only when the whole
  // line consists of them: "gcc -v" prints its version, but "gcc -v a.c" compiles a.c, and there
  // the source file's name fails the test.
  const auto tells = [](const std::string& w) {
    return w.starts_with("-print-") || w.starts_with("-dump") || w == "--version" || w == "-v" || w == "--help" ||
           w == "-###";
  };
  // The emptiness test is needed because std::all_of holds for no words at all. This early return
  // also spares lines such as "gcc -dumpmachine" from the checks below, which would reject them
  // for lacking a mode that writes nothing.
  if (!rest.empty() && std::all_of(rest.begin(), rest.end(), tells)) return kReads;
  // One of these modes must be on the line. -E stops after preprocessing, -fsyntax-only after
  // checking, and -M and -MM print the make dependencies; by default the text goes to standard
  // output. Whole words are compared, so -MD, which writes a file, does not pass for -M.
  const bool writes_nothing = std::any_of(rest.begin(), rest.end(), [](const std::string& w) {
    return w == "-E" || w == "-fsyntax-only" || w == "-M" || w == "-MM";
  });
  // Compiling is the default of a compiler, so a line without such a mode is a change even when no
  // output is named: "gcc a.c" leaves an executable behind.
  if (!writes_nothing) return kChanges;
  // A mode that prints can still be sent to a file or made to load code, so each word is looked at
  // again. For "gcc -E -o out.i a.c", -E passes, "-o" hands "out.i" to harmless_output, and the
  // verdict depends on that answer.
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const std::string& w = rest[k];
    if (w == "-o") {
      // An -o at the end of the line has no file to judge and counts as a change. The bounds test
      // must stay on the left, as it keeps rest[k + 1] from reading past the span.
      if (k + 1 >= rest.size() || !harmless_output(rest[k + 1])) return kChanges;
      // Steps over the file name just judged; the loop's own increment steps over -o. Without this
      // the name would be matched against the prefixes below as if it were an option.
      ++k;
      continue;
    }
    // The attached form, where "-oout.i" yields "out.i" after two characters are cut. The separate
    // form was handled above, so something always follows the "-o" here.
    if (w.starts_with("-o") && !harmless_output(std::string_view(w).substr(2))) return kChanges;
    // These are prefixes, so values joined to an option are caught too, as in "-fplugin=x.so" or
    // "-MFdeps.d". Some write files besides the main output, some load or run code, and "@",
    // "-Wp," and "-Xpreprocessor" bring in options that this loop would not recognise as such. The
    // modes accepted above stay clear of the list: "-MM" does not begin with "-MMD".
    for (std::string_view loads :
         {"-MF", "-MD", "-MMD", "-save-temps", "-fplugin", "-B", "-wrapper", "-specs", "@", "-Wp,", "-Xpreprocessor",
          "-fdump", "--output", "-Xclang", "-load", "--config", "-frandom-seed"})
      if (w.starts_with(loads)) return kChanges;
  }
  return kReads;
}

// tsc writes the JavaScript it compiles unless told to emit nothing.
RuleRisk tsc_risk(ProgramWords rest, bool) {
  // The option may stand anywhere on the line, but the spelling must match exactly, capital E
  // included. Other spellings count as a change.
  return changes_unless(asks_version_or_help(rest) || std::find(rest.begin(), rest.end(), "--noEmit") != rest.end());
}

// ---- tools with commands of their own

// A tool's commands that only read, as "command" or "command subcommand", with the global
// options that may stand before the command: `flags` alone, `values` with the next word
// (or attached with "="). With no command, `bare_reads` says whether the tool only shows
// its usage (yarn and bundle install instead).
struct CommandTable {
  // Entries hold one word or two words with a single space between them. One word accepts the
  // command with whatever follows it; two words accept it with that subcommand alone. List a
  // command by itself only if all of its subcommands read.
  std::span<const std::string_view> reading;
  // Matched as whole words, so a listed "--json" does not cover "--json=true".
  std::span<const std::string_view> flags = {};
  // An option that takes a value must be here and not in `flags`, or its value would be taken for
  // the command. With --cwd as a flag, "yarn --cwd list add x" would look like "yarn list"; as a
  // value option it is skipped together with "list", and "add" is judged.
  std::span<const std::string_view> values = {};
  // Also applies when global options are given but no command follows them.
  bool bare_reads = true;
};

// Walks over the global options, takes the next word as the command and the first later word
// without a dash as its subcommand, then looks for the pair in the table. For "docker --context
// prod network ls", k moves from 0 to 2, the command is "network", the subcommand "ls", and the
// entry "network ls" matches. Options after the command are not examined, so a program with a
// dangerous one needs its own check first, as in go_risk.
bool reads_by_command(const CommandTable& table, ProgramWords words) {
  if (asks_version_or_help(words)) return true;
  std::size_t k = 0;
  while (k < words.size() && words[k].starts_with('-')) {
    const std::string& w = words[k];
    // Cuts an attached value off, so "--context=prod" is looked up as "--context". Without "=",
    // find gives npos and substr keeps the whole word.
    const std::string_view name = std::string_view(w).substr(0, w.find('='));
    if (is_one_of(name, table.values)) {
      // A separate value takes up two words and an attached one a single word. If the value is
      // left out at the end of the line, k lands one past the size, which is why the tests on k
      // use < and >= and never equality.
      k += w.find('=') == std::string::npos ? 2 : 1;
    } else if (is_one_of(w, table.flags) || asks_version_or_help(ProgramWords(&w, 1))) {
      // The whole word is compared here, not the part before "=", because these options take no
      // value. A version or help question among the global options is stepped over as well, and
      // the command behind it is still judged.
      ++k;
    } else {
      // For an option the table doesn't know it is unclear whether the next word is its value or
      // the command, so the walk stops here and the line is not taken as reading.
      return false;
    }
  }
  if (k >= words.size()) return table.bare_reads;
  const std::string_view command = words[k];
  // Stays empty when nothing but options follows the command. It then equals no second half of an
  // entry, so "docker network" alone does not match "network ls".
  std::string_view sub;
  for (std::size_t j = k + 1; j < words.size(); ++j)
    if (!words[j].starts_with('-')) {
      sub = words[j];
      break;
    }
  // The entries are tried one by one and the first match decides, so their order in a table has no
  // effect and a duplicate does no harm.
  for (std::string_view entry : table.reading) {
    const auto space = entry.find(' ');
    // Without a space the entry must equal the command, and the subcommand is ignored: "get"
    // accepts "helm get values". With a space both halves must match: "config get" splits into
    // "config" and "get", so "npm config set" fails on the second half.
    if (space == std::string_view::npos ? entry == command
                                        : entry.substr(0, space) == command && entry.substr(space + 1) == sub)
      return true;
  }
  return false;
}

// npm has many aliases, and each needs its own entry because the text is compared as it stands:
// "ls", "ll" and "la" are all forms of "list". The groups that can also write, such as config,
// pkg, owner and dist-tag, appear only with the subcommands that read.
constexpr std::string_view kNpmReading[] = {
    "ls",        "list",    "ll",       "la",          "view",       "info",  "show",       "v",
    "search",    "s",       "se",       "find",        "outdated",   "help",  "root",       "prefix",
    "whoami",    "ping",    "explain",  "why",         "fund",       "query", "config get", "config list",
    "config ls", "pkg get", "owner ls", "dist-tag ls", "help-search"};
constexpr std::string_view kNpmFlags[] = {"-g",          "--global",   "--json", "-s",     "--silent",
                                          "-q",          "--quiet",    "-l",     "--long", "-p",
                                          "--parseable", "--no-color", "--all",  "-a",     "--offline"};
// "-C" and "-w" take a directory and a workspace, so "npm -w web ls" skips "web" and judges "ls".
constexpr std::string_view kNpmValues[] = {"--prefix", "-C", "--loglevel", "-w", "--workspace", "--registry"};

// "store path" and "licenses list" are spelled out in two words, so "pnpm store prune", which
// deletes packages from the store, does not match.
constexpr std::string_view kPnpmReading[] = {
    "ls",   "list", "ll",         "la",          "why",  "outdated",      "view",
    "info", "root", "config get", "config list", "help", "licenses list", "store path"};
constexpr std::string_view kPnpmFlags[] = {"-g", "--global", "-r", "--recursive", "--json", "-s", "--silent"};
constexpr std::string_view kPnpmValues[] = {"--dir", "-C", "--filter", "-F"};

// "workspaces info" and "workspaces list" are named in full because "yarn workspaces run" starts
// scripts of the project.
constexpr std::string_view kYarnReading[] = {"info",           "list", "why",      "outdated",      "config get",
                                             "config list",    "help", "versions", "licenses list", "workspaces info",
                                             "workspaces list"};
constexpr std::string_view kYarnFlags[] = {"--json", "-s", "--silent", "--offline", "--no-progress"};
constexpr std::string_view kYarnValues[] = {"--cwd"};

// The config and cache groups are opened only for the subcommands that read: "pip cache purge" and
// "pip config set" share the first word but fail on the second.
constexpr std::string_view kPipReading[] = {
    "list",    "show", "freeze",      "check",      "help",         "search",     "index",      "debug",
    "inspect", "hash", "config list", "config get", "config debug", "cache list", "cache info", "cache dir"};
constexpr std::string_view kPipFlags[] = {"-q",
                                          "--quiet",
                                          "-v",
                                          "--verbose",
                                          "--isolated",
                                          "--no-input",
                                          "--disable-pip-version-check",
                                          "--no-color",
                                          "--require-virtualenv",
                                          "--no-cache-dir"};
constexpr std::string_view kPipValues[] = {"--proxy",       "--cache-dir",    "--timeout",       "--retries", "--cert",
                                           "--client-cert", "--trusted-host", "--exists-action", "--python"};

constexpr std::string_view kPipxReading[] = {"list", "environment", "help"};

// uv repeats pip's commands under "pip", so they are listed as pairs: "uv pip list" reads, while
// "uv pip install" finds no entry. "tree" and "help" are commands of their own and stand alone.
constexpr std::string_view kUvReading[] = {"pip list", "pip show",    "pip freeze",  "pip tree",   "pip check",
                                           "tree",     "python list", "python find", "python dir", "tool list",
                                           "tool dir", "cache dir",   "help"};
constexpr std::string_view kUvFlags[] = {"-q",        "--quiet",    "-v",           "--verbose",
                                         "--offline", "--no-cache", "--native-tls", "--no-progress"};
constexpr std::string_view kUvValues[] = {"--directory", "--project", "--cache-dir", "--color"};

constexpr std::string_view kPoetryReading[] = {"show",   "check", "env info", "env list",
                                               "search", "help",  "about",    "list"};
constexpr std::string_view kPoetryFlags[] = {"-q", "--quiet", "-v", "-n", "--no-interaction", "--no-ansi", "--ansi"};
constexpr std::string_view kPoetryValues[] = {"-C", "--directory", "-P", "--project"};

// "env list" is a pair so that "conda env create" and "conda env remove" stay changes. Mamba and
// micromamba are judged by this list too.
constexpr std::string_view kCondaReading[] = {"list", "info", "search", "env list", "help"};
constexpr std::string_view kCondaFlags[] = {"-q", "--quiet", "--json", "-v"};

constexpr std::string_view kCargoReading[] = {"version",        "metadata",       "tree",      "search",
                                              "help",           "locate-project", "pkgid",     "read-manifest",
                                              "verify-project", "info",           "config get"};
// "--list" is a global option that makes cargo print its commands. "cargo --list" therefore walks
// past the option, finds no command and is answered by `bare_reads`.
constexpr std::string_view kCargoFlags[] = {"-q",       "--quiet",  "-v",        "-vv",   "--verbose",
                                            "--frozen", "--locked", "--offline", "--list"};
constexpr std::string_view kCargoValues[] = {"-C", "--color", "-Z"};

// The mod group appears only in its reading forms, so "go mod tidy", which rewrites go.mod, is not
// matched. "env" is listed whole although it can also write; go_risk rules out its writing options
// before this list is used.
constexpr std::string_view kGoReading[] = {"version", "env",       "list",    "doc",
                                           "help",    "mod graph", "mod why", "mod verify"};
constexpr std::string_view kGoValues[] = {"-C"};

constexpr std::string_view kGemReading[] = {"list",        "search", "info",  "specification", "contents",  "which",
                                            "environment", "help",   "query", "outdated",      "dependency"};
constexpr std::string_view kGemFlags[] = {"-q", "--quiet", "-V", "--verbose"};

// Docker offers many commands twice, at the top level and within a group, and both spellings need
// an entry: "images" and "image ls", "logs" and "container logs". The groups themselves are never
// listed alone, since each also holds commands that create or remove things, such as "volume rm"
// or "compose up".
constexpr std::string_view kDockerReading[] = {"ps",
                                               "images",
                                               "logs",
                                               "inspect",
                                               "version",
                                               "info",
                                               "stats",
                                               "top",
                                               "port",
                                               "diff",
                                               "history",
                                               "search",
                                               "network ls",
                                               "network inspect",
                                               "volume ls",
                                               "volume inspect",
                                               "image ls",
                                               "image inspect",
                                               "image history",
                                               "container ls",
                                               "container inspect",
                                               "container logs",
                                               "container top",
                                               "container port",
                                               "container diff",
                                               "container stats",
                                               "compose ps",
                                               "compose logs",
                                               "compose config",
                                               "compose ls",
                                               "compose images",
                                               "compose top",
                                               "compose version",
                                               "context ls",
                                               "context inspect",
                                               "context show",
                                               "system df",
                                               "system info",
                                               "node ls",
                                               "service ls",
                                               "service ps",
                                               "service logs",
                                               "service inspect",
                                               "stack ls",
                                               "stack ps",
                                               "buildx ls",
                                               "manifest inspect"};
constexpr std::string_view kDockerFlags[] = {"--debug", "-D", "--tls", "--tlsverify", "-r", "--remote"};
// These name the daemon, its credentials or its storage, and each is followed by a value. Adding
// an option here must keep its long and short forms together, as with "-H" and "--host", because
// each spelling is looked up on its own.
constexpr std::string_view kDockerValues[] = {
    "-H",        "--host",   "--context", "-c",           "--config",   "-l",     "--log-level", "--tlscacert",
    "--tlscert", "--tlskey", "--url",     "--connection", "--identity", "--root", "--runroot",   "--storage-driver"};

// "get" and "describe" accept whatever kind of resource follows, secrets included, so this list
// alone does not settle the verdict: kubectl_risk looks at the resource names afterwards. Under
// config, auth, rollout and plugin only the pairs shown here match, which leaves out "rollout
// restart" and "config set-context".
constexpr std::string_view kKubectlReading[] = {"get",
                                                "describe",
                                                "logs",
                                                "top",
                                                "explain",
                                                "version",
                                                "api-resources",
                                                "api-versions",
                                                "cluster-info",
                                                "events",
                                                "config view",
                                                "config get-contexts",
                                                "config current-context",
                                                "config get-clusters",
                                                "config get-users",
                                                "auth can-i",
                                                "auth whoami",
                                                "rollout status",
                                                "rollout history",
                                                "plugin list",
                                                "completion"};
constexpr std::string_view kKubectlFlags[] = {"--insecure-skip-tls-verify", "-A", "--all-namespaces"};
// "-v" stands here because kubectl takes a log level after it, unlike the tools above where it is
// a plain flag: "kubectl -v 6 get pods" skips "6" and judges "get".
constexpr std::string_view kKubectlValues[] = {"-n",
                                               "--namespace",
                                               "--context",
                                               "--kubeconfig",
                                               "-s",
                                               "--server",
                                               "--cluster",
                                               "--user",
                                               "--token",
                                               "-v",
                                               "--v",
                                               "--request-timeout",
                                               "--as",
                                               "--as-group",
                                               "--certificate-authority",
                                               "--client-key",
                                               "--client-certificate",
                                               "--tls-server-name"};

// Single words such as "get", "show" and "search" cover all their subcommands, for instance "helm
// get values". The repo, plugin and dependency groups can also add or fetch things and are given
// as pairs, with the short form "dep" spelled out separately.
constexpr std::string_view kHelmReading[] = {
    "list",    "ls",  "status",    "get",         "history",         "hist",     "show", "inspect", "search",
    "version", "env", "repo list", "plugin list", "dependency list", "dep list", "help"};
constexpr std::string_view kHelmFlags[] = {"--debug"};
constexpr std::string_view kHelmValues[] = {"-n",
                                            "--namespace",
                                            "--kube-context",
                                            "--kubeconfig",
                                            "--registry-config",
                                            "--repository-config",
                                            "--repository-cache"};

// Turns a table into a function of the shape that kCodeRunners stores, with one instance for each
// table. The table is a template argument taken by reference, so it must be a constant with static
// storage, declared before the line that names it. The second parameter is part of the common
// signature and is not used.
template <const CommandTable& table>
RuleRisk by_command(ProgramWords rest, bool) {
  return changes_unless(reads_by_command(table, rest));
}

// The system's package managers: installing runs each package's scripts.
constexpr std::string_view kAptReading[] = {
    "list", "search",   "show", "policy", "depends", "rdepends", "showpkg",  "showsrc",    "madison", "stats",
    "dump", "pkgnames", "help", "unmet",  "dotty",   "xvcg",     "showauto", "showmanual", "showhold"};
// "-y" is left out, so a line that puts it before the command is refused at that option, without a
// look at the command.
constexpr std::string_view kAptFlags[] = {"-q",          "-qq",          "--quiet",      "-a",    "--all-versions",
                                          "--installed", "--upgradable", "--names-only", "--full"};
constexpr std::string_view kDnfReading[] = {"list",         "info",    "search",       "repolist",    "repoinfo",
                                            "provides",     "deplist", "check-update", "repoquery",   "history list",
                                            "history info", "help",    "whatprovides", "list-updates"};
// "-C" is a flag here, as dnf then works from its cache, whereas npm, pnpm and go take a directory
// after the same letter. The option lists can't be shared between tools for that reason.
constexpr std::string_view kDnfFlags[] = {"-q", "--quiet", "-C", "--cacheonly", "-v", "--verbose"};
constexpr std::string_view kBrewReading[] = {
    "list", "ls",   "info",     "search",   "outdated",     "deps",     "config",   "leaves",
    "uses", "desc", "--prefix", "--cellar", "--repository", "commands", "tap-info", "services list"};
constexpr std::string_view kApkReading[] = {"info", "search", "list", "policy", "stats", "dot"};
constexpr std::string_view kSnapReading[] = {"list",        "info",    "find",    "version", "services",
                                             "connections", "changes", "aliases", "help"};
constexpr std::string_view kFlatpakReading[] = {"list",    "info", "search",    "remotes", "remote-ls",
                                                "history", "ps",   "--version", "help"};
constexpr std::string_view kFlatpakFlags[] = {"--user", "--system", "-v", "--verbose"};
// zypper's short names stand beside the long ones, such as "se" for "search" and "lr" for "repos",
// because no alias is resolved before the comparison.
constexpr std::string_view kZypperReading[] = {"search",   "se", "info",          "if", "list-updates", "lu",
                                               "repos",    "lr", "packages",      "pa", "patterns",     "pt",
                                               "products", "pd", "what-provides", "wp", "help"};
constexpr std::string_view kZypperFlags[] = {"-q", "--quiet", "-n", "--non-interactive", "-x", "--xmlout"};

// The fields follow the order in CommandTable: reading commands, flags, value options,
// `bare_reads`. The spans only point at the arrays, which works because those are constants that
// live as long as the program. Fields left out stay empty, and `bare_reads` stays true.
constexpr CommandTable kApt{kAptReading, kAptFlags};
constexpr CommandTable kDnf{kDnfReading, kDnfFlags};
constexpr CommandTable kBrew{kBrewReading};
constexpr CommandTable kApk{kApkReading};
constexpr CommandTable kSnap{kSnapReading};
constexpr CommandTable kFlatpak{kFlatpakReading, kFlatpakFlags};
constexpr CommandTable kZypper{kZypperReading, kZypperFlags};

// pacman queries its database (-Q), searches (-Ss, -Si, -Sl, -Sg) and reads the file lists
// (-F without -y); syncing, upgrading and removing are not listed.
RuleRisk pacman_risk(ProgramWords rest, bool) {
  if (rest.empty() || asks_version_or_help(rest)) return kReads;
  const std::string& first = rest.front();
  // The operation has to come first and in its short form; a package name in front or a long form
  // such as "--query" is a change. The size test comes first, so that first[1] exists and the cut
  // after two characters below is within the word.
  if (first.size() < 2 || first[0] != '-' || first[1] == '-') return kChanges;
  // The letters behind the operation: "-Qi" leaves "i", and a plain "-Q" leaves nothing.
  const std::string_view letters = std::string_view(first).substr(2);
  // True if no letter falls outside the allowed set, and so also for no letters at all. That lets
  // a bare "-Q" or "-F" through, and it is why -S needs a further condition.
  const auto only = [&](std::string_view allowed) {
    return letters.find_first_not_of(allowed) == std::string_view::npos;
  };
  // For -S it is not enough that the letters are harmless; one of s, i, l or g must be there to
  // turn the sync into a query. "-Ss" passes, "-Sq" has allowed letters but would still install,
  // and "-Syu" fails on "y" and "u". For -F the missing "y" keeps out the download of fresh file
  // lists.
  const bool reads = (first[1] == 'Q' && only("cdegiklmnopqstuv")) ||
                     (first[1] == 'S' && !letters.empty() && only("silgqv") &&
                      letters.find_first_of("silg") != std::string_view::npos) ||
                     (first[1] == 'F' && only("lqxov"));
  // Options can also be given in later words, where they would alter the operation: "pacman -Ss -y
  // foo" adds a refresh of the databases. So nothing but the quiet option is accepted there, while
  // package names pass. Starting at begin() + 1 is valid because an empty line has already
  // returned.
  const bool later_options_read = std::all_of(rest.begin() + 1, rest.end(), [](const std::string& w) {
    return !w.starts_with('-') || w == "-q" || w == "--quiet";
  });
  return changes_unless(reads && later_options_read);
}

constexpr CommandTable kNpm{kNpmReading, kNpmFlags, kNpmValues};
constexpr CommandTable kPnpm{kPnpmReading, kPnpmFlags, kPnpmValues};
// The final false is for a plain "yarn", which installs the project's packages. "yarn --silent" is
// treated alike, since no command is left after the flag.
constexpr CommandTable kYarn{kYarnReading, kYarnFlags, kYarnValues, false};
constexpr CommandTable kPip{kPipReading, kPipFlags, kPipValues};
constexpr CommandTable kPipx{kPipxReading};
constexpr CommandTable kUv{kUvReading, kUvFlags, kUvValues};
constexpr CommandTable kPoetry{kPoetryReading, kPoetryFlags, kPoetryValues};
constexpr CommandTable kConda{kCondaReading, kCondaFlags};
constexpr CommandTable kCargo{kCargoReading, kCargoFlags, kCargoValues};
constexpr CommandTable kGem{kGemReading, kGemFlags};
constexpr CommandTable kDocker{kDockerReading, kDockerFlags, kDockerValues};
constexpr CommandTable kKubectl{kKubectlReading, kKubectlFlags, kKubectlValues};

// kubectl shows the keys and passwords of a cluster's secrets, and forwards ports to it.
RuleRisk kubectl_risk(ProgramWords rest, bool) {
  // kubectl accepts a kind alone, a kind with a name and a list of kinds, and the forms tested
  // here follow that: "secrets", "secret/db", "secrets,pods" and "pods,secrets", the last one
  // found through ",secret". The separator is part of each prefix, so a pod called "secret-reader"
  // is not taken for a secret.
  const auto names_secrets = [](const std::string& w) {
    return w == "secret" || w == "secrets" || w.starts_with("secret/") || w.starts_with("secrets/") ||
           w.starts_with("secret,") || w.starts_with("secrets,") || w.find(",secret") != std::string::npos;
  };
  // Looked for before the table is asked, because neither command is listed there and the answer
  // would be a plain change instead of the more telling reason of remote access.
  if (std::any_of(rest.begin(), rest.end(), [](const std::string& w) { return w == "port-forward" || w == "proxy"; }))
    return RiskReason::RemoteAccess;
  // Comes before the test for secrets, so that "kubectl delete secret db" is reported as a change.
  // The secrets reason is left for lines that would otherwise have counted as reading.
  if (!reads_by_command(kKubectl, rest)) return kChanges;
  if (std::any_of(rest.begin(), rest.end(), names_secrets)) return RiskReason::Secrets;
  return kReads;
}
constexpr CommandTable kHelm{kHelmReading, kHelmFlags, kHelmValues};
// The empty braces fill the place of the flags, so that the value options land in the third field.
constexpr CommandTable kGo{kGoReading, {}, kGoValues};

// go env -w and -u change go's settings for good; -toolexec and -exec run a program.
RuleRisk go_risk(ProgramWords rest, bool fed) {
  // All words are searched, since reads_by_command does not look at options after the command: "go
  // list -toolexec=prog ./..." would otherwise pass because of "list". Go accepts one dash or two
  // before an option, so both spellings are given. -overlay is refused as well, as it makes go
  // read other files in place of those on disk.
  if (any_starts(rest, {"-toolexec", "--toolexec", "-exec", "--exec", "-overlay", "--overlay"})) return kChanges;
  // Both "env" and one of the two options must appear, in whatever position. "go env GOPATH" goes
  // on to the table and reads, while "go env -w GOFLAGS=-v" stops here.
  if (std::find(rest.begin(), rest.end(), "env") != rest.end() &&
      std::any_of(rest.begin(), rest.end(), [](const std::string& w) { return w == "-w" || w == "-u"; }))
    return kChanges;
  // The table instance is called directly as a function; `fed` is passed on only because the
  // signature asks for it.
  return by_command<kGo>(rest, fed);
}

// gofmt's one-letter options are written as names because Go's flag parsing does not bundle
// letters: "-ld" would be one option called "ld", not -l and -d. "r=" takes a rewrite rule, and
// its result is only printed as long as -w is absent.
constexpr std::string_view kGofmtLongs[] = {"l", "d", "e", "s", "r="};
// `single_dash` is set because Go programs accept a full option name behind one dash.
constexpr OptionTable kGofmt{.longs = kGofmtLongs, .single_dash = true};

// gofmt rewrites the files with -w.
RuleRisk gofmt_risk(ProgramWords rest, bool) {
  // The file names are not judged, since without -w the formatted text goes to standard output. A
  // line is refused simply because it holds an option missing from the table.
  return changes_unless(read_options(kGofmt, rest).has_value());
}

// ---- programs named in options

constexpr std::string_view kRgLongs[] = {"after-context=",
                                         "before-context=",
                                         "context=",
                                         "text",
                                         "byte-offset",
                                         "count",
                                         "count-matches",
                                         "max-depth=",
                                         "maxdepth=",
                                         "encoding=",
                                         "regexp=",
                                         "fixed-strings",
                                         "file=",
                                         "glob=",
                                         "iglob=",
                                         "with-filename",
                                         "no-filename",
                                         "help",
                                         "ignore-case",
                                         "threads=",
                                         "follow",
                                         "files-with-matches",
                                         "files-without-match",
                                         "max-columns=",
                                         "max-columns-preview",
                                         "max-count=",
                                         "no-line-number",
                                         "line-number",
                                         "only-matching",
                                         "pcre2",
                                         "pretty",
                                         "quiet",
                                         "replace=",
                                         "smart-case",
                                         "case-sensitive",
                                         "type-not=",
                                         "type=",
                                         "type-add=",
                                         "type-clear=",
                                         "type-list",
                                         "multiline",
                                         "multiline-dotall",
                                         "unrestricted",
                                         "version",
                                         "invert-match",
                                         "word-regexp",
                                         "line-regexp",
                                         "search-zip",
                                         "null",
                                         "null-data",
                                         "hidden",
                                         "no-hidden",
                                         "files",
                                         "json",
                                         "no-json",
                                         "color=",
                                         "colors=",
                                         "column",
                                         "no-column",
                                         "heading",
                                         "no-heading",
                                         "vimgrep",
                                         "sort=",
                                         "sortr=",
                                         "sort-files",
                                         "stats",
                                         "trim",
                                         "no-trim",
                                         "passthru",
                                         "passthrough",
                                         "no-messages",
                                         "no-ignore",
                                         "no-ignore-dot",
                                         "no-ignore-exclude",
                                         "no-ignore-files",
                                         "no-ignore-global",
                                         "no-ignore-parent",
                                         "no-ignore-vcs",
                                         "no-require-git",
                                         "ignore-file=",
                                         "ignore-file-case-insensitive",
                                         "max-filesize=",
                                         "one-file-system",
                                         "no-config",
                                         "include-zero",
                                         "crlf",
                                         "no-crlf",
                                         "binary",
                                         "no-binary",
                                         "debug",
                                         "trace",
                                         "engine=",
                                         "no-unicode",
                                         "unicode",
                                         "line-buffered",
                                         "block-buffered",
                                         "mmap",
                                         "no-mmap",
                                         "field-context-separator=",
                                         "field-match-separator=",
                                         "path-separator=",
                                         "context-separator=",
                                         "no-context-separator",
                                         "dfa-size-limit=",
                                         "regex-size-limit=",
                                         "auto-hybrid-regex",
                                         "no-pcre2-unicode",
                                         "glob-case-insensitive",
                                         "no-glob-case-insensitive",
                                         "no-follow",
                                         "stop-on-nonmatch",
                                         "no-text",
                                         "no-search-zip",
                                         "no-invert-match",
                                         "no-fixed-strings",
                                         "no-multiline",
                                         "no-byte-offset",
                                         "no-pre",
                                         "no-sort-files"};
// rg runs the program that --pre or --hostname-bin names for each file: they are not listed.
constexpr OptionTable kRg{.flags = "abcFHhIiLlNnoPpqSsUuVvwxz0.", .values = "ABCdEefgjMmrTt", .longs = kRgLongs};

RuleRisk rg_risk(ProgramWords rest, bool) {
  // Success in reading the options is the whole test. The patterns and paths among the operands do
  // not matter, because searching writes nothing. An option of a newer rg must be added to the
  // table before lines that use it count as reading, and one that names a program to run must stay
  // out.
  return changes_unless(read_options(kRg, rest).has_value());
}

// ssh-keygen reads in its modes that show a fingerprint, a certificate, a public key or a
// known host; generating, changing, signing and the library options (-D, -K, -w) are not
// listed.
constexpr OptionTable kSshKeygen{.flags = "lBLQyeivq", .values = "EfFmP"};

// Needs three things: options that are all in the table, no operands, and at least one option that
// picks a reading mode. "ssh-keygen -lf key.pub" has the mode l and the file given to f, so it
// reads. "ssh-keygen -f key" parses too, but without a mode it would generate a key.
RuleRisk ssh_keygen_risk(ProgramWords rest, bool) {
  const auto read = read_options(kSshKeygen, rest);
  if (!read || !read->operands.empty()) return kChanges;
  // Only the letters that choose a mode are looked for; v, q, E, f, m and P merely adjust one. A
  // bare "ssh-keygen" has no options, so any_of is false and the line is a change, which is right
  // because the program then creates a key pair.
  return changes_unless(std::any_of(read->options.begin(), read->options.end(), [](const OptionWord& o) {
    return std::string_view("lBFLQyei").find(o.letter) != std::string_view::npos;
  }));
}

// tcpdump writes its capture with -w and runs a program on each finished file with -z.
RuleRisk tcpdump_risk(ProgramWords rest, bool) {
  // Letters that take a value, for which the rest of the word is that value. They are needed to
  // tell where the options in a bundle end.
  constexpr std::string_view value_letters = "BcCDEFGiMmrsTVwWyzZjQ";
  // Unlike most checks here this one starts from reading and looks for the two exceptions. Words
  // without a dash are filter terms or values, and long options are passed over.
  for (const auto& w : rest) {
    if (w.size() < 2 || w[0] != '-' || w[1] == '-') continue;
    // Goes through bundled letters from left to right. In "-nw" the n is passed and the w found,
    // so it is a change. In "-iwlan0" the i takes a value and ends the walk, so the w of the
    // interface name "wlan0" is not mistaken for -w.
    for (std::size_t i = 1; i < w.size(); ++i) {
      // Must come before the test for value letters: w and z are among those too, and the walk
      // would end without noticing them.
      if (w[i] == 'w' || w[i] == 'z') return kChanges;
      if (value_letters.find(w[i]) != std::string_view::npos) break;
    }
  }
  return kReads;
}

// Ties each program name to the function that judges its words. Programs with the same command
// line share one: the C compilers, dnf and yum, or kubectl and oc. A new program belongs under
// asks_only_version unless its reading forms are known, and needs a function of its own when an
// option placed after a reading command can write or run something.
constexpr KnownProgram kCodeRunners[] = {{"make", asks_only_version},
                                         {"gmake", asks_only_version},
                                         {"bmake", asks_only_version},
                                         {"pmake", asks_only_version},
                                         {"remake", asks_only_version},
                                         {"ninja", asks_only_version},
                                         {"ninja-build", asks_only_version},
                                         {"samu", asks_only_version},
                                         {"scons", asks_only_version},
                                         {"bazel", asks_only_version},
                                         {"bazelisk", asks_only_version},
                                         {"buck2", asks_only_version},
                                         {"gradle", asks_only_version},
                                         {"mvn", asks_only_version},
                                         {"ant", asks_only_version},
                                         {"rake", asks_only_version},
                                         {"just", asks_only_version},
                                         {"task", asks_only_version},
                                         {"xmake", asks_only_version},
                                         {"qmake", asks_only_version},
                                         {"qmake6", asks_only_version},
                                         {"autoreconf", asks_only_version},
                                         {"autoconf", asks_only_version},
                                         {"automake", asks_only_version},
                                         {"bitbake", asks_only_version},
                                         {"pytest", asks_only_version},
                                         {"py.test", asks_only_version},
                                         {"tox", asks_only_version},
                                         {"nox", asks_only_version},
                                         {"jest", asks_only_version},
                                         {"mocha", asks_only_version},
                                         {"vitest", asks_only_version},
                                         {"rspec", asks_only_version},
                                         {"phpunit", asks_only_version},
                                         {"npx", asks_only_version},
                                         {"bundle", asks_only_version},
                                         {"rustc", asks_only_version},
                                         {"javac", asks_only_version},
                                         {"ghc", asks_only_version},
                                         {"nim", asks_only_version},
                                         {"swiftc", asks_only_version},
                                         {"kotlinc", asks_only_version},
                                         {"zig", asks_only_version},
                                         {"nasm", asks_only_version},
                                         {"yasm", asks_only_version},
                                         {"as", asks_only_version},
                                         {"ld", asks_only_version},
                                         {"cmake", cmake_risk},
                                         {"ctest", ctest_risk},
                                         {"meson", meson_risk},
                                         {"gcc", c_compiler_risk},
                                         {"g++", c_compiler_risk},
                                         {"cc", c_compiler_risk},
                                         {"c++", c_compiler_risk},
                                         {"clang", c_compiler_risk},
                                         {"clang++", c_compiler_risk},
                                         {"tcc", c_compiler_risk},
                                         {"gfortran", c_compiler_risk},
                                         {"tsc", tsc_risk},
                                         {"npm", by_command<kNpm>},
                                         {"pnpm", by_command<kPnpm>},
                                         {"yarn", by_command<kYarn>},
                                         {"pip", by_command<kPip>},
                                         {"pipx", by_command<kPipx>},
                                         {"uv", by_command<kUv>},
                                         {"poetry", by_command<kPoetry>},
                                         {"conda", by_command<kConda>},
                                         {"mamba", by_command<kConda>},
                                         {"micromamba", by_command<kConda>},
                                         {"cargo", by_command<kCargo>},
                                         {"go", go_risk},
                                         {"gofmt", gofmt_risk},
                                         {"gem", by_command<kGem>},
                                         {"docker", by_command<kDocker>},
                                         {"kubectl", kubectl_risk},
                                         {"oc", kubectl_risk},
                                         {"helm", by_command<kHelm>},
                                         {"rg", rg_risk},
                                         {"ssh-keygen", ssh_keygen_risk},
                                         {"apt", by_command<kApt>},
                                         {"apt-get", by_command<kApt>},
                                         {"apt-cache", by_command<kApt>},
                                         {"dnf", by_command<kDnf>},
                                         {"yum", by_command<kDnf>},
                                         {"brew", by_command<kBrew>},
                                         {"apk", by_command<kApk>},
                                         {"snap", by_command<kSnap>},
                                         {"flatpak", by_command<kFlatpak>},
                                         {"zypper", by_command<kZypper>},
                                         {"pacman", pacman_risk},
                                         {"tcpdump", tcpdump_risk}};

}  // namespace

// The one entry point to this file; the rest sits in an unnamed namespace. The span points at a
// constant array that lives for the whole program, so callers may keep it and have nothing to
// free.
std::span<const KnownProgram> code_runners() {
  return kCodeRunners;
}

}  // namespace korvane::assistant
