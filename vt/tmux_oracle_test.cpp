// The same byte streams go to the engine and to a detached tmux pane of the same size; the screens,
// the cursor and the cells' colours and marks must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "vt/testing/test_terminal.h"

namespace korvane::vt {
namespace {

namespace ts = korvane::testsupport;

std::string fixture_path(const std::string& name) {
  const char* src = std::getenv("KORVANE_SOURCE_DIR");
  return std::string(src ? src : ".") + "/vt/testdata/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

class Tmux {
 public:
  Tmux() : dir_("korvane-vt-tmux") { sock_ = (dir_.path() / "sock").string(); }
  ~Tmux() { ts::run({"tmux", "-S", sock_, "kill-server"}, std::chrono::seconds(10), env()); }

  ts::RunResult cmd(std::vector<std::string> args) {
    std::vector<std::string> argv{"tmux", "-u", "-S", sock_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ts::run(argv, std::chrono::seconds(30), env());
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  static std::vector<std::string> env() { return {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TERM=xterm-256color"}; }
  ts::TempDir dir_;
  std::string sock_;
};

struct Size {
  int cols;
  int rows;
};

struct Fixture {
  const char* name;  // file, or stem of the parts "<name>.1.vt", "<name>.2.vt", ...
  Size size;
  std::vector<Size> resizes;  // applied between the parts
  // tmux also keeps the rows that scroll off the top of a scroll region that starts below the top
  // of the screen, and a screen that is cleared whole; we keep only rows that leave the screen
  // itself, as xterm does.
  bool compare_scrollback = true;
};

class TmuxOracle : public ::testing::TestWithParam<Fixture> {
 protected:
  static void SetUpTestSuite() {
    tmux_ = new Tmux();
    // A session that lives as long as the suite: the server would exit with its last session, and a
    // new session asked for meanwhile would fail.
    tmux_->cmd({"new-session", "-d", "-s", "keep", "-x", "20", "-y", "5", "sh", "-c", "exec sleep 600"});
  }
  static void TearDownTestSuite() {
    delete tmux_;
    tmux_ = nullptr;
  }
  static Tmux* tmux_;
};
Tmux* TmuxOracle::tmux_ = nullptr;

// Compares the cells that show a character: colours and style marks as tmux gives them back.
void compare_attributes(const testing::Vt& ours, const std::string& tmux_escaped, const std::string& label) {
  testing::Vt theirs(ours.term.columns(), ours.term.screen_lines());
  std::string bytes;
  auto lines = split_lines(tmux_escaped);
  for (size_t i = 0; i < lines.size(); ++i) {
    // tmux carries the rendition over from one row to the next.
    bytes += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  }
  theirs.feed(bytes);
  int reported = 0;
  for (int l = 0; l < ours.term.screen_lines(); ++l) {
    for (int c = 0; c < ours.term.columns(); ++c) {
      const Cell& a = ours.term.cell({l, c});
      const Cell& b = theirs.term.cell({l, c});
      if (a.ch == U' ' || a.ch == U'\t' || (a.flags & flags::kSpacers)) continue;
      constexpr uint16_t kCompared = flags::kBold | flags::kDim | flags::kItalic | flags::kUnderline | flags::kInverse |
                                     flags::kHidden | flags::kStrikeout;
      bool same = a.fg == b.fg && a.bg == b.bg && (a.flags & kCompared) == (b.flags & kCompared);
      if (!same && reported++ < 5) {
        ADD_FAILURE() << label << ": cell " << l << "," << c << " fg " << a.fg.bits() << "/" << b.fg.bits() << " bg "
                      << a.bg.bits() << "/" << b.bg.bits() << " flags " << a.flags << "/" << b.flags;
      }
    }
  }
}

TEST_P(TmuxOracle, SameScreenAsTmux) {
  const Fixture& f = GetParam();
  std::vector<std::string> parts;
  if (f.resizes.empty()) {
    parts.push_back(fixture_path(std::string(f.name) + ".vt"));
  } else {
    for (size_t i = 0; i <= f.resizes.size(); ++i)
      parts.push_back(fixture_path(f.name + ("." + std::to_string(i + 1)) + ".vt"));
  }
  // The pane writes each part raw (no output processing), then signals and waits for the go-ahead.
  std::string script = "stty -opost -echo; ";
  for (size_t i = 0; i < parts.size(); ++i) {
    script += "cat '" + parts[i] + "'; tmux wait-for -S " + f.name + "-s" + std::to_string(i) + "; ";
    if (i + 1 < parts.size()) script += "tmux wait-for " + std::string(f.name) + "-g" + std::to_string(i) + "; ";
  }
  script += "exec sleep 600";
  Tmux& t = *tmux_;
  auto r = t.cmd({"new-session", "-d", "-s", f.name, "-x", std::to_string(f.size.cols), "-y",
                  std::to_string(f.size.rows), "sh", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  t.cmd({"set-option", "-t", f.name, "status", "off"});

  testing::Vt vt(f.size.cols, f.size.rows);
  Size size = f.size;
  for (size_t i = 0; i < parts.size(); ++i) {
    ASSERT_EQ(t.cmd({"wait-for", std::string(f.name) + "-s" + std::to_string(i)}).exit_code, 0);
    vt.feed(read_file(parts[i]));
    if (i + 1 < parts.size()) {
      size = f.resizes[i];
      auto rr =
          t.cmd({"resize-window", "-t", f.name, "-x", std::to_string(size.cols), "-y", std::to_string(size.rows)});
      ASSERT_EQ(rr.exit_code, 0) << rr.output;
      vt.term.resize(size.cols, size.rows);
      t.cmd({"wait-for", "-S", std::string(f.name) + "-g" + std::to_string(i)});
    }
  }
  auto text = t.cmd({"capture-pane", "-p", "-t", f.name});
  ASSERT_EQ(text.exit_code, 0) << text.output;
  auto rows = split_lines(text.output);
  rows.resize(size_t(size.rows));
  for (int l = 0; l < size.rows; ++l) {
    std::string theirs = rows[size_t(l)];
    while (!theirs.empty() && theirs.back() == ' ') theirs.pop_back();
    EXPECT_EQ(vt.row(l), theirs) << f.name << " row " << l;
  }
  // The scrollback too, re-wrapped after the resizes the same way.
  auto hist = t.cmd({"display-message", "-p", "-t", f.name, "#{history_size}"});
  int history = std::atoi(hist.output.c_str());
  if (f.compare_scrollback) {
    EXPECT_EQ(vt.term.history_size(), history) << f.name;
  }
  if (f.compare_scrollback && history > 0 && vt.term.history_size() == history) {
    auto old = t.cmd({"capture-pane", "-p", "-t", f.name, "-S", std::to_string(-history), "-E", "-1"});
    auto old_rows = split_lines(old.output);
    old_rows.resize(size_t(history));
    for (int l = -history; l < 0; ++l) {
      std::string theirs = old_rows[size_t(l + history)];
      while (!theirs.empty() && theirs.back() == ' ') theirs.pop_back();
      EXPECT_EQ(vt.row(l), theirs) << f.name << " scrollback row " << l;
    }
  }
  auto cursor = t.cmd({"display-message", "-p", "-t", f.name, "#{cursor_x} #{cursor_y}"});
  int cx = -1;
  int cy = -1;
  std::istringstream(cursor.output) >> cx >> cy;
  EXPECT_EQ(vt.term.cursor().point.column, std::min(cx, size.cols - 1)) << f.name;
  EXPECT_EQ(vt.term.cursor().point.line, cy) << f.name;

  auto escaped = t.cmd({"capture-pane", "-p", "-e", "-t", f.name});
  compare_attributes(vt, escaped.output, f.name);
  t.cmd({"kill-session", "-t", f.name});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TmuxOracle,
                         ::testing::Values(Fixture{"editor", {80, 24}, {}}, Fixture{"pager", {80, 24}, {}},
                                           Fixture{"monitor", {80, 24}, {}}, Fixture{"graph", {80, 24}, {}},
                                           Fixture{"wrapped", {40, 10}, {}}, Fixture{"wide", {40, 10}, {}},
                                           Fixture{"controls", {80, 24}, {}, false},
                                           Fixture{"screens", {80, 24}, {}, false},
                                           Fixture{"resize", {80, 24}, {{60, 20}, {100, 30}}},
                                           Fixture{"wideresize", {40, 12}, {{25, 12}, {51, 9}}}),
                         [](const ::testing::TestParamInfo<Fixture>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace korvane::vt
