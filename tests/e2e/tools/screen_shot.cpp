// tessel_e2e_shot <out> [x y w h]: the screen (or that part of it) as a binary
// PPM, written to <out> ("-" for standard output; a file appears whole, by a
// rename). One XGetImage: ImageMagick's import reads pixel by pixel and took
// a second of a busy machine's time per shot, which the waits of the tests
// take many of.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: %s <out> [x y w h]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  const int screen = DefaultScreen(display);
  int x = 0, y = 0;
  int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    width = std::atoi(argv[4]);
    height = std::atoi(argv[5]);
  }
  // Only what is on the screen, as a crop of a whole shot would have it.
  const int right = std::min(x + width, DisplayWidth(display, screen));
  const int bottom = std::min(y + height, DisplayHeight(display, screen));
  x = std::max(x, 0);
  y = std::max(y, 0);
  width = right - x;
  height = bottom - y;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "%s: the area is off the screen\n", argv[0]);
    return 2;
  }
  XImage* image =
      XGetImage(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "%s: no image of %dx%d+%d+%d\n", argv[0], width, height, x, y);
    return 1;
  }
  const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  std::size_t at = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      unsigned long pixel;
      if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        const auto* p = reinterpret_cast<const unsigned char*>(image->data) +
                        row * image->bytes_per_line + column * 4;
        pixel = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
      } else {
        pixel = XGetPixel(image, column, row);
      }
      rgb[at++] = red(pixel);
      rgb[at++] = green(pixel);
      rgb[at++] = blue(pixel);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);

  const std::string out = argv[1];
  const std::string part = out == "-" ? out : out + ".part";
  std::FILE* file = out == "-" ? stdout : std::fopen(part.c_str(), "wb");
  if (file == nullptr) {
    std::perror(part.c_str());
    return 1;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  if ((out == "-" ? std::fflush(file) : std::fclose(file)) != 0 || !written) {
    std::perror(part.c_str());
    return 1;
  }
  if (out != "-" && std::rename(part.c_str(), out.c_str()) != 0) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
