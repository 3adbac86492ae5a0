// The time from starting a program to the first frame of its window that is not one flat
// colour (what a user first sees of it, not the bare window being mapped), and to the first
// frame that holds most of what the window settles on: the window the user can use. The
// program starts with 10,000 saved hosts and with none (--hosts=10000,0 to change the
// counts) on a private Xvfb whose root is black; xterm and alacritty start under the same
// server, in turn with ours, round after round (--rounds=N), once without a session bus and
// once on a private one where an unlocked keyring already runs. Each start is read the same
// way for all of them: the window's map from the root's substructure events, then its area
// of the screen read back as fast as the server answers, every different picture kept, until
// the picture has stayed still for a second. That last picture is the settled one; its drawn
// pixels are those not of its most common colour, and the usable frame is the first read
// that shows 90 % of them in place. A start whose picture never settles ends the bench.
// Printed: the medians of each program's figures and the medians of the per-round ratios.
// --baseline= names another build of the program, started in the same rounds; --pictures=
// names a folder for every counted start's pictures.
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
#include "bench/first_frame/pictures.h"
#include "bench/scratch.h"
#include "bench/session_bus.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::must;

int rounds = 7;
// The share of the settled picture's drawn pixels that makes a frame the usable one, and how
// long a picture stays still to count as settled.
constexpr double kUsableShare = 0.9;
constexpr double kStill = 1.0;
// More different pictures than this and the start is taken as never settling.
constexpr size_t kMostPictures = 64;
std::string program = "build-release/korvane";
std::string display;
pid_t xvfb_pid = -1;

const std::filesystem::path& folder() {
  return bench::scratch_folder("korvane-first-frame-bench");
}

// The data folder the program starts with for `hosts` saved hosts.
std::filesystem::path data_folder(int hosts) {
  return folder() / ("hosts-" + std::to_string(hosts));
}

void build_data_folder(int hosts) {
  std::filesystem::create_directories(data_folder(hosts));
  bench::build_hosts_data_folder(data_folder(hosts), hosts);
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
  double mapped = 0;         // seconds to the top-level window's map
  double content = 0;        // seconds to its first frame that is not one flat colour
  double usable = 0;         // seconds to its first frame holding most of the settled picture
  double content_share = 0;  // how much of the settled picture the first content held
  int pictures = 0;          // the different pictures read before it settled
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

// The screen under `a`. Read from the root, so that a window drawn in another depth (an
// ARGB visual) reads the same as one in the screen's.
std::optional<bench::Picture> read_picture(xcb_connection_t* c, xcb_window_t root, const Area& a) {
  xcb_get_image_reply_t* img = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, a.x, a.y, a.width, a.height, 0x00ffffff), nullptr);
  if (!img) return std::nullopt;
  const uint8_t* data = xcb_get_image_data(img);
  const size_t length = static_cast<size_t>(xcb_get_image_data_length(img));
  bench::Picture p{a.width, a.height, {}};
  const size_t count = size_t(a.width) * a.height;
  if (length >= count * 4) {
    p.pixels.resize(count);
    std::memcpy(p.pixels.data(), data, count * 4);
    for (uint32_t& px : p.pixels) px &= 0x00ffffff;
  }
  free(img);
  if (p.pixels.empty()) return std::nullopt;
  return p;
}

// The largest of the program's windows that can be read: a program may map helpers of one
// pixel beside its window.
std::optional<Area> main_area(xcb_connection_t* c, xcb_window_t root, const xcb_screen_t& screen,
                              const std::vector<xcb_window_t>& windows) {
  std::optional<Area> best;
  for (const xcb_window_t w : windows)
    if (auto a = area_of(c, root, screen, w);
        a && (!best || int(a->width) * a->height > int(best->width) * best->height))
      best = a;
  return best;
}

// Why the last start came to no figure, for the message that ends the bench: whether its
// window ever mapped, and whether the program had already exited (a zombie not yet reaped).
std::string last_miss;

std::string exited_note(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto name_end = line.rfind(')');
  if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z')
    return "; it had exited";
  return "";
}

std::string miss_reason(pid_t pid, bool mapped_any, double mapped, bool content, size_t pictures, bool settled) {
  std::string why;
  if (!mapped_any)
    why = "no window of it mapped";
  else if (!content)
    why = "its window mapped at " + std::to_string(static_cast<int>(mapped * 1000)) + " ms and stayed one flat colour";
  else if (settled)
    why = "its picture settled on one flat colour";
  else if (pictures > kMostPictures)
    why = "its picture kept changing (" + std::to_string(pictures) + " different pictures) and never settled";
  else
    why = "its picture never settled";
  return why + exited_note(pid);
}

// A picture is still once, for `kStill`, it stays within a few pixels of where it was (a
// blinking cursor moves no more than that).
bool nearly_same(const bench::Picture& a, const bench::Picture& b) {
  return bench::pixels_apart(a, b) <= std::max<size_t>(64, a.pixels.size() / 1000);
}

// With --pictures=FOLDER each counted start's pictures are written there as PPM files, named
// by the start and the milliseconds to each: what a figure stood for can be looked at.
std::optional<std::filesystem::path> pictures_folder;

void write_pictures(const std::string& start, const std::vector<bench::Shown>& shown) {
  for (const bench::Shown& s : shown) {
    const std::string name = start + "-" + std::to_string(static_cast<int>(s.at * 1000)) + "ms.ppm";
    std::ofstream out(*pictures_folder / name, std::ios::binary);
    out << "P6\n" << s.picture.width << " " << s.picture.height << "\n255\n";
    for (uint32_t px : s.picture.pixels) {
      const char rgb[3] = {char(px >> 16), char(px >> 8), char(px)};
      out.write(rgb, 3);
    }
  }
}

// `name` names the start in the pictures' files.
std::optional<Start> start_once(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                const std::string& name = {}) {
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
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  const pid_t pid = spawn(args, env);
  std::optional<Start> out;
  if (pid > 0) {
    const auto deadline = t0 + 30s;
    // Every top-level window the program maps counts; the first map is the figure the
    // start-up bench reports.
    std::vector<xcb_window_t> windows;
    double mapped = 0;
    // Every different picture from the first with content on, and since when the picture
    // has stayed near `still_from`.
    std::vector<bench::Shown> shown;
    std::optional<bench::Picture> still_from;
    double still_since = 0;
    bool settled = false;
    while (!settled && Clock::now() < deadline && shown.size() <= kMostPictures) {
      if (windows.empty()) {
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, 50);
      }
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (!map->override_redirect) {
            if (windows.empty()) mapped = seconds();
            windows.push_back(map->window);
          }
        }
        free(e);
      }
      // Read back as fast as the server answers: each read is one round trip of the area.
      const auto area = main_area(c, root, screen, windows);
      if (!area) continue;
      auto picture = read_picture(c, root, *area);
      if (!picture) continue;
      const double at = seconds();
      if (shown.empty() && !bench::holds_content(*picture)) continue;
      if (!shown.empty() && shown.back().picture.pixels == picture->pixels &&
          shown.back().picture.same_size(*picture)) {
        settled = at - still_since >= kStill;
        continue;
      }
      if (!still_from || !nearly_same(*still_from, *picture)) {
        still_from = *picture;
        still_since = at;
      }
      settled = at - still_since >= kStill;
      shown.push_back({at, std::move(*picture)});
    }
    if (pictures_folder && !name.empty()) write_pictures(name, shown);
    const std::optional<double> usable = settled ? bench::usable_at(shown, kUsableShare) : std::nullopt;
    if (usable) {
      const bench::DrawnPixels drawn(shown.back().picture);
      out = Start{mapped, shown.front().at, *usable, drawn.share_in(shown.front().picture), int(shown.size())};
    } else {
      last_miss = miss_reason(pid, !windows.empty(), mapped, !shown.empty(), shown.size(), settled);
    }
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
  int hosts = -1;         // the saved hosts of a build of ours; -1 for a peer
  bool baseline = false;  // the other build of ours that --baseline= names
  std::vector<double> mapped, content, usable, content_share, pictures;
  double first = 0;  // the uncounted first start's first content, ms
};

// The programs started in one setting of the session bus.
struct Mode {
  std::string label;
  std::vector<Program> programs;
};

// The medians of the per-round ratios of `a`'s figures to `b`'s.
double ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) ratios.push_back(a[r] / b[r]);
  return median(ratios);
}

void print_mode(const Mode& m) {
  std::printf("with %s:\n", m.label.c_str());
  std::printf("  %-24s %10s %18s %12s %16s %9s\n", "program", "mapped ms", "first content ms", "usable ms",
              "first content %", "pictures");
  for (const auto& p : m.programs)
    std::printf("  %-24s %10.1f %18.1f %12.1f %16.0f %9.0f   (first, uncounted start: %.1f)\n", p.name.c_str(),
                median(p.mapped), median(p.content), median(p.usable), median(p.content_share) * 100,
                median(p.pictures), p.first);
  for (const auto& a : m.programs)
    for (const auto& b : m.programs) {
      // Each build of ours against each peer, and the program against the baseline.
      const bool to_peer = a.hosts >= 0 && b.hosts < 0;
      const bool to_baseline = a.hosts >= 0 && !a.baseline && b.baseline && a.hosts == b.hosts;
      if (to_peer || to_baseline)
        std::printf("  %s / %s: first content %.2fx, usable %.2fx (medians of %d rounds)\n", a.name.c_str(),
                    b.name.c_str(), ratio(a.content, b.content), ratio(a.usable, b.usable), rounds);
    }
}

// "10000,0": the host counts of the data folders the program starts with, one after another.
std::vector<int> parse_host_counts(const std::string& list) {
  std::vector<int> counts;
  size_t from = 0;
  while (from <= list.size()) {
    const size_t comma = std::min(list.find(',', from), list.size());
    const std::string item = list.substr(from, comma - from);
    must(!item.empty() && item.find_first_not_of("0123456789") == std::string::npos,
         "--hosts must be a list of counts, such as 10000,0");
    counts.push_back(std::atoi(item.c_str()));
    from = comma + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> host_counts{10000, 0};
  if (auto n = bench::take_option(argc, argv, "--hosts=")) host_counts = parse_host_counts(*n);
  if (auto n = bench::take_option(argc, argv, "--rounds=")) {
    rounds = std::atoi(n->c_str());
    must(rounds > 0, "--rounds must be a positive number");
  }
  if (auto p = bench::take_option(argc, argv, "--program=")) program = *p;
  must(std::filesystem::exists(program), "--program must name the built program");
  if (auto f = bench::take_option(argc, argv, "--pictures=")) {
    pictures_folder = *f;
    std::filesystem::create_directories(*pictures_folder);
  }
  // Another build of the program in the same rounds, to weigh a change against.
  const auto baseline = bench::take_option(argc, argv, "--baseline=");
  must(!baseline || std::filesystem::exists(*baseline), "--baseline must name a built program");
  for (const int hosts : host_counts) build_data_folder(hosts);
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
    const auto ours = [&](const std::string& name, const std::string& binary, int hosts) {
      const std::vector<std::string> env{"KORVANE_DATA_DIR=" + data_folder(hosts).string(), "QT_QPA_PLATFORM=xcb",
                                         bus_env};
      Program p{name + ", " + std::to_string(hosts) + " hosts", {binary}, env};
      p.hosts = hosts;
      p.baseline = name == "baseline";
      return p;
    };
    for (const int hosts : host_counts) m.programs.push_back(ours("korvane", program, hosts));
    for (const std::string peer : {"xterm", "alacritty"}) {
      if (bench::on_path(peer))
        m.programs.push_back({peer, {peer, "-e", "/bin/sh"}, {bus_env}});
      else if (modes.empty())
        std::printf("%s is not installed: left out of the rounds\n", peer.c_str());
    }
    if (baseline)
      for (const int hosts : host_counts) m.programs.push_back(ours("baseline", *baseline, hosts));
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
    for (size_t mi = 0; mi < modes.size(); ++mi) {
      Mode& m = modes[mi];
      for (auto& p : m.programs) {
        std::string start = p.name + "-bus" + std::to_string(mi) + "-round" + std::to_string(r);
        std::replace_if(
            start.begin(), start.end(), [](char ch) { return ch == ' ' || ch == ','; }, '_');
        auto s = start_once(p.args, p.env, start);
        // A run that stops leaves no X server behind to confuse the next one's display.
        if (!s) end(xvfb_pid);
        must(s.has_value(),
             (p.name + " came to no settled picture within 30 s (" + m.label + "): " + last_miss).c_str());
        p.mapped.push_back(s->mapped * 1000);
        p.content.push_back(s->content * 1000);
        p.usable.push_back(s->usable * 1000);
        p.content_share.push_back(s->content_share);
        p.pictures.push_back(s->pictures);
      }
    }
  }
  std::printf(
      "mapped: the window's map; first content: its first frame not of one colour; usable: its first\n"
      "frame holding %.0f %% of the picture it settles on (still for %.1f s); first content %%: the share\n"
      "of that picture the first content held.\n",
      kUsableShare * 100, kStill);
  for (const auto& m : modes) print_mode(m);
  end(xvfb_pid);
  std::filesystem::remove_all(folder());
  return 0;
}
