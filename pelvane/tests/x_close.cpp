/*
 * Polls the X server until a child of the root window has the wanted title, then sends that window
 * a close message over a connection opened for this one call.
 */
#include "pelvane/tests/x_close.h"

#include <X11/Xlib.h>

#include <memory>
#include <thread>

namespace pelvane {

namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// Without a window manager, Tk's top-level wrapper windows are children of the root window and carry the title.
::Window find_top_level(Display* display, const std::string& title) {
  ::Window root_return, parent_return, found = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count) == 0) return 0;
  // Stops at the first match, so among windows sharing a title the lowest in stacking order is
  // chosen.
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool request_close(const std::string& title, std::chrono::milliseconds timeout) {
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ::Window window = 0;
  while ((window = find_top_level(display.get(), title)) == 0) {
    // Checked only after a failed search, so even a zero timeout gets one look.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  // Format 32 selects the data.l array, whose elements are longs even where long has 64 bits.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers to the client that created the window.
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  return true;
}

}  // namespace pelvane
