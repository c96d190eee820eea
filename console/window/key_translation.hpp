#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "../keys.hpp"

// The window's key events as the PC's key-downs: every key going down, auto-repeat included, is
// a key-down, carrying the PC's character and scan codes where the PC makes an event for it.
namespace zorvane::window {

struct WindowInput {
  enum class Kind : std::uint8_t {
    key_down,
    toggle_full_screen,  // Alt+Enter, which the console never sees
  };
  Kind kind = Kind::key_down;
  KeyDown key_down;
};

// What the keyboard layout makes of the right Alt key: SDL reports it as the right Alt even where
// the layout makes it AltGr, the key to the third characters of the keys. Unknown (the window
// system does not say): a right Alt that types text other than the key's own is AltGr.
enum class RightAlt : std::uint8_t { alt, alt_gr, unknown };

// Translates the key events among events taken from the queue in one go, in order. The text a
// key types comes as its own event straight after the key's, and belongs to that key.
void translate_key_events(std::span<const SDL_Event> events, RightAlt right_alt,
                          std::vector<WindowInput>& inputs);

}  // namespace zorvane::window
