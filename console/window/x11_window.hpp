#pragma once

#include <SDL.h>

#include <optional>

#include "key_translation.hpp"
#include "picture_drawing.hpp"

// What only the X server knows of the window and the keyboard, where SDL's own idea can be
// wrong. None where the window is not on X11.
namespace zorvane::window {

// The size the window really has. SDL takes the size it asked for as granted, as for full
// screen with no window manager to grant it.
std::optional<AreaSize> x11_window_size(SDL_Window* window);

// What the keyboard layout puts on the right Alt key: Alt, or the third level of the keys
// (AltGr), which SDL reports as the right Alt either way.
std::optional<RightAlt> x11_right_alt(SDL_Window* window);

}  // namespace zorvane::window
