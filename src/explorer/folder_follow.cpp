/*
 * Builds the shell commands that probe a remote account and install the folder-reporting hook, and
 * reads the probe's answer. The probe prints "@@" lines that `parse_follow_probe` turns into a
 * `FollowAnswer`; its shell and file then choose the text that `follow_install_script` appends.
 * The last two functions use the answer's host name to decide whether a reported folder belongs to
 * this host and whether to offer the set-up. Nothing here runs a command or keeps state.
 */
#include "explorer/folder_follow.h"

#include "terminal/remote_exec.h"
#include "terminal/shell_command.h"

namespace korvane::explorer {

namespace {

// Before each prompt: the folder, each byte outside [/._~A-Za-z0-9-] percent-encoded, as
// OSC 7 ended by BEL, keeping the last command's status. HOSTVAR differs by shell.
constexpr std::string_view kHookFunction =
    "# >>> Korvane directory follow >>>\n"
    "# Reports the shell's folder to the terminal (OSC 7) before each prompt.\n"
    "__korvane_osc7() {\n"
    "  local rc=$? url= i ch hex LC_CTYPE=C LC_COLLATE=C LC_ALL= LANG=\n"
    "  for ((i = 0; i < ${#PWD}; i++)); do\n"
    "    ch=${PWD:$i:1}\n"
    "    case $ch in\n"
    "      [/._~A-Za-z0-9-]) url+=$ch ;;\n"
    "      *) printf -v hex '%02X' \"'$ch\"; url+=\"%${hex: -2:2}\" ;;\n"
    "    esac\n"
    "  done\n"
    "  printf '\\033]7;file://%s%s\\a' \"${HOSTVAR-}\" \"$url\"\n"
    "  return $rc\n"
    "}\n";

// The semicolons put around both sides make the test match a whole entry, so reading the file
// again does not add the hook twice. The hook goes first because it reads `$?`, which an earlier
// entry would have changed: "foo" becomes "__korvane_osc7;foo".
constexpr std::string_view kBashInstall =
    "case \";${PROMPT_COMMAND-};\" in\n"
    "  *\";__korvane_osc7;\"*) ;;\n"
    "  *) PROMPT_COMMAND=\"__korvane_osc7${PROMPT_COMMAND:+;$PROMPT_COMMAND}\" ;;\n"
    "esac\n";

// zsh keeps a list of functions to run before the prompt, and `add-zsh-hook` does not list the
// same function twice.
constexpr std::string_view kZshInstall = "autoload -Uz add-zsh-hook && add-zsh-hook precmd __korvane_osc7\n";

constexpr std::string_view kHookEnd = "# <<< Korvane directory follow <<<\n";

std::string hook_block(FollowShell shell) {
  std::string block(kHookFunction);
  // Replaces the first HOSTVAR, the only one in the text, so that `${HOSTVAR-}` becomes `${HOST-}`
  // or `${HOSTNAME-}`. Another use added to the hook would stay unreplaced.
  block.replace(block.find("HOSTVAR"), 7, shell == FollowShell::Zsh ? "HOST" : "HOSTNAME");
  block += shell == FollowShell::Zsh ? kZshInstall : kBashInstall;
  block += kHookEnd;
  return block;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view startup_file_name(StartupFile file) {
  switch (file) {
    case StartupFile::Bashrc: return ".bashrc";
    case StartupFile::BashProfile: return ".bash_profile";
    case StartupFile::BashLogin: return ".bash_login";
    case StartupFile::Zshrc: return ".zshrc";
  }
  return ".bashrc";
}

std::string_view follow_shell_name(FollowShell shell) {
  switch (shell) {
    case FollowShell::Bash: return "bash";
    case FollowShell::Zsh: return "zsh";
    case FollowShell::None: break;
  }
  return "";
}

std::string follow_probe_command() {
  // For bash this takes the first login file that exists, or .bash_profile if none does, and moves
  // to .bashrc when that file mentions "bashrc". The marker or another folder-reporting sequence
  // in the chosen file gives "@@configured yes". The script sits inside single quotes, so neither
  // it nor the marker may contain one.
  return "sh -c 's=${SHELL##*/}; l=; f=; case $s in bash) l=.bash_profile; for p in .bash_profile .bash_login "
         ".profile; do if [ -f \"$HOME/$p\" ]; then l=$p; break; fi; done; f=$l; if [ -f \"$HOME/$l\" ] && grep -q "
         "bashrc \"$HOME/$l\"; then f=.bashrc; fi;; zsh) f=.zshrc;; esac; c=no; if [ -n \"$f\" ] && [ -f "
         "\"$HOME/$f\" ] && grep -qF -e \"" +
         std::string(kFollowMarker) +
         "\" -e \"]7;\" -e \"1337;CurrentDir\" \"$HOME/$f\"; then c=yes; fi; echo \"@@shell $s\"; echo \"@@host "
         "$(uname -n)\"; echo \"@@file $f\"; echo \"@@configured $c\"'";
}

std::optional<FollowAnswer> parse_follow_probe(std::string_view output) {
  auto host = terminal::marker_value(output, "host");
  const auto shell = terminal::marker_value(output, "shell");
  const auto configured = terminal::marker_value(output, "configured");
  if (!host || host->empty() || !shell || !configured) return std::nullopt;
  FollowAnswer answer;
  answer.host = std::move(*host);
  // A missing or empty file line is not an error: the probe prints an empty name for shells other
  // than bash and zsh. A name outside the four, such as .profile, also leaves `file` unset.
  const std::string file = terminal::marker_value(output, "file").value_or("");
  for (StartupFile f : {StartupFile::Bashrc, StartupFile::BashProfile, StartupFile::BashLogin, StartupFile::Zshrc})
    if (file == startup_file_name(f)) answer.file = f;
  const FollowShell kind = *shell == "bash"  ? FollowShell::Bash
                           : *shell == "zsh" ? FollowShell::Zsh
                                             : FollowShell::None;
  // None wins when reporting is configured already or there is no file to write to, so callers
  // need to test the shell alone. `file` keeps its value even then.
  answer.shell = *configured == "yes" || !answer.file ? FollowShell::None : kind;
  return answer;
}

std::string follow_install_script(FollowShell shell, StartupFile file) {
  // The leading newline keeps the hook off the end of a last line that has no newline of its own.
  const std::string hook = "\n" + hook_block(shell) + "\n";
  // The file name and the escaped hook travel as `$1` and `$2`, and `printf %b` turns the escapes
  // back into text. "@@installed" follows a successful append or a marker found earlier, so a
  // second run writes nothing. `exec 2>&1` puts the shell's errors into the same output.
  return "sh -c 'exec 2>&1; f=\"$HOME/$1\"; if [ -f \"$f\" ] && grep -qF \"" + std::string(kFollowMarker) +
         "\" \"$f\"; then echo @@installed; exit 0; fi; printf %b \"$2\" >> \"$f\" && echo @@installed' sh " +
         std::string(startup_file_name(file)) + " '" + terminal::printf_escape(hook) + "'";
}

bool same_follow_host(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which indexes both names by the size of `a`.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool report_is_of_host(const std::optional<std::string>& reported_host, const FollowLink* link) {
  if (!reported_host) return true;
  const FollowAnswer* answer = link ? link->answer() : nullptr;
  // While the probe is running or unavailable there is no name to compare, so a report that names
  // a host is not accepted.
  return answer && same_follow_host(*reported_host, answer->host);
}

bool follow_offer_wanted(const OfferFacts& facts) {
  // The null test must come first, and `can_set_up()` guarantees the answer that is dereferenced
  // below.
  if (!facts.link || facts.link->asked || !facts.link->can_set_up() || !facts.connected) return false;
  // A shell that reports its folder for this host already needs nothing.
  if (facts.location_reported &&
      (!facts.reported_host || same_follow_host(*facts.reported_host, facts.link->answer()->host)))
    return false;
  // Also reached when the report names a different host, as that says nothing about this host's
  // shell. `asked` is left for the caller to set.
  return true;
}

}  // namespace korvane::explorer
