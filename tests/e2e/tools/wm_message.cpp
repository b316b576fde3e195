// Sends a top-level window the client message a window manager or a task bar
// would, so that the tests act as those do:
//   tessel_e2e_wm_message close <window id>     WM_DELETE_WINDOW, as a close box
//                                               (Xvfb alone has no manager)
//   tessel_e2e_wm_message maximize <window id>  a _NET_WM_STATE request to the
//                                               manager adding both maximised states
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kStateAdd = 1;
constexpr long kSourcePager = 2;  // a request on a user's behalf

long Named(Display* display, const char* name) {
  return static_cast<long>(XInternAtom(display, name, False));
}

}  // namespace

int main(int argc, char** argv) {
  const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  const bool maximize = argc == 3 && std::strcmp(argv[1], "maximize") == 0;
  if (!close && !maximize) {
    std::fprintf(stderr, "usage: %s close|maximize <window id>\n", argv[0]);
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
  Status sent;
  if (close) {
    event.xclient.message_type = static_cast<Atom>(Named(display, "WM_PROTOCOLS"));
    event.xclient.data.l[0] = Named(display, "WM_DELETE_WINDOW");
    event.xclient.data.l[1] = CurrentTime;
    sent = XSendEvent(display, window, False, NoEventMask, &event);
  } else {
    event.xclient.message_type = static_cast<Atom>(Named(display, "_NET_WM_STATE"));
    event.xclient.data.l[0] = kStateAdd;
    event.xclient.data.l[1] = Named(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    event.xclient.data.l[2] = Named(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    event.xclient.data.l[3] = kSourcePager;
    sent = XSendEvent(display, DefaultRootWindow(display), False,
                      SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
