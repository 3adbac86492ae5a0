/*
 * Joins, resolves and splits paths as plain text, without asking a file system, so links and ".."
 * are not followed. A recurring step is to strip trailing slashes, which turns the root into an
 * empty string; the functions here then put "/" back. resolve_pane_path leaves a remote path
 * otherwise as written, while a local one is rebuilt by tidy_local.
 */
#include "explorer/pane_paths.h"

namespace korvane::explorer {

namespace {

std::string_view strip_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Stripping first makes one slash of the folder's end and the join: "/" and "etc" give "" + "/" +
// "etc". An empty folder counts as the root too.
std::string slash_joined(std::string_view folder, std::string_view name) {
  std::string out(strip_trailing_slashes(folder));
  out += '/';
  out += name;
  return out;
}

// The path rebuilt from its components: repeated separators, "." and trailing
// separators go, ".." stays as written.
std::string tidy_local(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::string out = absolute ? "/" : "";
  bool first = true;
  std::size_t i = 0;
  // Runs once more at i == size, where the part is empty; `end + 1` then passes the size and ends
  // the loop.
  while (i <= path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    // A leading "." stays in a relative path: "./x" is kept, while "/./x" becomes "/x" and "a/./b"
    // becomes "a/b".
    const bool keep = !part.empty() && (part != "." || (first && !absolute));
    if (keep) {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
      first = false;
    }
    i = end + 1;
  }
  return out;
}

std::string home_relative(std::string_view input, std::string_view home) {
  if (input == "~") return std::string(home);
  // Expects names_home to have passed: input other than "~" starts with "~/", the two characters
  // cut here.
  return slash_joined(home, input.substr(2));
}

bool names_home(std::string_view input) {
  return input == "~" || input.starts_with("~/");
}

}  // namespace

std::string join_pane_path(std::string_view folder, std::string_view name, bool remote) {
  if (!remote && name.starts_with('/')) return std::string(name);
  // Joining with a slash would turn the relative "a" into "/a", at the root.
  if (!remote && folder.empty()) return std::string(name);
  return slash_joined(folder, name);
}

std::string resolve_pane_path(std::string_view input, std::string_view current, std::string_view home, bool remote) {
  if (remote) {
    std::string out;
    if (names_home(input))
      out = home_relative(input, home);
    else if (input.starts_with('/'))
      out = std::string(input);
    else
      out = slash_joined(current, input);
    // Empty input was joined as "/srv/www/" and becomes the current folder again here. "/" is
    // stripped to nothing, hence the test below.
    out = std::string(strip_trailing_slashes(out));
    return out.empty() ? "/" : out;
  }
  std::string joined;
  if (names_home(input))
    joined = home_relative(input, home);
  else if (input.empty())
    joined = std::string(current);
  else
    joined = join_pane_path(current, input, false);
  return tidy_local(joined);
}

// Climbs from the path to its top, one component a turn, and reverses the list at the end.
// "/home/user/" yields "user", "home", then "/". Doubled slashes give no empty part, as each turn
// strips them.
std::vector<Ancestor> path_ancestors(std::string_view path, bool remote) {
  std::vector<Ancestor> out;
  if (path.empty()) return out;
  if (remote && path.find('\0') != std::string_view::npos) return out;
  std::string_view at = path;
  while (true) {
    const std::string_view stripped = strip_trailing_slashes(at);
    const auto slash = stripped.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? stripped : stripped.substr(slash + 1);
    Ancestor a;
    a.label = last.empty() ? "/" : std::string(last);
    a.path = stripped.empty() ? "/" : std::string(stripped);
    // A relative local path ends at its first component: it has no root above it.
    out.push_back(std::move(a));
    if (stripped.empty()) break;
    if (slash == std::string_view::npos) {
      if (!remote) break;
      // A relative remote path gets the root above its first component: "rel/x" lists "/", "rel",
      // "rel/x".
      at = "/";
    } else {
      at = slash == 0 ? std::string_view("/") : stripped.substr(0, slash);
    }
  }
  return {out.rbegin(), out.rend()};
}

std::string entry_remote_path(std::string_view folder, std::string_view name) {
  return slash_joined(folder, name);
}

std::string parent_path(std::string_view path) {
  if (path.empty()) return {};
  const std::string_view stripped = strip_trailing_slashes(path);
  const auto slash = stripped.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  // For "//a" what is left of the last slash is "/", nothing but slashes, so the parent is the
  // root.
  return std::string(strip_trailing_slashes(stripped.substr(0, slash)).empty() ? "/" : stripped.substr(0, slash));
}

std::size_t path_bar_first_tail(const std::vector<float>& widths, float ellipsis, float available) {
  const std::size_t n = widths.size();
  if (n < 3) return 0;
  float all = 0;
  for (float w : widths) all += w;
  if (available >= all) return 0;
  // The first and last parts are counted without a test: they stay even when they do not fit.
  float total = ellipsis + widths.front() + widths.back();
  // Adds parts from the right until one is too much. Five parts and an ellipsis of 10 each in 40:
  // 30, then 40 with part 3, then 50 with part 2, so the run starts at 3. With three parts the
  // loop does not run, and 2 is returned.
  for (std::size_t k = n - 2; k >= 2; --k) {
    total += widths[k];
    if (total > available) return k + 1;
  }
  return 2;
}

}  // namespace korvane::explorer
