// Test helper that acts on an X display as a window manager and a screenshot tool would:
//   x11_window_probe find PID [SECONDS]   prints the id of the mapped top-level window of process PID, waiting for it
//   x11_window_probe shot ID FILE         saves the window as a PNG and prints WIDTHxHEIGHT and its number of colours
//   x11_window_probe close ID             asks the window to close, as a window manager's close button does
//   x11_window_probe ping ID SECONDS      pings the window as a window manager does to tell a hung program; status 0
//                                         when it answers in time
//   x11_window_probe cursor               prints a digest of the cursor on show, the same for the same picture
// Qt's headers go first: Xlib defines macros (Status, Bool, None) that clash with them.
// clang-format off
#include <QImage>
#include <QSet>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::optional<unsigned long> window_pid(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> pid;
  if (count == 1 && format == 32) pid = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return pid;
}

std::optional<Window> find_window(Display* display, unsigned long pid) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        window_pid(display, children[i]) == pid) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

int find(Display* display, unsigned long pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto window = find_window(display, pid)) {
      std::printf("0x%lx\n", *window);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "x11_window_probe: no window of process %lu within %d s\n", pid, seconds);
  return 1;
}

int shot(Display* display, Window window, const char* file) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  XImage* x_image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (x_image == nullptr) return 1;
  QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(x_image, x, y);
      const QRgb rgb =
          qRgb((pixel & x_image->red_mask) >> 16, (pixel & x_image->green_mask) >> 8, pixel & x_image->blue_mask);
      image.setPixel(x, y, rgb);
      colours.insert(rgb);
    }
  }
  XDestroyImage(x_image);
  if (!image.save(QString::fromLocal8Bit(file), "PNG")) return 1;
  std::printf("%dx%d %lld\n", attributes.width, attributes.height, static_cast<long long>(colours.size()));
  return 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int ping(Display* display, Window window, int seconds) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping_atom = XInternAtom(display, "_NET_WM_PING", False);
  const Window root = DefaultRootWindow(display);
  // The answer is the same message sent back to the root window, for the clients that watch it: the window manager's
  // conventions name the substructure mask, Qt sends it with the structure mask.
  XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping_atom);
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent reply;
      XNextEvent(display, &reply);
      if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
          static_cast<Atom>(reply.xclient.data.l[0]) == ping_atom &&
          static_cast<Window>(reply.xclient.data.l[2]) == window) {
        return 0;
      }
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, 50);
  }
  std::fprintf(stderr, "x11_window_probe: window 0x%lx did not answer a ping within %d s\n", window, seconds);
  return 1;
}

int cursor(Display* display) {
  int event_base, error_base;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) return 1;
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return 1;
  // The pixels are 32-bit ARGB values held in longs.
  std::string pixels;
  for (int i = 0; i < image->width * image->height; ++i) pixels += std::to_string(image->pixels[i]) + ',';
  std::printf("%dx%d-%zx\n", image->width, image->height, std::hash<std::string_view>{}(pixels));
  XFree(image);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_window_probe: cannot open the display\n");
    return 2;
  }
  int status = 2;
  if (argc >= 3 && std::strcmp(argv[1], "find") == 0) {
    status = find(display, std::strtoul(argv[2], nullptr, 10), argc > 3 ? std::atoi(argv[3]) : 20);
  } else if (argc == 4 && std::strcmp(argv[1], "shot") == 0) {
    status = shot(display, std::strtoul(argv[2], nullptr, 0), argv[3]);
  } else if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    status = close(display, std::strtoul(argv[2], nullptr, 0));
  } else if (argc == 4 && std::strcmp(argv[1], "ping") == 0) {
    status = ping(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]));
  } else if (argc == 2 && std::strcmp(argv[1], "cursor") == 0) {
    status = cursor(display);
  } else {
    std::fprintf(stderr,
                 "usage: x11_window_probe find PID [SECONDS] | shot ID FILE | close ID | ping ID SECONDS | cursor\n");
  }
  XCloseDisplay(display);
  return status;
}
