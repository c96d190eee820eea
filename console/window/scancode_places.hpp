#pragma once

#include <SDL.h>

#include <array>
#include <optional>

#include "../pc_keys.hpp"

// The PC's keys by their place on the keyboard, as SDL numbers the places (USB usages), whatever
// the layout types with them. The PC's scan codes are places too, so the Alt and Ctrl codes
// come from here; the characters come from the layout's text.
namespace zorvane::window {

// The function keys and the cursor block.
struct ExtendedPlace {
  SDL_Scancode code;
  ExtendedKey key;
};
inline constexpr std::array<ExtendedPlace, 22> extended_places = {{
    {SDL_SCANCODE_F1, ExtendedKey::f1},          {SDL_SCANCODE_F2, ExtendedKey::f2},
    {SDL_SCANCODE_F3, ExtendedKey::f3},          {SDL_SCANCODE_F4, ExtendedKey::f4},
    {SDL_SCANCODE_F5, ExtendedKey::f5},          {SDL_SCANCODE_F6, ExtendedKey::f6},
    {SDL_SCANCODE_F7, ExtendedKey::f7},          {SDL_SCANCODE_F8, ExtendedKey::f8},
    {SDL_SCANCODE_F9, ExtendedKey::f9},          {SDL_SCANCODE_F10, ExtendedKey::f10},
    {SDL_SCANCODE_F11, ExtendedKey::f11},        {SDL_SCANCODE_F12, ExtendedKey::f12},
    {SDL_SCANCODE_HOME, ExtendedKey::home},      {SDL_SCANCODE_UP, ExtendedKey::up},
    {SDL_SCANCODE_PAGEUP, ExtendedKey::page_up}, {SDL_SCANCODE_LEFT, ExtendedKey::left},
    {SDL_SCANCODE_RIGHT, ExtendedKey::right},    {SDL_SCANCODE_END, ExtendedKey::end},
    {SDL_SCANCODE_DOWN, ExtendedKey::down},      {SDL_SCANCODE_PAGEDOWN, ExtendedKey::page_down},
    {SDL_SCANCODE_INSERT, ExtendedKey::insert},  {SDL_SCANCODE_DELETE, ExtendedKey::del},
}};

// The keypad's digit keys: their character with Num Lock, and the cursor key they are without
// it or with Shift (none for the 5).
struct KeypadPlace {
  SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
  char character = 0;
  std::optional<ExtendedKey> cursor;
};
inline constexpr std::array<KeypadPlace, 11> keypad_places = {{
    {SDL_SCANCODE_KP_1, '1', ExtendedKey::end},
    {SDL_SCANCODE_KP_2, '2', ExtendedKey::down},
    {SDL_SCANCODE_KP_3, '3', ExtendedKey::page_down},
    {SDL_SCANCODE_KP_4, '4', ExtendedKey::left},
    {SDL_SCANCODE_KP_5, '5', std::nullopt},
    {SDL_SCANCODE_KP_6, '6', ExtendedKey::right},
    {SDL_SCANCODE_KP_7, '7', ExtendedKey::home},
    {SDL_SCANCODE_KP_8, '8', ExtendedKey::up},
    {SDL_SCANCODE_KP_9, '9', ExtendedKey::page_up},
    {SDL_SCANCODE_KP_0, '0', ExtendedKey::insert},
    {SDL_SCANCODE_KP_PERIOD, '.', ExtendedKey::del},
}};

// A key and a character: the control code it types whatever the layout, or the unshifted
// character at its place on the US layout, where the PC's scan codes come from.
struct CharacterPlace {
  SDL_Scancode code;
  char32_t character;
};

inline constexpr std::array<CharacterPlace, 5> control_places = {{
    {SDL_SCANCODE_RETURN, control_character::enter},
    {SDL_SCANCODE_KP_ENTER, control_character::enter},
    {SDL_SCANCODE_TAB, control_character::tab},
    {SDL_SCANCODE_BACKSPACE, control_character::backspace},
    {SDL_SCANCODE_ESCAPE, control_character::escape},
}};

inline constexpr std::array<CharacterPlace, 53> us_layout_places = {{
    {SDL_SCANCODE_A, U'a'},
    {SDL_SCANCODE_B, U'b'},
    {SDL_SCANCODE_C, U'c'},
    {SDL_SCANCODE_D, U'd'},
    {SDL_SCANCODE_E, U'e'},
    {SDL_SCANCODE_F, U'f'},
    {SDL_SCANCODE_G, U'g'},
    {SDL_SCANCODE_H, U'h'},
    {SDL_SCANCODE_I, U'i'},
    {SDL_SCANCODE_J, U'j'},
    {SDL_SCANCODE_K, U'k'},
    {SDL_SCANCODE_L, U'l'},
    {SDL_SCANCODE_M, U'm'},
    {SDL_SCANCODE_N, U'n'},
    {SDL_SCANCODE_O, U'o'},
    {SDL_SCANCODE_P, U'p'},
    {SDL_SCANCODE_Q, U'q'},
    {SDL_SCANCODE_R, U'r'},
    {SDL_SCANCODE_S, U's'},
    {SDL_SCANCODE_T, U't'},
    {SDL_SCANCODE_U, U'u'},
    {SDL_SCANCODE_V, U'v'},
    {SDL_SCANCODE_W, U'w'},
    {SDL_SCANCODE_X, U'x'},
    {SDL_SCANCODE_Y, U'y'},
    {SDL_SCANCODE_Z, U'z'},
    {SDL_SCANCODE_1, U'1'},
    {SDL_SCANCODE_2, U'2'},
    {SDL_SCANCODE_3, U'3'},
    {SDL_SCANCODE_4, U'4'},
    {SDL_SCANCODE_5, U'5'},
    {SDL_SCANCODE_6, U'6'},
    {SDL_SCANCODE_7, U'7'},
    {SDL_SCANCODE_8, U'8'},
    {SDL_SCANCODE_9, U'9'},
    {SDL_SCANCODE_0, U'0'},
    {SDL_SCANCODE_MINUS, U'-'},
    {SDL_SCANCODE_EQUALS, U'='},
    {SDL_SCANCODE_LEFTBRACKET, U'['},
    {SDL_SCANCODE_RIGHTBRACKET, U']'},
    {SDL_SCANCODE_BACKSLASH, U'\\'},
    {SDL_SCANCODE_NONUSBACKSLASH, U'\\'},  // the ISO keyboard's key left of Z
    {SDL_SCANCODE_SEMICOLON, U';'},
    {SDL_SCANCODE_APOSTROPHE, U'\''},
    {SDL_SCANCODE_GRAVE, U'`'},
    {SDL_SCANCODE_COMMA, U','},
    {SDL_SCANCODE_PERIOD, U'.'},
    {SDL_SCANCODE_SLASH, U'/'},
    {SDL_SCANCODE_SPACE, U' '},
    {SDL_SCANCODE_KP_MINUS, U'-'},
    {SDL_SCANCODE_KP_PLUS, U'+'},
    {SDL_SCANCODE_KP_MULTIPLY, U'*'},
    {SDL_SCANCODE_KP_DIVIDE, U'/'},
}};

// The row of a place in one of the tables, if it is there.
template <typename Place, std::size_t size>
constexpr const Place* place_in(const std::array<Place, size>& places, SDL_Scancode code) {
  for (const Place& place : places) {
    if (place.code == code) {
      return &place;
    }
  }
  return nullptr;
}

}  // namespace zorvane::window
