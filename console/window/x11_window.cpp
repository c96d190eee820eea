/*
 * Asks the X server directly for the window's size and for the role of the right Alt key. Both
 * queries first get the display connection and window id that SDL holds, and answer with nothing
 * when the window is not on X11 or a request fails, so that the caller falls back to its own
 * value.
 */
#include "x11_window.hpp"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>

namespace zorvane::window {

namespace {

::Display* x11_display_of(SDL_Window* window, ::Window& x11_window) {
  SDL_SysWMinfo info;
  // SDL checks the version to know the struct's layout, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  x11_window = info.info.x11.window;
  return info.info.x11.display;
}

// The key that XKB names "RALT" is the right Alt key in every keycode set.
std::optional<KeyCode> right_alt_keycode(const XkbDescRec& keyboard) {
  for (int code = keyboard.min_key_code; code <= keyboard.max_key_code; ++code) {
    // A four-letter key name has no terminator, so the comparison is bounded.
    if (std::strncmp(keyboard.names->keys[code].name, "RALT", XkbKeyNameLength) == 0) {
      return static_cast<KeyCode>(code);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<AreaSize> x11_window_size(SDL_Window* window) {
  ::Window x11_window = 0;
  ::Display* display = x11_display_of(window, x11_window);
  XWindowAttributes attributes{};
  if (display == nullptr || XGetWindowAttributes(display, x11_window, &attributes) == 0) {
    return std::nullopt;
  }
  return AreaSize{attributes.width, attributes.height};
}

std::optional<RightAlt> x11_right_alt(SDL_Window* window) {
  ::Window x11_window = 0;
  ::Display* display = x11_display_of(window, x11_window);
  if (display == nullptr) {
    return std::nullopt;
  }
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (keyboard == nullptr) {
    return std::nullopt;
  }
  std::optional<RightAlt> role;
  XkbStateRec state{};
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success &&
      XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
    if (const std::optional<KeyCode> code = right_alt_keycode(*keyboard)) {
      // Level 0 of the group now in use: what the key gives with no modifier held.
      const KeySym first_level = XkbKeycodeToKeysym(display, *code, state.group, 0);
      const bool third_level = first_level == XK_ISO_Level3_Shift || first_level == XK_Mode_switch;
      role = third_level ? RightAlt::alt_gr : RightAlt::alt;
    }
  }
  // Frees the names along with the map, whether or not a role was found.
  XkbFreeKeyboard(keyboard, 0, True);
  return role;
}

}  // namespace zorvane::window
