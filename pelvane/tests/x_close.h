// Closing a top-level window the way a window manager does, for tests that run a program under Xvfb. Kept apart
// from the other tests because Xlib's macros (None, Bool, Status) collide with C++ names.
#pragma once

#include <chrono>
#include <string>

namespace pelvane {

// Waits up to `timeout` for a top-level window titled `title` on $DISPLAY and sends it the window manager's close
// request (WM_DELETE_WINDOW). False when no such window appeared.
bool request_close(const std::string& title, std::chrono::milliseconds timeout);

}  // namespace pelvane
