// Asks the window manager for something about a window, as a pager or a
// task bar does: a client message to the root window, which the manager
// carries out or refuses. Usage: tessel_e2e_wm_request <close|maximize> <window id>
//   close:    _NET_CLOSE_WINDOW (the manager then sends the window its close
//             request, as for a click on the close box)
//   maximize: _NET_WM_STATE, add both maximised states
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kStateAdd = 1;
constexpr long kSourcePager = 2;  // a request on a user's behalf

}  // namespace

int main(int argc, char** argv) {
  const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  const bool maximize = argc == 3 && std::strcmp(argv[1], "maximize") == 0;
  if (!close && !maximize) {
    std::fprintf(stderr, "usage: %s <close|maximize> <window id>\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 32;
  if (close) {
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = kSourcePager;
  } else {
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.data.l[0] = kStateAdd;
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = kSourcePager;
  }
  const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
