// The time from starting a program to the first frame of its window that is not one flat
// colour: what a user sees as the window's content, not the bare window being mapped. The
// program starts with 10,000 saved hosts (--hosts=N to change the count) on a private Xvfb
// whose root is black; xterm and alacritty start under the same server, in turn with ours,
// round after round (--rounds=N), once without a session bus and once on a private one
// where an unlocked keyring already runs. Each round's figures are read the same way for all three:
// the window's map from the root's substructure events, then its area of the screen read
// back until some pixel differs from the others. Printed: the medians of each program's
// figures and the medians of the per-round ratios. --baseline= names another build of the
// program, started in the same rounds.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/desktop_start.h"
#include "bench/scratch.h"
#include "bench/session_bus.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::must;

int host_count = 10000;
int rounds = 7;
std::string program = "build-release/korvane";
std::string display;
pid_t xvfb_pid = -1;

const std::filesystem::path& folder() {
  return bench::scratch_folder("korvane-first-frame-bench");
}

void build_data_folder() {
  bench::build_hosts_data_folder(folder(), host_count);
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  return bench::spawn_on_display(display, args, extra_env);
}

// A black root (-br): a window that has drawn nothing yet shows one flat colour.
void start_xvfb() {
  display = bench::start_xvfb(xvfb_pid, {"-br"});
}

void end(pid_t pid) {
  bench::end_process(pid);
}

struct Start {
  double mapped = 0;   // seconds to the top-level window's map
  double content = 0;  // seconds to its first frame that is not one flat colour
};

struct Area {
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
};

// The window's area on the screen, cut to the screen; none while it cannot be read.
std::optional<Area> area_of(xcb_connection_t* c, xcb_window_t root, const xcb_screen_t& screen, xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return std::nullopt;
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  std::optional<Area> out;
  if (t) {
    const int x0 = std::max<int>(0, t->dst_x), y0 = std::max<int>(0, t->dst_y);
    const int x1 = std::min<int>(screen.width_in_pixels, t->dst_x + g->width);
    const int y1 = std::min<int>(screen.height_in_pixels, t->dst_y + g->height);
    if (x1 > x0 && y1 > y0) out = Area{int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)};
  }
  free(t);
  free(g);
  return out;
}

// Whether the screen under `a` holds more than one colour. Read from the root, so that a
// window drawn in another depth (an ARGB visual) reads the same as one in the screen's.
bool shows_content(xcb_connection_t* c, xcb_window_t root, const Area& a) {
  xcb_get_image_reply_t* img = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, a.x, a.y, a.width, a.height, 0x00ffffff), nullptr);
  if (!img) return false;
  const uint8_t* data = xcb_get_image_data(img);
  const int length = xcb_get_image_data_length(img);
  bool differs = false;
  if (length >= 4) {
    uint32_t first;
    std::memcpy(&first, data, 4);
    for (int i = 4; i + 4 <= length && !differs; i += 4) {
      uint32_t p;
      std::memcpy(&p, data + i, 4);
      differs = ((p ^ first) & 0x00ffffff) != 0;
    }
  }
  free(img);
  return differs;
}

// Why the last start showed no content, for the message that ends the bench: whether its
// window ever mapped, and whether the program had already exited (a zombie not yet reaped).
std::string last_miss;

std::string miss_reason(pid_t pid, bool mapped_any, double mapped) {
  std::string why = mapped_any ? "its window mapped at " + std::to_string(static_cast<int>(mapped * 1000)) +
                                     " ms and stayed one flat colour"
                               : "no window of it mapped";
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto name_end = line.rfind(')');
  if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z')
    why += "; it had exited";
  return why;
}

std::optional<Start> start_once(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    last_miss = "the bench could not reach its X server " + display;
    xcb_disconnect(c);
    return std::nullopt;
  }
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen.root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  // A round trip: the mask is in place before the program starts.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const auto t0 = Clock::now();
  const pid_t pid = spawn(args, env);
  std::optional<Start> out;
  if (pid > 0) {
    const auto deadline = t0 + 30s;
    // Every top-level window the program maps counts (a program may map helpers of one
    // pixel too); the first map is the figure the start-up bench reports.
    std::vector<xcb_window_t> windows;
    double mapped = 0;
    while (!out && Clock::now() < deadline) {
      if (windows.empty()) {
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, 50);
      }
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (!map->override_redirect) {
            if (windows.empty()) mapped = std::chrono::duration<double>(Clock::now() - t0).count();
            windows.push_back(map->window);
          }
        }
        free(e);
      }
      // Read back as fast as the server answers: each read is one round trip of the area.
      for (const xcb_window_t w : windows)
        if (auto a = area_of(c, root, screen, w); !out && a && shows_content(c, root, *a))
          out = Start{mapped, std::chrono::duration<double>(Clock::now() - t0).count()};
    }
    if (!out) last_miss = miss_reason(pid, !windows.empty(), mapped);
    end(pid);
  }
  xcb_disconnect(c);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Program {
  std::string name;
  std::vector<std::string> args, env;
  std::vector<double> mapped, content;
  double first = 0;  // the uncounted first start's first content, ms
};

// The programs started in one setting of the session bus.
struct Mode {
  std::string label;
  std::vector<Program> programs;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto n = bench::take_option(argc, argv, "--hosts=")) {
    host_count = std::atoi(n->c_str());
    must(host_count > 0, "--hosts must be a positive number");
  }
  if (auto n = bench::take_option(argc, argv, "--rounds=")) {
    rounds = std::atoi(n->c_str());
    must(rounds > 0, "--rounds must be a positive number");
  }
  if (auto p = bench::take_option(argc, argv, "--program=")) program = *p;
  must(std::filesystem::exists(program), "--program must name the built program");
  // Another build of the program in the same rounds, to weigh a change against.
  const auto baseline = bench::take_option(argc, argv, "--baseline=");
  must(!baseline || std::filesystem::exists(*baseline), "--baseline must name a built program");
  build_data_folder();
  // The same programs without a session bus (a bus the bench was started with is left out,
  // so the program's own reach for one is in its figure) and on a private bus with an
  // unlocked keyring already up, as in a desktop session.
  const bench::SessionBus bus(folder() / "session-bus");
  start_xvfb();
  const std::vector<std::pair<std::string, std::string>> buses{
      {"no session bus", "DBUS_SESSION_BUS_ADDRESS"},
      {"a private session bus and an unlocked keyring", bus.environment()}};
  std::vector<Mode> modes;
  for (const auto& [label, bus_env] : buses) {
    Mode m{label, {}};
    const std::vector<std::string> ours{"KORVANE_DATA_DIR=" + folder().string(), "QT_QPA_PLATFORM=xcb", bus_env};
    m.programs = {
        {"korvane", {program}, ours, {}, {}, 0},
        {"xterm", {"xterm", "-e", "/bin/sh"}, {bus_env}, {}, {}, 0},
        {"alacritty", {"alacritty", "-e", "/bin/sh"}, {bus_env}, {}, {}, 0},
    };
    std::erase_if(m.programs, [&](const Program& p) {
      if (p.name == "korvane" || bench::on_path(p.args.front())) return false;
      if (modes.empty()) std::printf("%s is not installed: left out of the rounds\n", p.name.c_str());
      return true;
    });
    if (baseline) m.programs.push_back({"baseline", {*baseline}, ours, {}, {}, 0});
    modes.push_back(std::move(m));
  }
  // One start of each first, not counted: the files they read are then in the page cache.
  // Without a bus, the first start on the display is also the one that launches a bus for
  // it (dbus-launch keeps that one for the display's life, and later starts reach it): its
  // figure is printed apart.
  for (auto& m : modes)
    for (auto& p : m.programs)
      if (auto s = start_once(p.args, p.env)) p.first = s->content * 1000;
  // Round after round, each program in each setting in turn, so that a change of the
  // machine's load falls on all of them alike.
  for (int r = 0; r < rounds; ++r) {
    for (auto& m : modes) {
      for (auto& p : m.programs) {
        auto s = start_once(p.args, p.env);
        // A run that stops leaves no X server behind to confuse the next one's display.
        if (!s) end(xvfb_pid);
        must(s.has_value(), (p.name + " showed no content within 30 s (" + m.label + "): " + last_miss).c_str());
        p.mapped.push_back(s->mapped * 1000);
        p.content.push_back(s->content * 1000);
      }
    }
  }
  for (const auto& m : modes) {
    std::printf("with %s, %d hosts:\n", m.label.c_str(), host_count);
    std::printf("  %-10s %14s %20s\n", "program", "mapped ms", "first content ms");
    for (const auto& p : m.programs)
      std::printf("  %-10s %14.1f %20.1f   (first, uncounted start: %.1f)\n", p.name.c_str(), median(p.mapped),
                  median(p.content), p.first);
    for (size_t i = 1; i < m.programs.size(); ++i) {
      std::vector<double> ratios;
      for (int r = 0; r < rounds; ++r) ratios.push_back(m.programs[0].content[r] / m.programs[i].content[r]);
      std::printf("  first content, korvane / %s: %.2fx (median of %d rounds)\n", m.programs[i].name.c_str(),
                  median(ratios), rounds);
    }
  }
  end(xvfb_pid);
  std::filesystem::remove_all(folder());
  return 0;
}
