// The database shells: sqlite3, psql and mysql run the SQL and the commands of their own
// they are given, and some of those run a shell (.shell, \!, system), read a script (.read,
// \i, source, -f, -init) or write a file (.output, \o, \copy, INTO OUTFILE, writefile()).
// They read here when every statement is a query and every command of theirs only shows;
// a script from a file or from what feeds them is one the check cannot read.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assistant/option_words.h"
#include "assistant/program_rules.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

enum class Dialect : unsigned char { Sqlite, Postgres, Mysql };

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Statements that only query.
constexpr std::string_view kQueryStarts[] = {"select", "with",     "explain", "values", "pragma",
                                             "show",   "describe", "desc",    "table",  "help"};
// Words that write, load or run something wherever they stand in a statement, quoted text
// and comments included: the check does not follow quotes, so that no quoting can hide them.
constexpr std::string_view kActingWords[] = {"into",
                                             "writefile",
                                             "load_extension",
                                             "edit",
                                             "attach",
                                             "vacuum",
                                             "fts3_tokenizer",
                                             "lo_export",
                                             "lo_import",
                                             "copy",
                                             "dblink",
                                             "dblink_exec",
                                             "pg_terminate_backend",
                                             "pg_cancel_backend",
                                             "set_config",
                                             "pg_reload_conf",
                                             "pg_rotate_logfile",
                                             "nextval",
                                             "setval",
                                             "sys_exec",
                                             "sys_eval",
                                             "load_file",
                                             "outfile",
                                             "dumpfile",
                                             "update",
                                             "create",
                                             "call",
                                             "execute",
                                             "prepare",
                                             "handler",
                                             "load",
                                             "import",
                                             "rename",
                                             "lock",
                                             "system",
                                             "shell",
                                             "source",
                                             "query_to_xml"};
// The commands of their own that only show.
constexpr std::string_view kSqliteShows[] = {
    "tables", "schema", "fullschema", "dump",      "indexes",   "indices", "headers", "header",  "mode", "databases",
    "show",   "help",   "dbinfo",     "separator", "nullvalue", "width",   "timer",   "changes", "eqp",  "explain",
    "stats",  "print",  "lint",       "version",   "quit",      "bail",    "echo",    "sha3sum", "limit"};
constexpr std::string_view kPsqlShows[] = {
    "l", "l+",   "list",       "list+",     "x", "timing", "conninfo", "encoding", "q",   "quit", "z",   "a", "t",
    "H", "echo", "errverbose", "copyright", "h", "help",   "?",        "sf",       "sf+", "sv",   "sv+", "C"};
constexpr std::string_view kMysqlShows[] = {"G", "g", "c", "s", "q"};

// The name of a command of the shell's own after `at` (past its "\" or "."): its letters,
// and for psql a "+" after them, or the one character that stands for it.
std::string_view command_name(std::string_view text, std::size_t at, Dialect dialect) {
  if (at >= text.size()) return {};
  if (dialect == Dialect::Mysql) return text.substr(at, 1);
  std::size_t end = at;
  while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) ++end;
  if (end == at) return text.substr(at, 1);
  if (dialect == Dialect::Postgres && end < text.size() && text[end] == '+') ++end;
  return text.substr(at, end - at);
}

bool shows_only(std::string_view name, Dialect dialect) {
  switch (dialect) {
    case Dialect::Sqlite: return is_one_of(name, kSqliteShows);
    // psql's \d commands describe.
    case Dialect::Postgres: return name.starts_with('d') || is_one_of(name, kPsqlShows);
    case Dialect::Mysql: return is_one_of(name, kMysqlShows);
  }
  return false;
}

// Whether a statement is a query: its first word after any leading comment, or the shell's
// own command that stands there (read on its own). A pragma that sets a value writes.
bool starts_as_query(std::string_view statement, Dialect dialect) {
  std::size_t at = 0;
  const auto skip_line = [&] {
    const auto end = statement.find('\n', at);
    at = end == std::string_view::npos ? statement.size() : end;
  };
  while (at < statement.size()) {
    const char c = statement[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
    } else if (statement.substr(at).starts_with("--") || c == '#' || (dialect == Dialect::Sqlite && c == '.')) {
      skip_line();
    } else if (statement.substr(at).starts_with("/*")) {
      const auto end = statement.find("*/", at + 2);
      at = end == std::string_view::npos ? statement.size() : end + 2;
    } else if (c == '\\' && dialect != Dialect::Sqlite) {
      return true;
    } else {
      break;
    }
  }
  if (at == statement.size()) return true;
  std::size_t end = at;
  while (end < statement.size() && word_char(statement[end])) ++end;
  const std::string_view first = statement.substr(at, end - at);
  if (first == "pragma") return statement.find('=') == std::string_view::npos;
  return is_one_of(first, kQueryStarts);
}

// Whether a text of statements and commands only queries and shows.
bool text_reads(std::string_view raw, Dialect dialect) {
  const std::string text = base::ascii_lower(raw);
  // Words that act, wherever they stand.
  for (std::size_t at = 0; at < text.size();) {
    if (!word_char(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && word_char(text[end])) ++end;
    if (is_one_of(std::string_view(text).substr(at, end - at), kActingWords)) return false;
    at = end;
  }
  // The shell's own commands: at a line's start for sqlite3, after a backslash for the others.
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const bool line_start = at == 0 || raw[at - 1] == '\n';
    std::size_t first = at;
    if (dialect == Dialect::Sqlite) {
      if (!line_start) continue;
      while (first < raw.size() && (raw[first] == ' ' || raw[first] == '\t')) ++first;
      if (first >= raw.size() || raw[first] != '.') continue;
    } else if (raw[at] != '\\') {
      continue;
    }
    if (!shows_only(command_name(raw, first + 1, dialect), dialect)) return false;
  }
  // Every place a statement may start, whatever the quotes: after ";", and after mysql's
  // \g and \G, whose letter is no statement.
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const bool go = dialect == Dialect::Mysql && at < text.size() && text[at] == '\\';
    if (at < text.size() && text[at] != ';' && !go) continue;
    const std::size_t from = std::min(start, at);
    if (!starts_as_query(std::string_view(text).substr(from, at - from), dialect)) return false;
    start = at + (go ? 2 : 1);
  }
  return true;
}

// ---- sqlite3

constexpr std::string_view kSqliteLongs[] = {
    "readonly", "header",   "noheader", "csv",      "json",    "line",  "list",       "column",   "box",
    "table",    "markdown", "html",     "tabs",     "quote",   "ascii", "separator=", "newline=", "nullvalue=",
    "cmd=",     "batch",    "bail",     "echo",     "version", "help",  "safe",       "nofollow", "interactive",
    "stats",    "mmap=",    "vfs=",     "memtrace", "escape=", "utf8"};
constexpr OptionTable kSqlite{.longs = kSqliteLongs, .single_dash = true};

RuleRisk sqlite_risk(ProgramWords rest, bool fed) {
  const auto read = read_options(kSqlite, rest);
  if (!read) return kChanges;
  for (const auto& option : read->options)
    if (option.name == "cmd" && !text_reads(option.value, Dialect::Sqlite)) return kChanges;
  // The first operand is the database; the others are what it runs, and with none it runs
  // what feeds it.
  if (read->operands.size() <= 1) return fed ? kChanges : kReads;
  for (std::size_t k = 1; k < read->operands.size(); ++k)
    if (!text_reads(read->operands[k], Dialect::Sqlite)) return kChanges;
  return kReads;
}

// ---- psql

constexpr std::string_view kPsqlLongs[] = {"command=",
                                           "dbname=",
                                           "host=",
                                           "port=",
                                           "username=",
                                           "no-password",
                                           "password",
                                           "no-align",
                                           "tuples-only",
                                           "quiet",
                                           "expanded",
                                           "html",
                                           "no-psqlrc",
                                           "echo-queries",
                                           "echo-all",
                                           "echo-errors",
                                           "echo-hidden",
                                           "list",
                                           "version",
                                           "help?",
                                           "field-separator=",
                                           "record-separator=",
                                           "pset=",
                                           "set=",
                                           "variable=",
                                           "table-attr=",
                                           "csv",
                                           "no-readline",
                                           "single-step",
                                           "single-line",
                                           "single-transaction",
                                           "field-separator-zero",
                                           "record-separator-zero"};
// -f (a script), -o and -L (files it writes) are not listed.
constexpr OptionTable kPsql{.flags = "AtqxHXwWelVabEnsS1z0?", .values = "cdhpUFRPvT", .longs = kPsqlLongs};

RuleRisk psql_risk(ProgramWords rest, bool fed) {
  const auto read = read_options(kPsql, rest);
  if (!read) return kChanges;
  bool commands = false;
  for (const auto& option : read->options) {
    if (option.letter == 'c' || option.name == "command") {
      commands = true;
      if (!text_reads(option.value, Dialect::Postgres)) return kChanges;
    }
    // A variable whose value runs a command where psql shows it (a prompt's backquotes).
    if ((option.letter == 'v' || option.name == "set" || option.name == "variable") &&
        option.value.find('`') != std::string_view::npos)
      return kChanges;
  }
  if (read->has('l', "list") || read->has('V', "version") || read->has('?', "help")) return kReads;
  return commands || !fed ? kReads : kChanges;
}

// ---- mysql

constexpr std::string_view kMysqlLongs[] = {"user=",
                                            "host=",
                                            "port=",
                                            "database=",
                                            "execute=",
                                            "socket=",
                                            "password?",
                                            "batch",
                                            "skip-column-names",
                                            "silent",
                                            "table",
                                            "html",
                                            "xml",
                                            "vertical",
                                            "raw",
                                            "verbose",
                                            "version",
                                            "unbuffered",
                                            "quick",
                                            "safe-updates",
                                            "i-am-a-dummy",
                                            "no-auto-rehash",
                                            "auto-rehash",
                                            "no-defaults",
                                            "protocol=",
                                            "ssl-mode=",
                                            "ssl-ca=",
                                            "ssl-cert=",
                                            "ssl-key=",
                                            "default-character-set=",
                                            "connect-timeout=",
                                            "comments",
                                            "skip-comments",
                                            "column-names",
                                            "force",
                                            "show-warnings",
                                            "line-numbers",
                                            "skip-line-numbers",
                                            "column-type-info",
                                            "help",
                                            "compress",
                                            "reconnect",
                                            "skip-reconnect",
                                            "sigint-ignore",
                                            "no-beep",
                                            "max-allowed-packet=",
                                            "net-buffer-length=",
                                            "select-limit=",
                                            "max-join-size=",
                                            "skip-pager"};
// A pager, a tee file, option files, plugins and local files to load are not listed.
constexpr OptionTable kMysql{.flags = "BNstHXErvVnqUAfc", .values = "uhPDeS", .longs = kMysqlLongs, .attached = "p"};

RuleRisk mysql_risk(ProgramWords rest, bool fed) {
  const auto read = read_options(kMysql, rest);
  if (!read) return kChanges;
  bool commands = false;
  for (const auto& option : read->options)
    if (option.letter == 'e' || option.name == "execute") {
      commands = true;
      if (!text_reads(option.value, Dialect::Mysql)) return kChanges;
    }
  if (read->has('V', "version") || read->has(0, "help")) return kReads;
  return commands || !fed ? kReads : kChanges;
}

constexpr KnownProgram kDatabaseShells[] = {
    {"sqlite3", sqlite_risk}, {"sqlite", sqlite_risk}, {"psql", psql_risk}, {"mysql", mysql_risk}};

}  // namespace

std::span<const KnownProgram> database_shells() {
  return kDatabaseShells;
}

}  // namespace korvane::assistant
