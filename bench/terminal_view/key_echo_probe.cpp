// Key-to-echo latency of a terminal window under X: sends "a" with XTEST to the window
// named TITLE (a terminal running cat) and polls the window's top-left corner until its
// pixels change, then erases the letter with BackSpace and waits for the corner to settle.
// Prints "<label> median <ms> ms, p90 <ms> ms (<n> keys)".
//   key_echo_probe TITLE LABEL [KEYS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Window find_window(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, children[i], title);
  if (children) XFree(children);
  return found;
}

// The corner where the first cell of the screen lies in every terminal.
std::vector<unsigned long> corner(Display* d, Window w) {
  XImage* image = XGetImage(d, w, 0, 0, 64, 48, AllPlanes, ZPixmap);
  std::vector<unsigned long> px;
  if (!image) return px;
  px.reserve(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) px.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return px;
}

bool wait_change(Display* d, Window w, const std::vector<unsigned long>& from, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end)
    if (corner(d, w) != from) return true;
  return false;
}

void tap(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TITLE LABEL [KEYS]\n", argv[0]);
    return 2;
  }
  const int keys = argc > 3 ? std::atoi(argv[3]) : 200;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::fprintf(stderr, "no display\n"), 1;
  // A starting program may map a window and replace it: look until one stays viewable.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window w = 0;
  for (int i = 0; i < 200; ++i) {
    w = find_window(d, DefaultRootWindow(d), argv[1]);
    XWindowAttributes attributes{};
    if (w && XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) break;
    w = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!w) return std::fprintf(stderr, "no window %s\n", argv[1]), 1;
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the program and its shell are up

  std::vector<double> ms;
  for (int i = 0; i < keys + 5; ++i) {
    const auto before = corner(d, w);
    const auto t0 = Clock::now();
    tap(d, XK_a);
    if (!wait_change(d, w, before, std::chrono::seconds(2))) {
      std::fprintf(stderr, "%s: no echo for key %d\n", argv[2], i);
      continue;
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (i >= 5) ms.push_back(took);  // the first keys warm caches up
    const auto echoed = corner(d, w);
    tap(d, XK_BackSpace);
    wait_change(d, w, echoed, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the cursor settles
  }
  if (ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  std::printf("%s median %.2f ms, p90 %.2f ms (%zu keys)\n", argv[2], ms[ms.size() / 2], ms[ms.size() * 9 / 10],
              ms.size());
  XCloseDisplay(d);
  return 0;
}
