/*
 * Maps a path to a language name by splitting it into lower-cased components, the file name first,
 * and trying rules from the most specific to the least: whole name, nginx folders, then the last
 * extension. A name that no rule matches gives "text". The returned views point at string
 * literals, so they stay valid after the local components are gone.
 */
#include "shared/syntax/file_language.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace korvane::syntax {
namespace {

// Only A to Z change; other bytes, such as those of UTF-8 letters, stay as they are, whatever the
// locale.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The path's components, last (the file name) first; empty ones dropped except the name.
std::vector<std::string> components_nearest_first(std::string_view path) {
  // "/etc/nginx/" gives "", "nginx", "etc": the empty name after the last slash is kept, so the
  // first entry is the file name even when there is none.
  std::vector<std::string> parts;
  std::size_t end = path.size();
  while (true) {
    std::size_t start = end;
    while (start > 0 && !is_separator(path[start - 1])) --start;
    if (!parts.empty() && start == end) {
      // An empty folder name ("//"): nothing to match.
    } else {
      parts.push_back(lower_ascii(path.substr(start, end - start)));
    }
    // Checked before stepping over the separator, since start - 1 would wrap around at 0.
    if (start == 0) break;
    end = start - 1;
  }
  return parts;
}

using Names = std::pair<std::string_view, std::string_view>;

// Keys are compared with a lower-cased name, so they must be written in lower case or they never
// match.
constexpr std::array kWholeNames = {
    Names{".bashrc", "bash"},       Names{".profile", "bash"},      Names{".zprofile", "bash"},
    Names{".zshrc", "bash"},        Names{".envrc", "bash"},        Names{".bash_logout", "bash"},
    Names{".bash_profile", "bash"}, Names{".bash_aliases", "bash"}, Names{"pipfile", "toml"},
    Names{"cargo.lock", "toml"},    Names{"makefile", "make"},      Names{"gnumakefile", "make"},
    Names{"nginx.conf", "nginx"},   Names{".gitconfig", "ini"},     Names{".editorconfig", "ini"},
};

// Lower case here too, and without the dot, which is cut off before the lookup.
constexpr std::array kExtensions = {
    Names{"sh", "bash"},
    Names{"bash", "bash"},
    Names{"zsh", "bash"},
    Names{"ksh", "bash"},
    Names{"env", "bash"},
    Names{"py", "python"},
    Names{"pyi", "python"},
    Names{"pyw", "python"},
    Names{"js", "javascript"},
    Names{"mjs", "javascript"},
    Names{"cjs", "javascript"},
    Names{"jsx", "javascript"},
    Names{"md", "markdown"},
    Names{"markdown", "markdown"},
    Names{"go", "go"},
    Names{"mk", "make"},
    Names{"mak", "make"},
    Names{"yml", "yaml"},
    Names{"yaml", "yaml"},
    Names{"toml", "toml"},
    Names{"json", "json"},
    Names{"jsonc", "json"},
    Names{"htm", "html"},
    Names{"html", "html"},
    Names{"css", "css"},
    Names{"scss", "css"},
    Names{"sql", "sql"},
    Names{"php", "php"},
    Names{"phtml", "php"},
    Names{"lua", "lua"},
    Names{"diff", "diff"},
    Names{"patch", "diff"},
    Names{"xml", "xml"},
    Names{"xsd", "xml"},
    Names{"xsl", "xml"},
    Names{"svg", "xml"},
    Names{"xslt", "xml"},
    Names{"wsdl", "xml"},
    Names{"ini", "ini"},
    Names{"cfg", "ini"},
    Names{"cnf", "ini"},
    Names{"repo", "ini"},
    Names{"path", "ini"},
    Names{"swap", "ini"},
    Names{"timer", "ini"},
    Names{"mount", "ini"},
    Names{"slice", "ini"},
    Names{"socket", "ini"},
    Names{"target", "ini"},
    Names{"desktop", "ini"},
    Names{"service", "ini"},
    Names{"automount", "ini"},
    Names{"properties", "properties"},
};

// An empty result means no match, so a table entry must not have an empty language.
std::string_view lookup(const auto& table, std::string_view key) {
  for (const auto& [name, language] : table) {
    if (name == key) return language;
  }
  return {};
}

// The name or its direct parent must look like a configuration, and some folder at whatever depth
// must start with "nginx". So /opt/nginx-1.25/conf/x.conf matches, while
// /srv/sites-enabled/default has no such folder and does not.
bool is_nginx_config(const std::vector<std::string>& parts) {
  if (parts.size() < 2) return false;
  const std::string& name = parts[0];
  const std::string& parent = parts[1];
  const bool config_like = parent == "sites-enabled" || parent == "sites-available" || name.ends_with(".conf");
  if (!config_like) return false;
  return std::any_of(parts.begin() + 1, parts.end(),
                     [](const std::string& folder) { return folder.size() >= 5 && folder.starts_with("nginx"); });
}

}  // namespace

std::string_view language_of_file_name(std::string_view path) {
  const std::vector<std::string> parts = components_nearest_first(path);
  const std::string& name = parts.front();
  if (name.empty()) return "text";
  if (const auto whole = lookup(kWholeNames, name); !whole.empty()) return whole;
  // Comes before the extension so that a site file such as /etc/nginx/sites-enabled/site.php is
  // nginx and not php.
  if (is_nginx_config(parts)) return "nginx";
  // The last dot counts: "archive.tar.gz" looks up "gz", ".env" looks up "env", and "name." looks
  // up an empty key that no entry has.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "text";
  const auto by_extension = lookup(kExtensions, std::string_view(name).substr(dot + 1));
  return by_extension.empty() ? "text" : by_extension;
}

}  // namespace korvane::syntax
