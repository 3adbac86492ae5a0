// Programs that write or replace files through their options, their operands or their
// input: downloaders, sort and its kin, archivers and compressors, find's actions, patch,
// crontab, and the tools that change the files they are given in place. Each reads only in
// the forms listed here; any other form counts as a change.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/option_words.h"
#include "assistant/program_rules.h"

namespace korvane::assistant {
namespace {

// ---- downloaders

constexpr std::string_view kCurlLongs[] = {"silent",
                                           "show-error",
                                           "fail",
                                           "fail-with-body",
                                           "fail-early",
                                           "location",
                                           "location-trusted",
                                           "head",
                                           "include",
                                           "verbose",
                                           "insecure",
                                           "ipv4",
                                           "ipv6",
                                           "request=",
                                           "header=",
                                           "user-agent=",
                                           "referer=",
                                           "max-time=",
                                           "connect-timeout=",
                                           "retry=",
                                           "retry-delay=",
                                           "retry-max-time=",
                                           "retry-connrefused",
                                           "retry-all-errors",
                                           "user=",
                                           "cookie=",
                                           "data=",
                                           "data-raw=",
                                           "data-binary=",
                                           "data-ascii=",
                                           "data-urlencode=",
                                           "json=",
                                           "get",
                                           "compressed",
                                           "proxy=",
                                           "noproxy=",
                                           "write-out=",
                                           "range=",
                                           "http1.0",
                                           "http1.1",
                                           "http2",
                                           "http2-prior-knowledge",
                                           "http3",
                                           "http3-only",
                                           "http0.9",
                                           "tlsv1",
                                           "tlsv1.0",
                                           "tlsv1.1",
                                           "tlsv1.2",
                                           "tlsv1.3",
                                           "tls-max=",
                                           "cacert=",
                                           "capath=",
                                           "cert=",
                                           "cert-type=",
                                           "key=",
                                           "key-type=",
                                           "pinnedpubkey=",
                                           "resolve=",
                                           "connect-to=",
                                           "interface=",
                                           "limit-rate=",
                                           "parallel",
                                           "parallel-max=",
                                           "progress-bar",
                                           "no-progress-meter",
                                           "no-buffer",
                                           "url=",
                                           "max-filesize=",
                                           "max-redirs=",
                                           "raw",
                                           "path-as-is",
                                           "globoff",
                                           "proto=",
                                           "proto-redir=",
                                           "proto-default=",
                                           "anyauth",
                                           "basic",
                                           "digest",
                                           "ntlm",
                                           "negotiate",
                                           "oauth2-bearer=",
                                           "aws-sigv4=",
                                           "disable",
                                           "tcp-nodelay",
                                           "tcp-fastopen",
                                           "keepalive-time=",
                                           "no-keepalive",
                                           "tr-encoding",
                                           "ssl",
                                           "ssl-reqd",
                                           "ignore-content-length",
                                           "junk-session-cookies",
                                           "list-only",
                                           "manual",
                                           "help?",
                                           "version",
                                           "time-cond=",
                                           "form=",
                                           "form-string=",
                                           "output=",
                                           "dump-header=",
                                           "cookie-jar=",
                                           "trace=",
                                           "trace-ascii=",
                                           "trace-time",
                                           "stderr=",
                                           "netrc",
                                           "netrc-optional",
                                           "no-sessionid",
                                           "no-alpn",
                                           "no-npn",
                                           "proxytunnel",
                                           "proxy-user=",
                                           "proxy-insecure",
                                           "ssl-no-revoke",
                                           "ssl-allow-beast",
                                           "speed-limit=",
                                           "speed-time=",
                                           "expect100-timeout=",
                                           "happy-eyeballs-timeout-ms=",
                                           "dns-servers=",
                                           "doh-url=",
                                           "unix-socket=",
                                           "abstract-unix-socket=",
                                           "styled-output",
                                           "no-styled-output",
                                           "variable=",
                                           "ca-native",
                                           "crlf",
                                           "append",
                                           "use-ascii",
                                           "remote-time",
                                           "continue-at=",
                                           "ciphers=",
                                           "curves=",
                                           "sasl-ir",
                                           "delegation=",
                                           "service-name=",
                                           "socks4=",
                                           "socks4a=",
                                           "socks5=",
                                           "socks5-hostname=",
                                           "preproxy=",
                                           "proxy-header="};
// In the long lists a name ending in '=' takes a value and one ending in '?' may take one; the
// rest stand alone. The letters O, J, K and T are in neither string: -O saves the body under its
// remote name, and -K reads further options from a file that this rule does not see. An option
// added here passes as a read, so one that names an output file also needs a check in curl_risk.
constexpr OptionTable kCurl{
    .flags = "sSfLIikv46GgZNqjlMVn0123#aBpRh", .values = "XHAembdwruxyYzCEtUFoDc", .longs = kCurlLongs};

// First all options must be known to kCurl, then each option that names an output is compared with
// kHarmlessOutputs. With `curl -s -o page.html` the value of 'o' is page.html, which is outside
// that set, so the answer is kChanges; `curl -sI` names no output and comes out as kReads. A
// letter of '\0' in the pairs marks an option that has a long form only.
RuleRisk curl_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCurl, rest);
  // An empty result means the words did not fit the table, for instance because of an option it
  // does not list. It must be tested before any use of read, and it gives kChanges, so an option
  // that a newer curl adds counts as a change until someone lists it.
  if (!read) return kChanges;
  // What it saves: the body, the headers, the cookies, a trace; the standard output and the
  // null device are no file. A form field read from a file sends it: its own rule says so.
  for (const auto& [letter, name] :
       {std::pair{'o', "output"}, std::pair{'D', "dump-header"}, std::pair{'c', "cookie-jar"}, std::pair{'\0', "trace"},
        std::pair{'\0', "trace-ascii"}, std::pair{'\0', "stderr"}})
    if (read->any_value_outside(letter, name, kHarmlessOutputs)) return kChanges;
  // Its report of a transfer may name a file to write to (%output{...}).
  for (const auto& option : read->options)
    if ((option.letter == 'w' || option.name == "write-out") && option.value.find("%output{") != std::string_view::npos)
      return kChanges;
  // curl prints the body to the standard output by default, so a call with no output option at all
  // ends here. wget has the opposite default, which is why wget_risk asks for a sign that nothing
  // is saved.
  return kReads;
}

// Options that make wget write in other ways are left out: --recursive, --directory-prefix,
// --save-cookies and --warc-file. So are --input-file, and --execute, which takes a startup file
// command that could set any of them. The three options here that name a file to write
// (output-document, output-file and append-output) are each checked in wget_risk.
constexpr std::string_view kWgetLongs[] = {"quiet",
                                           "verbose",
                                           "no-verbose",
                                           "server-response",
                                           "spider",
                                           "output-document=",
                                           "output-file=",
                                           "append-output=",
                                           "tries=",
                                           "timeout=",
                                           "connect-timeout=",
                                           "read-timeout=",
                                           "dns-timeout=",
                                           "wait=",
                                           "user-agent=",
                                           "header=",
                                           "no-check-certificate",
                                           "inet4-only",
                                           "inet6-only",
                                           "user=",
                                           "password=",
                                           "http-user=",
                                           "http-password=",
                                           "max-redirect=",
                                           "https-only",
                                           "no-proxy",
                                           "content-on-error",
                                           "method=",
                                           "body-data=",
                                           "post-data=",
                                           "no-cache",
                                           "no-cookies",
                                           "save-headers",
                                           "ca-certificate=",
                                           "ca-directory=",
                                           "certificate=",
                                           "private-key=",
                                           "progress=",
                                           "show-progress",
                                           "limit-rate=",
                                           "referer=",
                                           "compression=",
                                           "retry-connrefused",
                                           "waitretry=",
                                           "random-wait",
                                           "debug",
                                           "help",
                                           "version",
                                           "no-dns-cache",
                                           "secure-protocol=",
                                           "prefer-family=",
                                           "ignore-length",
                                           "auth-no-challenge",
                                           "no-config"};
// 'n' stands among the letters with a value because wget's -nv, -nc, -nd and -nH are two-letter
// options: read this way, -nv becomes option n with the value v, not the flags n and v. The letter
// b is missing, since a run in the background writes its log to a file.
constexpr OptionTable kWget{.flags = "qvS46dhV", .values = "OoatTUwYn", .longs = kWgetLongs};

// The steps go from the whole command to its details: help and version first, then whether the
// document is saved, then the log files, then the -n forms. `wget -qO- URL` passes them all, while
// `wget URL` stops at the second because it names neither -O nor --spider.
RuleRisk wget_risk(ProgramWords rest, bool) {
  const auto read = read_options(kWget, rest);
  if (!read) return kChanges;
  if (read->has('V', "version") || read->has('h', "help")) return kReads;
  // wget saves what it fetches unless its document goes to the standard output (or
  // nowhere), or it only checks that the address answers.
  const bool saves_nothing = read->has('O', "output-document") || read->has(0, "spider");
  // Both halves are needed. Without -O or --spider the page is saved under a name taken from its
  // address; with -O the value still has to be checked, so `wget --spider -O page.html` counts as
  // a change although --spider is there.
  if (!saves_nothing || read->any_value_outside('O', "output-document", kHarmlessOutputs)) return kChanges;
  // The log goes to a file of its own under -o or -a, apart from the document. `wget -O - -o
  // fetch.log` prints the page but still creates fetch.log, so it counts as a change.
  for (const auto& [letter, name] : {std::pair{'o', "output-file"}, std::pair{'a', "append-output"}})
    if (read->any_value_outside(letter, name, kHarmlessOutputs)) return kChanges;
  // These are the second letters of -nv, -nc, -nd and -nH. Another one, such as the p of -np, is
  // not in the list and makes the call a change.
  constexpr std::string_view kNoClobbers[] = {"v", "c", "d", "H"};
  // The test is on the whole value of 'n', so only a single listed letter passes. With no -n
  // option there is no value to object to and the call is a read.
  return changes_unless(!read->any_value_outside('n', {}, kNoClobbers));
}

// aria2c saves every download.
RuleRisk aria2c_risk(ProgramWords rest, bool) {
  // The other words are not looked at, so a trial run with --dry-run=true counts as a change as
  // well.
  return changes_unless(asks_version_or_help(rest));
}

// ---- text tools with an output file

constexpr std::string_view kSortLongs[] = {"ignore-leading-blanks",
                                           "dictionary-order",
                                           "ignore-case",
                                           "general-numeric-sort",
                                           "ignore-nonprinting",
                                           "month-sort",
                                           "human-numeric-sort",
                                           "numeric-sort",
                                           "random-sort",
                                           "reverse",
                                           "version-sort",
                                           "sort=",
                                           "check?",
                                           "stable",
                                           "unique",
                                           "zero-terminated",
                                           "key=",
                                           "field-separator=",
                                           "buffer-size=",
                                           "temporary-directory=",
                                           "output=",
                                           "merge",
                                           "parallel=",
                                           "batch-size=",
                                           "files0-from=",
                                           "random-source=",
                                           "debug",
                                           "help",
                                           "version"};
// -o is the one option here that names the result file. --compress-program is not listed because
// it makes sort run another program on its temporary files. -T is accepted: it only moves the
// place of the temporary files that sort may use for large input anyway.
constexpr OptionTable kSort{.flags = "bdfgiMhnRrVcCmsuz", .values = "kStTo", .longs = kSortLongs};

// sort reads each of its operands, so they are not examined and only the output option decides.
// `sort -u in.txt` is a read, while `sort -o out.txt in.txt` is a change, as is the common `sort
// -o list.txt list.txt`, which overwrites its own input.
RuleRisk sort_risk(ProgramWords rest, bool) {
  const auto read = read_options(kSort, rest);
  // The test of read has to come first: && stops there when the options were not understood, and
  // the -> after it is then not reached.
  return changes_unless(read && !read->any_value_outside('o', "output", kHarmlessOutputs));
}

// The = on input-range and head-count makes the word after them their value. output= is the long
// form of -o, and the rule gives both spellings in one call, so neither gets past the check.
constexpr std::string_view kShufLongs[] = {
    "echo", "input-range=", "head-count=", "output=", "random-source=", "repeat", "zero-terminated", "help", "version"};
// -e turns the operands into the lines to shuffle, and without it the operand is a file to read.
// Neither case writes to them, so the rule needs only the value of -o.
constexpr OptionTable kShuf{.flags = "erz", .values = "ino", .longs = kShufLongs};

// output= is the long form of -o here too. The remaining names choose encodings, control messages
// or print information, and none of them names a file to write.
constexpr std::string_view kIconvLongs[] = {"from-code=", "to-code=", "list",  "output=", "silent",
                                            "verbose",    "help",     "usage", "version"};
// `iconv -f latin1 -t utf-8 in.txt` prints the converted text, so naming the two encodings and an
// input file is a read. Only -o or --output sends the result to a file.
constexpr OptionTable kIconv{.flags = "cls", .values = "fto", .longs = kIconvLongs};

RuleRisk shuf_risk(ProgramWords rest, bool) {
  const auto read = read_options(kShuf, rest);
  // `shuf -n 3 names.txt` has no output option and is a read; `shuf -o mixed.txt names.txt` has
  // the value mixed.txt, which is outside kHarmlessOutputs, and is a change.
  return changes_unless(read && !read->any_value_outside('o', "output", kHarmlessOutputs));
}

RuleRisk iconv_risk(ProgramWords rest, bool) {
  const auto read = read_options(kIconv, rest);
  // The operands are input files for iconv, however many there are, so their number does not
  // matter here, unlike in uniq_risk below.
  return changes_unless(read && !read->any_value_outside('o', "output", kHarmlessOutputs));
}

// uniq and xxd write their second operand.
constexpr std::string_view kUniqLongs[] = {
    "count",        "repeated",    "all-repeated?", "ignore-case", "unique", "zero-terminated",
    "skip-fields=", "skip-chars=", "check-chars=",  "group?",      "help",   "version"};
// f, s and w must be listed as letters with a value, because the rule counts operands. In `uniq -f
// 1 in.txt` the 1 belongs to -f and one operand is left; taken as a flag, f would leave 1 and
// in.txt, and in.txt would be mistaken for the output.
constexpr OptionTable kUniq{.flags = "cdDiuz", .values = "fsw", .longs = kUniqLongs};

RuleRisk uniq_risk(ProgramWords rest, bool) {
  const auto read = read_options(kUniq, rest);
  // `uniq -c in.txt` has one operand and prints its result. `uniq -c in.txt out.txt` has two, and
  // operands[1] is out.txt, which uniq overwrites. The size is tested before the index, so
  // operands[1] is read only when it exists.
  return changes_unless(read && (read->operands.size() < 2 || harmless_output(read->operands[1])));
}

// xxd's options are words after a single dash, so short and long spellings stand side by side: c=
// and cols=, l= and len=, p, ps and plain. The = signs matter for the count of operands: in `xxd
// -l 16 a.bin` the 16 must go to -l, or a.bin would look like the output file.
constexpr std::string_view kXxdLongs[] = {
    "r",  "revert", "p",    "ps",    "postscript", "plain", "i",          "include", "u",
    "b",  "bits",   "e",    "a",     "autoskip",   "C",     "capitalize", "E",       "EBCDIC",
    "d",  "h",      "help", "v",     "version",    "c=",    "cols=",      "g=",      "groupsize=",
    "l=", "len=",   "s=",   "seek=", "o=",         "n=",    "name=",      "R="};
// single_dash makes names such as -ps and -cols whole options and not bundles of letters. There
// are no flags or values strings here, as the list above holds the one-letter options too.
constexpr OptionTable kXxd{.longs = kXxdLongs, .single_dash = true};

RuleRisk xxd_risk(ProgramWords rest, bool) {
  const auto read = read_options(kXxd, rest);
  // The second operand is written both when dumping and when turning a dump back with -r, so one
  // test serves both: `xxd -r dump.txt a.bin` has a.bin as operands[1] and is a change. `xxd
  // a.bin` prints its dump and is a read.
  return changes_unless(read && (read->operands.size() < 2 || harmless_output(read->operands[1])));
}

// split and csplit write the pieces.
RuleRisk splitter_risk(ProgramWords rest, bool) {
  // No option table is used: `split -l 100 big.log` is a change, and so is `split -n 2/4 big.log`,
  // although that form only prints one piece.
  return changes_unless(asks_version_or_help(rest));
}

// ---- archivers

constexpr std::string_view kTarLongs[] = {"list",
                                          "diff",
                                          "compare",
                                          "extract",
                                          "get",
                                          "create",
                                          "file=",
                                          "verbose",
                                          "gzip",
                                          "gunzip",
                                          "ungzip",
                                          "bzip2",
                                          "xz",
                                          "lzma",
                                          "lzip",
                                          "lzop",
                                          "zstd",
                                          "compress",
                                          "uncompress",
                                          "auto-compress",
                                          "to-stdout",
                                          "wildcards",
                                          "no-wildcards",
                                          "wildcards-match-slash",
                                          "no-wildcards-match-slash",
                                          "anchored",
                                          "no-anchored",
                                          "ignore-case",
                                          "no-ignore-case",
                                          "exclude=",
                                          "exclude-from=",
                                          "files-from=",
                                          "strip-components=",
                                          "directory=",
                                          "numeric-owner",
                                          "full-time",
                                          "utc",
                                          "quoting-style=",
                                          "quote-chars=",
                                          "no-quote-chars=",
                                          "show-transformed-names",
                                          "show-stored-names",
                                          "transform=",
                                          "xform=",
                                          "null",
                                          "no-null",
                                          "verbatim-files-from",
                                          "no-verbatim-files-from",
                                          "unquote",
                                          "no-unquote",
                                          "force-local",
                                          "warning=",
                                          "ignore-zeros",
                                          "read-full-records",
                                          "starting-file=",
                                          "newer=",
                                          "after-date=",
                                          "newer-mtime=",
                                          "format=",
                                          "label=",
                                          "checkpoint?",
                                          "ignore-failed-read",
                                          "block-number",
                                          "blocking-factor=",
                                          "record-size=",
                                          "occurrence?",
                                          "totals?",
                                          "help",
                                          "version",
                                          "usage",
                                          "show-defaults",
                                          "exclude-vcs",
                                          "exclude-vcs-ignores",
                                          "exclude-backups",
                                          "exclude-caches",
                                          "exclude-caches-all",
                                          "exclude-caches-under",
                                          "exclude-tag=",
                                          "exclude-tag-all=",
                                          "exclude-tag-under=",
                                          "no-recursion",
                                          "recursion",
                                          "one-file-system",
                                          "dereference",
                                          "hard-dereference",
                                          "absolute-names",
                                          "sparse",
                                          "sort=",
                                          "owner=",
                                          "group=",
                                          "mode=",
                                          "mtime=",
                                          "pax-option=",
                                          "posix",
                                          "old-archive",
                                          "portability",
                                          "seek",
                                          "no-seek",
                                          "acls",
                                          "no-acls",
                                          "selinux",
                                          "no-selinux",
                                          "xattrs",
                                          "no-xattrs",
                                          "verify",
                                          "preserve-permissions",
                                          "same-permissions",
                                          "no-same-permissions",
                                          "same-owner",
                                          "no-same-owner"};
// tar reads here when it lists, compares, or extracts or creates onto the standard output;
// what it runs (-I, --to-command, --checkpoint-action, -F) and -A, -r, -u and --delete are
// not listed.
constexpr OptionTable kTar{.flags = "tdxcvzjJZaOBihRPpkmoUSsWl", .values = "fbCNTXKLHV", .longs = kTarLongs};
// These must stay the same letters as the values string of kTar. The old form is unpacked with
// this list and the result is then read with that table, so a letter present in only one of them
// would pair values with the wrong options.
constexpr std::string_view kTarValueLetters = "fbCNTXKLHV";

// The words are first brought into the dashed form, so that one table can read both styles, and
// then the operation decides. Its order matters: remote archives are ruled out before anything
// else, then come listing and comparing, extracting, creating, and last the calls with no
// operation.
RuleRisk tar_risk(ProgramWords rest, bool) {
  // The first word without a dash holds the letters of the old form (tar czf x.tgz dir),
  // each letter that takes a value taking the next word in turn.
  std::vector<std::string> words;
  // k counts the words of rest that the old form has used up. It stays 0 when the first word has a
  // dash or is empty, and then all of rest is copied unchanged below.
  std::size_t k = 0;
  if (!rest.empty() && !rest.front().empty() && !rest.front().starts_with('-')) {
    // The bundle of letters is itself word 0, so the values for its letters start at word 1.
    k = 1;
    for (const char c : rest.front()) {
      // For `tar czf x.tgz dir` this pushes -c, -z and -f; f takes a value, so x.tgz follows it
      // and k goes from 1 to 2. The words become -c -z -f x.tgz dir.
      words.push_back(std::string{'-', c});
      // With several such letters the values are used in the order of the letters: in `tar tfC
      // a.tar sub`, f gets a.tar and C gets sub. When no word is left, the letter is pushed alone,
      // and the test of k keeps the index inside rest.
      if (kTarValueLetters.find(c) != std::string_view::npos && k < rest.size()) words.push_back(rest[k++]);
    }
  }
  // Only the words from k on are added, since the earlier ones were already placed beside their
  // letters. In the example above that is dir alone; adding x.tgz again would turn it into an
  // operand.
  words.insert(words.end(), rest.begin() + static_cast<std::ptrdiff_t>(k), rest.end());
  // From here on read describes words and not rest, so words is declared at the level of the
  // function and lives as long as read does.
  const auto read = read_options(kTar, words);
  if (!read) return kChanges;
  // An archive named host:file is reached through a remote shell.
  for (const auto& option : read->options)
    if ((option.letter == 'f' || option.name == "file") && !read->has(0, "force-local")) {
      // A colon marks a remote archive only when no slash comes before it. In backup:/srv/a.tar
      // the part before the colon is backup, with no slash, so it is a change; in ./a:b.tar that
      // part is ./a, so the name is local. --force-local switches this meaning off, which is why
      // it skips the check.
      const auto colon = option.value.find(':');
      // With no colon the second test must not run, since the position would be npos and substr
      // would return the whole name.
      if (colon != std::string_view::npos && option.value.substr(0, colon).find('/') == std::string_view::npos)
        return kChanges;
    }
  if (read->has('t', "list") || read->has('d', "diff") || read->has(0, "compare")) {
    // A call that also names extracting or creating is not one plain listing, so `tar -t -x -f
    // a.tar` counts as a change and does not pass on the strength of its -t.
    return changes_unless(!read->has('x', "extract") && !read->has('c', "create") && !read->has(0, "get"));
  }
  // `tar -xOf a.tar notes.txt` prints the member and is a read; `tar -xf a.tar` unpacks into the
  // directory and is a change. --get is another name for --extract and has no letter of its own,
  // hence the separate test with 0.
  if (read->has('x', "extract") || read->has(0, "get")) return changes_unless(read->has('O', "to-stdout"));
  // Creating needs an explicit -f. Without one tar falls back on the TAPE variable or on a default
  // built into it, which may be a device or a file that cannot be told from these words. `tar -cf
  // - dir` streams the archive to the standard output.
  if (read->has('c', "create"))
    return changes_unless(read->has('f', "file") && !read->any_value_outside('f', "file", kHarmlessOutputs));
  // No operation was named, so only a call that asks for information is left as a read. -A, -r, -u
  // and --delete do not get this far: they are missing from kTar and end at the test of read.
  return changes_unless(asks_version_or_help(rest) || read->has(0, "help") || read->has(0, "usage"));
}

// unzip lists, tests, shows comments or extracts to the standard output in these modes; any
// other run extracts into the file system.
constexpr std::string_view kUnzipLongs[] = {"help", "version"};
// d takes the target directory and P the password, so their values are kept apart from the
// operands. Z is not a flag here: -Z counts only as the very first word, and anywhere else it
// makes the options unreadable and the call a change.
constexpr OptionTable kUnzip{.flags = "lvtzpcqCLMabsjnohx", .values = "dP", .longs = kUnzipLongs};
// These letters may be bundled after one dash, as in -1h. x is not among them, so a listing that
// leaves out members with -x counts as a change.
constexpr std::string_view kZipinfoLetters = "12smlvhtTzMC";

// zipinfo's mode has to be settled before the table is used, because its letters mean something
// else there: a call starting with -Z is judged by letters alone and returns at once. All others
// must name one of the reading modes.
RuleRisk unzip_risk(ProgramWords rest, bool) {
  if (!rest.empty() && rest.front() == "-Z") {
    // zipinfo's mode: listings only.
    return changes_unless(std::all_of(rest.begin() + 1, rest.end(), [](const std::string& w) {
      // find_first_not_of starts at 1 to step over the dash. The size test is needed for a lone
      // "-", for which the search would find nothing and let it pass. A bare `unzip -Z` has no
      // more words and all_of is true for it.
      return !w.starts_with('-') || (w.size() > 1 && w.find_first_not_of(kZipinfoLetters, 1) == std::string::npos);
    }));
  }
  const auto read = read_options(kUnzip, rest);
  if (!read) return kChanges;
  // Having only known options is not enough, since extracting into the directory is unzip's
  // default. `unzip -l a.zip` is a read, while `unzip a.zip` and `unzip -d out a.zip` name none of
  // these modes and are changes.
  return changes_unless(read->has('l') || read->has('v') || read->has('t') || read->has('z') || read->has('p') ||
                        read->has('c') || read->has(0, "help") || read->has(0, "version"));
}

// zip writes its archive in every form but showing what it would add, its help and its
// version; with -T -TT it also runs a program.
RuleRisk zip_risk(ProgramWords rest, bool) {
  // -h2 prints zip's longer help and counts only as the sole word of the call.
  if (asks_version_or_help(rest) || (rest.size() == 1 && rest.front() == "-h2")) return kReads;
  constexpr std::string_view shows[] = {"-sf", "--show-files"};
  // Words are compared whole, so a bundle such as -rq is not recognised and counts as a change. -m
  // is absent, because it deletes the files after adding them, and so is -T.
  constexpr std::string_view alongside[] = {"-sf", "--show-files", "-q", "-r", "-R", "--recurse-paths", "-v"};
  // This finds whether the call asks to show its files at all; by itself it is not enough, as
  // other options may still do more.
  const bool lists = std::any_of(rest.begin(), rest.end(), [&](const std::string& w) { return is_one_of(w, shows); });
  // `zip -sf -r a.zip dir` has only listed options and is a read. `zip -r a.zip dir` fails on
  // lists, and `zip -sf -m a.zip dir` fails on -m, so both are changes.
  return changes_unless(lists && std::all_of(rest.begin(), rest.end(), [&](const std::string& w) {
                          return !w.starts_with('-') || is_one_of(w, alongside);
                        }));
}

// zipnote writes comments back with -w; zipcloak and zipsplit always write.
RuleRisk zipnote_risk(ProgramWords rest, bool) {
  // -w is left out, and since the words are compared whole a bundle that contains it, such as -qw,
  // does not pass either.
  constexpr std::string_view reads[] = {"-h", "-v", "-q", "-L"};
  // Without -w zipnote prints the comments of the archive, so `zipnote a.zip` is a read; all_of
  // looks only at the words with a dash.
  return changes_unless(std::all_of(rest.begin(), rest.end(),
                                    [&](const std::string& w) { return !w.starts_with('-') || is_one_of(w, reads); }));
}

RuleRisk zip_writer_risk(ProgramWords rest, bool) {
  // The two programs share this strict rule, so `zipsplit -t`, which only reports how many pieces
  // there would be, also counts as a change.
  return changes_unless(asks_version_or_help(rest));
}

// 7z's command is its first word without a dash; listing, testing, hashing and the
// benchmark only read, and extracting does so when it goes to the standard output.
constexpr std::string_view k7zReaders[] = {"l", "t", "h", "i", "b"};
// e and x both extract, e without the directories and x with them, and both need -so to count as a
// read. Commands in neither list, such as a, u and d, alter an archive and fall through to a
// change.
constexpr std::string_view k7zExtractors[] = {"e", "x"};
// These are prefixes, because 7z glues values to its switches: -bb3 matches -bb and -mmt4 matches
// -mmt. Take care when adding a short one, since it admits each longer switch that starts with it.
// -o, which sets the output directory, is not here.
constexpr std::string_view k7zSwitches[] = {"-slt", "-ba", "-bb", "-bd", "-bs",  "-bt",  "-p",   "-t",
                                            "-r",   "-y",  "-i",  "-x",  "-scs", "-scc", "-sns", "-snh",
                                            "-ai",  "-an", "-ax", "-so", "-mmt", "--"};

// One pass over the words collects the command and whether -so was given, and stops at the first
// unknown switch. The verdict comes after the loop because the switches may stand before or after
// the command.
RuleRisk sevenzip_risk(ProgramWords rest, bool) {
  std::optional<std::string_view> command;
  bool to_stdout = false;
  for (const auto& w : rest) {
    // A lone "-" is treated as an ordinary word and not as a switch.
    if (!w.starts_with('-') || w.size() == 1) {
      // Only the first such word is the command; later ones are names of archives and members. In
      // `7z l a.7z x` the command stays l, and the x is just a name.
      if (!command) command = w;
      continue;
    }
    if (!std::any_of(std::begin(k7zSwitches), std::end(k7zSwitches),
                     [&](std::string_view s) { return std::string_view(w).starts_with(s); }))
      return kChanges;
    // The prefix test above also lets longer words that begin with -so through, but only the exact
    // word sets the flag, which then stays set for the rest of the loop.
    to_stdout = to_stdout || w == "-so";
  }
  if (!command) return kReads;  // the usage text
  if (is_one_of(*command, k7zReaders)) return kReads;
  // `7z x -so a.7z` is a read, and `7z x a.7z` is a change because to_stdout is still false. A
  // command in neither list fails the first half.
  return changes_unless(is_one_of(*command, k7zExtractors) && to_stdout);
}

// cpio lists (-t) or extracts to the standard output here; copying in, out or through
// writes files.
constexpr std::string_view kCpioLongs[] = {"list",
                                           "verbose",
                                           "numeric-uid-gid",
                                           "quiet",
                                           "file=",
                                           "pattern-file=",
                                           "format=",
                                           "nonmatching",
                                           "only-verify-crc",
                                           "block-size=",
                                           "io-size=",
                                           "help",
                                           "version",
                                           "usage",
                                           "extract",
                                           "make-directories",
                                           "unconditional",
                                           "preserve-modification-time",
                                           "dot",
                                           "null",
                                           "no-absolute-filenames",
                                           "absolute-filenames",
                                           "force-local",
                                           "to-stdout"};
// o and p, for copying out and through, are in neither string, so those modes end at the test of
// read. F is missing as well, so an archive given with -F counts as a change, while --file= and -I
// are accepted and then checked for a host name.
constexpr OptionTable kCpio{.flags = "itvnBcdumfV", .values = "IEHC", .longs = kCpioLongs};

RuleRisk cpio_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCpio, rest);
  if (!read) return kChanges;
  if (read->has(0, "help") || read->has(0, "usage") || read->has('V', "version")) return kReads;
  // A colon marks an archive on another host, which cpio reaches through a remote shell. This test
  // is wider than tar's: a colon after a slash counts too, so ./a:b.cpio is a change unless
  // --force-local is given.
  for (const auto& option : read->options)
    if ((option.letter == 'I' || option.name == "file") && option.value.find(':') != std::string_view::npos &&
        !read->has(0, "force-local"))
      return kChanges;
  // `cpio -it` lists the archive and is a read. `cpio -id` has only known options but names
  // neither listing nor --to-stdout, so it unpacks files and is a change.
  return changes_unless(read->has('t', "list") || read->has(0, "to-stdout"));
}

// ---- compressors

constexpr std::string_view kCompressorLongs[] = {
    "stdout",  "to-stdout",     "decompress", "uncompress", "keep",      "list",       "test",    "verbose",
    "quiet",   "name",          "no-name",    "recursive",  "help",      "version",    "license", "fast",
    "best",    "suffix=",       "threads=",   "force",      "rsyncable", "format=",    "check=",  "memlimit=",
    "memory=", "single-stream", "no-sparse",  "ultra",      "long?",     "no-progress"};
// One table serves the whole family. The levels are plain flags, so zstd's -19 is read as -1 and
// -9; 0 is not listed, so `xz -0` counts as a change. -o, which names an output file, and zstd's
// --rm, which deletes the source, are left out. T takes a value, so the 4 in `xz -T 4` is not
// mistaken for a file.
constexpr OptionTable kCompressor{.flags = "cdktlvqnNrhLVf123456789", .values = "ST", .longs = kCompressorLongs};

// gzip and its kin replace each file they are given by its packed or unpacked form, unless
// they write to the standard output, list or test.
RuleRisk compressor_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCompressor, rest);
  if (!read) return kChanges;
  // An operand other than "-" is a file that would be replaced. With no operand, or only "-", the
  // program works on its standard input, so `gzip -9` in a pipeline is a read.
  const bool in_place =
      std::any_of(read->operands.begin(), read->operands.end(), [](std::string_view w) { return w != "-"; });
  // `gzip -dc a.gz` has a file but prints the result, so it is a read. --keep is not among these
  // exceptions: `gzip -k a.log` spares the source but still creates a.log.gz.
  return changes_unless(!in_place || read->has('c', "stdout") || read->has(0, "to-stdout") || read->has('l', "list") ||
                        read->has('t', "test") || read->has('h', "help") || read->has('V', "version") ||
                        read->has('L', "license"));
}

// ---- find

constexpr std::string_view kFindValues[] = {
    "name",     "iname",  "path",    "ipath",    "wholename", "iwholename", "regex",  "iregex",     "lname", "ilname",
    "type",     "xtype",  "size",    "mtime",    "mmin",      "atime",      "amin",   "ctime",      "cmin",  "used",
    "newer",    "anewer", "cnewer",  "perm",     "user",      "group",      "uid",    "gid",        "links", "inum",
    "samefile", "fstype", "context", "maxdepth", "mindepth",  "regextype",  "printf", "files0-from"};
// These take no value. Each term must be in the right list: one of these placed in kFindValues
// would swallow the word after it, and `find . -empty -delete` would then pass with -delete
// unread. -delete, -exec, -ok, -fprint and -fls are in neither list.
constexpr std::string_view kFindAlone[] = {"print",
                                           "print0",
                                           "ls",
                                           "prune",
                                           "quit",
                                           "depth",
                                           "d",
                                           "mount",
                                           "xdev",
                                           "noleaf",
                                           "ignore_readdir_race",
                                           "noignore_readdir_race",
                                           "daystart",
                                           "follow",
                                           "warn",
                                           "nowarn",
                                           "nouser",
                                           "nogroup",
                                           "empty",
                                           "readable",
                                           "writable",
                                           "executable",
                                           "true",
                                           "false",
                                           "not",
                                           "a",
                                           "and",
                                           "o",
                                           "or",
                                           "help",
                                           "version",
                                           "s"};
// The operators are words without a leading dash, so they need a list of their own. It also ends
// the starting points: in `find src ( -name a )` the walk over the paths stops at the opening
// bracket.
constexpr std::string_view kFindOperators[] = {"!", "(", ")", ","};

// find's expression: its tests, its operators and the actions that print to the standard
// output; the actions that write a file (-fprint, -fls...) or delete are not listed.
RuleRisk find_risk(ProgramWords rest, bool) {
  // k moves through three stretches in turn: leading options, starting points, expression. -D
  // moves it by 2 to pass its value, which may carry it beyond the end when that value is missing,
  // so the later loops must keep comparing with < and not with !=.
  std::size_t k = 0;
  // -H, -L, -P, -D debugopts and -Olevel before the starting points.
  while (k < rest.size() && (rest[k] == "-H" || rest[k] == "-L" || rest[k] == "-P" || rest[k] == "-D" ||
                             (rest[k].starts_with("-O") && rest[k].size() > 2)))
    k += rest[k] == "-D" ? 2 : 1;
  while (k < rest.size() && !rest[k].starts_with('-') && !is_one_of(rest[k], kFindOperators)) ++k;
  // For `find . -name '*.o' -delete` the loop starts at k = 1: -name takes the pattern and moves k
  // to 2, the loop steps to 3, and -delete is in no list, so the call is a change.
  for (; k < rest.size(); ++k) {
    const std::string& w = rest[k];
    if (is_one_of(w, kFindOperators)) continue;
    // After the expression has begun a bare word is neither a path nor a value, as values are
    // stepped over below. It means the words were not understood.
    if (!w.starts_with('-')) return kChanges;
    // Only one dash is removed, so a word with two, such as --help, keeps one and matches no list.
    // The length 7 below is the five letters of newer and two more, as in newermt; plain newer has
    // 5 and is found in kFindValues.
    const std::string_view name = std::string_view(w).substr(1);
    // -newerXY compares with a time or a file's time.
    if (is_one_of(name, kFindValues) || (name.starts_with("newer") && name.size() == 7)) {
      // The step moves onto the value, which is passed over whatever it says: in `-name -delete`
      // the second word is a pattern. A term at the very end with no value makes the call a
      // change.
      if (++k >= rest.size()) return kChanges;
      continue;
    }
    // An unknown term has to stop the walk here, since it might write, delete or run a program,
    // and it is not known whether it takes a value.
    if (!is_one_of(name, kFindAlone)) return kChanges;
  }
  // Each word was recognised. That includes a call with no words or only paths, for which find
  // prints the names below its starting points.
  return kReads;
}

// ---- patch and crontab

constexpr std::string_view kPatchLongs[] = {"strip=",
                                            "dry-run",
                                            "silent",
                                            "quiet",
                                            "batch",
                                            "forward",
                                            "reverse",
                                            "ignore-whitespace",
                                            "fuzz=",
                                            "input=",
                                            "directory=",
                                            "unified",
                                            "context",
                                            "normal",
                                            "ed",
                                            "verbose",
                                            "posix",
                                            "binary",
                                            "help",
                                            "version",
                                            "force",
                                            "remove-empty-files",
                                            "no-backup-if-mismatch",
                                            "backup-if-mismatch",
                                            "follow-symlinks",
                                            "read-only=",
                                            "quoting-style=",
                                            "reject-format=",
                                            "merge?"};
// -o and -r, which name the output and the reject file, are not listed. They therefore make the
// options unreadable, even beside --dry-run, and the call counts as a change.
constexpr OptionTable kPatch{.flags = "stNRlucneEf", .values = "pFid", .longs = kPatchLongs};

// patch changes the files its patch names, unless it only tries (--dry-run).
RuleRisk patch_risk(ProgramWords rest, bool) {
  if (asks_version_or_help(rest)) return kReads;
  const auto read = read_options(kPatch, rest);
  // `patch --dry-run -p1 -i fix.diff` is a read and the same call without --dry-run is a change.
  // The 0 stands for the missing short form. -i only names the patch to read, so its value needs
  // no check.
  return changes_unless(read && read->has(0, "dry-run"));
}

// -e, -r and -i are absent, so editing or removing the table fails at the reading of the options.
// u takes a value, which keeps the name of the user from counting as an operand.
constexpr OptionTable kCrontab{.flags = "lV", .values = "u"};

// crontab replaces the user's table from a file, its input or an editor, and removes it
// with -r; it only reads when it lists the table.
RuleRisk crontab_risk(ProgramWords rest, bool) {
  const auto read = read_options(kCrontab, rest);
  // An operand is a file to install, so `crontab jobs.txt` is a change even if -l stands beside
  // it. Plain `crontab` has no operand but takes a new table from its input, which is why -l or -V
  // is required too.
  return changes_unless(read && read->operands.empty() && (read->has('l') || read->has('V')));
}

// ---- programs that change the files they are given in place

// ed and red run the commands that feed them: w writes, ! runs a shell.
RuleRisk ed_risk(ProgramWords, bool fed) {
  return changes_unless(!fed);
}

// sponge writes what feeds it into its file.
RuleRisk sponge_risk(ProgramWords rest, bool) {
  // With no file sponge passes its input on to the standard output, and all_of over no words is
  // true, so that is a read. `sponge -a notes.txt` is a change because of notes.txt.
  return changes_unless(std::all_of(rest.begin(), rest.end(),
                                    [](const std::string& w) { return w.starts_with('-') || harmless_output(w); }));
}

// dos2unix and its kin convert each file in place, unless they write to the standard output
// or only report.
constexpr std::string_view kDos2unixReading[] = {"-O", "--to-stdout", "-i", "--info",
                                                 "-h", "--help",      "-V", "--version"};

// With no file named, these programs convert their standard input to the standard output, so files
// decides first and the options matter only when it is true.
RuleRisk dos2unix_risk(ProgramWords rest, bool) {
  // Each word without a dash counts as a file, even the value of an option: in `dos2unix -c ascii`
  // the word ascii sets files, and the call counts as a change.
  const bool files = std::any_of(rest.begin(), rest.end(), [](const std::string& w) { return !w.starts_with('-'); });
  // One reading option is enough. -i may carry letters of its own, as in -id, and --info a value
  // after =, so both are matched by their beginning, while the others are compared whole.
  return changes_unless(!files || std::any_of(rest.begin(), rest.end(), [](const std::string& w) {
    return is_one_of(w, kDos2unixReading) || w.starts_with("--info=") || w.starts_with("-i");
  }));
}

// yq and sd change their files in place with -i (sd always, unless it previews).
RuleRisk yq_risk(ProgramWords rest, bool) {
  // An i anywhere in a word with one dash counts, so that bundles such as -Pi are caught. The test
  // is wide: -pini, which only names an input format, contains an i and counts as a change too.
  // The size test comes before w[1] is read, as a lone "-" has no second character.
  return changes_unless(std::none_of(rest.begin(), rest.end(), [](const std::string& w) {
    return w.starts_with("--inplace") || w.starts_with("--in-place") ||
           (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('i') != std::string::npos);
  }));
}

// This rule is one of the two here, with ed_risk, that look at whether something feeds the
// program, since the same words edit a file or a stream depending on it.
RuleRisk sd_risk(ProgramWords rest, bool fed) {
  const bool previews =
      std::any_of(rest.begin(), rest.end(), [](const std::string& w) { return w == "-p" || w == "--preview"; });
  // With no file, sd edits what feeds it onto the standard output.
  const auto operands =
      std::count_if(rest.begin(), rest.end(), [](const std::string& w) { return !w.starts_with('-'); });
  // Two operands are the pattern and its replacement, and a third is a file. Fed, `sd a b` is a
  // read and `sd a b notes.txt` a change. Values of options are counted as well, so `sd -f i a b`
  // has three and is a change even when fed. When nothing feeds it, two operands are not enough.
  return changes_unless(previews || (fed && operands <= 2) || asks_version_or_help(rest));
}

// rename's expression is Perl code, and it moves files; setfacl changes permissions.
RuleRisk only_version_risk(ProgramWords rest, bool) {
  // Trial runs count as changes as well: `rename -n` only shows the new names, but it still runs
  // the expression.
  return changes_unless(asks_version_or_help(rest));
}

// ffmpeg writes its last word, unless that is the standard output or the null device, or it
// only tells about itself.
constexpr std::string_view kFfmpegTells[] = {"-version", "-formats",  "-codecs",    "-decoders",    "-encoders",
                                             "-filters", "-pix_fmts", "-layouts",   "-sample_fmts", "-protocols",
                                             "-devices", "-bsfs",     "-buildconf", "-hide_banner", "-h",
                                             "-help",    "--help"};

RuleRisk ffmpeg_risk(ProgramWords rest, bool) {
  // With no words ffmpeg prints its usage. This test also has to come before rest.back() below,
  // which needs at least one word.
  if (rest.empty()) return kReads;
  // All the words must be in the list, so `ffmpeg -hide_banner -formats` is a read, while a single
  // other word sends the call on to the test of its last word. -hide_banner is listed because it
  // often goes with the others.
  if (std::all_of(rest.begin(), rest.end(), [](const std::string& w) { return is_one_of(w, kFfmpegTells); }))
    return kReads;
  const std::string& last = rest.back();
  return changes_unless(harmless_output(last) || last == "pipe:" || last == "pipe:1");
}

// Each row ties a program's name to its rule. All rules share one signature so that they fit this
// table, which is why most of them take a bool they leave unnamed. Programs that differ only in
// direction, such as gzip and gunzip, share a rule because it asks where the result goes and not
// what is done to it. An alias needs a row of its own.
constexpr KnownProgram kWritingPrograms[] = {{"curl", curl_risk},
                                             {"wget", wget_risk},
                                             {"aria2c", aria2c_risk},
                                             {"sort", sort_risk},
                                             {"shuf", shuf_risk},
                                             {"iconv", iconv_risk},
                                             {"uniq", uniq_risk},
                                             {"xxd", xxd_risk},
                                             {"split", splitter_risk},
                                             {"csplit", splitter_risk},
                                             {"tar", tar_risk},
                                             {"unzip", unzip_risk},
                                             {"zip", zip_risk},
                                             {"zipnote", zipnote_risk},
                                             {"zipcloak", zip_writer_risk},
                                             {"zipsplit", zip_writer_risk},
                                             {"7z", sevenzip_risk},
                                             {"cpio", cpio_risk},
                                             {"gzip", compressor_risk},
                                             {"gunzip", compressor_risk},
                                             {"pigz", compressor_risk},
                                             {"unpigz", compressor_risk},
                                             {"bzip2", compressor_risk},
                                             {"bunzip2", compressor_risk},
                                             {"pbzip2", compressor_risk},
                                             {"xz", compressor_risk},
                                             {"unxz", compressor_risk},
                                             {"lzma", compressor_risk},
                                             {"unlzma", compressor_risk},
                                             {"zstd", compressor_risk},
                                             {"unzstd", compressor_risk},
                                             {"lz4", compressor_risk},
                                             {"unlz4", compressor_risk},
                                             {"lzip", compressor_risk},
                                             {"lzop", compressor_risk},
                                             {"brotli", compressor_risk},
                                             {"compress", compressor_risk},
                                             {"uncompress", compressor_risk},
                                             {"find", find_risk},
                                             {"patch", patch_risk},
                                             {"crontab", crontab_risk},
                                             {"ed", ed_risk},
                                             {"red", ed_risk},
                                             {"sponge", sponge_risk},
                                             {"dos2unix", dos2unix_risk},
                                             {"unix2dos", dos2unix_risk},
                                             {"mac2unix", dos2unix_risk},
                                             {"unix2mac", dos2unix_risk},
                                             {"yq", yq_risk},
                                             {"sd", sd_risk},
                                             {"rename", only_version_risk},
                                             {"prename", only_version_risk},
                                             {"file-rename", only_version_risk},
                                             {"perl-rename", only_version_risk},
                                             {"setfacl", only_version_risk},
                                             {"ffmpeg", ffmpeg_risk}};

}  // namespace

// This is the only function here with a name outside the file; the tables and rules are in the
// unnamed namespace. The span points at a constexpr array with static storage, so it stays valid
// for the whole run and the caller has nothing to free.
std::span<const KnownProgram> writing_programs() {
  return kWritingPrograms;
}

}  // namespace korvane::assistant
