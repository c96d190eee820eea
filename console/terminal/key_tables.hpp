#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "../pc_keys.hpp"

// The keys that terminals name by a number or a letter, as constant tables: the sequences are
// the terminals' own (their terminfo entries name them), the keys the PC's.
namespace zorvane::terminal {

// CSI number ~: the VT220's editing keypad and function keys, and the numbers that other
// terminals give Home and End.
struct NumberedKey {
  int number;
  ExtendedKey key;
};
inline constexpr std::array<NumberedKey, 20> vt220_keys = {{
    {1, ExtendedKey::home},  // Find on the VT220; Home on the Linux console, tmux and screen
    {2, ExtendedKey::insert},  {3, ExtendedKey::del},
    {4, ExtendedKey::end},  // Select on the VT220; End on the Linux console, tmux and screen
    {5, ExtendedKey::page_up}, {6, ExtendedKey::page_down},
    {7, ExtendedKey::home},  // rxvt
    {8, ExtendedKey::end},   // rxvt
    {11, ExtendedKey::f1},     {12, ExtendedKey::f2},
    {13, ExtendedKey::f3},     {14, ExtendedKey::f4},
    {15, ExtendedKey::f5},     {17, ExtendedKey::f6},
    {18, ExtendedKey::f7},     {19, ExtendedKey::f8},
    {20, ExtendedKey::f9},     {21, ExtendedKey::f10},
    {23, ExtendedKey::f11},    {24, ExtendedKey::f12},
}};

// What the letter of CSI letter or SS3 letter makes.
enum class LetterMeaning : std::uint8_t {
  extended_key,  // the key of the row
  no_event,      // a key-down without an event: the keypad's 5 without Num Lock
  back_tab,      // Shift+Tab, the back-tab of VT100-likes
};
struct LetteredKey {
  char letter = 0;
  LetterMeaning meaning = LetterMeaning::extended_key;
  std::optional<ExtendedKey> key;  // for LetterMeaning::extended_key
};
// CSI 1 ; modifiers letter (xterm, VTE, kitty), CSI letter, and SS3 letter. The Linux console's
// Pause, a bare CSI P, is not here: it is no F1.
inline constexpr std::array<LetteredKey, 13> lettered_keys = {{
    {'A', LetterMeaning::extended_key, ExtendedKey::up},
    {'B', LetterMeaning::extended_key, ExtendedKey::down},
    {'C', LetterMeaning::extended_key, ExtendedKey::right},
    {'D', LetterMeaning::extended_key, ExtendedKey::left},
    {'H', LetterMeaning::extended_key, ExtendedKey::home},
    {'F', LetterMeaning::extended_key, ExtendedKey::end},
    {'P', LetterMeaning::extended_key, ExtendedKey::f1},
    {'Q', LetterMeaning::extended_key, ExtendedKey::f2},
    {'R', LetterMeaning::extended_key, ExtendedKey::f3},
    {'S', LetterMeaning::extended_key, ExtendedKey::f4},
    {'E', LetterMeaning::no_event, std::nullopt},  // xterm
    {'G', LetterMeaning::no_event, std::nullopt},  // the Linux console
    {'Z', LetterMeaning::back_tab, std::nullopt},
}};

}  // namespace zorvane::terminal
