#include "cli/installer.h"

namespace korvane::cli {
namespace {

// What agents read to use the korvane command. A change here makes every installed copy
// outdated: add the digest of the text it replaces to earlier_skill_digests, so that the start-up
// brings untouched copies up to date.
constexpr std::string_view kSkill = R"SKILL(---
name: korvane
description: This skill should be used when the user asks to "connect to a server", "SSH into a machine", "run a command on a remote host", "check a server", "list servers", "list SSH sessions", "upload/download or sync files to a server", "add, change or remove a saved host or credential", or mentions Korvane or the `korvane` CLI. Use `korvane` instead of running `ssh`, `scp`, or `sftp` directly.
---

# Korvane CLI

Use the `korvane` CLI to manage the user's saved SSH hosts and credentials, run one-off
commands and transfer files through the user's running Korvane desktop app. The app holds
the credentials and connects with the saved configuration, so prefer `korvane` to `ssh`,
`scp` and `sftp`.

Run `korvane --help` for details. The list and show commands print JSON when piped or given
`--json`; `exec` passes the remote output through as it comes, or prints one JSON object with
`--json`.

## Common Workflow

```sh
korvane hosts list -q <keyword> --json
korvane hosts show <host-id> --json
korvane exec <host-id> "<command>"
korvane upload <host-id> <local-path> <remote-path>
korvane download <host-id> <remote-path> <local-path>
korvane sync <host-id> <local-dir> <remote-dir> [--delete]
```

`<host-id>` is the 16-character `id` from `korvane hosts list`, the same one the app's
Copy ID copies (复制 ID).

A command with quotes, pipes, redirects, JSON, `$`, backticks or nested shell code goes
through stdin, with a quoted here-document delimiter:

```sh
korvane exec <host-id> --stdin <<'SCRIPT'
grep -c "error" /var/log/app.log | tee /tmp/count
SCRIPT
```

## Hosts Opened From a Bastion Host

A host listed with `"temporary": true` may come from a bastion host's one-login link;
`exec`, `upload` and `download` then fail with `missing_credential` or `connect_failed`.
Use `korvane exec <host-id> --terminal "<command>"` (or with `--stdin`) instead:

- it types into the user's open terminal tab, sending Ctrl-C first;
- it runs where that terminal now is; with `--json` the result's `context` is
  `{"user", "host", "cwd", "shell", "interp"}`;
- standard error arrives as standard output;
- one command at a time per terminal; only bash, dash and busybox ash;
- a password prompt waits in the user's tab: use `sudo -n`, and give your own tool a
  time-out (a command given up gets Ctrl-C);
- no file transfer this way.

## File Transfer

```sh
korvane upload <host-id> ./dist/app.tar.gz /tmp/
korvane download <host-id> /var/log/app.log ./logs/
korvane sync <host-id> ./site /var/www/site --delete
```

`sync` copies the local folder's content into the remote folder (made when missing; its
parent must exist) and skips files with the same size and modification time. `--delete`
first removes remote files that are absent locally. It works only from this machine to
the host.

## Manage Hosts and Credentials

```sh
korvane hosts list
korvane hosts show <host-id>
korvane hosts create < host.json
korvane hosts update <host-id> < changes.json
korvane hosts delete <host-id>
korvane credentials list
korvane credentials show <credential-id>
korvane credentials create < credential.json
korvane credentials update <credential-id> < changes.json
korvane credentials delete <credential-id>
```

`create` and `update` read one JSON object from stdin; `update` changes only the given
fields, and what `show --json` prints can be passed back to `update`. For example:

```json
{"name": "web-1", "group": "Prod/Web", "host": "10.0.0.5", "port": 22, "user": "deploy",
 "auth": "credential", "credential": "<credential-id>", "route": {"type": "direct"}}
```

- `group` is a path such as `Prod/Web`; missing groups are made.
- `auth` is `"password"`, `"credential"` (with a `credential` id and an optional `user`)
  or `"no_password"`.
- `route` is `{"type": "direct"}`, `{"type": "jump", "hosts": ["<host-id>", ...]}` or
  `{"type": "proxy", "kind": "http", "host": "...", "port": 3128}`.
- A serial host has `serial` with `device`, `baud`, `data_bits`, `parity`, `stop_bits`
  and `flow_control`; a Telnet host has `telnet` with `user_prompt` and
  `password_prompt`, and port 23 by default. `protocol` changes one into another.
- Credential kinds are `"password"`, `"key"` (with `key_path` or `private_key`) and
  `"agent"`.
- `hosts delete` leaves open tabs alone; a host others jump through is deleted only with
  `--force`.

## POSIX Shells

The commands work in bash, zsh, dash and busybox sh. Local paths are made absolute
against the current folder; remote paths stay as given. Quote remote paths that hold
spaces or globs once for the local shell: `korvane download <host-id> '/srv/a b/*.log' ./`.

## Rules

- Never ask for SSH passwords, keys or passphrases.
- Put a secret the user gives only in the stdin JSON (`password`, `private_key`,
  `passphrase`), never in an argument.
- Change hosts and credentials only when asked.
- `korvane exec` runs one command over a connection of its own and returns its exit code;
  `upload`, `download` and `sync` copy over SFTP.
- Remote commands get no stdin.
- Long tasks belong in tmux, nohup or systemd.
- Destination paths follow scp's rules: an existing folder receives the source under its
  own name.

## Errors

Errors go to stderr with the code in brackets (such as `[not_enabled]`); exit code 255
means the command could not run at all.

- `not_running`: Korvane isn't running; ask the user to open it.
- `not_enabled`: ask the user to turn on Enable external CLI under Settings → External CLI
  (设置 → 外部 CLI → 启用外部 CLI).
- `host_not_found`, `credential_not_found`: list again and use an `id` from the list.
- `bad_request`: fix the arguments or the JSON as the message says.
- `save_failed`: the change could not be saved; tell the user.
- `secret_not_saved`: the host or credential was saved (its id is in the message) but its
  password or passphrase was not; do not create it again, tell the user.
- `version_mismatch`: ask the user to restart Korvane or update the CLI.
- `host_key_unknown`: ask the user to connect to the host once in Korvane.
- `missing_credential`: ask the user to connect once in Korvane and save the password.
- `host_key_changed`: stop and tell the user; the server's identity must be checked.
- `no_terminal`, `terminal_busy`, `unsupported_shell`, `too_long`: for `--terminal`; open
  or free the terminal, or split the command.
- `not_ssh`: serial and Telnet hosts only work in a Korvane terminal.
- `connect_failed`: the connection failed; in a sandbox, allow local inter-process
  communication.
)SKILL";

}  // namespace

std::string_view agent_skill_text() {
  return kSkill;
}

std::span<const base::Sha256> earlier_skill_digests() {
  static constexpr base::Sha256 kEarlier[] = {
      // Before the error secret_not_saved.
      {0xf0, 0x3a, 0xcb, 0x92, 0xef, 0x7e, 0xbb, 0x57, 0xde, 0xe5, 0xfa, 0x99, 0x6a, 0x56, 0x4e, 0xa8,
       0x11, 0x6f, 0x6b, 0x98, 0xde, 0x52, 0xde, 0x62, 0x56, 0x0b, 0x41, 0x81, 0x87, 0xd1, 0xc5, 0xa9},
  };
  return kEarlier;
}

}  // namespace korvane::cli
