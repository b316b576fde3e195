// tessel_e2e_shot <out> [x y w h]: the screen (or that part of it) as a binary
// PPM, written to <out> ("-" for standard output; a file appears whole, by a
// rename). One XGetImage: ImageMagick's import reads pixel by pixel and took
// a second of a busy machine's time per shot, which the waits of the tests
// take many of.
//
// tessel_e2e_shot --series <dir> <until> <window> <tw> <th> <x> <y> <w> <h>:
// shots of a part of a window, every 0.2 s until <until> (nanoseconds since
// the epoch, as `date +%s%N`) or until the window is gone, each named
// NNNNNN-at-X,Y.ppm in <dir> after its place on the screen. The part is given
// in the window's template units (tw x th of them across the window), mapped
// to pixels by the window's size at each shot, as the tests' e2e_rect maps
// it. One process for a whole wait: a shell loop started several processes
// a shot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// One colour channel of a pixel, from its mask, as 0..255.
struct Channel {
  explicit Channel(unsigned long mask) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    top = mask >> shift;
  }
  unsigned char operator()(unsigned long pixel) const {
    return top == 0 ? 0 : static_cast<unsigned char>(((pixel >> shift) & top) * 255 / top);
  }
  int shift = 0;
  unsigned long top = 0;
};

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Shot {
  Area area;
  std::vector<unsigned char> rgb;
};

bool g_xError = false;
int NoteXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}

// Only what is on the screen, as a crop of a whole shot would have it.
std::optional<Area> OnScreen(Display* display, Area a) {
  const int screen = DefaultScreen(display);
  const int right = std::min(a.x + a.width, DisplayWidth(display, screen));
  const int bottom = std::min(a.y + a.height, DisplayHeight(display, screen));
  a.x = std::max(a.x, 0);
  a.y = std::max(a.y, 0);
  a.width = right - a.x;
  a.height = bottom - a.y;
  if (a.width <= 0 || a.height <= 0) return std::nullopt;
  return a;
}

std::optional<Shot> Grab(Display* display, const Area& area) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  Shot shot{area,
            std::vector<unsigned char>(static_cast<std::size_t>(area.width) * area.height * 3)};
  std::size_t at = 0;
  for (int row = 0; row < area.height; ++row) {
    for (int column = 0; column < area.width; ++column) {
      unsigned long pixel;
      if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        const auto* p = reinterpret_cast<const unsigned char*>(image->data) +
                        row * image->bytes_per_line + column * 4;
        pixel = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
      } else {
        pixel = XGetPixel(image, column, row);
      }
      shot.rgb[at++] = red(pixel);
      shot.rgb[at++] = green(pixel);
      shot.rgb[at++] = blue(pixel);
    }
  }
  XDestroyImage(image);
  return shot;
}

bool Write(const std::string& out, const Shot& shot) {
  const std::string part = out == "-" ? out : out + ".part";
  std::FILE* file = out == "-" ? stdout : std::fopen(part.c_str(), "wb");
  if (file == nullptr) {
    std::perror(part.c_str());
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", shot.area.width, shot.area.height);
  const bool written = std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), file) == shot.rgb.size();
  if ((out == "-" ? std::fflush(file) : std::fclose(file)) != 0 || !written) {
    std::perror(part.c_str());
    return false;
  }
  if (out != "-" && std::rename(part.c_str(), out.c_str()) != 0) {
    std::perror(out.c_str());
    return false;
  }
  return true;
}

// The window's place and size on the screen, as xwininfo gives them
// ("Absolute upper-left", "Width", "Height"); nothing once it is gone.
std::optional<Area> WindowArea(Display* display, Window window) {
  Window root, child;
  int x, y, rx, ry;
  unsigned width, height, border, depth;
  g_xError = false;
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) || g_xError)
    return std::nullopt;
  const int b = static_cast<int>(border);
  if (!XTranslateCoordinates(display, window, root, -b, -b, &rx, &ry, &child) || g_xError)
    return std::nullopt;
  return Area{rx, ry, static_cast<int>(width), static_cast<int>(height)};
}

int Series(Display* display, char** argv) {
  const std::string dir = argv[2];
  const long long until = std::atoll(argv[3]);
  const auto window = static_cast<Window>(std::strtoul(argv[4], nullptr, 0));
  int unit[6];
  for (int i = 0; i < 6; ++i) unit[i] = std::atoi(argv[5 + i]);
  const int tw = unit[0], th = unit[1];
  if (tw <= 0 || th <= 0) {
    std::fprintf(stderr, "%s: the template's size must be positive\n", argv[0]);
    return 2;
  }
  XSetErrorHandler(NoteXError);
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  for (int n = 1; now() < until; ++n) {
    const std::optional<Area> w = WindowArea(display, window);
    if (!w) return 0;  // the window is gone: nothing more to see
    const Area wanted{w->x + unit[2] * w->width / tw, w->y + unit[3] * w->height / th,
                      unit[4] * w->width / tw, unit[5] * w->height / th};
    if (const std::optional<Area> area = OnScreen(display, wanted)) {
      if (const std::optional<Shot> shot = Grab(display, *area)) {
        char name[64];
        std::snprintf(name, sizeof name, "/%06d-at-%d,%d.ppm", n, wanted.x, wanted.y);
        if (!Write(dir + name, *shot)) return 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool series = argc == 11 && std::string(argv[1]) == "--series";
  if (argc != 2 && argc != 6 && !series) {
    std::fprintf(stderr,
                 "usage: %s <out> [x y w h]\n"
                 "       %s --series <dir> <until> <window> <tw> <th> <x> <y> <w> <h>\n",
                 argv[0], argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  int status = 0;
  if (series) {
    status = Series(display, argv);
  } else {
    const int screen = DefaultScreen(display);
    Area wanted{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    if (argc == 6)
      wanted = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    const std::optional<Area> area = OnScreen(display, wanted);
    const std::optional<Shot> shot = area ? Grab(display, *area) : std::nullopt;
    if (!area) {
      std::fprintf(stderr, "%s: the area is off the screen\n", argv[0]);
      status = 2;
    } else if (!shot) {
      std::fprintf(stderr, "%s: no image of %dx%d+%d+%d\n", argv[0], area->width, area->height,
                   area->x, area->y);
      status = 1;
    } else if (!Write(argv[1], *shot)) {
      status = 1;
    }
  }
  XCloseDisplay(display);
  return status;
}
