/*
 * Judges a command line by its words alone, without running anything: whether sed, git, ssh, an
 * editor, a debugger, a pager and similar tools would run other code, listen, forward, send a file
 * or show an environment. The words are those after the program's name. Most checks walk them much
 * as the program's own option parser would, because a value taken for an option, or the reverse,
 * changes the answer. The sed reader answers true for a command it does not know, while the other
 * checks look for listed spellings. No state is kept between calls, so each check stands by
 * itself.
 */
#include "assistant/program_options.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "base/unicode.h"

namespace korvane::assistant {
namespace {

bool one_of(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool has_word(ProgramWords words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Matches by prefix, so "--exec" also covers "--exec=cmd". It looks at the whole list and gives
// "--" no special meaning.
bool starts_any(ProgramWords words, std::initializer_list<std::string_view> starts) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return w.starts_with(s); });
  });
}

// ---- sed scripts

// The text up to an unescaped `delimiter`, from `at`; false when it does not close.
bool skip_delimited(std::string_view s, std::size_t& at, char delimiter) {
  // On success `at` stands just past the delimiter, ready for the next part. A backslash at the
  // very end moves `at` one past the size, so callers have to test it with < or >= and not with
  // ==.
  while (at < s.size()) {
    const char c = s[at++];
    if (c == '\\') {
      ++at;
      continue;
    }
    if (c == delimiter) return true;
  }
  return false;
}

// Stops on the end character without consuming it. A backslash carries the next character along,
// so in a's text an escaped line end does not finish the command.
void skip_to(std::string_view s, std::size_t& at, std::string_view ends) {
  while (at < s.size() && ends.find(s[at]) == std::string_view::npos) {
    if (s[at] == '\\') ++at;
    ++at;
  }
}

// s's flags: e runs the result, w writes it to a file.
bool substitution_acts(std::string_view s, std::size_t& at) {
  // A script that breaks off inside the command, here or in an unclosed part below, counts as
  // acting.
  if (at >= s.size()) return true;
  const char delimiter = s[at++];
  if (delimiter == '\n' || delimiter == '\\') return true;
  // The first call passes the pattern, the second the replacement.
  if (!skip_delimited(s, at, delimiter) || !skip_delimited(s, at, delimiter)) return true;
  // In "s/a/b/w out" the w is found here and gives true. In "s/a/b/g;p" the g is passed, the loop
  // stops at ";" and p is read as the next command. After a space the rest is read as a command
  // too, where e and w count as well.
  for (; at < s.size() && std::string_view(";\n}# ").find(s[at]) == std::string_view::npos; ++at)
    if (s[at] == 'e' || s[at] == 'w' || s[at] == 'W') return true;
  return false;
}

// One command of a script from `at` (past its addresses): true when it runs or writes, or
// when it is none the check reads.
bool command_acts(std::string_view s, std::size_t& at) {
  // The caller has to make sure that a character is left at `at`.
  const char c = s[at++];
  switch (c) {
    case 'e':
    case 'w':
    case 'W': return true;
    case 's': return substitution_acts(s, at);
    case 'y': {
      if (at >= s.size()) return true;
      const char delimiter = s[at++];
      return !skip_delimited(s, at, delimiter) || !skip_delimited(s, at, delimiter);
    }
    // Text, file names and labels run to the end of the line (labels also to a ";").
    case 'a':
    case 'i':
    case 'c':
    case 'r':
    case 'R': skip_to(s, at, "\n"); return false;
    case 'b':
    case 't':
    case 'T':
    case ':':
    case 'v': skip_to(s, at, ";\n"); return false;
    // These letters print, delete, move text between the buffers or quit. Any other letter gives
    // true, so a command new to this list is held to act until it is added.
    default: return std::string_view("=dDgGhHlLnNpPqQxzF").find(c) == std::string_view::npos;
  }
}

bool script_acts(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const char c = s[at];
    // Separators, braces and line-number addresses are stepped over one character at a time.
    // "1,5p" is thus read as p, and "1e date" reaches the e.
    if (std::string_view(" \t\n;{}!,~+$0123456789").find(c) != std::string_view::npos) {
      ++at;
    } else if (c == '#') {
      skip_to(s, at, "\n");
    } else if (c == '/' || c == '\\') {
      // An address by a regular expression, /re/ or \cREc, and its flags.
      const char delimiter = c == '/' ? '/' : (at + 1 < s.size() ? s[at + 1] : '\0');
      at += c == '/' ? 1 : 2;
      if (!skip_delimited(s, at, delimiter)) return true;
      while (at < s.size() && (s[at] == 'I' || s[at] == 'M')) ++at;
    } else if (command_acts(s, at)) {
      return true;
    }
  }
  return false;
}

// ---- ssh

// The values of ssh's -o options, in clusters (-fo X) as alone (-oX, -o X).
std::vector<std::string> ssh_settings(ProgramWords words, std::string_view value_letters) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w == "--") break;
    if (w.size() < 2 || w[0] != '-' || w[1] == '-') continue;
    // The first letter that takes a value claims the rest of its word, or the next word when it
    // stands last. In "-fo X", f takes none and is passed, then o takes X.
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (value_letters.find(w[i]) == std::string_view::npos) continue;
      std::string_view value = i + 1 < w.size() ? std::string_view(w).substr(i + 1)
                                                : (k + 1 < words.size() ? std::string_view(words[k + 1]) : "");
      // Steps over the value, which would otherwise be looked at as a word of options.
      if (i + 1 == w.size()) ++k;
      // Lowered because ssh reads its keywords in any letter case; setting_is relies on it.
      if (w[i] == 'o') out.push_back(base::ascii_lower(value));
      break;
    }
  }
  return out;
}

// Has to name each option letter of ssh that takes a value: the value of a letter left out would
// be read as more option letters, and an "o" in it as -o.
constexpr std::string_view kSshValueLetters = "BbcDEeFIiJLlmOoPpQRSWw";

// Compares beginnings, so both "proxycommand=x" and "proxycommand x" match. Longer keywords match
// too: "tunnel" also covers "tunneldevice".
bool setting_is(const std::string& setting, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return setting.starts_with(n); });
}

// ---- git

// git's global options that take the next word.
constexpr std::string_view kGitValueOptions[] = {"-C",          "-c",           "--git-dir",   "--work-tree",
                                                 "--namespace", "--config-env", "--exec-path", "--super-prefix"};

// A configuration key whose value git runs, or that brings other configuration or commands in.
bool key_runs_code(std::string_view key) {
  // Accepts a bare key as well as "key=value". Git ignores case in the section and in the last
  // name, hence the lowering.
  const std::string k = base::ascii_lower(key.substr(0, key.find('=')));
  const std::string_view section = std::string_view(k).substr(0, k.find('.'));
  // Taken after the last dot, since the part in the middle may hold dots itself:
  // "diff.my.ext.textconv" gives section "diff" and name "textconv". A key without a dot is both
  // its own section and its own name.
  const std::string_view name = std::string_view(k).substr(k.rfind('.') + 1);
  if (one_of(section,
             {"alias", "filter", "pager", "include", "includeif", "url", "protocol", "difftool", "mergetool", "man",
              "browser", "credential", "gpg", "sendemail", "submodule", "guitool", "instaweb", "trailer"}))
    return true;
  if (one_of(k,
             {"core.pager", "core.sshcommand", "core.editor", "core.fsmonitor", "core.hookspath", "core.askpass",
              "core.gitproxy", "core.alternaterefscommand", "sequence.editor", "diff.external",
              "uploadpack.packobjectshook", "imap.tunnel", "safe.directory", "web.browser", "interactive.difffilter"}))
    return true;
  // These keys carry a freely chosen middle part, so they cannot be listed whole:
  // "remote.origin.uploadpack" counts, "remote.origin.url" does not.
  return (section == "diff" && (name == "textconv" || name == "command")) || (section == "merge" && name == "driver") ||
         (section == "remote" && (name == "uploadpack" || name == "receivepack" || name == "vcs"));
}

// The position of git's command among its words, past its global options; none when none.
std::optional<std::size_t> git_command_at(ProgramWords words, bool& code_option) {
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    // The first word that is neither an option nor an option's value is the command. For "-C dir
    // status" the loop skips "dir" with "-C" and returns 2.
    if (!w.starts_with('-')) return k;
    const std::string_view name = std::string_view(w).substr(0, w.find('='));
    const bool attached = w.find('=') != std::string::npos;
    if (name == "-c" || name == "--config-env") {
      const std::string_view value = attached ? std::string_view(w).substr(w.find('=') + 1)
                                              : (k + 1 < words.size() ? std::string_view(words[k + 1]) : "");
      // The flag is set and never cleared, so one such key among several is enough. The caller has
      // to start it at false.
      code_option = code_option || key_runs_code(value);
    } else if (w.starts_with("-c")) {
      code_option = code_option || key_runs_code(std::string_view(w).substr(2));
      continue;
    }
    // With a value it names the directory git takes its own programs from. Alone it prints that
    // directory and takes no next word, which is why the skip below leaves it out although the
    // table holds it.
    if (name == "--exec-path" && attached) code_option = true;
    if (!attached &&
        std::find(std::begin(kGitValueOptions), std::end(kGitValueOptions), name) != std::end(kGitValueOptions) &&
        name != "--exec-path")
      ++k;
  }
  return std::nullopt;
}

}  // namespace

bool sed_runs_or_writes(ProgramWords words) {
  std::vector<std::string_view> scripts;
  bool from_file = false;
  bool sandbox = false;
  // The script when no option gives one, otherwise an input file. Which it is can be told only
  // after all words are read, so it is settled below the loop.
  std::optional<std::string_view> first_operand;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    // Moves k on, so the loop does not see the value again as a word of its own. At the end of the
    // words it gives an empty text.
    const auto next = [&]() -> std::string_view { return k + 1 < words.size() ? std::string_view(words[++k]) : ""; };
    if (w == "--") {
      if (!first_operand && k + 1 < words.size()) first_operand = words[k + 1];
      break;
    }
    if (w.starts_with("--")) {
      const auto eq = w.find('=');
      const std::string_view name = std::string_view(w).substr(0, eq);
      const std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(w).substr(eq + 1);
      if (name == "--expression") scripts.push_back(eq == std::string::npos ? next() : value);
      if (name == "--file") from_file = true;
      if (name == "--sandbox") sandbox = true;
      if (name == "--line-length" && eq == std::string::npos) next();
      continue;
    }
    // A lone "-" is an operand, standard input, and not an option.
    if (w.size() > 1 && w[0] == '-') {
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] != 'e' && w[i] != 'f' && w[i] != 'l') continue;
        // In "-ne p" the n is passed and e, last in its word, takes "p". In "-es/a/b/" the rest of
        // the word is the script.
        const std::string_view value = i + 1 < w.size() ? std::string_view(w).substr(i + 1) : next();
        if (w[i] == 'e') scripts.push_back(value);
        if (w[i] == 'f') from_file = true;
        break;
      }
      continue;
    }
    if (!first_operand) first_operand = w;
  }
  // In sandbox mode sed itself rejects the commands that run, read or write, so this comes before
  // the other answers, even that for a script file.
  if (sandbox) return false;
  // The check sees the words and not what the script file holds, so it answers true.
  if (from_file) return true;
  if (scripts.empty() && first_operand) scripts.push_back(*first_operand);
  // GNU sed joins its -e scripts with line ends.
  return std::any_of(scripts.begin(), scripts.end(), [](std::string_view s) { return script_acts(s); });
}

bool git_runs_code(ProgramWords words) {
  if (starts_any(words, {"--upload-pack", "--receive-pack", "ext::"})) return true;
  bool code_option = false;
  const auto at = git_command_at(words, code_option);
  // Asked before the command is, so such an option counts even when no command follows.
  if (code_option) return true;
  if (!at) return false;
  const std::string& command = words[*at];
  const ProgramWords rest = words.subspan(*at + 1);
  // Each word that is not an option is tried as a key, whether the call reads or sets it: "config
  // --get core.pager" counts as well.
  if (command == "config")
    return std::any_of(rest.begin(), rest.end(),
                       [](const std::string& w) { return !w.starts_with('-') && key_runs_code(w); });
  if (command == "rebase") return has_word(rest, "-x") || starts_any(rest, {"--exec"});
  if (command == "difftool") return has_word(rest, "-x") || starts_any(rest, {"--extcmd"});
  if (command == "clone" || command == "fetch" || command == "pull" || command == "ls-remote")
    return has_word(rest, "-u");
  // For push, --exec is another spelling of --receive-pack.
  if (command == "push") return starts_any(rest, {"--exec"});
  return command == "filter-branch" || (command == "bisect" && has_word(rest, "run")) ||
         (command == "submodule" && has_word(rest, "foreach"));
}

bool git_serves(ProgramWords words) {
  bool code_option = false;
  // git_command_at wants the flag, but what it reports has no part in this answer.
  const auto at = git_command_at(words, code_option);
  return at && one_of(words[*at], {"daemon", "instaweb"});
}

std::optional<std::size_t> git_command_position(ProgramWords words) {
  bool code_option = false;
  return git_command_at(words, code_option);
}

bool ssh_runs_code(std::string_view program, ProgramWords words) {
  // Each program has its own set of letters that take a value; a name other than ssh or scp is
  // read with the last set.
  const std::string_view letters = program == "ssh"   ? kSshValueLetters
                                   : program == "scp" ? "cFiJloPS"
                                                      : "BbcDFiJloPRSs";
  for (const auto& setting : ssh_settings(words, letters))
    if (setting_is(setting, {"proxycommand", "localcommand", "permitlocalcommand", "knownhostscommand",
                             "pkcs11provider", "securitykeyprovider", "match"}))
      return true;
  if (program == "ssh") return false;
  // scp's and sftp's -S name the program they run for ssh, sftp's -D the server it starts.
  for (const auto& w : words) {
    if (w.size() < 2 || w[0] != '-' || w[1] == '-') continue;
    for (std::size_t i = 1; i < w.size(); ++i) {
      // Has to come before the test below: S and D are value letters too, and the loop would end
      // on them without an answer. In "-vS prog" the v is passed and S gives true.
      if (w[i] == 'S' || (program == "sftp" && w[i] == 'D')) return true;
      if (letters.find(w[i]) != std::string_view::npos) break;
    }
  }
  return false;
}

// Looks just at settings given with -o, such as "-o LocalForward=..."; the letters L, R and D are
// not judged here.
bool ssh_forwards_by_option(ProgramWords words) {
  for (const auto& setting : ssh_settings(words, kSshValueLetters))
    if (setting_is(setting, {"remoteforward", "localforward", "dynamicforward", "tunnel"})) return true;
  return false;
}

bool editor_runs_code(std::string_view program, ProgramWords words) {
  // Ex mode reads its commands from what feeds it.
  if (program == "ex") return true;
  for (const auto& w : words) {
    if (w == "--") break;
    // These match as whole words, and in the given case: -s and -S are separate entries.
    if (one_of(w, {"-c", "--cmd", "-S", "-s", "-e", "-E", "-es", "-Es"})) return true;
    // +N goes to a line and +/text finds a text; any other +cmd runs an Ex command.
    if (w.starts_with('+') && w.size() > 1 && w[1] != '/' &&
        !std::all_of(w.begin() + 1, w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  // -u takes a startup file: one other than NONE, NORC or DEFAULTS is code.
  for (std::size_t k = 0; k + 1 < words.size(); ++k)
    if (words[k] == "-u" && !one_of(words[k + 1], {"NONE", "NORC", "DEFAULTS"})) return true;
  return false;
}

// When `fed` is true the words are not looked at. Otherwise one option that brings in commands or
// a command file is enough.
bool debugger_runs_code(std::string_view program, ProgramWords words, bool fed) {
  if (fed) return true;
  const auto gdb = {
      "-ex", "--ex", "-eval-command", "--eval-command", "-iex", "--iex", "-init-eval-command", "--init-eval-command",
      "-x",  "--x",  "-command",      "--command",      "-ix",  "--ix",  "-init-command",      "--init-command"};
  const auto lldb = {"-o", "--one-line",           "-O", "--one-line-before-file", "-s", "--source",
                     "-S", "--source-before-file", "-k", "--one-line-on-crash",    "-K", "--source-on-crash"};
  // rust-lldb is named because it does not begin with "lldb", while a name such as lldb-15 does.
  // Any other program is held against gdb's options.
  const auto& options = program.starts_with("lldb") || program == "rust-lldb" ? lldb : gdb;
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    // Cut at "=", so "--command=file" is found under "--command".
    const std::string_view name = std::string_view(w).substr(0, w.find('='));
    return std::find(options.begin(), options.end(), name) != options.end();
  });
}

bool ps_shows_environment(ProgramWords words) {
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w.starts_with("--")) {
      // A long option with "=" holds its value already; without it, these take the next word.
      if (w.find('=') == std::string::npos &&
          one_of(w, {"--sort", "--format", "--pid", "--ppid", "--user", "--User", "--group", "--Group", "--tty",
                     "--sid", "--cols", "--columns", "--rows", "--width", "--quick-pid"}))
        ++k;
      continue;
    }
    // UNIX-style options (-ef) and BSD-style ones (auxe): a letter that takes a value takes
    // the rest of the word, or the next word when it ends the word.
    const bool bsd = !w.starts_with('-');
    const std::string_view value_letters = bsd ? "oOptUk" : "oOptuUgGCqsk";
    for (std::size_t i = bsd ? 0 : 1; i < w.size(); ++i) {
      // In "auxe" the letters a, u and x are passed and e asks for the environment. In "-ef" the
      // same letter selects all processes, so it does not count after a dash.
      if (bsd && w[i] == 'e') return true;
      if (value_letters.find(w[i]) == std::string_view::npos) continue;
      // For "-o etime" the next word has to be skipped: read as a BSD-style cluster, its e would
      // give true.
      if (i + 1 == w.size()) ++k;
      break;
    }
  }
  return false;
}

// Also true for addresses that start a program, such as "EXEC:". The texts are looked for anywhere
// in the lowered word, so "TCP-LISTEN:80" is found by "-listen".
bool socat_listens(ProgramWords words) {
  return std::any_of(words.begin(), words.end(), [](const std::string& w) {
    const std::string l = base::ascii_lower(w);
    for (std::string_view opener : {"exec:", "system:", "shell:", "-listen", "listen:", "-l:", "-recv"})
      if (l.find(opener) != std::string::npos) return true;
    return false;
  });
}

bool socat_sends_file(ProgramWords words) {
  bool file = false;
  bool network = false;
  for (const auto& w : words) {
    if (w.starts_with('-')) continue;
    const std::string l = base::ascii_lower(w);
    // A word with a slash and no colon is a bare path, which socat opens as a file.
    if (l.starts_with("file:") || l.starts_with("open:") || l.starts_with("gopen:") || l.starts_with("create:") ||
        (l.find(':') == std::string::npos && l.find('/') != std::string::npos))
      file = true;
    for (std::string_view kind :
         {"tcp", "udp", "sctp", "openssl", "ssl:", "socks", "proxy:", "ip:", "ip4:", "ip6:", "dccp", "vsock"})
      if (l.starts_with(kind)) network = true;
  }
  // Needs both ends: "FILE:/tmp/a TCP:host:80" gives true, "STDIO TCP:host:80" gives false. The
  // order of the two does not matter.
  return file && network;
}

bool openssl_serves(ProgramWords words) {
  // The ocsp command answers requests as a server when it is given a port; without one it does not
  // count.
  return has_word(words, "s_server") || (has_word(words, "ocsp") && has_word(words, "-port"));
}

bool interpreter_serves(std::string_view program, ProgramWords words) {
  if (program.starts_with("php")) return has_word(words, "-S");
  if (program.starts_with("ruby")) return starts_any(words, {"-run", "-rwebrick"});
  if (!program.starts_with("python")) return false;
  // Stops one word early because a module name has to follow -m.
  for (std::size_t k = 0; k + 1 < words.size(); ++k)
    if (words[k] == "-m" && one_of(words[k + 1], {"http.server", "SimpleHTTPServer", "smtpd", "aiosmtpd", "pyftpdlib",
                                                  "uploadserver", "xmlrpc.server"}))
      return true;
  return false;
}

// ---- pagers

namespace {

// Whether a short option cluster holds a letter of `code` before one that takes a value.
bool cluster_has(std::string_view word, std::string_view code, std::string_view value_letters) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    // Tested before the value letters, so a letter in both sets counts as code. Past a value
    // letter the rest of the word is its value and is not searched.
    if (code.find(word[i]) != std::string_view::npos) return true;
    if (value_letters.find(word[i]) != std::string_view::npos) return false;
  }
  return false;
}

// The options before "--" and the words they stand in; `value_letters` take the next word
// when they end a cluster.
bool any_option(ProgramWords words, std::string_view value_letters, auto&& test) {
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w == "--") return false;
    // The test comes before the skip, so an option that takes the next word is itself still
    // judged.
    if (test(w)) return true;
    if (w.size() > 1 && w[0] == '-' && w[1] != '-' && value_letters.find(w.back()) != std::string_view::npos) ++k;
  }
  return false;
}

// A first command of less that only moves or searches: a line number, a mark of the end or
// the start, a search, or following the file.
bool less_command_is_plain(std::string_view command) {
  // The caller has removed one "+" already; a second one, as in "++G", makes less run the command
  // for every file.
  if (command.starts_with('+')) command.remove_prefix(1);
  // A line end would finish a search and let another command follow it.
  if (command.find_first_of("\n\r") != std::string_view::npos) return false;
  if (command.empty() || command == "G" || command == "g" || command == "F") return true;
  if (command.front() == '/' || command.front() == '?') return true;
  const auto digits = command.find_first_not_of("0123456789");
  // Accepts digits alone, or digits and one closing letter: "50%" has its first other character at
  // 2, and 2 + 1 is the length. "5!" is refused, and so is a lone "p", which has no digit before
  // it.
  return digits == std::string_view::npos ||
         (digits > 0 && digits + 1 == command.size() &&
          std::string_view("gGpP%").find(command[digits]) != std::string_view::npos);
}

}  // namespace

bool man_runs_code(ProgramWords words) {
  return any_option(words, "CMrELmSsepR", [](const std::string& w) {
    const std::string_view option = std::string_view(w).substr(0, w.find('='));
    if (one_of(option, {"--pager", "--html", "--config-file"})) return true;
    // T and X stand in this set but not in the one above: their value is attached to the letter,
    // so they do not take the next word.
    return w.size() > 1 && w[0] == '-' && w[1] != '-' && cluster_has(w, "PHC", "MrELmSsepRTX");
  });
}

bool less_runs_code(ProgramWords words) {
  return any_option(words, "bhjkoOpPtTxyzD#", [](const std::string& w) {
    if (w.starts_with('+')) return !less_command_is_plain(std::string_view(w).substr(1));
    const std::string_view option = std::string_view(w).substr(0, w.find('='));
    if (one_of(option, {"--log-file", "--LOG-FILE", "--lesskey-src"})) return true;
    // "-+" followed by a letter puts that option back to its default, so "-+o" names no log file.
    return w.size() > 1 && w[0] == '-' && w[1] != '-' && w[1] != '+' && cluster_has(w, "oO", "bhjkpPtTxyzD#");
  });
}

bool nsjail_listens(ProgramWords words) {
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    const std::string next = k + 1 < words.size() ? words[k + 1] : std::string();
    // A port option is enough by itself, without the mode being given.
    if (w == "-Ml" || w == "--mode=l" || w.starts_with("--port") || w.starts_with("-p")) return true;
    // The mode may also stand in its own word: "-M l" counts, "-M o" does not. At the last word
    // `next` is empty and matches nothing.
    if ((w == "-M" || w == "--mode") && next == "l") return true;
  }
  return false;
}

}  // namespace korvane::assistant
