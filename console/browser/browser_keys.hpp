#pragma once

#include "../keys.hpp"
#include "page_wire.hpp"

// A browser's key-downs as the PC's: the key's place (KeyboardEvent.code) gives the scan code,
// the layout's text (KeyboardEvent.key) the character, through the shared PC key table. Every
// key-down is one, bare modifiers and lock keys included.
namespace zorvane::browser {

KeyDown pc_key_down(const BrowserKey& key);

}  // namespace zorvane::browser
