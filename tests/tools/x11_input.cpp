// Drives an X11 window as a person and a window manager would, for the window tests: finds it by
// its title, reads its size, moves the pointer, presses buttons and keys through the XTEST
// extension (the input a real device gives), and asks the window to close with the message a
// window manager sends when its close button is pressed (WM_DELETE_WINDOW).
//
//   x11_input find TITLE            the id of the mapped top-level window of that title
//   x11_input size WINDOW           its size as WxH
//   x11_input move WINDOW X Y       the pointer to X,Y inside it (WINDOW "root": the screen)
//   x11_input click BUTTON          a press and a release where the pointer is
//   x11_input key NAME              a key (an X keysym name: Escape, s, ...) pressed and released
//   x11_input close WINDOW          the window manager's close request
// Exits 0 when done, 1 when the window is not there or the display cannot be opened, 2 on bad
// arguments.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Window Parse(const char* text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 0);
  return *end == '\0' ? id : 0;
}

// Searches the tree below `parent` for a mapped window named `title`.
Window Find(Display* display, Window parent, const char* title) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) found = Find(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_input: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  int status = 0;
  if (command == "find" && argc == 3) {
    const Window window = Find(display, root, argv[2]);
    if (window) std::printf("%lu\n", window);
    status = window ? 0 : 1;
  } else if (command == "size" && argc == 3) {
    XWindowAttributes attributes;
    status = XGetWindowAttributes(display, Parse(argv[2]), &attributes) ? 0 : 1;
    if (status == 0) std::printf("%dx%d\n", attributes.width, attributes.height);
  } else if (command == "move" && argc == 5) {
    int x = 0, y = 0;
    Window child = 0;
    const Window window = std::strcmp(argv[2], "root") == 0 ? root : Parse(argv[2]);
    if (!XTranslateCoordinates(display, window, root, std::atoi(argv[3]),
                               std::atoi(argv[4]), &x, &y, &child)) {
      status = 1;
    } else {
      XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    }
  } else if (command == "click" && argc == 3) {
    const unsigned int button = static_cast<unsigned int>(std::atoi(argv[2]));
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  } else if (command == "key" && argc == 3) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    if (code == 0) {
      status = 2;
    } else {
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
  } else if (command == "close" && argc == 3) {
    const Window window = Parse(argv[2]);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    status = XSendEvent(display, window, False, NoEventMask, &event) ? 0 : 1;
  } else {
    std::fprintf(stderr, "usage: x11_input find TITLE | size WINDOW | move WINDOW X Y | "
                         "click BUTTON | key NAME | close WINDOW\n");
    status = 2;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
